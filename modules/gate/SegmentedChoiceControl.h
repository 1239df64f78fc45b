#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace gate::ui
{

/** A choice parameter as a row of adjacent segment buttons with exactly the current choice lit. A click
    writes that choice as one complete gesture; every change of the parameter relights the buttons.
    The choice texts may differ from the parameter's own names. Message thread only.
*/
class SegmentedChoiceControl final : public juce::Component
{
public:
    /** The parameter outlives the control; the undo manager may be null. */
    SegmentedChoiceControl (juce::RangedAudioParameter& parameter,
                            const juce::StringArray& choices,
                            const juce::String& tooltip,
                            juce::UndoManager* undoManager);
    ~SegmentedChoiceControl() override;

    [[nodiscard]] int getNumSegments() const noexcept { return (int) buttons.size(); }
    [[nodiscard]] juce::TextButton& segment (int index) { return *buttons[(size_t) index]; }

    void resized() override;

private:
    std::vector<std::unique_ptr<juce::TextButton>> buttons;
    std::unique_ptr<juce::ParameterAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SegmentedChoiceControl)
};

} // namespace gate::ui
