#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace qn::ui
{

/** A borderless choice field bound to one choice parameter: the chosen item right-aligned with a small
    chevron, and a click opens a menu of all items; a choice is one complete parameter gesture.
    Message thread only.
*/
class PlainMenuField final : public juce::Component
{
public:
    explicit PlainMenuField (juce::StringArray items);
    ~PlainMenuField() override;

    /** Binds a parameter (null unbinds) and shows its current choice at once. */
    void bind (juce::RangedAudioParameter* parameter, juce::UndoManager* undoManager);

    [[nodiscard]] int getSelectedIndex() const noexcept { return selectedIndex; }
    [[nodiscard]] const juce::StringArray& getItems() const noexcept { return items; }

    juce::Colour textColour { juce::Colours::white };
    juce::Colour arrowColour { juce::Colours::white };
    juce::Colour arrowHoverColour { juce::Colours::white };

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    juce::StringArray items;
    int selectedIndex = -1;
    std::unique_ptr<juce::ParameterAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlainMenuField)
};

} // namespace qn::ui
