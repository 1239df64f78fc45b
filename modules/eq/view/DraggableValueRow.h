#pragma once

#include "ui/Theme.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qn::plugin
{
class QuarnelEqAudioProcessor;
}

namespace qn::ui
{

/** One band value of the band controls as text, changed by vertical drags, the wheel, typing, Ctrl-click
    (reset to default) and, for the slope, a menu of steps. Every value set is one complete host gesture;
    an edit groups them into one undo transaction "Adjust " + label where the EQ has an undo manager.
    Message thread only.
*/
class DraggableValueRow final : public juce::Component,
                                private juce::Timer,
                                private juce::TextEditor::Listener
{
public:
    enum ValueKind : int
    {
        Freq = 0,
        Gain,
        Q,
        Shape,
        Slope,
        Range,
        Thresh,
        Attack,
        Release
    };

    enum RowLayout : int
    {
        ValueOnly = 0,
        Captioned,
        RightAligned
    };

    /** Spans and wheel steps are in natural-log units for a logarithmic kind. */
    struct DragLaw
    {
        bool logarithmic = false;
        double dragSpan = 1.0;
        double wheelStep = 0.0;
    };

    /** Pixels of vertical travel that cover one drag span. */
    static constexpr double dragPixels = 150.0;

    DraggableValueRow (qn::plugin::QuarnelEqAudioProcessor& eq, const Theme& theme, const char* key, const char* label, ValueKind kind, RowLayout layout);
    ~DraggableValueRow() override;

    /** Called after every value the row sets. */
    std::function<void()> onChange;

    /** Asked to offer the slope steps after a plain click on a Slope row; shows the step menu by default. */
    std::function<void (const std::vector<double>&)> onStepMenuRequest;

    juce::Colour valueColour;
    bool hasValueColour = false;

    /** Closes an open edit, unbinds and takes another EQ; remote is not used by the row. */
    void setTarget (qn::plugin::QuarnelEqAudioProcessor& eq, bool remote);

    /** Binds the band's parameter (band -1 unbinds) and drops any open text field or drag without committing. */
    void setBand (int band);

    /** Every value shown or set passes through snap when it is set. */
    void setSnap (std::function<double (double)> snap);

    /** Re-reads the parameter unless a drag, an edit or the text field is open. */
    void refresh();

    /** The slope steps the parameter's range allows (snapped, without repeats); empty for other kinds or unbound. */
    [[nodiscard]] std::vector<double> stepList() const;

    void showStepMenu (const std::vector<double>& steps);

    [[nodiscard]] int getBand() const noexcept { return band; }
    [[nodiscard]] bool isBound() const noexcept { return parameter != nullptr; }
    [[nodiscard]] double getValue() const noexcept { return value; }

    /** True while an edit's undo transaction is open: through a drag, and after a wheel turn until the
        wheel has rested for a while (a timer). */
    [[nodiscard]] bool isEditOpen() const noexcept { return editOpen; }

    /** The text drawn: the formatted value (with " Q" for a Q row), empty while unbound. */
    [[nodiscard]] juce::String displayText() const;

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

private:
    void timerCallback() override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;
    void textEditorFocusLost (juce::TextEditor&) override;

    void beginEdit();
    void endEdit();
    void setValue (double v);
    [[nodiscard]] double snapped (double v) const;
    [[nodiscard]] double parameterValue() const;
    void openTextField();
    void commitTextEdit();
    void dropTextField();
    void dropEditState();
    [[nodiscard]] float screenY (const juce::MouseEvent&) const;

    qn::plugin::QuarnelEqAudioProcessor* processor;
    const Theme& theme;
    const char* key;
    const char* label;
    ValueKind kind;
    RowLayout layout;
    int band = -1;
    juce::RangedAudioParameter* parameter = nullptr;
    double value = 0.0;
    std::function<double (double)> snap;
    bool dragging = false;
    int clickSerial = 0;
    bool movedSinceDown = false;
    float dragStartY = 0.0f;
    double dragStartValue = 0.0;
    bool editOpen = false;
    std::unique_ptr<juce::TextEditor> editor;
    juce::String openedText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DraggableValueRow)
};

/** The kind's clamp range, equal to its parameter's range. */
[[nodiscard]] juce::Range<double> valueRangeFor (DraggableValueRow::ValueKind kind) noexcept;

[[nodiscard]] DraggableValueRow::DragLaw dragLawFor (DraggableValueRow::ValueKind kind) noexcept;

/** The value as the row shows it, without the Q row's " Q". */
[[nodiscard]] juce::String formatValue (DraggableValueRow::ValueKind kind, double value);

/** Typed text as a value ("2.5k" and "2.5 kHz" read 2500 on a Freq row); empty when refused. Not clamped. */
[[nodiscard]] std::optional<double> parseValueText (DraggableValueRow::ValueKind kind, const juce::String& text);

/** The slope steps 6 .. 96 dB/oct that lie within [low, high] (widened by 1e-6), snapped, without repeats. */
[[nodiscard]] std::vector<double> slopeSteps (double low, double high, const std::function<double (double)>& snap);

/** One item per step, "24 dB/oct", ids from 1, the step within 0.5 of current ticked. */
[[nodiscard]] juce::PopupMenu makeStepMenu (const std::vector<double>& steps, double current);

} // namespace qn::ui
