#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace qn::vorn
{

/** Stands in for a module's own editor until that exists: the module's name, centred, at a given size. */
class PlaceholderEditor final : public juce::AudioProcessorEditor
{
public:
    PlaceholderEditor (juce::AudioProcessor& processor, const juce::String& text, int width = 800, int height = 480)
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

} // namespace qn::vorn
