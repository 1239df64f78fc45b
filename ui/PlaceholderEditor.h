#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace qn::ui
{

/** Stands in for a module's editor until that exists: the module's name, centred. */
class PlaceholderEditor final : public juce::AudioProcessorEditor
{
public:
    PlaceholderEditor (juce::AudioProcessor& processor, const juce::String& text, int width, int height)
        : juce::AudioProcessorEditor (processor)
    {
        note.setText (text, juce::dontSendNotification);
        note.setJustificationType (juce::Justification::centred);
        addAndMakeVisible (note);
        setSize (width, height);
    }

    void resized() override { note.setBounds (getLocalBounds()); }

private:
    juce::Label note;
};

} // namespace qn::ui
