/*
 * Builds a layout host from one parameter layout and reads its parameters by id. Lookups that find
 * no parameter fail the test.
 */
#include "tests/support/LayoutProbe.h"

#include <gtest/gtest.h>

namespace qn::test
{

LayoutProbe::LayoutProbe (juce::AudioProcessorValueTreeState::ParameterLayout layout)
    : host (vorn::runtime::LayoutHost::make (std::move (layout)))
{
}

juce::RangedAudioParameter& LayoutProbe::parameter (const juce::String& id)
{
    auto* found = host->parameterTree().getParameter (id);

    // Records a non-fatal failure and then throws, so that a caller expecting a reference never
    // dereferences null. The exception also ends the test body unless the test catches it.
    if (found == nullptr)
    {
        ADD_FAILURE() << "no parameter " << id;
        throw std::invalid_argument (id.toStdString());
    }

    return *found;
}

juce::StringArray LayoutProbe::ids() const
{
    juce::StringArray result;

    // Parameters that do not derive from juce::AudioProcessorParameterWithID carry no id, so they
    // are skipped.
    for (auto* p : host->getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
            result.add (withId->getParameterID());

    return result;
}

juce::String LayoutProbe::textFor (const juce::String& id, float plainValue)
{
    auto& p = parameter (id);
    // getText works on normalised values, so the plain value is mapped to 0..1 first. The 1024 is
    // the longest text allowed.
    return p.getText (p.convertTo0to1 (plainValue), 1024);
}

float LayoutProbe::valueForText (const juce::String& id, const juce::String& text)
{
    auto& p = parameter (id);
    // getValueForText returns a normalised value. Mapping it back through the range yields the
    // plain value, clamped and snapped as the parameter does.
    return p.convertFrom0to1 (p.getValueForText (text));
}

float LayoutProbe::plainAt (const juce::String& id, float normalised)
{
    return parameter (id).convertFrom0to1 (normalised);
}

} // namespace qn::test
