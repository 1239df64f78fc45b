#include "editor/VornV3Editor.h"

#include "engine/Identity.h"
#include "engine/VornV3Processor.h"

namespace qn::vorn::ui
{

namespace
{
    [[nodiscard]] juce::String describeChain (const VornV3Processor& processor)
    {
        juce::StringArray names;

        for (const auto& id : processor.liveModules())
        {
            const auto powered = processor.isModulePowered (id);
            names.add (schema::slotKey (id) + (powered ? "" : " (off)"));
        }

        return names.isEmpty() ? juce::String ("No modules") : names.joinIntoString (juce::String::fromUTF8 (" \xe2\x86\x92 "));
    }
} // namespace

VornV3Editor::VornV3Editor (VornV3Processor& processor)
    : juce::AudioProcessorEditor (processor)
{
    title.setText ("QN Vorn", juce::dontSendNotification);
    title.setFont (juce::FontOptions (22.0f, juce::Font::bold));
    title.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (title);

    chain.setText (describeChain (processor), juce::dontSendNotification);
    chain.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (chain);

    setSize (640, 240);
}

VornV3Editor::~VornV3Editor() = default;

void VornV3Editor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff1c1f24));
}

void VornV3Editor::resized()
{
    auto area = getLocalBounds().reduced (16);
    title.setBounds (area.removeFromTop (area.getHeight() / 2));
    chain.setBounds (area);
}

} // namespace qn::vorn::ui
