/*
 * Draws the gate's static transfer curve on a −60..0 dB grid, with a dot for the smoothed detector
 * level that a 30 Hz timer moves along it. Each paint and mouse-down reads the curve values again
 * through the raw parameter reads, and an invalid read falls back to the GateCurveParams defaults.
 * resized() sets the plot rectangle that every dB/pixel mapping uses, so before the first resize
 * the plot has zero size. A drag runs as a host gesture: mouseDown picks the mode and begins it,
 * mouseDrag sends plain values, and mouseUp, cancelDrag() or the destructor ends it.
 */
#include "modules/gate/GateCurveView.h"

#include "modules/gate/ExpanderCurve.h"
#include "modules/gate/GateProcessor.h"
#include "ui/InterfaceFonts.h"
#include "ui/ProcessingDisplay.h"

#include <array>
#include <cmath>

namespace gate::ui
{

namespace
{
// Pixel tolerance, used both as the distance to the knee handle and as the vertical distance to
// the curve's lower shelf.
constexpr float grabRadius = 16.0f;
// One grid line and label every 12 dB across the plotted range.
constexpr std::array<int, 6> gridMarksDb { -60, -48, -36, -24, -12, 0 };

float readOr (const qn::parameters::RawParameterRead& read, float fallback) noexcept
{
    return read.isValid() ? read() : fallback;
}

// Turns one segment into a 1-pixel dashed outline with equal dash and gap lengths and fills it; a
// dash of 5 gives 5 px drawn, then 5 px skipped.
void fillDashedLine (juce::Graphics& g, juce::Line<float> line, float dash)
{
    juce::Path path;
    path.startNewSubPath (line.getStart());
    path.lineTo (line.getEnd());
    juce::Path dashed;
    const float dashes[] { dash, dash };
    juce::PathStrokeType (1.0f).createDashedStroke (dashed, path, dashes, 2);
    g.fillPath (dashed);
}
} // namespace

float gateTransferDb (float inputDb, const GateCurveParams& params) noexcept
{
    return expanderGainDb (inputDb, params.thresholdDb, params.ratio, params.kneeDb, params.rangeDb) + inputDb;
}

CurveView::CurveView (GateProcessor& p, const qn::ui::Theme& t)
    : processor (p),
      theme (t),
      thresholdParam (p.findParameter ("threshold_db")),
      rangeParam (p.findParameter ("range_db")),
      thresholdRead (p.rawParameter ("threshold_db")),
      ratioRead (p.rawParameter ("ratio")),
      kneeRead (p.rawParameter ("knee_db")),
      rangeRead (p.rawParameter ("range_db"))
{
    setWantsKeyboardFocus (false);
    setTooltip ("Drag near the knee to set the threshold, or drag the lower shelf up or down to set the range.");
    // 30 Hz matches the 1/30 s step that timerCallback's smoothing assumes.
    startTimerHz (30);
}

CurveView::~CurveView()
{
    // The timer stops first so no tick runs during teardown; cancelDrag then closes any gesture
    // still open with the host.
    stopTimer();
    cancelDrag();
}

GateCurveParams CurveView::readCurveParams() const
{
    const GateCurveParams defaults;
    return { readOr (thresholdRead, defaults.thresholdDb),
             readOr (ratioRead, defaults.ratio),
             readOr (kneeRead, defaults.kneeDb),
             readOr (rangeRead, defaults.rangeDb) };
}

// Not clamped, so a threshold outside −60..0 lands outside the plot; with plotW 600, −30 dB maps
// to plotX + 300.
float CurveView::xForDb (float db) const noexcept { return plotX + plotW * (db + 60.0f) / 60.0f; }

float CurveView::yForDb (float db) const noexcept
{
    // Clamped to the plot, with 0 dB at the top and −60 dB at the bottom edge.
    return plotY + plotH - plotH * juce::jlimit (0.0f, 1.0f, (db + 60.0f) / 60.0f);
}

float CurveView::dbForX (float x) const noexcept
{
    // Inverse of xForDb, clamped to −60..0; a zero-width plot gives −60 instead of dividing by
    // zero.
    return plotW <= 0.0f ? -60.0f : juce::jlimit (-60.0f, 0.0f, (x - plotX) / plotW * 60.0f - 60.0f);
}

juce::Point<float> CurveView::kneePoint (const GateCurveParams& params) const noexcept
{
    // The knee sits at the threshold's x and at the curve's output there, clamped into the plot.
    return { xForDb (params.thresholdDb), yForDb (juce::jlimit (-60.0f, 0.0f, gateTransferDb (params.thresholdDb, params))) };
}

void CurveView::resized()
{
    plotX = 6.0f;
    plotY = 8.0f;
    // Leaves 6 px on the left and 34 px for the right-hand labels, floored at zero; a 400-px-wide
    // view gives plotW 360.
    plotW = (float) juce::jmax (0, juce::jmax (0, getWidth() - 6) - 34);
    plotH = (float) juce::jmax (0, juce::jmax (0, getHeight() - 8) - 20);
}

void CurveView::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds();
    g.fillAll (theme.panel);
    g.setFont (qn::ui::makeUiFont (9.5f));

    for (const auto d : gridMarksDb)
    {
        g.setColour (theme.grid.withAlpha (0.3f));
        g.drawVerticalLine (juce::roundToInt (xForDb ((float) d)), plotY, plotY + plotH);
        g.drawHorizontalLine (juce::roundToInt (yForDb ((float) d)), plotX, plotX + plotW);

        g.setColour (theme.textDim.withAlpha (0.75f));
        // Clamped so the labels at −60 and 0 stay inside the view.
        const auto labelX = juce::jlimit ((float) bounds.getX(), (float) bounds.getRight() - 32.0f, xForDb ((float) d) - 16.0f);
        g.drawText (juce::String (d), juce::Rectangle<float> (labelX, plotY + plotH + 3.0f, 32.0f, 14.0f), juce::Justification::centred, false);
        g.drawText (juce::String (d), juce::Rectangle<float> (plotX + plotW + 3.0f, yForDb ((float) d) - 7.0f, 28.0f, 14.0f), juce::Justification::centredLeft, false);
    }

    g.setColour (theme.hairline.withAlpha (0.7f));
    // Dashed unity diagonal, where output equals input, as a reference under the curve.
    fillDashedLine (g, { plotX, plotY + plotH, plotX + plotW, plotY }, 5.0f);

    const auto params = readCurveParams();
    juce::Path curve;

    // 241 points spaced 0.25 dB apart from −60 to 0.
    for (int i = 0; i <= 240; ++i)
    {
        const auto d = (float) i / 240.0f * 60.0f - 60.0f;
        const juce::Point<float> point { xForDb (d), yForDb (gateTransferDb (d, params)) };

        if (i == 0)
            curve.startNewSubPath (point);
        else
            curve.lineTo (point);
    }

    g.setColour (theme.accent);
    g.strokePath (curve, juce::PathStrokeType (1.9f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    if (dotDb >= -60.0f)
    {
        const auto level = juce::jmin (dotDb, 0.0f);

        // The timer parks the dot at −60 when the display is off or idle, and this test hides it
        // there.
        if (level > -59.5f)
        {
            // Dot on the curve at the input level, with a faint drop line to the axis and a dark
            // disc under the bright one.
            const juce::Point<float> dot { xForDb (level), yForDb (gateTransferDb (level, params)) };
            g.setColour (theme.accent.withAlpha (0.3f));
            g.drawLine (dot.x, dot.y, dot.x, plotY + plotH, 1.0f);
            g.setColour (juce::Colours::black.withAlpha (0.55f));
            g.fillEllipse (juce::Rectangle<float> (10.0f, 10.0f).withCentre (dot));
            g.setColour (theme.accent.brighter (0.9f));
            g.fillEllipse (juce::Rectangle<float> (7.2f, 7.2f).withCentre (dot));
        }
    }

    // Drawn after the curve and dot so the threshold line and knee handle stay on top.
    const auto thresholdX = xForDb (params.thresholdDb);
    g.setColour (theme.text.withAlpha (0.4f));
    fillDashedLine (g, { thresholdX, plotY, thresholdX, plotY + plotH }, 4.0f);
    g.setColour (theme.text);
    g.fillEllipse (juce::Rectangle<float> (8.0f, 8.0f).withCentre (kneePoint (params)));

    g.setColour (theme.hairline);
    g.drawRect (bounds, 1);
}

void CurveView::timerCallback()
{
    if (! qn::ui::isProcessingDisplayEnabled (*this))
    {
        dotDb = -60.0f;
        repaint();
        return;
    }

    // More than 999 ms of idleness, as activity reports from the processor's block counter and the
    // clock, sends the dot to the floor.
    const auto idle = activity.millisecondsIdle (processor.blockCounter.load (std::memory_order_relaxed), clock());
    const auto target = idle <= 999 ? juce::jlimit (-60.0f, 0.0f, processor.detectorLevelDb.load (std::memory_order_relaxed)) : -60.0f;
    // Attack (0.02 s) when rising, release (0.25 s) when falling.
    const auto tau = target > dotDb ? attackSeconds : releaseSeconds;
    // One-pole step of 1/30 s: with release 0.25 s the factor is about 0.875, so a dot at −20
    // heading for −60 moves to −25. A zero time constant jumps straight to the target.
    dotDb = tau > 0.0f ? target + std::exp (-(1.0f / 30.0f) / tau) * (dotDb - target) : target;
    repaint();
}

juce::RangedAudioParameter* CurveView::draggedParameter() const noexcept
{
    switch (drag)
    {
        case Drag::threshold: return thresholdParam;
        case Drag::range: return rangeParam;
        case Drag::none: break;
    }

    return nullptr;
}

void CurveView::cancelDrag()
{
    // Only an open drag has a gesture to end, so a second call does nothing.
    if (auto* parameter = draggedParameter())
        parameter->endChangeGesture();

    drag = Drag::none;
}

void CurveView::sendPlain (juce::RangedAudioParameter& parameter, float value)
{
    // The plain value goes through the parameter's own range to its 0..1 form before the host is
    // notified.
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
}

void CurveView::mouseDown (const juce::MouseEvent& e)
{
    // Any gesture left open is closed before a new one can begin.
    cancelDrag();

    const auto params = readCurveParams();
    const auto knee = kneePoint (params);
    const auto p = e.position;

    // The knee handle wins over the shelf when both are in reach.
    if (thresholdParam != nullptr && p.getDistanceFrom (knee) <= grabRadius)
    {
        drag = Drag::threshold;
    }
    else if (rangeParam != nullptr && p.x < knee.x)
    {
        // The shelf is grabbed only left of the knee and within grabRadius of the curve's height
        // at the pointer's x.
        const auto onCurve = yForDb (juce::jlimit (-60.0f, 0.0f, gateTransferDb (dbForX (p.x), params)));

        if (std::abs (onCurve - p.y) <= grabRadius)
        {
            drag = Drag::range;
            // The start point and range are kept so the range drag is relative, not absolute.
            dragStart = p;
            dragStartRange = params.rangeDb;
        }
    }

    // A click that chose no mode opens no gesture.
    if (auto* parameter = draggedParameter())
        parameter->beginChangeGesture();
}

void CurveView::mouseDrag (const juce::MouseEvent& e)
{
    // The threshold follows pointer x, clamped by dbForX. The range moves 60 dB per plot height,
    // downwards increasing it, clamped to 0..100: with plotH 300, dragging 50 px down from 40
    // gives 50.
    if (drag == Drag::threshold)
        sendPlain (*thresholdParam, dbForX (e.position.x));
    else if (drag == Drag::range && plotH > 0.0f)
        sendPlain (*rangeParam, juce::jlimit (0.0f, 100.0f, (e.position.y - dragStart.y) * 60.0f / plotH + dragStartRange));
}

void CurveView::mouseUp (const juce::MouseEvent&)
{
    cancelDrag();
}

} // namespace gate::ui
