/*
 * Writes the compressor's parameters into a "QuarnelComp" state tree and reads them back, checking
 * each tree against compStateFormat first.
 */
#include "modules/comp/CompState.h"

namespace qn::comp
{

juce::ValueTree writeCompState (juce::AudioProcessorValueTreeState& state)
{
    // copyState takes a snapshot, so the returned tree does not follow later parameter changes.
    return writeCompState (state.copyState());
}

juce::ValueTree writeCompState (const juce::ValueTree& parameters)
{
    return qn::parameters::moduleStateTree (compStateFormat.type, parameters);
}

bool readCompState (juce::AudioProcessorValueTreeState& state, const juce::ValueTree& compState)
{
    const auto parameters = qn::parameters::acceptedParameters (compState, compStateFormat);

    // A refused tree returns before replaceState, leaving the parameters untouched.
    if (! parameters.isValid())
        return false;

    // A copy is installed so the tree state does not share nodes with the caller's tree.
    state.replaceState (parameters.createCopy());
    return true;
}

} // namespace qn::comp
