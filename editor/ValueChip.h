#pragma once

#include "editor/SuiteSlider.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace qn::vorn::ui
{

/** A compact bar-shaped slider that prints its value as text on its own background colour. */
class ValueChip final : public qn::ui::SuiteSlider
{
public:
    using qn::ui::SuiteSlider::SuiteSlider;

    /** Prints the value as the parameter's own text (decimals < 0) or with exactly `decimals` decimals and
        the parameter's unit label, and makes Ctrl-click return to the parameter's default. Call it after
        attaching the chip to the parameter, which must outlive the chip's binding.
    */
    void bindTo (juce::RangedAudioParameter& parameter, int decimals);

    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValueChip)
};

} // namespace qn::vorn::ui
