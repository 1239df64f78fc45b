#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace qn::vorn::ui
{

/** Binds a power pill to a power parameter: the pill is on while the value is at least 0.5, and a click
    writes 1.0 or 0.0 as one complete gesture.
*/
class PowerPillAttachment final : private juce::Button::Listener
{
public:
    PowerPillAttachment (juce::RangedAudioParameter& parameter, juce::Button& button);
    ~PowerPillAttachment() override;

private:
    void buttonClicked (juce::Button*) override;

    juce::Button& button;
    juce::ParameterAttachment attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PowerPillAttachment)
};

} // namespace qn::vorn::ui
