/*
 * Builds, saves and loads a module's parameter state, in one of two modes. In own mode the
 * processor owns a tree state and an undo manager. In chain mode there is an external parameter
 * source and no undo. Each accessor branches on whether source is null, and ownState exists only
 * when it is. writeState wraps the parameters with moduleStateTree and stores them as binary XML.
 * readState parses the data and filters it through acceptedParameters. It then hands the result to
 * the source, or replaces the own tree while holding the undo load guard, or applies the format's
 * refusal rule.
 */
#include "modules/common/ModuleProcessorShell.h"

#include "modules/common/RawParameterLookup.h"

namespace qn::parameters
{

namespace
{
    const juce::Identifier parametersType { "PARAMETERS" };
    const juce::Identifier versionProperty { "version" };
    constexpr int stateVersion = 1;

    // Written as an integer; read back from XML it is the text "1".
    bool isExactlyVersionOne (const juce::var& version)
    {
        // A double such as 1.0, or the text "01", is refused on this path.
        if (version.isInt() || version.isInt64())
            return (juce::int64) version == stateVersion;

        return version.isString() && version.toString() == juce::String (stateVersion);
    }

    /** Every parameter of the processor at its default. An empty tree would keep the current values: the
        tree state sets only the parameters it names. */
    juce::ValueTree defaultParameters (const juce::AudioProcessor& processor)
    {
        // The tree holds real parameter values, so each normalised default goes through
        // convertFrom0to1. Parameters that are not ranged are left out.
        juce::ValueTree defaults (parametersType);

        for (auto* parameter : processor.getParameters())
        {
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            {
                juce::ValueTree child ("PARAM");
                child.setProperty ("id", ranged->getParameterID(), nullptr);
                child.setProperty ("value", ranged->convertFrom0to1 (ranged->getDefaultValue()), nullptr);
                defaults.appendChild (child, nullptr);
            }
        }

        return defaults;
    }
} // namespace

juce::ValueTree moduleStateTree (const juce::Identifier& type, const juce::ValueTree& parameters)
{
    juce::ValueTree tree (type);
    tree.setProperty (versionProperty, stateVersion, nullptr);

    if (parameters.isValid())
        tree.appendChild (parameters.createCopy(), nullptr);

    return tree;
}

juce::ValueTree acceptedParameters (const juce::ValueTree& state, const ModuleStateFormat& format)
{
    if (! state.hasType (format.type))
        return {};

    const auto& version = state.getProperty (versionProperty);
    // Without the exact rule, any value that converts to the int 1 is accepted.
    const auto accepted = format.versionExactlyOne ? isExactlyVersionOne (version) : (int) version == stateVersion;
    return accepted ? state.getChildWithName (parametersType) : juce::ValueTree();
}

//==============================================================================
ModuleProcessorShell::ModuleProcessorShell (const BusesProperties& buses, ExternalParameterSource* parameterSource,
                                            LayoutFactory layout, const juce::Identifier& treeType)
    : qn::vorn::AudioEffectProcessor (buses)
    , source (parameterSource)
{
    // Only own mode builds a tree. Every later use of ownState is behind a check that source is
    // null.
    if (source == nullptr)
        ownState = std::make_unique<juce::AudioProcessorValueTreeState> (*this, &undo.manager(), treeType, layout());
}

juce::RangedAudioParameter* ModuleProcessorShell::findParameter (const juce::String& id) const
{
    return source != nullptr ? source->parameterForId (id) : ownState->getParameter (id);
}

RawParameterRead ModuleProcessorShell::rawParameter (const juce::String& id) const
{
    return source != nullptr ? source->rawParameter (id) : rawParameterReadFromTree (*ownState, id);
}

juce::UndoManager* ModuleProcessorShell::undoManager() noexcept
{
    return source == nullptr ? &undo.manager() : nullptr;
}

bool ModuleProcessorShell::tryUseUndoManager (const std::function<void (juce::UndoManager&)>& use)
{
    // The check comes first, so chain mode returns false without touching the guard.
    return source == nullptr && undo.tryUse (use);
}

void ModuleProcessorShell::beginUndoTransaction (const juce::String& name)
{
    tryUseUndoManager ([&name] (juce::UndoManager& manager) { manager.beginNewTransaction (name); });
}

//==============================================================================
// Own mode records the flip and the copy in the undo history.
bool ModuleProcessorShell::toggleAB()
{
    // In chain mode the toggle runs directly. In own mode, if a load holds the guard, the toggle
    // is skipped and returns false.
    return undo.runRecorded (source == nullptr, [this] { return moduleAb().toggle(); });
}

void ModuleProcessorShell::copyAB()
{
    undo.runRecorded (source == nullptr, [this] { moduleAb().copy(); });
}

bool ModuleProcessorShell::isAActive()
{
    return moduleAb().isAActive();
}

ModuleAb ModuleProcessorShell::moduleAb()
{
    return { source, ownState.get(), &undo.manager(), &ab };
}

//==============================================================================
void ModuleProcessorShell::writeState (juce::MemoryBlock& dest, const ModuleStateFormat& format)
{
    const auto parameters = source != nullptr ? source->parameterState() : ownState->copyState();

    // The source's tree may have another type. With this flag the result is then an empty block,
    // not a state without parameters.
    if (format.savesOnlyParameters && ! parameters.hasType (parametersType))
    {
        dest.reset();
        return;
    }

    // If createXml fails, dest is left as it was.
    if (const auto xml = moduleStateTree (format.type, parameters).createXml())
        copyXmlToBinary (*xml, dest);
}

void ModuleProcessorShell::readState (const void* data, int sizeInBytes, const ModuleStateFormat& format)
{
    juce::ValueTree state;

    // Null, empty or unparsable data leaves state invalid. acceptedParameters then refuses it, and
    // the format's refusal rule applies.
    if (data != nullptr && sizeInBytes > 0)
        if (const auto xml = getXmlFromBinary (data, sizeInBytes))
            state = juce::ValueTree::fromXml (*xml);

    const auto parameters = acceptedParameters (state, format);

    if (source != nullptr)
    {
        // The source's answer is ignored, and a refused state changes nothing in the chain.
        if (parameters.isValid())
            juce::ignoreUnused (source->setParameterState (parameters.createCopy()));

        return;
    }

    if (parameters.isValid())
    {
        // The guard stays held until the end of this block, so it covers the whole replaceState.
        const auto loading = undo.lockForLoad();
        ownState->replaceState (parameters.createCopy());
    }
    else
    {
        refuseOwnLoad (format.refused);
    }
}

void ModuleProcessorShell::refuseOwnLoad (ModuleStateFormat::Refused refused)
{
    // Returns before taking the guard, so neither the values nor the undo history change.
    if (refused == ModuleStateFormat::Refused::changesNothing)
        return;

    const auto loading = undo.lockForLoad();

    // A fresh tree of the current values (the tree state would reset parameters missing from an empty
    // one): the history goes as on a load.
    ownState->replaceState (refused == ModuleStateFormat::Refused::clearsHistory ? ownState->copyState() : defaultParameters (*this));
}

} // namespace qn::parameters
