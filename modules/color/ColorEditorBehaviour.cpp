/*
 * Runs the editor's live side. Each 60 Hz timerCallback clamps the processor's theme, size, motion
 * and tooltip preferences and reads its raw parameters, then mirrors them into the controls. It
 * sets undo and redo from the processor's history and passes the activity record to the ribbon and
 * the Drive knob's glow. The handlers write back through the processor: a style click as an undo
 * transaction with a host gesture, size and theme as the processor's atomics, and presets through
 * loadColorPreset. setDisplayActive starts or stops the timer, ending open slider drags first, and
 * the drag listeners track each watched slider's drag in dragging.
 */
#include "modules/color/ColorEditor.h"

#include "engine/EditorSizeTable.h"
#include "modules/color/ColorPresets.h"
#include "modules/color/ColorProcessor.h"
#include "ui/ProcessingDisplay.h"

#include <cmath>
#include <limits>

namespace qn::color
{
namespace
{
    // Indexed by style 0..2, as styleHeaders below is; timerCallback clamps the style before
    // either lookup.
    const char* const characterRangeWords[] { "Open                Rounded", "Clear                       Rich", "Firm                        Soft" };
    const char* const styleHeaders[] { "PREAMP  /  Density and edge", "TUBE  /  Rounded weight", "TAPE  /  Magnetic character" };

    // Off gives the largest int as the delay, so in practice a tip never appears; on gives 700 ms,
    // which is also tooltipDelayMs's starting value.
    int tooltipDelayFor (bool enabled) noexcept { return enabled ? 700 : std::numeric_limits<int>::max(); }
} // namespace

float ColorEditor::readRaw (const char* id, float fallback) const
{
    // A parameter the processor cannot read yields the caller's fallback; callers pass neutral
    // ones: 1 for mix, 0 for style and the switches.
    const auto read = processor.rawParameter (id);
    return read.isValid() ? read() : fallback;
}

juce::String ColorEditor::statusText (int style, bool shaping) const
{
    // A failed state load replaces the whole status line for as long as the flag stays set.
    if (processor.loadFailed.load())
        return "State could not be loaded. Current settings retained.";

    auto text = juce::String (styleHeaders[style]) + "                         Dynamics ";

    if (! shaping)
        return text + "Off";

    const auto dynamics = readRaw ("dynamics", 0.0f);
    // The sign picks the word and the value is shown times 100, so dynamics -0.25 reads Soften
    // with -25.
    return text + (dynamics < 0.0f ? "Soften " : "Preserve ") + juce::String ((double) dynamics * 100.0);
}

void ColorEditor::timerCallback()
{
    // Stored preferences are clamped before use: theme 0..4, size row 0..2 and motion 0..2, where
    // motion 2 turns the animation off.
    const auto themePreference = juce::jlimit (0, 4, processor.theme.load());
    const auto sizePreference = juce::jlimit (0, 2, processor.size.load());
    const auto motion = juce::jlimit (0, 2, processor.motion.load());

    // Combo ids are the theme plus one, and only a standalone editor follows the stored theme;
    // setTheme stores the same value back and applies it unmuted.
    if (! context.embedded && themeBox.getSelectedId() != themePreference + 1)
    {
        themeBox.setSelectedId (themePreference + 1, juce::dontSendNotification);
        setTheme (themePreference);
    }

    // sizeIndex follows the preference even when embedded, where no resizing happens.
    const auto previousSizeIndex = sizeIndex;
    sizeIndex = sizePreference;

    if (! context.embedded)
    {
        const auto wanted = wantedSize (sizePreference);

        // A new pixel size reaches resized through setSize; a new row with the same pixel size
        // calls resized directly, so the layout still sees the new row.
        if (wanted.x != getWidth() || wanted.y != getHeight())
            setSize (wanted.x, wanted.y);
        else if (sizeIndex != previousSizeIndex)
            resized();
    }

    buttons[animationButton].setToggleState (motion != 2, juce::dontSendNotification);

    // Reapplied only when the "?" button disagrees with the preference; applyTooltips sets the
    // button, so this happens once per change.
    if (! context.embedded && buttons[tooltipsButton].getToggleState() != (processor.tooltipsEnabled.load() != 0))
        applyTooltips();

    const auto rawStyle = readRaw ("style", 0.0f);
    // A non-finite or out-of-range style reads as 0; an in-range value truncates, so 1.7 gives 1.
    const auto style = std::isfinite (rawStyle) && rawStyle >= 0.0f && rawStyle <= 2.0f ? (int) rawStyle : 0;

    for (int k = 0; k < 3; ++k)
        buttons[(size_t) k].setToggleState (style == k, juce::dontSendNotification);

    const auto shaping = readRaw ("dynamicsOn", 0.0f) > 0.5f;
    auto* wantedLook = shaping ? &knobLook : &knobOffLook;

    if (&knobs[dynamicsKnob].getLookAndFeel() != wantedLook)
        knobs[dynamicsKnob].setLookAndFeel (wantedLook);

    buttons[dynamicsOnButton].setButtonText (shaping ? "On" : "Off");
    rangeLabels[characterKnob].setText (characterRangeWords[style], juce::dontSendNotification);

    // While a state load on another thread holds the history, the buttons keep what they showed.
    if (processor.undoManager() == nullptr)
    {
        buttons[undoButton].setEnabled (false);
        buttons[redoButton].setEnabled (false);
    }
    else
    {
        processor.tryUseUndoManager ([this] (juce::UndoManager& undo)
        {
            buttons[undoButton].setEnabled (undo.canUndo());
            buttons[redoButton].setEnabled (undo.canRedo());
        });
    }

    auto record = processor.readActivity();

    // With the processing display off the record is emptied, so the ribbon, the glow and the auto
    // gain readout all show zero.
    if (! qn::ui::isProcessingDisplayEnabled (*this))
        record = {};

    const auto autoGainDb = record.autoGainDb;

    const auto sampleRate = processor.getSampleRate();
    // The record counts as stale after twice a block's duration, but never less than 0.1 s,
    // counted in 60 Hz ticks: 4096 samples at 44.1 kHz give 0.186 s and 12 ticks, while small
    // blocks give the 6-tick floor. A sample rate of 0 uses 0.1 s.
    const auto seconds = sampleRate > 0.0 ? juce::jmax (2.0 * processor.getBlockSize() / sampleRate, 0.1) : 0.1;
    const auto threshold = (int) std::ceil (seconds * 60.0);

    // A sequence that stops advancing means no new audio blocks are arriving; once the count
    // reaches the threshold the ribbon gets an empty record.
    if (record.sequence == lastActivitySequence)
    {
        if (++staleTicks >= threshold)
            record = {};
    }
    else
    {
        lastActivitySequence = record.sequence;
        staleTicks = 0;
    }

    const auto bypass = readRaw ("bypass", 0.0f) > 0.5f;
    const auto mix = readRaw ("mix", 1.0f);
    // The ribbon treats a bypassed or disabled display as idle, and motion 2 stops its animation.
    const auto idle = bypass || ! qn::ui::isProcessingDisplayEnabled (*this);

    ribbon.tick (record, mix, idle, motion != 2);
    // The square root lifts small glow values, so 0.25 becomes 0.5.
    knobs[driveKnob].getProperties().set (colorActivityProperty, std::sqrt (ribbon.knobGlow));
    knobs[driveKnob].repaint();

    autoGainReadout.setText (juce::String (autoGainDb, 1) + " dB", juce::dontSendNotification);

    // The whole editor repaints only when bypass changes, not on every tick.
    if (bypass != bypassShown)
    {
        bypassShown = bypass;
        repaint();
    }

    statusLabel.setText (statusText (style, shaping), juce::dontSendNotification);
}

//==============================================================================
void ColorEditor::styleClicked (int style)
{
    // The transaction opens before the gesture, so the change the host is told about is recorded
    // in it.
    processor.beginUndoTransaction ("Change style");

    if (auto* parameter = processor.findParameter ("style"))
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) style));
        parameter->endChangeGesture();
    }
}

void ColorEditor::sizeBoxChanged()
{
    // Combo ids are rows plus one, and id 0 (nothing selected) clamps to row 0.
    const auto index = juce::jlimit (0, 2, sizeBox.getSelectedId() - 1);
    processor.size.exchange (index);
    sizeIndex = index;
    const auto& row = qn::ui::editorSizeTable[(size_t) index];
    setSize (row.width, row.height);
}

void ColorEditor::stepPreset (bool forward)
{
    const auto selected = presetBox.getSelectedId();
    // Wraps in both directions: forward from the last id goes to 1 and backward from 1 goes to the
    // last. With nothing selected (id 0), forward gives 1 and backward the last id. The
    // asynchronous notification runs the box's change handling later rather than inside this call.
    const auto next = forward ? selected % numColorPresets + 1 : (selected > 1 ? selected - 1 : numColorPresets);
    presetBox.setSelectedId (next, juce::sendNotificationAsync);
}

void ColorEditor::loadPreset (int index)
{
    loadColorPreset (processor, index);
}

void ColorEditor::setTheme (int index)
{
    const auto clamped = juce::jlimit (0, 4, index);
    processor.theme.exchange (clamped);
    applyTheme (clamped, false);
}

void ColorEditor::applyTooltips()
{
    const auto enabled = processor.tooltipsEnabled.load() != 0;
    buttons[tooltipsButton].setToggleState (enabled, juce::dontSendNotification);
    tooltipDelayMs = tooltipDelayFor (enabled);

    // Only an editor that owns a tooltip window reconfigures it; turning tooltips off also hides a
    // tip that is showing.
    if (tooltipWindow != nullptr)
    {
        tooltipWindow->setMillisecondsBeforeTipAppears (tooltipDelayMs);

        if (! enabled)
            tooltipWindow->hideTip();
    }
}

void ColorEditor::setEmbeddedTheme (int themeId, bool muted)
{
    if (context.embedded)
        applyTheme (themeId, muted);
}

void ColorEditor::setEmbeddedTooltips (bool on)
{
    if (! context.embedded)
        return;

    // Embedded, only the button and the reported delay change; no tooltip window is touched.
    buttons[tooltipsButton].setToggleState (on, juce::dontSendNotification);
    tooltipDelayMs = tooltipDelayFor (on);
}

//==============================================================================
void ColorEditor::setDisplayActive (bool shown)
{
    if (shown)
    {
        // Starting only when stopped leaves a running timer's period undisturbed.
        if (! isTimerRunning())
            startTimerHz (60);

        return;
    }

    // The mouse-up ends the slider's drag, which ends the parameter's gesture and clears our flag.
    for (auto& attachment : knobAttachments)
        if (attachment != nullptr)
            attachment->endDrag();

    for (auto& attachment : sliderAttachments)
        if (attachment != nullptr)
            attachment->endDrag();

    stopTimer();
}

void ColorEditor::visibilityChanged()
{
    // A standalone editor ignores visibility; an embedded one runs its timer only while visible.
    if (context.embedded)
        setDisplayActive (isVisible());
}

void ColorEditor::sliderDragStarted (juce::Slider* slider)
{
    // A linear search over the nine watched slots; a slider that is not among them only opens the
    // transaction below.
    for (size_t i = 0; i < watchedSliders.size(); ++i)
    {
        if (watchedSliders[i] == slider)
        {
            dragging[i] = true;
            break;
        }
    }

    // Every drag start, watched or not, opens an unnamed undo transaction.
    processor.beginUndoTransaction ({});
}

void ColorEditor::sliderDragEnded (juce::Slider* slider)
{
    for (size_t i = 0; i < watchedSliders.size(); ++i)
    {
        if (watchedSliders[i] == slider)
        {
            dragging[i] = false;
            break;
        }
    }
}

} // namespace qn::color
