#pragma once

#include "engine/LayoutHost.h"

namespace qn::test
{

/** Holds one parameter layout and reads its parameters by id, in plain values. */
class LayoutProbe
{
public:
    explicit LayoutProbe (juce::AudioProcessorValueTreeState::ParameterLayout layout);

    /** The parameter with this id; fails the test and throws when the layout has none. */
    juce::RangedAudioParameter& parameter (const juce::String& id);

    /** Every parameter id, in layout order. */
    juce::StringArray ids() const;

    /** The parameter's text for a plain value. */
    juce::String textFor (const juce::String& id, float plainValue);

    /** The plain value the parameter takes for a typed text (clamped and snapped as the parameter does). */
    float valueForText (const juce::String& id, const juce::String& text);

    /** The plain value at a normalised control position. */
    float plainAt (const juce::String& id, float normalised);

private:
    vorn::runtime::MessageThreadPtr<vorn::runtime::LayoutHost> host;
};

} // namespace qn::test
