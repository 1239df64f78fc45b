/*
 * Turns pixel positions and commands from the curve view into writes to the band parameters, each
 * one a complete host gesture. beginEdit opens a named undo transaction and endEdit closes it by
 * flushing the parameter state. Single commands such as delete, reset or toggle bypass open and
 * close their own edit. Drag and nudge methods only write, so any grouping around them is left to
 * the code that calls them. The selection is either one selectedBand or a multiSelected mask of at
 * least two bands, never both. Pixel conversions use the geometry that setGeometry copied in.
 */
#include "modules/eq/view/BandEditController.h"

#include "modules/eq/QuarnelEqAudioProcessor.h"
#include "modules/eq/dsp/EqDisplayAxis.h"
#include "modules/eq/dsp/EqFilterDesign.h"

#include <algorithm>
#include <cmath>

namespace qn::ui
{

namespace
{
// Valid indices are 0 to numBands - 1; -1 is used throughout for "no band".
bool isBand (int band) noexcept { return band >= 0 && band < BandEditController::numBands; }

/** Fine mode: a tenth of the way from the start, in log frequency and in dB. */
double fineFrequency (double start, double target) noexcept
{
    // Interpolates in log space, so a start of 100 Hz and a target of 1000 Hz give 100 · 10^0.1 ≈
    // 125.9 Hz rather than 190 Hz.
    return std::exp (std::log (start) + (std::log (target) - std::log (start)) / 10.0);
}

// Linear in dB: from 0 dB towards 10 dB gives 1 dB.
double fineGain (double start, double target) noexcept { return start + (target - start) / 10.0; }
} // namespace

// The plain value is converted to the parameter's 0..1 range. The begin/end pair makes each write
// a whole gesture for the host.
void setAsCompleteGesture (juce::RangedAudioParameter& parameter, double plainValue)
{
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (parameter.convertTo0to1 ((float) plainValue));
    parameter.endChangeGesture();
}

BandEditController::BandEditController (qn::plugin::QuarnelEqAudioProcessor& eq) noexcept
    : processor (&eq)
{
}

void BandEditController::setProcessor (qn::plugin::QuarnelEqAudioProcessor& eq)
{
    // Any transaction still open is closed on the old EQ before the pointer moves to the new one.
    endEdit();
    processor = &eq;
    selectedBand = -1;
    haveStart = false;
    startFreq = startGain = 0.0;
    clearMultiSelection();
}

void BandEditController::setGeometry (juce::Rectangle<float> plot, double rate, float top, float bottom) noexcept
{
    plotBounds = plot;
    sampleRate = rate;
    topDb = top;
    bottomDb = bottom;
}

double BandEditController::frequencyAtX (float x) const noexcept
{
    // Maps the x offset across the plot to a 0..1 proportion, which the display axis turns into Hz
    // for this sample rate.
    return qn::plugin::eqDisplayFrequencyAt ((double) (x - plotBounds.getX()) / (double) plotBounds.getWidth(), sampleRate);
}

double BandEditController::gainAtY (float y) const noexcept
{
    // Linear from bottomDb at the plot bottom to topDb at its top. With ±30 dB on a 300 px plot,
    // the middle row gives 0 dB and each pixel is 0.2 dB.
    return (double) (plotBounds.getBottom() - y) / (double) plotBounds.getHeight() * (double) (topDb - bottomDb) + (double) bottomDb;
}

bool BandEditController::isGainType (int type) noexcept
{
    using T = qn::plugin::EqBandType;
    return type == T::bell || type == T::lowShelf || type == T::highShelf || type == T::tiltShelf;
}

//==============================================================================
double BandEditController::read (int band, const char* key) const
{
    const auto raw = processor->rawParameter (qn::plugin::bandParameterId (band, key));
    // A parameter that cannot be found reads as 0.
    return raw.isValid() ? (double) raw() : 0.0;
}

bool BandEditController::hasGain (int band) const
{
    return isGainType ((int) read (band, "type"));
}

void BandEditController::write (int band, const char* key, double plainValue)
{
    auto* parameter = processor->findParameter (qn::plugin::bandParameterId (band, key));

    // A key with no parameter is skipped silently.
    if (parameter != nullptr)
        setAsCompleteGesture (*parameter, plainValue);
}

void BandEditController::beginEdit (int band, const juce::String& name)
{
    // A double-click on a band opens an edit while its press's edit is still open.
    endEdit();

    processor->beginUndoTransaction (name);

    editOpen = true;
    // Start values are recorded only for a real band. Group and create edits pass -1 and get none,
    // so fine dragging has no start to interpolate from.
    haveStart = isBand (band);

    if (haveStart)
    {
        startFreq = read (band, "freq");
        startGain = read (band, "gain");
    }
}

void BandEditController::endEdit()
{
    if (! editOpen)
        return;

    // Flushing the parameter state is what closes the transaction that beginEdit opened.
    processor->flushParameterState();
    editOpen = false;
    haveStart = false;
    startFreq = startGain = 0.0;
}

//==============================================================================
void BandEditController::setSelectedBand (int band) noexcept
{
    selectedBand = isBand (band) ? band : -1;
}

void BandEditController::clearMultiSelection() noexcept
{
    multiSelected.fill (false);
    multiCount = 0;
}

bool BandEditController::isMultiSelected (int band) const noexcept
{
    return isBand (band) && multiSelected[(size_t) band];
}

void BandEditController::setSelection (const juce::Array<int>& bands)
{
    std::array<bool, numBands> chosen {};
    int count = 0, last = -1;

    // Out-of-range and repeated entries are ignored, so { 2, 2 } counts as one band.
    for (auto band : bands)
        if (isBand (band) && ! chosen[(size_t) band])
        {
            chosen[(size_t) band] = true;
            ++count;
            last = band;
        }

    if (count >= 2)
    {
        multiSelected = chosen;
        multiCount = count;
        selectedBand = -1;
        return;
    }

    // With fewer than two distinct bands there is no multi-selection: one band becomes
    // selectedBand, and none leaves -1.
    clearMultiSelection();
    selectedBand = last;
}

void BandEditController::toggleSelection (int band)
{
    if (! isBand (band))
        return;

    // The single selected band joins the mask first, so the first toggle onto another band yields
    // a pair. Example: with band 3 selected, toggling 5 selects {3, 5}.
    if (multiCount == 0 && isBand (selectedBand) && selectedBand != band)
    {
        multiSelected[(size_t) selectedBand] = true;
        multiCount = 1;
    }

    auto& member = multiSelected[(size_t) band];
    member = ! member;
    multiCount += member ? 1 : -1;

    if (multiCount >= 2)
    {
        selectedBand = -1;
        return;
    }

    // The mask now holds at most one band. It collapses back to selectedBand (the highest
    // remaining, or -1) so the two states never coexist. Example: toggling 5 out of {3, 5} leaves
    // band 3 selected.
    selectedBand = -1;

    for (int b = numBands; --b >= 0;)
        if (multiSelected[(size_t) b])
        {
            selectedBand = b;
            break;
        }

    clearMultiSelection();
}

//==============================================================================
void BandEditController::beginGroupMove (int anchor)
{
    beginEdit (-1, "Move bands");
    // The anchor must be in the mask; otherwise dragGroup does nothing.
    groupAnchor = isMultiSelected (anchor) ? anchor : -1;

    for (int b = 0; b < numBands; ++b)
        if (multiSelected[(size_t) b])
        {
            groupStartFreq[(size_t) b] = read (b, "freq");
            groupStartGain[(size_t) b] = read (b, "gain");
        }
}

void BandEditController::dragGroup (juce::Point<float> point, bool fine)
{
    if (groupAnchor < 0)
        return;

    const auto anchorFreq = groupStartFreq[(size_t) groupAnchor], anchorGain = groupStartGain[(size_t) groupAnchor];
    auto f = frequencyAtX (point.x);
    auto g = gainAtY (point.y);

    if (fine)
    {
        f = fineFrequency (anchorFreq, f);
        g = fineGain (anchorGain, g);
    }

    // Frequencies move by a ratio so log spacing is kept: moving the anchor from 1000 to 2000 Hz
    // takes a band at 250 Hz to 500 Hz. Gains move by the same dB shift, but only for bands whose
    // type has a gain.
    const auto ratio = f / anchorFreq, shift = g - anchorGain;

    for (int b = 0; b < numBands; ++b)
    {
        if (! multiSelected[(size_t) b])
            continue;

        write (b, "freq", ratio * groupStartFreq[(size_t) b]);

        if (hasGain (b))
            write (b, "gain", groupStartGain[(size_t) b] + shift);
    }
}

void BandEditController::dragBand (int band, juce::Point<float> point, bool fine)
{
    if (! isBand (band))
        return;

    auto f = frequencyAtX (point.x);
    auto g = gainAtY (point.y);

    // Fine mode needs the start recorded by beginEdit for this band; without it the point is used
    // as is.
    if (fine && haveStart)
    {
        f = fineFrequency (startFreq, f);
        g = fineGain (startGain, g);
    }

    write (band, "freq", f);

    if (hasGain (band))
        write (band, "gain", g);
}

//==============================================================================
int BandEditController::createBandAt (juce::Point<float> point)
{
    using T = qn::plugin::EqBandType;

    // The edit opens even when no band is free; endEdit below still closes it.
    beginEdit (-1, "Create band");
    const auto band = firstFreeBand();

    if (band >= 0)
    {
        const auto f = frequencyAtX (point.x);
        // Only a bell takes the gain under the cursor. The high and low passes get 0 dB.
        const auto type = f < 60.0 ? T::highPass : (f > 17000.0 ? T::lowPass : T::bell);

        write (band, "type", type);
        write (band, "freq", f);
        write (band, "gain", type == T::bell ? gainAtY (point.y) : 0.0);
        write (band, "active", 1.0);
        selectedBand = band;
        clearMultiSelection();
    }

    endEdit();
    return band;
}

int BandEditController::duplicateBand (int band, juce::Point<float> point)
{
    if (! isBand (band))
        return -1;

    // Checked before any edit opens, so a full EQ writes nothing.
    const auto copy = firstFreeBand();

    if (copy < 0)
        return -1;

    beginEdit (-1, "Duplicate band");

    // Only these keys are copied; the dynamics keys are not among them.
    for (const auto* key : { "type", "freq", "gain", "q", "shape", "slope", "placement", "bypass" })
        write (copy, key, read (band, key));

    write (copy, "active", 1.0);
    // The start values are set to the copy's own freq and gain before it is dragged to the point.
    startFreq = read (copy, "freq");
    startGain = read (copy, "gain");
    haveStart = true;
    dragBand (copy, point, false);
    endEdit();

    selectedBand = copy;
    clearMultiSelection();
    return copy;
}

void BandEditController::deleteSelected()
{
    if (multiCount < 2)
    {
        if (selectedBand < 0)
            return;

        beginEdit (selectedBand, "Delete band");
        // Marking a band inactive is the whole deletion, and it frees the slot for firstFreeBand.
        write (selectedBand, "active", 0.0);
        endEdit();
    }
    else
    {
        beginEdit (-1, "Delete bands");

        for (int b = 0; b < numBands; ++b)
            if (multiSelected[(size_t) b])
                write (b, "active", 0.0);

        endEdit();
        clearMultiSelection();
    }

    selectedBand = -1;
}

void BandEditController::resetGain (int band)
{
    if (! isBand (band) || ! hasGain (band))
        return;

    beginEdit (band, "Reset gain");
    write (band, "gain", 0.0);
    endEdit();
}

void BandEditController::invertGain (int band)
{
    if (! isBand (band) || ! hasGain (band))
        return;

    const auto gain = read (band, "gain");
    beginEdit (band, "Invert gain");
    write (band, "gain", -gain);
    endEdit();
}

void BandEditController::toggleBypass (int band)
{
    if (! isBand (band))
        return;

    // Values of 0.5 or more count as bypassed, as with active.
    const auto wasBypassed = read (band, "bypass") >= 0.5;
    beginEdit (band, "Toggle band bypass");
    write (band, "bypass", wasBypassed ? 0.0 : 1.0);
    endEdit();
}

void BandEditController::adjustQ (int band, float delta, bool fine)
{
    if (! isBand (band))
        return;

    // Multiplicative steps: a delta of 1 scales Q by e^0.2 ≈ 1.22, or by e^0.02 ≈ 1.02 in fine
    // mode. The result is not clamped here.
    write (band, "q", read (band, "q") * std::exp ((double) delta * (fine ? 0.02 : 0.2)));
}

void BandEditController::nudgeFrequency (int band, bool up, bool fine)
{
    if (! isBand (band))
        return;

    constexpr double semitone = 1.0594630943592953;
    // The constant is 2^(1/12), one semitone. The fine step is a tenth of a semitone, so 1000 Hz
    // goes up to about 1059.5 Hz, or about 1005.8 Hz in fine mode.
    const auto step = fine ? std::exp (std::log (semitone) / 10.0) : semitone;
    const auto f = read (band, "freq");
    write (band, "freq", std::clamp (up ? f * step : f / step, 10.0, 30000.0));
}

void BandEditController::nudgeGain (int band, bool up, bool fine)
{
    if (! isBand (band) || ! hasGain (band))
        return;

    // Steps of 0.5 dB, or 0.05 dB in fine mode, clamped to ±30 dB.
    const auto step = fine ? 0.05 : 0.5;
    write (band, "gain", std::clamp (read (band, "gain") + (up ? step : -step), -30.0, 30.0));
}

void BandEditController::beginRangeDrag (int band, juce::Point<float> point)
{
    if (! isBand (band))
        return;

    beginEdit (band, "Set dynamic range");
    rangeStartDb = read (band, "dyn_range");
    rangeStartY = point.y;
}

void BandEditController::dragRange (int band, juce::Point<float> point, bool fine)
{
    if (! isBand (band))
        return;

    // The vertical distance from the press is measured in dB at the current scale. With ±30 dB on
    // 300 px, moving 50 px up adds 10 dB, or 1 dB in fine mode.
    auto delta = gainAtY (point.y) - gainAtY (rangeStartY);

    if (fine)
        delta /= 10.0;

    write (band, "dyn_range", std::clamp (rangeStartDb + delta, -30.0, 30.0));
}

void BandEditController::endRangeDrag (int band)
{
    if (! isBand (band))
        return;

    // A range dragged back to (nearly) nothing switches the band's dynamics off again.
    if (std::abs (read (band, "dyn_range")) < 0.5)
    {
        write (band, "dyn_range", 0.0);
        // A range under 0.5 dB in magnitude is zeroed and switches dynamics off; any other range
        // switches them on.
        write (band, "dyn_active", 0.0);
    }
    else
    {
        write (band, "dyn_active", 1.0);
    }

    endEdit();
}

int BandEditController::firstFreeBand() const
{
    for (int b = 0; b < numBands; ++b)
        if (read (b, "active") < 0.5)
            return b;

    return -1;
}

} // namespace qn::ui
