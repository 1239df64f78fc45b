#pragma once

#include "engine/Module.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace qn::vorn
{

/** A plain editor for test modules and for editors of a foreign processor: a text, centred, at a given size. */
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

/** A test module whose editor is the placeholder: it has no drawer, no displays, no bands and no theme
    to follow, so every editor operation does nothing. */
class PlaceholderEditorModule : public Module
{
public:
    int32_t drawerExtraHeight (juce::AudioProcessorEditor&) const override { return 0; }
    EditorStatus editorStatus (juce::AudioProcessorEditor&) const override { return {}; }
    void setDrawerOpen (juce::AudioProcessorEditor&, bool) override {}
    void focusBand (juce::AudioProcessorEditor&, int32_t) override {}
    void applyTheme (juce::AudioProcessorEditor&, int32_t, bool) override {}
    void setEditorTooltips (juce::AudioProcessorEditor&, bool) override {}
    void settleEditor (juce::AudioProcessorEditor&) override {}
    int32_t selectedBand (juce::AudioProcessorEditor&) const override { return -1; }
};

} // namespace qn::vorn
