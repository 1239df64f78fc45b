/*
 * Draws the EQ response and band handles, and turns pointer and key input into band edits through
 * a BandEditController. refreshFromParameters reads every band parameter, rebuilds three response
 * models (static, live with dynamic gain offsets, and range with the dynamics ranges added),
 * recomputes the handle positions, and repaints only when something changed. The shown dB range
 * follows the largest gain-type peak: it expands at once and contracts with hysteresis, easing
 * towards the target on each refresh. A 30 Hz timer, running while the display is live, polls the
 * listening state and refreshes. setTarget moves the view, controller and pennant to another EQ
 * and resets all interaction state.
 */
#include "modules/eq/view/CurveView.h"

#include "modules/eq/QuarnelEqAudioProcessor.h"
#include "modules/eq/dsp/EqDisplayAxis.h"
#include "modules/eq/view/EqBandText.h"
#include "ui/InterfaceFonts.h"
#include "ui/ProcessingDisplay.h"

#include <algorithm>
#include <cmath>

namespace qn::ui
{

namespace
{
// The selectable display ranges in ±dB, smallest first; the pick and snap functions rely on this
// order.
constexpr std::array<float, 4> rangeOptions { 3.0f, 6.0f, 12.0f, 30.0f };
// The minimum pixel spacing between a band handle and its dynamics handle; it is also the default
// offset below the handle.
constexpr float handleRadiusGap = 14.0f;

double systemSeconds() { return juce::Time::getMillisecondCounterHiRes() * 0.001; }
} // namespace

CurveView::CurveView (qn::plugin::QuarnelEqAudioProcessor& eq, const Theme& themeToUse)
    : clock (systemSeconds),
      processor (&eq),
      theme (themeToUse),
      controller (eq),
      onDeltaBand ([p = &eq] (int band) { p->setDeltaListenBand (band); }),
      pennant (eq, themeToUse)
{
    for (auto option : rangeOptions)
        rangeBox.addItem (juce::String::fromUTF8 ("\xc2\xb1") + juce::String ((int) option) + " dB", (int) option);

    rangeBox.setTooltip ("Display range only: zooms the graph and does not change the sound. Expands automatically past your setting when the curve needs more, then returns.");
    // The combo's own text is hidden; rangeLabel, which lets clicks pass through, draws the text
    // on top instead.
    rangeBox.setColour (juce::ComboBox::textColourId, juce::Colours::transparentBlack);
    rangeBox.onChange = [this] { setDisplayRange ((double) rangeBox.getSelectedId()); };
    addAndMakeVisible (rangeBox);

    rangeLabel.setInterceptsMouseClicks (false, false);
    rangeLabel.setJustificationType (juce::Justification::centred);
    rangeLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    rangeLabel.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    rangeLabel.setBorderSize ({ 1, 2, 1, 2 });
    rangeLabel.setMinimumHorizontalScale (1.0f);
    rangeLabel.setFont (makeUiFont (12.5f));
    addAndMakeVisible (rangeLabel);

    deleteButton.setTooltip ("Delete all selected bands");
    deleteButton.setToggleState (true, juce::dontSendNotification);
    deleteButton.onClick = [this] { deleteBands (-1); };
    addChildComponent (deleteButton);

    pennant.onDeltaSolo = [this] (int band) { toggleDeltaListening (band); };
    pennant.onRemove = [this] { deleteBands (pennant.getBand()); };
    pennant.onEdited = [this]
    {
        // lastActivity is kept in milliseconds, while the clock is in seconds.
        lastActivity = now() * 1000.0;
        refreshFromParameters();
        syncPennant();
    };
    // Presses on the pennant near a handle belong to the curve, so a handle under it stays reachable.
    pennant.passThroughAt = [this] (juce::Point<int> p)
    {
        return hitTestHandles ((p + pennant.getPosition()).toFloat(), handleHitRadius) >= 0;
    };
    addChildComponent (pennant);

    setWantsKeyboardFocus (true);
    setInterceptsMouseClicks (true, true);
    readInitialRange();
    lastActivity = now() * 1000.0;
    updateAccessibilityTexts();
}

CurveView::~CurveView()
{
    stopTimer();
}

void CurveView::setLiveDisplay (bool live)
{
    liveDisplay = live;

    if (! live)
        stopTimer();
    else if (! isTimerRunning())
        startTimerHz (30);
}

void CurveView::setClock (std::function<double()> secondsNow)
{
    clock = std::move (secondsNow);
}

double CurveView::now() const
{
    return clock();
}

//==============================================================================
float CurveView::readRaw (const juce::String& id) const
{
    const auto raw = processor->rawParameter (id);
    // A parameter that cannot be found reads as 0, so the band reads as inactive.
    return raw.isValid() ? raw() : 0.0f;
}

float CurveView::readBand (int band, const char* key) const
{
    return readRaw (qn::plugin::bandParameterId (band, key));
}

CurveView::BandSummary CurveView::bandSummary (int band) const
{
    BandSummary s;
    s.active = readBand (band, "active") >= 0.5f;
    s.type = (int) readBand (band, "type");
    s.frequencyHz = readBand (band, "freq");
    s.gainDb = readBand (band, "gain");
    return s;
}

float CurveView::xOfFrequency (double frequencyHz) const noexcept
{
    // This is the inverse of the controller's frequencyAtX for the same plot and sample rate.
    return plotBounds.getX() + (float) qn::plugin::eqDisplayProportionOf (frequencyHz, sampleRate) * plotBounds.getWidth();
}

float CurveView::yOfDb (double db) const noexcept
{
    // Maps bottomDb to the plot bottom and topDb to its top. This is the inverse of the
    // controller's gainAtY.
    return plotBounds.getBottom() - (float) ((db - (double) bottomDb) / (double) (topDb - bottomDb)) * plotBounds.getHeight();
}

float CurveView::clampToPlot (float y) const noexcept
{
    return std::clamp (y, plotBounds.getY(), plotBounds.getBottom());
}

juce::Point<float> CurveView::handlePosition (int band) const noexcept
{
    return juce::isPositiveAndBelow (band, numBands) ? handlePos[(size_t) band] : juce::Point<float> {};
}

juce::Point<float> CurveView::dynamicHandlePosition (int band) const noexcept
{
    return juce::isPositiveAndBelow (band, numBands) ? dynHandlePos[(size_t) band] : juce::Point<float> {};
}

//==============================================================================
float CurveView::pickDisplayRange (float peak, float selected, float factor) noexcept
{
    for (auto option : rangeOptions)
        if (option >= selected - 1.0e-6f && peak <= option * factor + 1.0e-6f)
            return option;

    return rangeOptions.back();
}

float CurveView::snapDisplayRange (double range) noexcept
{
    auto best = rangeOptions.front();

    // Strictly nearer only, so a tie keeps the smaller option.
    for (auto option : rangeOptions)
        if (std::abs (range - (double) option) < std::abs (range - (double) best))
            best = option;

    return best;
}

float CurveView::gainTypePeak (const model::ResponseCurveModel& curves) const noexcept
{
    // Passes, notches and band passes would always ask for the widest range, so only gain types count.
    float peak = 0.0f;

    // The peak is taken over the summed gain-type curve at each display point, not over single
    // bands, so overlapping boosts add up.
    for (int k = 0; k < numPoints; ++k)
    {
        float sum = 0.0f;

        for (int b = 0; b < numBands; ++b)
            if (gainType[(size_t) b])
                sum += curves.bandDb[(size_t) b][(size_t) k];

        peak = std::max (peak, std::abs (sum));
    }

    return peak;
}

void CurveView::updateDisplayRange()
{
    auto peak = gainTypePeak (staticModel);

    // While a range is being dragged, the curve with ranges applied counts too, so the view widens
    // to show where the drag leads.
    if (rangeDragBand >= 0)
        peak = std::max (peak, gainTypePeak (rangeModel));

    const auto current = std::max (selectedRange, targetRange);

    // The 0.05 dB margin keeps tiny overshoots from forcing a wider range.
    if (peak > current + 0.05f)
    {
        targetRange = pickDisplayRange (peak, selectedRange, 1.0f);
    }
    else
    {
        // Contract only once the peak fits into 90 % of a smaller option, so the display does not flicker.
        const auto candidate = pickDisplayRange (peak, selectedRange, 0.9f);
        // Example with 12 shown and 3 selected: a peak of 5.5 dB needs 12 at factor 0.9, so 12
        // stays. A peak of 5.3 fits 6 × 0.9 = 5.4, so the target drops to 6.
        targetRange = candidate < current - 1.0e-6f ? candidate : current;
    }

    const auto t = now();
    const auto dt = lastRefreshTime > 0.0 ? t - lastRefreshTime : 0.0;
    lastRefreshTime = t;

    // The first refresh after a reset, or a refresh with no time elapsed, jumps straight to the
    // target.
    if (! rangeAnimating || dt <= 0.0)
    {
        shownRange = targetRange;
        rangeAnimating = true;
    }
    else
    {
        // Exponential approach: each refresh closes a fraction 1 - e^(-dt/τ) of the remaining gap,
        // independent of the refresh rate.
        shownRange += (targetRange - shownRange) * (float) (1.0 - std::exp (-dt / rangeTimeConstant));
    }

    topDb = shownRange;
    bottomDb = -shownRange;
}

void CurveView::updateRangeLabel()
{
    // The label shows the target range, which can be wider than the selection while the view is
    // expanded.
    rangeLabelValue = juce::roundToInt (targetRange);
    rangeLabel.setText (juce::String::fromUTF8 ("\xc2\xb1") + juce::String (rangeLabelValue) + " dB", juce::dontSendNotification);
}

void CurveView::copyGeometryToController()
{
    controller.setGeometry (plotBounds, sampleRate, topDb, bottomDb);
}

void CurveView::readInitialRange()
{
    // The stored setting is snapped to the nearest option, so a saved value outside the list still
    // selects an item.
    selectedRange = targetRange = snapDisplayRange ((double) processor->uiSettings().levelRangeDb);
    rangeBox.setSelectedId ((int) selectedRange, juce::dontSendNotification);
}

//==============================================================================
void CurveView::refreshFromParameters()
{
    const model::ResponseCurveModel::Reader reader = [this] (const juce::String& id) { return readRaw (id); };
    std::array<float, numBands> offsets {};

    // The static model gets no offsets; the live model gets each band's current dynamic gain, but
    // only when the processing display is enabled.
    staticModel.update (reader, sampleRate, nullptr);

    if (isProcessingDisplayEnabled (*this))
        for (int b = 0; b < numBands; ++b)
            offsets[(size_t) b] = processor->dynamicGainDb (b);

    liveModel.update (reader, sampleRate, offsets.data());

    for (int b = 0; b < numBands; ++b)
    {
        dynActive[(size_t) b] = readBand (b, "dyn_active") >= 0.5f;
        // The offsets array is reused for the range model: each band's dyn_range applies where
        // dynamics are on or a range drag is under way.
        offsets[(size_t) b] = dynActive[(size_t) b] || b == rangeDragBand ? readBand (b, "dyn_range") : 0.0f;
        gainType[(size_t) b] = BandEditController::isGainType ((int) readBand (b, "type"));
    }

    rangeModel.update (reader, sampleRate, offsets.data());

    const auto previousShown = shownRange;
    updateDisplayRange();
    updateRangeLabel();
    // The controller's geometry is refreshed after the range update, so its pixel-to-dB mapping
    // matches what is drawn.
    copyGeometryToController();

    // A repaint is needed if the shown range moved, any model's summed curve changed, or any
    // band's handle state changed.
    auto changed = std::abs (shownRange - previousShown) > 1.0e-4f;
    const std::array<const model::ResponseCurveModel*, 3> models { &staticModel, &liveModel, &rangeModel };

    for (size_t m = 0; m < models.size(); ++m)
        if (previousSums[m] != models[m]->sumDb)
        {
            previousSums[m] = models[m]->sumDb;
            changed = true;
        }

    for (int b = 0; b < numBands; ++b)
    {
        const auto i = (size_t) b;
        const auto summary = bandSummary (b);
        const auto bypassed = readBand (b, "bypass") >= 0.5f;
        const auto placement = (int) readBand (b, "placement");

        // The handle shows the gain as set: neither scaled nor moved by dynamics.
        const auto x = xOfFrequency (summary.frequencyHz);
        const juce::Point<float> handle { x, clampToPlot (yOfDb (gainType[i] ? summary.gainDb : 0.0)) };
        juce::Point<float> dynHandle { x, handle.y + handleRadiusGap };

        if (dynActive[i] || b == rangeDragBand)
        {
            // Samples the range curve at the display point nearest the band's frequency, with the
            // index clamped to the valid points.
            const auto index = std::clamp ((int) std::round (qn::plugin::eqDisplayProportionOf (summary.frequencyHz, sampleRate) * (numPoints - 1)), 0, numPoints - 1);
            auto y = clampToPlot (yOfDb (rangeModel.sumDb[(size_t) index]));

            // A dynamics handle closer than handleRadiusGap to the band handle is pushed out to
            // that gap, on the side where it already lies.
            if (std::abs (y - handle.y) < handleRadiusGap)
                y = y < handle.y ? handle.y - handleRadiusGap : handle.y + handleRadiusGap;

            dynHandle.y = y;
        }

        if (handle != handlePos[i] || dynHandle != dynHandlePos[i] || summary.active != handleActive[i]
            || bypassed != handleBypassed[i] || placement != handlePlacement[i])
        {
            handlePos[i] = handle;
            dynHandlePos[i] = dynHandle;
            handleActive[i] = summary.active;
            handleBypassed[i] = bypassed;
            handlePlacement[i] = placement;
            changed = true;
        }
    }

    if (changed)
        repaint();
}

void CurveView::setDisplayRange (double range)
{
    selectedRange = (float) range;
    const auto peak = gainTypePeak (staticModel);
    // Picking a range skips any animation. The peak can still widen it beyond the selection, but
    // it can never narrow it.
    targetRange = peak > selectedRange + 0.05f ? pickDisplayRange (peak, selectedRange, 1.0f) : selectedRange;
    shownRange = targetRange;
    topDb = shownRange;
    bottomDb = -shownRange;
    rangeAnimating = true;
    rangeBox.setSelectedId (juce::roundToInt (range), juce::dontSendNotification);
    updateRangeLabel();
    copyGeometryToController();

    auto settings = processor->uiSettings();
    settings.levelRangeDb = (float) range;
    // The choice is stored in the EQ's UI settings, which readInitialRange reads back on the next
    // target change.
    processor->applyUiSettings (settings, true);

    refreshFromParameters();
    repaint();
}

//==============================================================================
void CurveView::setTarget (qn::plugin::QuarnelEqAudioProcessor& eq, bool remote)
{
    // Listening is cleared on the EQ being left, before the pointer moves to the new one.
    processor->setDeltaListenBand (-1);
    processor->setSoloBand (-1);

    controller.setProcessor (eq);
    pennant.setTarget (eq, remote);
    nudgeOpen = false;
    processor = &eq;
    onDeltaBand = [p = &eq] (int band) { p->setDeltaListenBand (band); };

    deltaSource = 0;
    deltaSourceBand = deltaSentBand = -1;
    selectedBand = hoverBand = previousSelected = dragBand = rangeDragBand = pennantBand = -1;
    shownDeltaBand = shownSoloBand = -1;
    bypassShown = deltaAllShown = mouseInside = pennantFlipped = false;
    pennantHeight = 0.0f;
    groupDrag = pendingCreate = marqueeActive = false;
    lastActivity = now() * 1000.0;

    const auto rate = eq.getSampleRate();
    // Without a valid rate from the EQ, 48 kHz is assumed, as in resized.
    sampleRate = rate > 0.0 ? rate : 48000.0;

    readInitialRange();
    shownRange = targetRange;
    topDb = shownRange;
    bottomDb = -shownRange;
    rangeAnimating = false;
    updateRangeLabel();
    copyGeometryToController();

    previousSums[0].fill (0.0f);
    previousSums[1].fill (0.0f);
    refreshFromParameters();
    syncPennant();
    updateAccessibilityTexts();
    repaint();
}

void CurveView::resized()
{
    // The plot fills the whole component; the range box sits over its top-right corner.
    plotBounds = getLocalBounds().toFloat();
    const auto rate = processor->getSampleRate();
    sampleRate = rate > 0.0 ? rate : 48000.0;

    // A resize jumps straight to the chosen range; the next refresh expands again at once if needed.
    targetRange = selectedRange;
    topDb = selectedRange;
    bottomDb = -selectedRange;
    rangeAnimating = false;
    copyGeometryToController();

    rangeBox.setBounds (getWidth() - 102, 7, 68, 22);
    rangeLabel.setBounds (rangeBox.getBounds().translated (2, 1).withWidth (rangeBox.getWidth() - 20).withHeight (rangeBox.getHeight() - 2));

    refreshFromParameters();

    if (liveDisplay && ! isTimerRunning())
        startTimerHz (30);
}

bool CurveView::hitTest (int x, int y)
{
    // When hitFilter claims the point, the component does not take the click there.
    return ! (hitFilter && hitFilter ({ x, y }));
}

//==============================================================================
int CurveView::hitTestHandles (juce::Point<float> point, float radius) const noexcept
{
    int best = -1;
    // Only handles within radius of the point count, and the nearest of them wins.
    float bestDistance = radius * radius;

    for (int b = 0; b < numBands; ++b)
    {
        if (! handleActive[(size_t) b])
            continue;

        const auto d = handlePos[(size_t) b].getDistanceSquaredFrom (point);

        // <= lets a later (higher) band win a tie.
        if (d <= bestDistance)
        {
            best = b;
            bestDistance = d;
        }
    }

    return best;
}

bool CurveView::hitTestDynamicHandle (juce::Point<float> point, int band) const noexcept
{
    if (! juce::isPositiveAndBelow (band, numBands))
        return false;

    // A press within 10 px of the dynamics handle counts only if it is more than 6.2 px from the
    // band handle, so the band handle wins where the two overlap.
    return point.getDistanceFrom (dynHandlePos[(size_t) band]) <= 10.0f
        && point.getDistanceFrom (handlePos[(size_t) band]) > 6.2f;
}

bool CurveView::showsDynamicHandle (int band) const
{
    if (! juce::isPositiveAndBelow (band, numBands) || ! handleActive[(size_t) band] || ! gainType[(size_t) band])
        return false;

    // The dynamics handle appears for gain-type bands only: always during its range drag, or when
    // dynamics are on and the band is hovered or selected.
    return band == rangeDragBand || (dynActive[(size_t) band] && (band == hoverBand || band == selectedBand));
}

int CurveView::focusBand() const noexcept
{
    // Precedence: a range drag, then a band drag, then hover, then the selection.
    for (auto band : { rangeDragBand, dragBand, hoverBand, selectedBand })
        if (band != -1)
            return band;

    return -1;
}

//==============================================================================
void CurveView::selectBand (int band)
{
    // -1 is accepted and clears the selection.
    if (band < -1 || band >= numBands)
        return;

    controller.setSelectedBand (band);
    controller.clearMultiSelection();
    showSelection (band);
}

bool CurveView::selectRelative (int step)
{
    const auto selected = controller.getSelectedBand();
    // With nothing selected, +1 starts from band 0 and -1 from the last band.
    const auto start = selected >= 0 ? selected : (step > 0 ? -1 : 0);

    for (int i = 1; i <= numBands; ++i)
    {
        // A double modulo keeps the candidate within 0..numBands - 1 for either sign of step. Only
        // active bands are chosen, and the loop visits each band once.
        const auto candidate = ((start + i * step + 2 * numBands) % numBands + numBands) % numBands;

        if (handleActive[(size_t) candidate])
        {
            selectBand (candidate);
            return true;
        }
    }

    return false;
}

void CurveView::updateAccessibilityTexts()
{
    if (selectedBand < 0)
    {
        setTitle ("EQ curve");
        setDescription ("No band selected. Click a band, press a digit key, or press bracket keys to select one.");
        return;
    }

    const auto summary = bandSummary (selectedBand);
    const auto title = "Band " + juce::String (selectedBand + 1) + " - " + bandTypeDisplayName (summary.type) + ", " + frequencyText (summary.frequencyHz);
    setTitle (title);
    setDescription (title + ". Arrow keys nudge frequency and gain, Shift for fine adjustment, Delete removes the band, Escape exits delta solo. Digits select a band, brackets cycle to the next or previous one.");
}

//==============================================================================
void CurveView::pollListening()
{
    const auto delta = processor->deltaListenBand();
    const auto solo = processor->soloBand();
    const auto bypass = readRaw ("global_bypass") >= 0.5f;
    const auto deltaAll = processor->deltaListenAll();

    // Repaints only when one of the four listening states differs from what was last drawn.
    if (delta != shownDeltaBand || solo != shownSoloBand || bypass != bypassShown || deltaAll != deltaAllShown)
    {
        shownDeltaBand = delta;
        shownSoloBand = solo;
        bypassShown = bypass;
        deltaAllShown = deltaAll;
        repaint();
    }
}

void CurveView::timerCallback()
{
    pollListening();

    // The readout area repaints on every tick while the pointer is inside, since the spectrum
    // under it keeps changing.
    if (mouseInside)
        repaint (readoutArea());

    refreshFromParameters();
    syncPennant();
    closeRestedNudge();
}

} // namespace qn::ui
