#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace qn::ui
{

/** A choice parameter as a row of adjacent segment buttons. Exactly the button of the parameter's current
    choice is lit, and only the parameter lights it; a click writes its choice as one complete gesture.
    The parameter outlives the control and has as many choices as the display texts. Message thread only.
*/
class SegmentedChoiceControl final : public juce::Component
{
public:
    /** The undo manager may be null; the tooltip, when not empty, is shown on every segment. */
    SegmentedChoiceControl (juce::RangedAudioParameter& parameter,
                            const juce::StringArray& choices,
                            const juce::String& tooltip,
                            juce::UndoManager* undoManager);
    ~SegmentedChoiceControl() override;

    void resized() override;

    [[nodiscard]] int numButtons() const noexcept { return (int) buttons.size(); }
    [[nodiscard]] juce::TextButton& button (int index) { return *buttons[(size_t) index]; }

private:
    void showChoice (float plainValue);

    std::vector<std::unique_ptr<juce::TextButton>> buttons;
    std::unique_ptr<juce::ParameterAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SegmentedChoiceControl)
};

} // namespace qn::ui
