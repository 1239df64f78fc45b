/*
 * Drives the In, GR and Out meters. The timer runs at the shared meter rate only while the panel
 * is both visible and active; each tick reads the processor's levels, lets the input and output
 * bars rise at once but fall by at most fallPerTickDb, updates the three peak holds against a
 * millisecond clock and repaints. rest() returns every bar and hold to its idle state, both on
 * retargeting and whenever the processing display is off. The reduction bar comes from a shared
 * painter and is then overlaid with dB marks.
 */
#include "modules/comp/MeterPanel.h"

#include "editor/ReductionBar.h"
#include "modules/comp/QuarnelCompAudioProcessor.h"
#include "modules/common/MeterDrawing.h"
#include "ui/InterfaceFonts.h"
#include "ui/MeterBar.h"
#include "ui/ProcessingDisplay.h"

#include <cmath>

namespace qn::comp::ui
{
namespace
{
constexpr float floorDb = -60.0f;

int nearest (float v) noexcept
{
    return (int) std::lround (v);
}

// For example shown −10 dB and level −40 dB give −10 − fallPerTickDb, unless that is already below
// −40.
float fallLimited (float shown, float level) noexcept
{
    return level < shown ? juce::jmax (level, shown - MeterPanel::fallPerTickDb) : level;
}

juce::Rectangle<float> inner (juce::Rectangle<int> bar)
{
    // A 1-px inset, with sizes never below zero.
    return { (float) bar.getX() + 1.0f, (float) bar.getY() + 1.0f, (float) juce::jmax (0, bar.getWidth() - 2), (float) juce::jmax (0, bar.getHeight() - 2) };
}
} // namespace

MeterPanel::MeterPanel (QuarnelCompAudioProcessor& p, const qn::ui::Theme& t)
    : clock ([] { return juce::Time::getMillisecondCounterHiRes(); }), processor (&p), theme (&t)
{
}

MeterPanel::~MeterPanel()
{
    stopTimer();
}

void MeterPanel::rest()
{
    inDb = outDb = floorDb;
    grDb = 0.0f;
    for (auto& h : holds)
        h.reset();
}

void MeterPanel::setTarget (QuarnelCompAudioProcessor& p, bool)
{
    processor = &p;
    rest();
    repaint();
}

void MeterPanel::setActive (bool shouldBeActive)
{
    active = shouldBeActive;
    // setActive and visibilityChanged test the same condition, so the timer follows whichever of
    // the two changes.
    qn::ui::runTimerWhile (*this, isVisible() && active, qn::ui::meterPollHz);
}

void MeterPanel::visibilityChanged()
{
    qn::ui::runTimerWhile (*this, isVisible() && active, qn::ui::meterPollHz);
}

float MeterPanel::shownDb (Bar bar) const noexcept
{
    return bar == inBarIndex ? inDb : bar == outBarIndex ? outDb : grDb;
}

void MeterPanel::timerCallback()
{
    if (! qn::ui::isProcessingDisplayEnabled (*this))
    {
        rest();
        repaint();
        return;
    }

    // Levels are clamped to the floor before fall limiting; gain reduction is shown as reported,
    // without it.
    inDb = fallLimited (inDb, juce::jmax (processor->inputLevelDb(), floorDb));
    outDb = fallLimited (outDb, juce::jmax (processor->outputLevelDb(), floorDb));
    grDb = processor->gainReductionDb();

    const auto now = clock();
    holds[inBarIndex].update (inDb, now);
    holds[outBarIndex].update (outDb, now);
    holds[grBarIndex].update (grDb, now);

    repaint();
}

void MeterPanel::resized()
{
    columns = qn::ui::MeterColumns::of (getLocalBounds());

    const auto bars = qn::ui::ThreeBars::of (columns.meterArea);
    inBar = bars.in;
    grBar = bars.gr;
    outBar = bars.out;
}

void MeterPanel::paint (juce::Graphics& g)
{
    const auto& t = *theme;
    g.fillAll (t.panel);

    for (const auto& [caption, bar] : { std::pair<const char*, juce::Rectangle<int>> { "In", inBar }, { "GR", grBar }, { "Out", outBar } })
    {
        const juce::Rectangle<int> box (bar.getX() - 4, columns.captionRow.getY(), bar.getWidth() + 8, columns.captionRow.getHeight());
        qn::ui::drawMeterCaption (g, caption, box.getIntersection (getLocalBounds()).toFloat(), t);
    }

    qn::ui::paintMeterScale (g, columns, getWidth(), t);

    qn::ui::drawMeterWell (g, inBar.toFloat(), t);
    qn::ui::paintMeterBar (g, inner (inBar), t, inDb, holds[inBarIndex].shownDb, floorDb, 0.0f);

    paintReduction (g);

    qn::ui::drawMeterWell (g, outBar.toFloat(), t);
    qn::ui::paintMeterBar (g, inner (outBar), t, outDb, holds[outBarIndex].shownDb, floorDb, 0.0f);

    g.setColour (t.hairline);
    g.drawRect (getLocalBounds(), 1);
}

// Marks the bar has reached are drawn in the background colour so they stay readable on top of it.
void MeterPanel::paintReduction (juce::Graphics& g) const
{
    const auto& t = *theme;
    qn::vorn::ui::paintReductionBar (g, grBar.toFloat(), t, grDb, holds[grBarIndex].shownDb, reductionScaleDb);

    const auto x = grBar.getX(), y = grBar.getY(), w = grBar.getWidth();
    const auto h = (float) grBar.getHeight();
    // The pixel row the reduction reaches, measured down from the bar's top.
    const auto reach = y + nearest (h * juce::jlimit (0.0f, 1.0f, juce::jmax (0.0f, grDb) / reductionScaleDb));

    g.setFont (qn::ui::makeUiFont (9.5f));

    for (const auto mark : { 3, 6, 12, 24 })
    {
        const auto ym = y + nearest (h * juce::jlimit (0.0f, 1.0f, (float) mark / reductionScaleDb));
        // A mark counts as covered once the reach is within 6 px above its line, or below it.
        const auto covered = ym - 6 <= reach;

        g.setColour ((covered ? t.background : t.grid).withAlpha (0.35f));
        g.fillRect (x, ym, w, 1);

        g.setColour (covered ? t.background.withAlpha (0.85f) : t.textDim.withMultipliedAlpha (0.85f));
        g.drawText (juce::String (mark), juce::Rectangle<int> (x, ym - 11, w, 10), juce::Justification::centred, false);
    }
}

} // namespace qn::comp::ui
