#pragma once

#include "ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace qn::ui
{

/** Slider property with a live detection level (0..1 of the knob's range) that dynamics editors set
    on their threshold knobs; the knob's arc shows it and its pointer lights up once it is reached. */
inline const juce::Identifier detectionLevelNormProperty { "detectionLevelNorm" };

/** The rotary knobs of every editor and their value labels. A knob under 40 pixels drops the
    decoration and snaps its geometry to whole pixels. Keeps a pointer to the owner's Theme. */
class KnobLookAndFeel : public juce::LookAndFeel_V4
{
public:
    explicit KnobLookAndFeel (const Theme& theme);
    ~KnobLookAndFeel() override = default;

    /** Knobs smaller than this many pixels are drawn in the plain small style. */
    static constexpr int largeKnobMinimumSize = 40;

    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

protected:
    /** The owner's theme, read at every draw call; never null. */
    const Theme* theme;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnobLookAndFeel)
};

} // namespace qn::ui
