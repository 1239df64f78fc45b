/*
 * Animates and draws the Color editor's response panel. Each tick reduces an activity record to
 * peaks and a clamped dynamics figure, measures the time since the previous tick, and passes both
 * to advance. advance eases the glow, pulse and knobGlow levels toward glowTarget. paint then
 * draws the glow as a squashed radial gradient scaled by those levels, with the frame, captions
 * and two meters on top. Because advance takes dt as an argument, the smoothing can run without
 * the clock.
 */
#include "modules/color/ColorRibbon.h"

#include "ui/InterfaceFonts.h"
#include "ui/MeterBar.h"

#include <cmath>

namespace qn::color
{
namespace
{
    // This keeps NaN and infinities from the record out of the peaks, the clamp and the log maths
    // below.
    float finiteOrZero (float v) noexcept { return std::isfinite (v) ? v : 0.0f; }

    /** One smoothing step of a level toward its target, attack while rising. */
    void follow (double& level, double target, double dt, double attack, double release) noexcept
    {
        // This is a one-pole step with time constant tau. At 60 fps with the glow's 0.09 s attack,
        // dt/tau ≈ 0.185, so the level covers about 17% of the remaining gap.
        const auto tau = target > level ? attack : release;
        level = juce::jlimit (0.0, 1.0, level + (1.0 - std::exp (-dt / tau)) * (target - level));

        // The exponential alone never reaches zero. Snapping below 1e-6 makes a decayed level
        // exactly 0, and sqrt(1e-6) equals paint's 0.001 cut-off, so the glow stops drawing.
        if (target == 0.0 && level < 1.0e-6)
            level = 0.0;
    }

    // This factor scales log1p(20000 g) so that g = 1 maps to 1.
    const double inverseLogSpan = 1.0 / std::log1p (20000.0);
} // namespace

ColorRibbon::ColorRibbon (const qn::ui::Theme& themeToUse)
    : theme (&themeToUse)
{
}

void ColorRibbon::tick (const ColorActivity& record, float mix, bool idle, bool animating)
{
    animate = animating;
    inputPeak = juce::jmax (finiteOrZero (record.inputPeak[0]), finiteOrZero (record.inputPeak[1]));
    outputPeak = juce::jmax (finiteOrZero (record.outputPeak[0]), finiteOrZero (record.outputPeak[1]));
    dynamicsDb = juce::jlimit (-6.0f, 6.0f, finiteOrZero (record.dynamicsGainDb));

    const auto now = juce::Time::getMillisecondCounterHiRes();
    // The first tick has no previous time, so it assumes a 60 Hz frame.
    const auto dt = lastTickMs > 0.0 ? (now - lastTickMs) * 0.001 : 1.0 / 60.0;
    lastTickMs = now;

    // A zero sequence means no measurement, and advance then uses zero saturation.
    advance (finiteOrZero (record.saturation), dt, animating, idle, mix, record.sequence != 0, finiteOrZero (record.inputLevel));
    repaint();
}

double ColorRibbon::glowTarget (double g, double inputLevel) noexcept
{
    const auto level = std::isfinite (inputLevel) && inputLevel > 0.0 ? inputLevel : 0.0;
    // This maps −60 dB to 0 and −42 dB to 1, clamped, and the 1e-12 floor keeps log10 finite.
    // Example: a level of 0.001 is −60 dB, so r = 0 and the target is 0.
    const auto r = juce::jlimit (0.0, 1.0, (20.0 * std::log10 (juce::jmax (level, 1.0e-12)) + 60.0) / 18.0);
    // Example: g = 0.05 gives a log part of about 0.698. With r = 0.5 the smoothstep is 0.5, so
    // curve ≈ 0.349 and the target ≈ 0.122.
    const auto curve = std::log1p (20000.0 * g) * inverseLogSpan * (3.0 - 2.0 * r) * r * r;
    return curve * curve;
}

void ColorRibbon::advance (double saturation, double dt, bool animating, bool idle, double mix, bool hasSequence, double inputLevel) noexcept
{
    // When animation is off, the editor is idle, or mix is NaN or not above 0, all three levels
    // drop to zero at once instead of decaying.
    if (! animating || idle || ! std::isfinite (mix) || ! (mix > 0.0))
    {
        glow = pulse = knobGlow = 0.0;
        return;
    }

    // An unusable dt leaves the levels where they are.
    if (! std::isfinite (dt) || ! (dt > 0.0))
        return;

    // A gap between ticks longer than 30 s counts as 30 s.
    dt = juce::jmin (dt, 30.0);
    const auto g = hasSequence && std::isfinite (saturation) ? juce::jlimit (0.0, 1.0, saturation) : 0.0;
    const auto target = glowTarget (g, inputLevel);

    follow (glow, target, dt, 0.09, 0.38);
    // All three levels share one target with different time constants: pulse follows more slowly
    // than glow, and knobGlow more quickly.
    follow (pulse, target, dt, 0.22, 0.7);
    follow (knobGlow, target, dt, 0.05, 0.24);
}

void ColorRibbon::paint (juce::Graphics& g)
{
    const auto& t = *theme;
    const auto bounds = getLocalBounds().toFloat();
    const auto x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();

    g.setColour (t.panel);
    g.fillRoundedRectangle (bounds, 6.0f);

    // The square root lifts low levels toward visible alpha. The saved state undoes the clip and
    // the squash before the frame and text are drawn.
    if (const auto c = (float) std::sqrt (glow); c > 0.001f)
    {
        const juce::Graphics::ScopedSaveState saved (g);
        juce::Path clip;
        clip.addRoundedRectangle (bounds.reduced (1.0f), 5.0f);
        g.reduceClipRegion (clip);

        // The vertical centre uses integer division and sits 2.5 pixels below half height, for
        // example 102 for a height of 200.
        const juce::Point<float> centre (x + w / 2.0f, (float) ((getHeight() + 5) / 2));
        // Example: h = 200 gives 0.47h = 94, which lies inside 60..168. A pulse of 1 then widens
        // both radii by 22%.
        const auto ry0 = juce::jmin (juce::jmax (0.47f * h, 60.0f), 168.0f);
        const auto f = 0.22f * (float) std::sqrt (pulse) + 1.0f;
        const auto ry = ry0 * f;
        // Before the pulse factor, the horizontal radius is limited to 2.9 times the base radius
        // and to 46% of the width.
        const auto rx = juce::jmin (2.9f * ry0, 0.46f * w) * f;

        const juce::Colour core (0xffffc58a), mid (0xffffa35b), rim (0xffcf7839);
        juce::ColourGradient gradient (core.withAlpha (0.72f * c), centre, rim.withAlpha (0.0f), centre.translated (rx, 0.0f), true);
        gradient.addColour (0.25, mid.withAlpha (0.62f * c));
        gradient.addColour (0.5, mid.withAlpha (0.34f * c));
        gradient.addColour (0.76, rim.withAlpha (0.09f * c));
        gradient.addColour (0.97, rim.withAlpha (0.0f));

        // The radial gradient is circular: draw it in a circle of radius rx, squashed to ry.
        g.addTransform (juce::AffineTransform::scale (1.0f, ry / rx, centre.x, centre.y));
        g.setGradientFill (gradient);
        g.fillEllipse (centre.x - rx, centre.y - rx, 2.0f * rx, 2.0f * rx);
    }

    g.setColour (t.hairline);
    g.drawRoundedRectangle (x + 0.5f, y + 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f), 6.0f, 1.0f);

    g.setFont (qn::ui::makeCaptionFont());
    g.setColour (t.textDim);
    g.drawText (juce::String ("Color Response").toUpperCase(), juce::Rectangle<int> (16, 8, 180, 16), juce::Justification::centredLeft, false);

    if (! animate)
        g.drawText (juce::String ("Animation Off").toUpperCase(), juce::Rectangle<int> (getWidth() - 180, 8, 164, 16), juce::Justification::centredRight, false);

    paintMeter (g, inputPeak, 14.0f, "In");
    paintMeter (g, outputPeak, (float) getWidth() - 19.0f, "Out");

    g.setFont (qn::ui::makeUiFont (11.5f));
    g.setColour (t.textDim);
    g.drawText ("Dynamics " + juce::String (dynamicsDb, 1) + " dB", juce::Rectangle<int> (150, 8, 180, 16), juce::Justification::centredLeft, false);
}

void ColorRibbon::paintMeter (juce::Graphics& g, float level, float x, const juce::String& name) const
{
    const auto& t = *theme;
    const auto height = getHeight();
    // The track starts at y = 32 and leaves room for the label below. It is never shorter than 10
    // pixels.
    const auto d = (float) juce::jmax (height - 59, 10);
    // The 1e-6 floor keeps silence finite at −120 dB.
    const auto levelDb = 20.0f * std::log10 (juce::jmax (level, 1.0e-6f));

    g.setColour (t.raised);
    g.fillRoundedRectangle (x, 32.0f, 5.0f, d, 2.0f);
    g.setColour (t.hairline);
    g.drawRoundedRectangle (x + 0.5f, 32.5f, 4.0f, juce::jmax (0.0f, d - 1.0f), 2.0f, 1.0f);

    qn::ui::paintMeterBar (g, { x + 1.0f, 33.0f, 3.0f, juce::jmax (0.0f, d - 2.0f) }, t, levelDb, -100.0f, -60.0f, 0.0f);

    g.setFont (qn::ui::makeCaptionFont());
    g.setColour (t.textDim);
    g.drawText (name.toUpperCase(), juce::Rectangle<int> ((int) x - 13, height - 23, 32, 12), juce::Justification::centred, false);
}

} // namespace qn::color
