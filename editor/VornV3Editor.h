#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace qn::vorn
{
class VornV3Processor;
}

namespace qn::vorn::ui
{

/** The chain's editor window. For now it names the plug-in and lists the chain's modules in order. */
class VornV3Editor final : public juce::AudioProcessorEditor
{
public:
    /** What the window shows for one chain instance. */
    class Impl;

    explicit VornV3Editor (VornV3Processor& processor);
    ~VornV3Editor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    juce::Label title;
    juce::Label chain;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VornV3Editor)
};

} // namespace qn::vorn::ui
