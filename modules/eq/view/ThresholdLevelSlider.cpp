/*
 * Draws a band's detector level and its manual threshold on a bar running from -60 dB at the
 * bottom to 0 dB at the top, and turns presses and drags into threshold changes. mouseDown
 * switches auto mode off, opens an undo transaction and begins the threshold gesture. mouseDrag
 * sets further values. mouseUp, or an owner's call to endDrag, closes the gesture and flushes the
 * parameter state. Painting and dragging do nothing until processor is non-null and band is at
 * least 0.
 */
#include "modules/eq/view/ThresholdLevelSlider.h"

#include "modules/eq/EqParameterLayout.h"
#include "modules/eq/QuarnelEqAudioProcessor.h"
#include "modules/eq/view/BandEditController.h"

namespace qn::ui
{

namespace
{
// Bar heights come from (dB - floorDb) / spanDb, so -30 dB sits at 0.5 and 0 dB at the top.
constexpr float floorDb = -60.0f;
constexpr float spanDb = 60.0f;
} // namespace

ThresholdLevelSlider::ThresholdLevelSlider (const Theme& themeToUse)
    : theme (themeToUse)
{
}

juce::RangedAudioParameter* ThresholdLevelSlider::findBandParameter (const char* key) const
{
    // Gives null both for an unassigned slider and for a missing parameter, so callers need only
    // one check.
    return processor != nullptr && band >= 0 ? processor->findParameter (qn::plugin::bandParameterId (band, key)) : nullptr;
}

float ThresholdLevelSlider::readBand (const char* key) const
{
    // Dereferences processor without a check, so callers test it first. An invalid read gives 0,
    // which paint takes as manual mode.
    const auto raw = processor->rawParameter (qn::plugin::bandParameterId (band, key));
    return raw.isValid() ? raw() : 0.0f;
}

void ThresholdLevelSlider::endDrag()
{
    // The guard lets owners call endDrag whenever they like before changing processor or band; a
    // second call does nothing.
    if (! dragging)
        return;

    dragging = false;

    if (processor != nullptr && band >= 0)
    {
        if (auto* threshold = findBandParameter ("dyn_threshold"))
            threshold->endChangeGesture();

        processor->flushParameterState();
    }
}

void ThresholdLevelSlider::paint (juce::Graphics& g)
{
    if (processor == nullptr || band < 0)
        return;

    const auto r = getLocalBounds().toFloat();
    const auto radius = 0.5f * r.getWidth();
    g.setColour (theme.grid.withAlpha (0.3f));
    g.fillRoundedRectangle (r, radius);

    // Clamped only at the top. A level below -60 dB gives a negative value and no fill, while -12
    // dB gives 0.8, filling 80% of the height.
    const auto level = juce::jmin (1.0f, (processor->bandLevelDb (band) - floorDb) / spanDb);

    if (level > 0.0f)
    {
        g.setColour (theme.accent.withAlpha (dragging ? 0.75f : 0.55f));
        g.fillRoundedRectangle (r.withTop (r.getBottom() - level * r.getHeight()), radius);
    }

    // In automatic mode the threshold value is not in force.
    if (readBand ("dyn_auto") < 0.5f)
    {
        // Clamped at both ends, so the line never leaves the bar.
        const auto t = juce::jlimit (0.0f, 1.0f, (readBand ("dyn_threshold") - floorDb) / spanDb);
        const auto y = r.getBottom() - t * r.getHeight();
        g.setColour (theme.text.withAlpha (0.85f));
        g.drawLine (r.getX() - 2.0f, y, r.getRight() + 2.0f, y, 1.5f);
    }
}

void ThresholdLevelSlider::mouseDown (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;

    auto* threshold = findBandParameter ("dyn_threshold");

    if (threshold == nullptr)
        return;

    // Auto mode is switched off as a separate complete gesture before the drag, so the threshold
    // being set is the one in force.
    if (auto* autoMode = findBandParameter ("dyn_auto"); autoMode != nullptr && autoMode->getValue() >= 0.5f)
        setAsCompleteGesture (*autoMode, 0.0);

    dragging = true;

    processor->beginUndoTransaction ("Adjust Thresh");

    threshold->beginChangeGesture();
    setThresholdFromY (e.position.y);
}

void ThresholdLevelSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (isEnabled() && dragging)
        setThresholdFromY (e.position.y);
}

void ThresholdLevelSlider::mouseUp (const juce::MouseEvent&)
{
    // A release with no drag started here is ignored.
    if (! isEnabled() || ! dragging)
        return;

    endDrag();
    repaint();
}

void ThresholdLevelSlider::setThresholdFromY (float y)
{
    auto* threshold = findBandParameter ("dyn_threshold");

    if (threshold == nullptr)
        return;

    // The top of the bar maps to 1 and the bottom to 0. With a height of 200, y = 50 gives n =
    // 0.75, which is -15 dB. A zero height gives -60 dB and avoids the division.
    const auto n = getHeight() > 0 ? juce::jlimit (0.0f, 1.0f, 1.0f - y / (float) getHeight()) : 0.0f;
    threshold->setValueNotifyingHost (threshold->convertTo0to1 (n * spanDb + floorDb));
    repaint();
}

} // namespace qn::ui
