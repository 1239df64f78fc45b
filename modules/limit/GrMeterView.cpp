/*
 * Shows a two-channel gain-reduction meter and keeps the smoothed values and peak holds that it
 * draws. The editor's timer calls pushReduction with each channel's reduction in dB and the
 * elapsed seconds. Each reading passes through a MeterSmoother, and the smoothed value then feeds
 * a PeakHold, which is stamped with the hi-res millisecond clock. paint reads the smoothed values
 * and hold levels to draw the two bars, a 0–12 dB tick scale beside the well, the L and R labels
 * and a numeric readout. resized sets fixed rectangles in a 72-unit-wide column, and paint's
 * hard-coded geometry uses the same coordinates.
 */
#include "modules/limit/GrMeterView.h"

#include "editor/ReductionBar.h"
#include "modules/common/MeterDrawing.h"
#include "ui/InterfaceFonts.h"
#include "ui/ProcessingDisplay.h"

namespace qn::limit::ui
{
namespace
{
    // The reduction in dB at the bottom end of the scale. paint passes it to paintReductionBar and
    // uses it to place the tick marks.
    constexpr float scaleDb = 12.0f;
} // namespace

GrMeterView::GrMeterView (const qn::ui::Theme& themeToUse)
    : theme (&themeToUse)
{
}

void GrMeterView::pushReduction (float leftDb, float rightDb, double dt)
{
    // With the processing display off, the smoothers and holds are zeroed. The meter then drops to
    // rest at once instead of freezing on its last reading, and a later enable starts again from
    // zero.
    if (! qn::ui::isProcessingDisplayEnabled (*this))
    {
        for (auto& s : smoothers)
            s.value = 0.0f;

        for (auto& h : holds)
            h.reset();

        repaint();
        return;
    }

    // One timestamp is shared by both holds, so their hold timing stays in step.
    const auto now = juce::Time::getMillisecondCounterHiRes();
    const std::array<float, 2> readings { leftDb, rightDb };

    for (size_t c = 0; c < 2; ++c)
    {
        smoothers[c].step (readings[c], dt);
        // The hold is fed the smoothed value, not the raw reading.
        holds[c].update (smoothers[c].value, now);
    }

    repaint();
}

void GrMeterView::resized()
{
    // Fixed rectangles in the component's own coordinates. The two 8-unit bars sit 2 units apart
    // inside the 22-unit well.
    well = { 25, 84, 22, 280 };
    leftBar = { 27, 84, 8, 276 };
    rightBar = { 37, 84, 8, 276 };
    readout = { 0, 372, 72, 20 };
    caption = { 0, 60, 72, 16 };
}

void GrMeterView::paint (juce::Graphics& g)
{
    const auto& t = *theme;

    qn::ui::drawMeterCaption (g, "GR", caption.toFloat(), t);

    g.setColour (t.panel);
    g.fillRoundedRectangle (well.toFloat(), 5.0f);

    // The bars sit three units below the well's top, inside its rounded corners.
    const std::array<juce::Rectangle<float>, 2> bars { juce::Rectangle<float> (27.0f, 87.0f, 8.0f, 274.0f),
                                                       juce::Rectangle<float> (37.0f, 87.0f, 8.0f, 274.0f) };

    for (size_t c = 0; c < 2; ++c)
        qn::vorn::ui::paintReductionBar (g, bars[c], t, smoothers[c].value, holds[c].shownDb, scaleDb);

    const auto m = well.getRight();
    g.setFont (qn::ui::makeUiFont (9.5f));

    for (const auto db : { 0, 3, 6, 9, 12 })
    {
        // A tick's y position runs down from 88 over 272 units. For example, 6 dB gives 6 / 12 =
        // 0.5, so y = 0.5 × 272 + 88 = 224.
        const auto y = juce::roundToInt (juce::jlimit (0.0f, 1.0f, (float) db / scaleDb) * 272.0f + 88.0f);
        g.setColour (t.grid.withAlpha (0.5f));
        g.drawHorizontalLine (y, (float) (m + 2), (float) (m + 7));
        g.setColour (t.textDim.withMultipliedAlpha (0.85f));
        // Labels start 8 units right of the well. With the well's right edge at 47, each label is
        // 64 − 47 = 17 units wide.
        g.drawText (juce::String (db), m + 8, y - 6, 64 - m, 12, juce::Justification::centredLeft, false);
    }

    g.setColour (t.hairline);
    g.drawRoundedRectangle (well.toFloat(), 5.0f, 1.0f);

    g.setColour (t.textDim.withMultipliedAlpha (0.85f));
    for (const auto& [bar, text] : { std::pair { leftBar, "L" }, std::pair { rightBar, "R" } })
        g.drawText (text, bar.getX(), well.getBottom() + 4, 8, 12, juce::Justification::centred, false);

    g.setColour (t.text);
    g.setFont (qn::ui::makeUiFont (11.5f));
    // The readout shows the larger channel's smoothed reduction with one decimal. For example,
    // 2.34 and 3.0 show as "3.0".
    g.drawText (juce::String (juce::jmax (smoothers[0].value, smoothers[1].value), 1), readout, juce::Justification::centred, false);
}

} // namespace qn::limit::ui
