/*
 * Runs the Color module's audio processor. The constructor binds one raw read per parameter row,
 * either to its own tree or to an external source. Each block turns those reads into a snapshot
 * and applies it to the engine before processing. State saving wraps the parameters in a versioned
 * tree through writeColorState and appends a preferences child. Loading validates the bytes with
 * parseColorState before any parameter changes, then reads the preferences from the same bytes.
 * Own mode and chain mode differ only in where the parameters live, and each state path branches
 * on whether source is null.
 */
#include "modules/color/ColorProcessor.h"

#include "engine/BusLayout.h"
#include "engine/ParameterSourceCheck.h"
#include "modules/color/ColorEditor.h"
#include "modules/color/ColorParameterLayout.h"
#include "modules/color/ColorState.h"
#include "modules/common/RawParameterLookup.h"

#include <stdexcept>

namespace qn::color
{
namespace
{
    void requireColorSource (qn::parameters::ExternalParameterSource& source)
    {
        // Only none returns. The three mismatch kinds listed throw, the first with its own
        // message, so construction stops before any raw read is bound.
        switch (qn::parameters::findSourceMismatch (&createParameterLayout, source))
        {
            case qn::parameters::SourceMismatch::none:
                return;
            case qn::parameters::SourceMismatch::unsupportedNative:
                throw std::invalid_argument ("Unsupported native Color parameter");
            case qn::parameters::SourceMismatch::incomplete:
            case qn::parameters::SourceMismatch::incompatible:
                throw std::invalid_argument ("Incompatible external Color parameter source");
        }
    }

    /** A stored preference: the integer when it is at most max (compared unsigned, so negatives fail),
        else the fallback.
    */
    int preference (const juce::ValueTree& preferences, const char* key, juce::uint64 max, int fallback)
    {
        const auto v = preferences.getProperty (key);

        // A double or string value, or an absent key, returns the fallback without any conversion.
        if (! v.isInt() && ! v.isInt64())
            return fallback;

        const auto value = (juce::uint64) (juce::int64) v;
        // Example: "theme" holding 5 against max 4 returns the fallback 1, and holding 3 returns
        // 3.
        return value <= max ? (int) value : fallback;
    }
} // namespace

PluginProcessor::PluginProcessor (qn::parameters::ExternalParameterSource* parameterSource)
    : qn::parameters::ModuleProcessorShell (BusesProperties()
                                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true),
                                            parameterSource, &createParameterLayout, colorParametersType)
    , engine (ColorEngine::create())
{
    // Own mode binds each raw read to the parameter at the same index of the processor's own list,
    // found in ownState by that parameter's id. Row order here is the list's order.
    if (source == nullptr)
    {
        for (std::size_t row = 0; row < rawReads.size(); ++row)
        {
            auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (getParameters()[(int) row]);

            if (parameter == nullptr)
                throw std::invalid_argument ("Unsupported native Color parameter");

            rawReads[row] = qn::parameters::rawParameterReadFromTree (*ownState, parameter->getParameterID());
        }
    }
    else
    {
        // The source is checked before any read is bound, so a mismatched source leaves rawReads
        // untouched. Chain-mode rows follow colorParameterTable order.
        requireColorSource (*source);

        for (std::size_t row = 0; row < rawReads.size(); ++row)
            rawReads[row] = source->rawParameter (colorParameterTable[row].id);
    }

    setLatencySamples (0);
}

PluginProcessor::~PluginProcessor()
{
    ab = {};
    engine.reset();
    ownState.reset();
}

bool PluginProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return qn::vorn::runtime::isSameMonoOrStereoInPlace (layouts);
}

juce::AudioProcessorParameter* PluginProcessor::getBypassParameter() const
{
    return findParameter ("bypass");
}

void PluginProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    // The current values reach the engine before prepare, so preparation sees the parameters the
    // first block will use.
    engine->applyParameters (readColorParameters (rawReads));
    // This count is kept for runEngine's channel guard.
    preparedChannels = getTotalNumInputChannels();
    // A zero or negative block size is raised to 1. If prepare reports failure, the host is told
    // there is no latency.
    const auto ok = engine->prepare ({ sampleRate, std::max (maximumBlockSize, 1), preparedChannels });
    setLatencySamples (ok ? engine->latencySamples() : 0);
}

void PluginProcessor::reset()
{
    engine->reset();
}

void PluginProcessor::runEngine (juce::AudioBuffer<float>& buffer, bool forceBypass) noexcept
{
    auto snapshot = readColorParameters (rawReads);
    // The bypass flag is ORed in rather than skipping the engine, so processBlockBypassed still
    // runs the engine with bypass set.
    snapshot.bypass = snapshot.bypass || forceBypass;
    engine->applyParameters (snapshot);

    // A buffer with fewer channels than prepared would send the engine past its end.
    if (buffer.getNumChannels() >= preparedChannels)
        engine->process (buffer.getArrayOfWritePointers(), buffer.getNumSamples());
}

void PluginProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    runEngine (buffer, false);
}

void PluginProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    runEngine (buffer, true);
}

juce::AudioProcessorEditor* PluginProcessor::createEditor()
{
    return new ColorEditor (*this, qn::ui::EmbedContext {});
}

//==============================================================================
void PluginProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto parameters = copyParameterState();

    // The parameter tree is invalid only when the chain source's tree cannot be converted. In that
    // case an empty block is saved rather than a partial state.
    if (! parameters.isValid())
    {
        destData.reset();
        return;
    }

    const auto written = writeColorState (parameters);
    // The written bytes are read back into a tree so the preferences child can be added beside
    // ColorParameters. Everything is then serialised once more.
    auto root = juce::ValueTree::readFromData (written.getData(), written.getSize());

    juce::ValueTree preferences (preferencesType);
    preferences.setProperty ("theme", theme.load(), nullptr);
    preferences.setProperty ("size", size.load(), nullptr);
    preferences.setProperty ("motion", motion.load(), nullptr);
    preferences.setProperty ("editorWidth", editorWidth.load(), nullptr);
    preferences.setProperty ("editorHeight", editorHeight.load(), nullptr);
    preferences.setProperty ("tooltipsEnabled", tooltipsEnabled.load(), nullptr);
    root.appendChild (preferences, nullptr);

    destData = serialiseTree (root);
}

void PluginProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    juce::ValueTree parameters;

    // Chain mode relaxes the whole-number check on 0..1 rows. An empty or refused blob sets
    // loadFailed and returns before anything changes, preferences included.
    if (sizeInBytes < 1 || ! parseColorState (data, (std::size_t) sizeInBytes, parameters, source != nullptr))
    {
        loadFailed.exchange (true);
        return;
    }

    if (source != nullptr)
    {
        const auto converted = fromColorParameters (parameters);

        // A converted tree that the source refuses also counts as a failed load, and the
        // preferences stay as they were.
        if (! converted.isValid() || ! source->setParameterState (converted))
        {
            loadFailed.exchange (true);
            return;
        }
    }
    else
    {
        const auto loading = undo.lockForLoad();
        ownState->replaceState (parameters.createCopy());
    }

    // parseColorState has already shown that these bytes round-trip, so reading them again gives
    // the same root. A state without Preferences keeps the current preferences.
    const auto root = juce::ValueTree::readFromData (data, (std::size_t) sizeInBytes);

    if (const auto preferences = root.getChildWithName (preferencesType); preferences.isValid())
        loadPreferences (preferences);

    // The flag is cleared only after both the parameters and the preferences have been taken.
    loadFailed.exchange (false);
}

void PluginProcessor::loadPreferences (const juce::ValueTree& preferences)
{
    theme.exchange (preference (preferences, "theme", 4, 1));
    size.exchange (preference (preferences, "size", 2, 1));
    // Only 2 survives as a non-zero motion value, so a stored 1 becomes 0.
    motion.exchange (preference (preferences, "motion", 2, 0) == 2 ? 2 : 0);

    // A custom size counts only as a whole and at least the smallest window.
    auto width = preference (preferences, "editorWidth", 2000, 0);
    auto height = preference (preferences, "editorHeight", 1200, 0);

    // Example: 1000 by 400 fails the height minimum, so both reset to 0. A width of 2500 exceeds
    // the 2000 cap, comes back as 0 and takes the height with it.
    if (width < 800 || height < 480)
        width = height = 0;

    editorWidth.exchange (width);
    editorHeight.exchange (height);
    tooltipsEnabled.exchange (preference (preferences, "tooltipsEnabled", 1, 1));
}

//==============================================================================
juce::ValueTree PluginProcessor::copyParameterState() const
{
    // Own mode copies its tree directly. Chain mode can return an invalid tree when
    // toColorParameters refuses the source's state.
    return source != nullptr ? toColorParameters (source->parameterState()) : ownState->copyState();
}

bool PluginProcessor::applyParameterState (const juce::ValueTree& colorParameters)
{
    // A tree with the wrong root type is refused before either mode touches any state.
    if (! colorParameters.hasType (colorParametersType))
        return false;

    if (source != nullptr)
    {
        const auto converted = fromColorParameters (colorParameters);
        // A failed conversion and a refusal by the source both return false.
        return converted.isValid() && source->setParameterState (converted);
    }

    const auto loading = undo.lockForLoad();
    ownState->replaceState (colorParameters.createCopy());
    return true;
}

} // namespace qn::color
