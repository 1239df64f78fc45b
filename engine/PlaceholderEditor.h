#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace qn::vorn
{

/** Stands in for a module's own editor until that exists: the module's name, centred. */
class PlaceholderEditor final : public juce::AudioProcessorEditor
{
public:
    PlaceholderEditor (juce::AudioProcessor& processor, const juce::String& text)
        : juce::AudioProcessorEditor (processor)
    {
        note.setText (text, juce::dontSendNotification);
        note.setJustificationType (juce::Justification::centred);
        addAndMakeVisible (note);
        setSize (800, 480);
    }

    void resized() override { note.setBounds (getLocalBounds()); }

private:
    juce::Label note;
};

} // namespace qn::vorn
