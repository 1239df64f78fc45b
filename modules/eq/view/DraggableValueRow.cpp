/*
 * A vertical-drag value control bound to one per-band parameter of the EQ processor, looked up
 * from the band number and parameter key. value holds the parameter's snapped plain value and
 * follows the parameter except while a drag, edit or text field is open. Drags, wheel ticks,
 * Ctrl-click reset, double-click text entry and, for slopes, a click popup all write through
 * setValue, which clips to the kind's range and snaps, inside beginEdit and endEdit, which open an
 * undo transaction and flush parameter state. Wheel edits stay open until a 400 ms timer closes
 * them, so a quick burst of ticks shares one transaction.
 */
#include "modules/eq/view/DraggableValueRow.h"

#include "modules/eq/EqParameterLayout.h"
#include "modules/eq/QuarnelEqAudioProcessor.h"
#include "modules/eq/view/BandEditController.h"
#include "modules/eq/view/EqBandText.h"
#include "ui/InterfaceFonts.h"

#include <cmath>

namespace qn::ui
{

namespace
{
// Lets frequency laws be given in octaves on a natural-log scale.
constexpr double ln2 = 0.69314718055994530942;
constexpr int wheelGroupMs = 400;
// Caps the search for the next snapped wheel value, so a snap that never changes stops after 500
// steps.
constexpr int maxWheelSnapSteps = 500;
constexpr int captionHeight = 12;
// Pointer movement up to 3 px still counts as a click.
constexpr float clickSlop = 3.0f;
} // namespace

// Plain-value limits that setValue clips to; an unlisted kind falls back to 0 to 1.
juce::Range<double> valueRangeFor (DraggableValueRow::ValueKind kind) noexcept
{
    using K = DraggableValueRow;

    switch (kind)
    {
        case K::Freq:    return { 10.0, 30000.0 };
        case K::Gain:    return { -30.0, 30.0 };
        case K::Q:       return { 0.025, 40.0 };
        case K::Shape:   return { 0.0, 1.0 };
        case K::Slope:   return { 12.0, 96.0 };
        case K::Range:   return { -30.0, 30.0 };
        case K::Thresh:  return { -60.0, 0.0 };
        case K::Attack:  return { 1.0, 200.0 };
        case K::Release: return { 10.0, 1000.0 };
    }

    return { 0.0, 1.0 };
}

// Each entry gives whether the kind moves on a log scale, the change over dragPixels of drag and
// the change per wheel tick; log kinds use natural-log units, so Freq's 4·ln2 span is four
// octaves.
DraggableValueRow::DragLaw dragLawFor (DraggableValueRow::ValueKind kind) noexcept
{
    using K = DraggableValueRow;

    switch (kind)
    {
        case K::Freq:    return { true, 4.0 * ln2, 0.03 * ln2 };
        case K::Gain:    return { false, 42.0, 0.25 };
        case K::Q:       return { true, 8.0, 0.2 };
        case K::Shape:   return { false, 1.0, 0.02 };
        case K::Slope:   return { false, 84.0, 1.0 };
        case K::Range:   return { false, 24.0, 0.15 };
        case K::Thresh:  return { false, 48.0, 0.3 };
        case K::Attack:  return { true, 3.0, 0.05 };
        case K::Release: return { true, 3.5, 0.05 };
    }

    return {};
}

juce::String formatValue (DraggableValueRow::ValueKind kind, double value)
{
    using K = DraggableValueRow;

    switch (kind)
    {
        case K::Freq:
            return frequencyText (value);
        case K::Gain:
        case K::Range:
        case K::Thresh:
            return gainText (value);
        case K::Q:
        case K::Shape:
            return juce::String (value, 2);
        case K::Slope:
            return juce::String ((juce::int64) std::round (value)) + " dB/oct";
        case K::Attack:
        case K::Release:
            return juce::String (value, 1) + " ms";
    }

    return {};
}

// Lowercases, drops spaces and parses the leading run of digits, signs and dots; a 'k' anywhere
// multiplies a frequency by 1000, so "1.5 kHz" gives 1500, while text starting with a letter gives
// nothing. The result is not clipped here.
std::optional<double> parseValueText (DraggableValueRow::ValueKind kind, const juce::String& text)
{
    const auto cleaned = text.trim().toLowerCase().removeCharacters (" ");

    if (cleaned.isEmpty())
        return std::nullopt;

    const auto kilo = kind == DraggableValueRow::Freq && cleaned.containsChar ('k');
    const auto run = cleaned.initialSectionContainingOnly ("0123456789+-.");

    if (run.isEmpty() || ! run.containsAnyOf ("0123456789"))
        return std::nullopt;

    return run.getDoubleValue() * (kilo ? 1000.0 : 1.0);
}

// Lists the standard slopes inside [low, high], mapped through snap when given, dropping
// duplicates the snap creates; a 12 to 96 range keeps the eight values from 12 up.
std::vector<double> slopeSteps (double low, double high, const std::function<double (double)>& snap)
{
    std::vector<double> steps;

    for (const auto candidate : { 6.0, 12.0, 18.0, 24.0, 30.0, 36.0, 48.0, 72.0, 96.0 })
    {
        if (candidate < low - 1.0e-6 || candidate > high + 1.0e-6)
            continue;

        const auto step = snap ? snap (candidate) : candidate;

        if (std::find (steps.begin(), steps.end(), step) == steps.end())
            steps.push_back (step);
    }

    return steps;
}

juce::PopupMenu makeStepMenu (const std::vector<double>& steps, double current)
{
    juce::PopupMenu menu;

    for (size_t i = 0; i < steps.size(); ++i)
        menu.addItem ((int) i + 1, juce::String ((juce::int64) std::round (steps[i])) + " dB/oct", true, std::abs (steps[i] - current) < 0.5);

    return menu;
}

//==============================================================================
DraggableValueRow::DraggableValueRow (qn::plugin::QuarnelEqAudioProcessor& eq,
                                      const Theme& themeToUse,
                                      const char* parameterKey,
                                      const char* caption,
                                      ValueKind valueKind,
                                      RowLayout rowLayout)
    : processor (&eq), theme (themeToUse), key (parameterKey), label (caption), kind (valueKind), layout (rowLayout)
{
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    setInterceptsMouseClicks (true, false);
    // By default a slope click shows this row's own popup; the handler can be replaced.
    onStepMenuRequest = [this] (const std::vector<double>& steps) { showStepMenu (steps); };
}

DraggableValueRow::~DraggableValueRow()
{
    // Stops a pending wheel group so its timer cannot fire into a destroyed row.
    stopTimer();
    dropTextField();
}

// Flushes any edit open on the old processor before switching; the band is cleared, so setBand
// must follow before the row edits again.
void DraggableValueRow::setTarget (qn::plugin::QuarnelEqAudioProcessor& eq, bool)
{
    if (editOpen)
        processor->flushParameterState();

    stopTimer();
    processor = &eq;
    band = -1;
    parameter = nullptr;
    dropTextField();
    dropEditState();
    repaint();
}

void DraggableValueRow::setBand (int newBand)
{
    band = newBand;
    // A negative band or an unknown id leaves no parameter, and the row then shows no text.
    parameter = band >= 0 ? processor->findParameter (qn::plugin::bandParameterId (band, key)) : nullptr;

    if (parameter != nullptr)
        value = snapped (parameterValue());

    dropTextField();
    dropEditState();
    stopTimer();
    repaint();
}

void DraggableValueRow::setSnap (std::function<double (double)> newSnap)
{
    snap = std::move (newSnap);

    if (parameter != nullptr)
        value = snapped (parameterValue());

    repaint();
}

void DraggableValueRow::refresh()
{
    // Skipped while the user is dragging, editing or typing, so the shown value does not jump
    // under them.
    if (parameter != nullptr && ! dragging && ! editOpen && editor == nullptr)
        value = snapped (parameterValue());
}

double DraggableValueRow::snapped (double v) const
{
    return snap ? snap (v) : v;
}

double DraggableValueRow::parameterValue() const
{
    // Converts the normalised value to plain units; requires a parameter.
    return (double) parameter->convertFrom0to1 (parameter->getValue());
}

void DraggableValueRow::dropEditState()
{
    dragging = false;
    editOpen = false;
}

//==============================================================================
void DraggableValueRow::beginEdit()
{
    // Repeated calls while open do nothing, so nested wrappers and a run of wheel ticks share one
    // transaction.
    if (editOpen)
        return;

    // Touching the threshold always leaves automatic mode, whose threshold is not in force.
    if (kind == Thresh && band >= 0)
        if (auto* autoMode = processor->findParameter (qn::plugin::bandParameterId (band, "dyn_auto")))
            if (autoMode->getValue() >= 0.5f)
                setAsCompleteGesture (*autoMode, 0.0);

    processor->beginUndoTransaction (juce::String ("Adjust ") + label);

    editOpen = true;
}

void DraggableValueRow::endEdit()
{
    if (! editOpen)
        return;

    processor->flushParameterState();
    editOpen = false;
}

void DraggableValueRow::setValue (double v)
{
    if (parameter == nullptr)
        return;

    // Clips then snaps: a Gain of 40 becomes 30 before snapping.
    value = snapped (valueRangeFor (kind).clipValue (v));
    setAsCompleteGesture (*parameter, value);
    repaint();

    if (onChange)
        onChange();
}

//==============================================================================
float DraggableValueRow::screenY (const juce::MouseEvent& e) const
{
    // Screen coordinates, so a row that moves under the pointer while dragging does not feed back.
    return e.eventComponent != nullptr ? e.eventComponent->localPointToGlobal (e.position).y : localPointToGlobal (e.position).y;
}

void DraggableValueRow::mouseDown (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;

    // Bumping the serial cancels any slope popup still posted from an earlier click.
    ++clickSerial;
    movedSinceDown = false;

    if (parameter == nullptr || editor != nullptr)
        return;

    // Ctrl with the left button resets to the parameter's default as one complete edit.
    if (e.mods.isCtrlDown() && ! e.mods.isRightButtonDown())
    {
        beginEdit();
        setValue ((double) parameter->convertFrom0to1 (parameter->getDefaultValue()));
        endEdit();
        return;
    }

    dragging = true;
    dragStartY = screenY (e);
    dragStartValue = value;
    beginEdit();
}

void DraggableValueRow::mouseDrag (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;

    // Once set, the flag stays set even if the pointer returns within 3 px.
    if (e.getPosition().toFloat().getDistanceFrom (e.getMouseDownPosition().toFloat()) > clickSlop)
        movedSinceDown = true;

    if (! dragging || parameter == nullptr)
        return;

    const auto law = dragLawFor (kind);
    const auto span = law.dragSpan / (e.mods.isShiftDown() ? 10.0 : 1.0);
    // Screen pixels moved, divided by dragPixels and scaled by the span, with Shift ten times
    // finer; moving up gives a negative delta and raises the value. A Freq drag up by dragPixels
    // from 1 kHz gives exp(ln 1000 + 4·ln2) = 16 kHz.
    const auto delta = (double) (screenY (e) - dragStartY) / dragPixels * span;
    setValue (law.logarithmic ? std::exp (std::log (dragStartValue) - delta) : dragStartValue - delta);
}

void DraggableValueRow::mouseUp (const juce::MouseEvent& e)
{
    if (! isEnabled() || ! dragging)
        return;

    dragging = false;
    endEdit();

    const auto distance = e.getPosition().toFloat().getDistanceFrom (e.getMouseDownPosition().toFloat());
    const auto plain = ! (e.mods.isShiftDown() || e.mods.isCtrlDown() || e.mods.isAltDown() || e.mods.isRightButtonDown());

    // The step popup appears only for a Slope row on a plain left click that never moved beyond
    // clickSlop.
    if (kind != Slope || parameter == nullptr || movedSinceDown || distance >= clickSlop || ! plain || ! onStepMenuRequest)
        return;

    // Posted, so that a double-click arriving first cancels the menu.
    const auto serial = ++clickSerial;
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<DraggableValueRow> (this), serial]
    {
        if (safe == nullptr || safe->clickSerial != serial || safe->editor != nullptr || ! safe->onStepMenuRequest)
            return;

        safe->onStepMenuRequest (safe->stepList());
    });
}

void DraggableValueRow::mouseDoubleClick (const juce::MouseEvent&)
{
    if (! isEnabled())
        return;

    ++clickSerial;

    if (parameter != nullptr)
        openTextField();
}

void DraggableValueRow::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! isEnabled() || parameter == nullptr || wheel.deltaY == 0.0f)
        return;

    beginEdit();
    // Only the sign of the wheel delta is used; its size is ignored.
    const auto direction = (wheel.isReversed ? -wheel.deltaY : wheel.deltaY) > 0.0f ? 1.0 : -1.0;
    const auto law = dragLawFor (kind);
    double next = value;

    if (snap)
    {
        // To the next snapped value, whatever the step size.
        const auto from = snap (value);
        auto t = from;

        // Walks from the snapped current value in wheel steps until snap yields a different value,
        // so coarse snaps still move one snap position per tick.
        for (int i = 0; i < maxWheelSnapSteps && snap (t) == from; ++i)
            t += law.wheelStep * direction;

        next = snap (t);
    }
    else
    {
        const auto step = law.wheelStep / (e.mods.isShiftDown() ? 10.0 : 1.0) * direction;
        // Log kinds multiply by e^step: a Q wheel tick of 0.2 scales Q by about 1.22.
        next = law.logarithmic ? value * std::exp (step) : value + step;
    }

    setValue (next);
    // Restarting the timer on each tick keeps the transaction open until 400 ms pass without one.
    startTimer (wheelGroupMs);
}

void DraggableValueRow::timerCallback()
{
    stopTimer();
    endEdit();
}

//==============================================================================
std::vector<double> DraggableValueRow::stepList() const
{
    if (kind != Slope || parameter == nullptr)
        return {};

    const auto& range = parameter->getNormalisableRange();
    // Slope choices come from the parameter's own range, mapped through the row's snap.
    return slopeSteps ((double) range.start, (double) range.end, snap);
}

void DraggableValueRow::showStepMenu (const std::vector<double>& steps)
{
    if (steps.empty() || ! isShowing())
        return;

    auto menu = makeStepMenu (steps, value);
    menu.setLookAndFeel (&getLookAndFeel());

    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withMinimumWidth (juce::jmax (90, getWidth())),
                        [safe = juce::Component::SafePointer<DraggableValueRow> (this), steps, shownFor = parameter] (int result)
                        {
                            // Ignores the choice if the row is gone, now bound to another
                            // parameter, or the result is out of range.
                            if (safe == nullptr || safe->parameter != shownFor || result < 1 || result > (int) steps.size())
                                return;

                            safe->beginEdit();
                            safe->setValue (steps[(size_t) result - 1]);
                            safe->endEdit();
                        });
}

//==============================================================================
void DraggableValueRow::openTextField()
{
    // openedText keeps the shown text so an untouched field commits nothing; the text is selected
    // so typing replaces it.
    openedText = formatValue (kind, value);
    editor = std::make_unique<juce::TextEditor>();
    editor->setText (openedText, false);
    editor->setJustification (juce::Justification::centred);
    editor->setFont (makeUiFont (11.5f));
    editor->setColour (juce::TextEditor::backgroundColourId, theme.raised);
    editor->setColour (juce::TextEditor::textColourId, theme.text);
    editor->setColour (juce::TextEditor::outlineColourId, theme.accent);
    editor->setColour (juce::TextEditor::focusedOutlineColourId, theme.accent);
    editor->addListener (this);
    addAndMakeVisible (*editor);
    resized();
    editor->grabKeyboardFocus();
    editor->selectAll();
    repaint();
}

void DraggableValueRow::dropTextField()
{
    // Moved out first: deleting a focused field reports its focus loss to us.
    if (auto field = std::move (editor))
        field->removeListener (this);
}

void DraggableValueRow::commitTextEdit()
{
    if (editor == nullptr)
        return;

    const auto text = editor->getText();
    dropTextField();

    // Leaving the field as it opened writes nothing: its text is the rounded display, not the value.
    if (text.trim() != openedText)
        if (const auto parsed = parseValueText (kind, text))
        {
            beginEdit();
            setValue (*parsed);
            endEdit();
        }

    repaint();
}

void DraggableValueRow::textEditorReturnKeyPressed (juce::TextEditor&) { commitTextEdit(); }
void DraggableValueRow::textEditorFocusLost (juce::TextEditor&) { commitTextEdit(); }

// Escape discards the field without writing anything.
void DraggableValueRow::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    dropTextField();
    repaint();
}

void DraggableValueRow::resized()
{
    // In the captioned layout the field covers only the value area below the 12 px caption.
    if (editor != nullptr)
        editor->setBounds (layout == Captioned ? getLocalBounds().withTrimmedTop (captionHeight) : getLocalBounds());
}

//==============================================================================
juce::String DraggableValueRow::displayText() const
{
    if (parameter == nullptr)
        return {};

    return formatValue (kind, value) + (kind == Q ? " Q" : "");
}

void DraggableValueRow::paint (juce::Graphics& g)
{
    // The text field covers the value while open, so nothing is painted under it.
    if (editor != nullptr)
        return;

    auto area = getLocalBounds();

    if (layout == Captioned)
    {
        g.setFont (makeCaptionFont());
        g.setColour (theme.textDim);
        g.drawFittedText (juce::String (label).toUpperCase(), area.removeFromTop (juce::jmin (captionHeight, area.getHeight())),
                          juce::Justification::centred, 1, 0.92f);
    }

    g.setFont (makeUiFont (layout == ValueOnly ? 11.5f : 12.5f));
    // An explicit value colour wins; otherwise normal text, dimmed when no parameter is bound.
    g.setColour (hasValueColour ? valueColour : (parameter != nullptr ? theme.text : theme.textDim));
    g.drawText (displayText(), area, layout == RightAligned ? juce::Justification::centredRight : juce::Justification::centred, false);
}

} // namespace qn::ui
