#pragma once

#include "ui/KnobLookAndFeel.h"

namespace qn::color
{

/** Slider property with the Drive knob's activity (0..1) that the editor writes at every tick. */
inline const juce::Identifier colorActivityProperty { "colorActivity" };

/** The Color editor's knob look: the shared knob with, on a slider carrying "colorActivity", a
    three-stroke activity ring over its value arc. Keeps a pointer to the owner's Theme. */
class ColorKnobLookAndFeel final : public qn::ui::KnobLookAndFeel
{
public:
    explicit ColorKnobLookAndFeel (const qn::ui::Theme& theme);

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

private:
    const qn::ui::Theme* ringTheme;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ColorKnobLookAndFeel)
};

} // namespace qn::color
