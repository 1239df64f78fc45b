#pragma once

#include "modules/color/ColorEngine.h"
#include "ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace qn::color
{

/** The Color editor's response display: a warm radial glow that breathes with the measured saturation,
    input and output meters and the dynamics readout. The editor's timer feeds it with tick(); the glow
    colours are fixed and do not follow the theme. Keeps a pointer to the owner's Theme. */
class ColorRibbon final : public juce::Component
{
public:
    explicit ColorRibbon (const qn::ui::Theme& theme);

    /** One display step from an activity record (non-finite floats count as 0), timed by the clock. */
    void tick (const ColorActivity& record, float mix, bool idle, bool animate);

    /** The smoothing step of the three levels over dt seconds; tests call it with their own dt. */
    void advance (double saturation, double dt, bool animating, bool idle, double mix, bool hasSequence, double inputLevel) noexcept;

    /** The level the three smoothed levels move to: saturation g (0..1) weighted by the input level's
        place in a −60..−42 dB window. */
    [[nodiscard]] static double glowTarget (double g, double inputLevel) noexcept;

    void paint (juce::Graphics&) override;

    double glow = 0.0;
    double pulse = 0.0;
    double knobGlow = 0.0;
    float inputPeak = 0.0f;
    float outputPeak = 0.0f;
    float dynamicsDb = 0.0f;
    double lastTickMs = 0.0;
    bool animate = true;

private:
    void paintMeter (juce::Graphics&, float level, float x, const juce::String& name) const;

    const qn::ui::Theme* theme;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ColorRibbon)
};

} // namespace qn::color
