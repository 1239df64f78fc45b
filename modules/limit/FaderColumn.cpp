/*
 * Draws and drives a vertical dB fader for one limiter parameter. FaderAxis converts between dB
 * and the track's y. A press opens a host gesture, a drag writes values and a release closes the
 * gesture through endDrag, the one place where drags end. If the partner is linked at press time,
 * both parameters move by the same delta inside their own gestures. pushLevel feeds the smoothed
 * meter and the peak hold painted inside the track.
 */
#include "modules/limit/FaderColumn.h"

#include "modules/limit/QuarnelLimitAudioProcessor.h"
#include "ui/InterfaceFonts.h"
#include "ui/MeterBar.h"
#include "ui/ProcessingDisplay.h"

namespace qn::limit::ui
{
namespace
{
    // Bottom of the meter scale, and the level shown while processing display is off.
    constexpr float meterFloorDb = -30.0f;
    // hitTest rejects points above this y, so clicks there fall through to whatever lies behind
    // the column.
    constexpr int captionTop = 60;

    // A bipolar axis runs +12 down to -12 (span 24); a unipolar one runs 0 down to -30 (span 30).
    float axisMax (bool bipolar) noexcept { return bipolar ? 12.0f : 0.0f; }
    float axisSpan (bool bipolar) noexcept { return bipolar ? 24.0f : 30.0f; }
} // namespace

float FaderAxis::yOf (float valueDb, bool bipolar) noexcept
{
    // Example: -15 dB on the unipolar axis gives t = 15/30 = 0.5, so y = 0.5 * 272 + 88 = 224.
    // Values beyond the axis clamp to its ends.
    const auto t = (axisMax (bipolar) - valueDb) / axisSpan (bipolar);
    return juce::jlimit (0.0f, 1.0f, t) * length + top;
}

float FaderAxis::valueAt (float y, bool bipolar) noexcept
{
    // The inverse of yOf. Example: y 224 on the bipolar axis gives s = 0.5, so 12 - 12 = 0 dB.
    // Points outside the track clamp.
    const auto s = (juce::jlimit (top, top + length, y) - top) / length;
    return axisMax (bipolar) - s * axisSpan (bipolar);
}

//==============================================================================
FaderColumn::FaderColumn (QuarnelLimitAudioProcessor& processor,
                          juce::String id,
                          const qn::ui::Theme& themeToUse,
                          juce::String titleText,
                          bool isBipolar,
                          bool withMeter)
    : parameterId (std::move (id)),
      theme (&themeToUse),
      title (std::move (titleText)),
      bipolar (isBipolar),
      showsMeter (withMeter)
{
    bindTo (processor);
    setRepaintsOnMouseActivity (true);
}

FaderColumn::~FaderColumn()
{
    endDrag();
}

void FaderColumn::bindTo (QuarnelLimitAudioProcessor& processor)
{
    // A missing id leaves param null and raw invalid. The handlers and paint check for both.
    param = processor.findParameter (parameterId);
    raw = processor.rawParameter (parameterId);
}

void FaderColumn::setPartner (FaderColumn* newPartner, std::function<bool()> linkedQuery)
{
    partner = newPartner;
    linked = std::move (linkedQuery);
}

void FaderColumn::rebind (QuarnelLimitAudioProcessor& processor)
{
    // The gesture must close on the old processor's parameter before param is replaced.
    endDrag();
    bindTo (processor);
    repaint();
}

void FaderColumn::endDrag()
{
    // With no open drag nothing is sent, so the host never sees an unmatched endChangeGesture.
    if (! dragging || param == nullptr)
        return;

    dragging = false;
    param->endChangeGesture();

    // partnerGesture records whether the partner's gesture was opened at press time. The close
    // therefore matches the open even if the linked answer has changed since.
    if (partnerGesture && partner != nullptr && partner->param != nullptr)
        partner->param->endChangeGesture();

    partnerGesture = false;
}

float FaderColumn::currentValue() const
{
    return raw.isValid() ? raw() : 0.0f;
}

void FaderColumn::setValueDb (float valueDb)
{
    if (param == nullptr)
        return;

    const auto& range = param->getNormalisableRange();
    // The value is clamped in plain units before normalising: -40 on a range of -30..0 becomes
    // -30.
    param->setValueNotifyingHost (param->convertTo0to1 (juce::jlimit (range.start, range.end, valueDb)));
}

void FaderColumn::resetToDefault()
{
    // Callers check that param is non-null. During a drag the gesture is already open, so only the
    // value is written; otherwise the reset gets its own gesture.
    if (dragging)
    {
        param->setValueNotifyingHost (param->getDefaultValue());
    }
    else
    {
        param->beginChangeGesture();
        param->setValueNotifyingHost (param->getDefaultValue());
        param->endChangeGesture();
    }

    repaint();
}

//==============================================================================
void FaderColumn::pushLevel (float levelDb, double dt)
{
    if (! showsMeter)
        return;

    // While processing display is off, the meter sits at the floor and the peak hold is cleared.
    if (! qn::ui::isProcessingDisplayEnabled (*this))
    {
        meter.value = meterFloorDb;
        peak.reset();
        repaint();
        return;
    }

    meter.step (levelDb, dt);
    peak.update (meter.value, juce::Time::getMillisecondCounterHiRes());
    repaint();
}

//==============================================================================
void FaderColumn::resized()
{
    // Fixed geometry. The track spans y 84..364, and the axis (88..360) sits 4 pixels inside it.
    track = { 25, 84, 22, 280 };
    caption = { 0, captionTop, 72, 16 };
    valueArea = { 0, 372, 72, 20 };
}

bool FaderColumn::hitTest (int, int y)
{
    return y >= captionTop;
}

void FaderColumn::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isLeftButtonDown() || param == nullptr)
        return;

    // Ctrl with the left button resets. If the right button is also down, the press falls through
    // to a normal drag.
    if (e.mods.isCtrlDown() && ! e.mods.isRightButtonDown())
    {
        resetToDefault();
        return;
    }

    dragging = true;
    // Both start values come from the raw readers. Ganged drags measure their delta from them.
    dragStart = currentValue();
    // The linked query is asked once per press; the drag keeps that answer until it ends.
    partnerGesture = partner != nullptr && linked && linked();
    param->beginChangeGesture();

    if (partnerGesture)
    {
        partnerDragStart = partner->currentValue();

        if (partner->param != nullptr)
            partner->param->beginChangeGesture();
    }
}

void FaderColumn::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging || param == nullptr)
        return;

    // The pointer's absolute position sets the target, so the thumb jumps to the pointer.
    const auto target = FaderAxis::valueAt (e.position.y, bipolar);

    if (partnerGesture && partner != nullptr)
    {
        // Both keep their offset; the first to reach an end of the range stops both.
        const auto& range = param->getNormalisableRange();
        // Example on a range of -30..0 with this fader at -10 and the partner at -20: lowest =
        // max(-10, -20) = -10 and highest = min(20, 10) = 10. A target of -25 wants a delta of
        // -15, which clamps to -10, giving -20 and -30. The jmax keeps the bounds ordered if they
        // would cross.
        const auto lowest = juce::jmax (range.start - partnerDragStart, range.start - dragStart);
        const auto highest = juce::jmin (range.end - partnerDragStart, range.end - dragStart);
        const auto delta = juce::jlimit (lowest, juce::jmax (lowest, highest), target - dragStart);
        setValueDb (dragStart + delta);
        partner->setValueDb (partnerDragStart + delta);
        // The partner changed without receiving a mouse event of its own, so it is repainted here.
        partner->repaint();
    }
    else
    {
        setValueDb (target);
    }

    repaint();
}

void FaderColumn::mouseUp (const juce::MouseEvent&)
{
    if (dragging && param != nullptr)
        endDrag();
}

void FaderColumn::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! e.mods.isLeftButtonDown() || param == nullptr)
        return;

    resetToDefault();
}

//==============================================================================
void FaderColumn::paint (juce::Graphics& g)
{
    const auto& t = *theme;

    g.setColour (t.textDim);
    g.setFont (qn::ui::makeCaptionFont());
    g.drawText (title.toUpperCase(), caption, juce::Justification::centred, false);

    g.setColour (t.panel);
    g.fillRoundedRectangle (track.toFloat(), 5.0f);

    if (showsMeter)
    {
        const auto bar = track.reduced (2).toFloat();
        // Width and height are floored at 0, for tracks smaller than the 2-pixel inset.
        qn::ui::paintMeterBar (g, bar.withSize (juce::jmax (0.0f, bar.getWidth()), juce::jmax (0.0f, bar.getHeight())),
                               t, meter.value, peak.shownDb, meterFloorDb, 0.0f);
    }

    g.setFont (qn::ui::makeUiFont (9.5f));

    // The tick labels are always placed on the unipolar axis, whatever the column's own axis.
    for (const auto db : { 0, -6, -12, -18, -24, -30 })
    {
        const auto y = juce::roundToInt (FaderAxis::yOf ((float) db, false));
        g.setColour (t.grid.withAlpha (0.5f));
        g.drawHorizontalLine (y, (float) (track.getX() - 7), (float) (track.getX() - 2));
        g.setColour (t.textDim);
        g.drawText (juce::String (db), 0, y - 6, track.getX() - 8, 12, juce::Justification::centredRight, false);
    }

    g.setColour (t.hairline);
    g.drawRoundedRectangle (track.toFloat(), 5.0f, 1.0f);

    const auto y = juce::roundToInt (FaderAxis::yOf (currentValue(), bipolar));
    // The 32-pixel thumb is centred on the track: 25 + 11 - 16 = 20.
    const auto x = track.getX() + track.getWidth() / 2 - 16;
    const juce::Rectangle<float> thumb ((float) x, (float) (y - 7), 32.0f, 14.0f);
    g.setGradientFill (juce::ColourGradient (t.surface.brighter (0.25f), (float) x, (float) (y - 7),
                                             t.surface.darker (0.15f), (float) x, (float) (y + 7), false));
    g.fillRoundedRectangle (thumb, 4.0f);
    g.setColour (t.hairline.withAlpha (0.9f));
    g.drawRoundedRectangle (thumb, 4.0f, 1.0f);
    g.setColour (t.accent);
    g.drawLine ((float) (x + 5), (float) y, (float) (x + 27), (float) y, 1.6f);

    g.setColour (t.text);
    g.setFont (qn::ui::makeUiFont (11.5f));
    // The value text comes from the parameter's own formatting of the current value; it is empty
    // without a parameter.
    const auto text = param != nullptr ? param->getText (param->convertTo0to1 (currentValue()), 64) : juce::String();
    g.drawText (text, valueArea, juce::Justification::centred, false);
}

} // namespace qn::limit::ui
