/*
 * Shows the de-esser's detection band on a logarithmic scale starting at 1 kHz, and edits the
 * band_lo_hz and band_hi_hz parameters by mouse. BandGeometry maps frequencies to x positions and
 * back. Reads go to the processor and writes go through writePlain, so the strip keeps no copy of
 * the band. A press picks a drag mode, stores the starting edges and opens gestures on both
 * parameters; drags recompute from those starts, and the release closes the gestures. A right
 * press on the band also sets the shared ListenLatch, and a 30 Hz timer repaints.
 */
#include "modules/deess/DeEssBandStrip.h"

#include "modules/deess/DeEssProcessor.h"
#include "ui/InterfaceFonts.h"
#include "ui/ProcessingDisplay.h"

#include <cmath>

namespace deess::ui
{
namespace
{
// Reads the parameter's plain value through the processor; an id it doesn't resolve reads as 0.0.
double readPlain (DeEssProcessor& processor, const char* id)
{
    const auto read = processor.rawParameter (id);
    return read.isValid() ? (double) read() : 0.0;
}

// Clamps to the parameter's own range before normalising; nothing here keeps low below high.
void writePlain (juce::RangedAudioParameter& parameter, double value)
{
    const auto& range = parameter.getNormalisableRange();
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (juce::jlimit (range.start, range.end, (float) value)));
}

// Power to decibels; the 1e-12 floor keeps log10 finite, so a silent bin reads as -120 dB.
float levelOf (float power) noexcept
{
    return 10.0f * std::log10 (power + 1.0e-12f);
}

// +6 dB per octave above 1 kHz, so that the band's top end is not drawn dimmer than it sounds.
double tiltOf (double hz) noexcept
{
    // At 4 kHz this adds +12 dB, at 500 Hz -6 dB; the 1 Hz floor keeps log2 finite.
    return 6.0 * std::log2 (juce::jmax (1.0, hz) / 1000.0);
}

// Records owner and mode on every call, but hands a mode to apply only when it differs from
// appliedMode; a null latch makes this a no-op.
void setListen (ListenLatch* listen, int owner, int mode)
{
    if (listen == nullptr)
        return;

    listen->owner = owner;
    listen->mode = mode;

    if (listen->appliedMode != mode)
    {
        listen->appliedMode = mode;

        if (listen->apply)
            listen->apply (mode);
    }
}
} // namespace

//==============================================================================
double BandGeometry::topHz() const noexcept
{
    // At least one octave above minHz, so the log span is never zero: at a 2 kHz sample rate
    // Nyquist is 1 kHz, and the top still becomes 2 kHz.
    return juce::jmax (juce::jmin (nyquistHz, maxHz), 2.0 * minHz);
}

float BandGeometry::xOf (double hz) const noexcept
{
    const auto span = std::log (topHz()) - std::log (minHz);
    // Linear in log frequency: with minHz 1000, top 20000 and width 400, the geometric middle 4472
    // Hz lands at x + 200.
    return (float) ((double) x + (double) width * (std::log (juce::jmax (minHz, hz)) - std::log (minHz)) / span);
}

double BandGeometry::hzAt (double px) const noexcept
{
    const auto span = std::log (topHz()) - std::log (minHz);
    // Inverse of xOf; a zero width returns minHz instead of dividing by zero.
    return width > 0.0f ? std::exp (std::log (minHz) + span * (px - (double) x) / (double) width) : minHz;
}

//==============================================================================
BandStrip::BandStrip (DeEssProcessor& p, const qn::ui::Theme& t, ListenLatch* l)
    : processor (&p),
      theme (&t),
      listen (l),
      lowParameter (p.findParameter ("band_lo_hz")),
      highParameter (p.findParameter ("band_hi_hz"))
{
    jassert (lowParameter != nullptr && highParameter != nullptr);
    setWantsKeyboardFocus (false);
    startTimerHz (30);
    setTooltip ("Drag either edge to set the sibilance detection band, or drag the middle to move it.");
}

BandStrip::~BandStrip()
{
    endGestures();
    stopTimer();
}

void BandStrip::endGestures()
{
    // Keeps begin and end paired: a second end does nothing.
    if (! gesturesOpen)
        return;

    lowParameter->endChangeGesture();
    highParameter->endChangeGesture();
    gesturesOpen = false;
}

void BandStrip::beginGestures()
{
    if (gesturesOpen)
        return;

    lowParameter->beginChangeGesture();
    highParameter->beginChangeGesture();
    gesturesOpen = true;
}

void BandStrip::setBand (double lowHz, double highHz)
{
    writePlain (*lowParameter, lowHz);
    writePlain (*highParameter, highHz);
    repaint();
}

double BandStrip::bandLowHz() const { return readPlain (*processor, "band_lo_hz"); }
double BandStrip::bandHighHz() const { return readPlain (*processor, "band_hi_hz"); }

BandGeometry BandStrip::geometry() const
{
    BandGeometry g;
    const auto bounds = getLocalBounds().toFloat();
    g.x = bounds.getX();
    g.y = bounds.getY();
    g.width = bounds.getWidth();
    g.height = bounds.getHeight();

    const auto rate = processor->getSampleRate();
    // Before a sample rate is known, the scale assumes 48 kHz.
    g.nyquistHz = rate > 0.0 ? rate * 0.5 : 24000.0;
    return g;
}

int BandStrip::dragModeAt (float px) const
{
    const auto g = geometry();
    const auto xl = g.xOf (bandLowHz());
    const auto xh = g.xOf (bandHighHz());

    // The low edge wins on a band too narrow to tell the edges apart.
    if (std::abs (px - xl) <= 8.0f)
        return 2;

    // Edges are tested before the inside; with edges at 100 and 105 px, a press at 104 has already
    // returned 2 above.
    if (std::abs (px - xh) <= 8.0f)
        return 3;

    return px > xl && px < xh ? 1 : 0;
}

//==============================================================================
void BandStrip::mouseDown (const juce::MouseEvent& e)
{
    dragMode = dragModeAt (e.position.x);

    if (dragMode == 0)
        return;

    // Drags are computed from these starting values, not from the previous move, so rounding
    // doesn't accumulate.
    dragStartLow = bandLowHz();
    dragStartHigh = bandHighHz();
    dragStartX = e.position.x;
    beginGestures();

    if (e.mods.isRightButtonDown())
    {
        // A right press holds listening for the strip (owner 1) on the removed signal (mode 0).
        setListen (listen, 1, 0);

        if (onListenChange)
            onListenChange();
    }

    repaint();
}

void BandStrip::mouseDrag (const juce::MouseEvent& e)
{
    if (dragMode == 0)
        return;

    const auto g = geometry();
    const auto top = g.topHz();
    // Minimum width as a ratio: 2^(1/3) ≈ 1.26, so with the low edge at 4000 Hz the high edge
    // can't go below about 5040 Hz.
    const auto k = std::pow (2.0, g.minWidthOctaves);
    const auto atMouse = juce::jlimit (g.minHz, top, g.hzAt ((double) e.position.x));

    if (dragMode == 3)
    {
        writePlain (*lowParameter, dragStartLow);
        writePlain (*highParameter, juce::jmax (atMouse, dragStartLow * k));
    }
    else if (dragMode == 2)
    {
        writePlain (*lowParameter, juce::jmin (atMouse, dragStartHigh / k));
        writePlain (*highParameter, dragStartHigh);
    }
    else
    {
        // Whole-band move: r is the half-width ratio and centre the geometric mean; for example,
        // 4000 and 9000 Hz give centre 6000 and r 1.5, and the centre's pixel shifts by the mouse
        // offset.
        const auto r = std::sqrt (dragStartHigh / dragStartLow);
        const auto centre = std::sqrt (dragStartLow * dragStartHigh);
        const auto moved = g.hzAt ((double) (g.xOf (centre) + (e.position.x - dragStartX)));
        auto low = moved / r;
        auto high = moved * r;

        // The band keeps its width: it stops at either end of the scale.
        if (low < g.minHz)
        {
            // Scaling both edges by the same factor keeps their ratio, so the width in octaves is
            // unchanged.
            high *= g.minHz / low;
            low = g.minHz;
        }

        if (high > top)
        {
            low *= top / high;
            high = top;
        }

        writePlain (*lowParameter, (float) low);
        writePlain (*highParameter, (float) high);
    }

    repaint();
}

void BandStrip::mouseUp (const juce::MouseEvent& e)
{
    // Any right-button release ends listening, also one the "Listen" button latched.
    if (e.mods.isRightButtonDown() || (listen != nullptr && listen->owner == 1))
    {
        setListen (listen, 0, -1);

        if (onListenChange)
            onListenChange();
    }

    if (dragMode != 0)
        endGestures();

    dragMode = 0;
    repaint();
}

void BandStrip::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    if (wheel.deltaY == 0.0f)
        return;

    beginGestures();

    const auto g = geometry();
    const auto top = g.topHz();
    const auto low = bandLowHz();
    const auto high = bandHighHz();
    const auto centre = std::sqrt (low * high);
    // The half-width in octaves grows by 0.12 per unit of deltaY and never drops below half the
    // minimum width: 4000–8000 Hz (half 0.5) with deltaY 1 becomes half 0.62, about 3681–8694 Hz
    // around 5657 Hz.
    const auto half = juce::jmax (0.5 * std::log2 (high / low) + 0.12 * (double) wheel.deltaY, g.minWidthOctaves * 0.5);
    const auto r = std::pow (2.0, half);
    const auto clampToScale = [&] (double hz) { return hz > top ? top : juce::jmax (g.minHz, hz); };

    const auto newLow = clampToScale (centre / r);
    auto newHigh = clampToScale (centre * r);

    // Clamping both edges into the scale can collapse them when the centre sits past an end; the
    // high edge is then placed the minimum width above, capped at the top.
    if (newLow >= newHigh)
        newHigh = juce::jmin (newLow * std::pow (2.0, g.minWidthOctaves), top);

    writePlain (*lowParameter, newLow);
    writePlain (*highParameter, newHigh);
    repaint();

    // Each wheel step is a whole gesture; it also closes one a drag had open.
    endGestures();
}

//==============================================================================
void BandStrip::paintSpectrum (juce::Graphics& gr, const BandGeometry& g, float xl, float w) const
{
    const auto rate = processor->getSampleRate();
    // Bins are taken as 1024-point, 1 to 512, with bin 0 skipped: at 48 kHz a bin is 46.875 Hz,
    // and 1–20 kHz covers bins 21 to 427.
    const auto binHz = (rate > 0.0 ? rate : 48000.0) / 1024.0;
    const auto top = g.topHz();
    const auto i0 = juce::jmax (1, (int) (g.minHz / binHz));
    const auto i1 = juce::jmin (512, (int) (top / binHz) + 1);

    if (i0 >= i1)
        return;

    auto peak = -std::numeric_limits<double>::infinity();

    // The brightest tilted bin above -60 dB sets the reference; the tint spans the 15 dB below it.
    for (int i = i0; i <= i1; ++i)
        if (const auto level = levelOf (processor->spectrum (i)); level >= -60.0f)
            peak = juce::jmax (peak, (double) level + tiltOf (i * binHz));

    if (! std::isfinite (peak))
        return;

    const auto end = juce::jmin (xl + w, g.x + g.width);
    const auto& t = *theme;

    for (auto px = juce::jmax (xl, g.x); px < end; px += 2.0f)
    {
        const auto hz = g.hzAt ((double) px);
        const auto bin = juce::jlimit (i0, i1, (int) std::lround (hz / binHz));
        const auto level = levelOf (processor->spectrum (bin));

        if (level < -60.0f)
            continue;

        // A column 9 dB below the peak (after tilt) gets (15 - 9) / 15 = 0.4; one 15 dB or more
        // below gets none.
        const auto amount = (float) juce::jlimit (0.0, 1.0, ((double) level + tiltOf (hz) - (peak - 15.0)) / 15.0);

        if (amount > 0.0f)
        {
            gr.setColour (t.textDim.interpolatedWith (t.accentDeep, amount).withAlpha (0.42f * amount));
            gr.fillRect (juce::Rectangle<float> (px, g.y, juce::jmin (end - px, 2.0f), g.height));
        }
    }
}

void BandStrip::paint (juce::Graphics& gr)
{
    const auto& t = *theme;
    gr.fillAll (t.panel);

    const auto g = geometry();
    const auto low = bandLowHz();
    const auto high = bandHighHz();
    const auto xl = g.xOf (low);
    const auto w = g.xOf (high) - xl;

    if (qn::ui::isProcessingDisplayEnabled (*this) && processor->spectrumReady())
        paintSpectrum (gr, g, xl, w);

    // Either owner, the strip or the Listen button, brightens the band.
    const auto listening = listen != nullptr && listen->owner != 0;
    const juce::Rectangle<float> band (xl, g.y, w, g.height);
    gr.setColour (t.accent.withAlpha (listening ? 0.32f : 0.18f));
    gr.fillRect (band);
    gr.setColour (t.accent.withAlpha (listening ? 0.95f : 0.6f));
    gr.drawRect (band, 1.5f);

    gr.setColour (t.text.withAlpha (0.85f));
    gr.fillRect (juce::Rectangle<float> (xl - 1.5f, g.y, 3.0f, g.height));
    gr.fillRect (juce::Rectangle<float> (xl + w - 1.5f, g.y, 3.0f, g.height));

    gr.setColour (t.textDim);
    gr.setFont (qn::ui::makeUiFont (11.5f));
    gr.drawText (juce::String (std::lround (low)) + " Hz", juce::Rectangle<float> (xl + 2.0f, g.y, 70.0f, g.height), juce::Justification::centredLeft, false);
    gr.drawText (juce::String (std::lround (high)) + " Hz", juce::Rectangle<float> (xl + w - 72.0f, g.y, 70.0f, g.height), juce::Justification::centredRight, false);

    gr.setColour (t.hairline);
    gr.drawRect (getLocalBounds(), 1);
}

void BandStrip::resized() { repaint(); }
void BandStrip::timerCallback() { repaint(); }

} // namespace deess::ui
