#include "modules/comp/CompState.h"

namespace qn::comp
{

namespace
{
    const juce::Identifier stateType { "QuarnelComp" };
    const juce::Identifier parametersType { "PARAMETERS" };

    // Written as an integer; read back from XML it is the text "1".
    bool isVersionOne (const juce::var& version)
    {
        if (version.isInt() || version.isInt64())
            return (juce::int64) version == compStateVersion;

        return version.isString() && version.toString() == juce::String (compStateVersion);
    }
} // namespace

juce::ValueTree writeCompState (juce::AudioProcessorValueTreeState& state)
{
    return writeCompState (state.copyState());
}

juce::ValueTree writeCompState (const juce::ValueTree& parameters)
{
    juce::ValueTree tree (stateType);
    tree.setProperty ("version", compStateVersion, nullptr);

    if (parameters.isValid())
        tree.appendChild (parameters.createCopy(), nullptr);

    return tree;
}

juce::ValueTree readCompParameters (const juce::ValueTree& compState)
{
    if (! compState.isValid() || ! compState.hasType (stateType) || ! isVersionOne (compState.getProperty ("version")))
        return {};

    return compState.getChildWithName (parametersType);
}

bool readCompState (juce::AudioProcessorValueTreeState& state, const juce::ValueTree& compState)
{
    const auto parameters = readCompParameters (compState);

    if (! parameters.isValid())
        return false;

    state.replaceState (parameters.createCopy());
    return true;
}

void restoreCompDefaults (juce::AudioProcessorValueTreeState& state)
{
    // An empty tree would keep the current values: the tree state sets only the parameters it names.
    juce::ValueTree defaults (parametersType);

    for (auto* parameter : state.processor.getParameters())
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            juce::ValueTree child ("PARAM");
            child.setProperty ("id", ranged->getParameterID(), nullptr);
            child.setProperty ("value", ranged->convertFrom0to1 (ranged->getDefaultValue()), nullptr);
            defaults.appendChild (child, nullptr);
        }
    }

    state.replaceState (defaults);
}

} // namespace qn::comp
