#include "engine/VornV3Processor.h"

namespace qn::vorn
{

VornV3Processor::VornV3Processor()
    : juce::AudioProcessor (chainBuses())
{
}

VornV3Processor::~VornV3Processor() = default;

juce::AudioProcessor::BusesProperties VornV3Processor::chainBuses()
{
    return BusesProperties()
        .withInput ("Input", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
        .withInput ("Sidechain", juce::AudioChannelSet::stereo(), false);
}

bool VornV3Processor::isLayoutAccepted (const BusesLayout& layout)
{
    const auto mainIn = layout.inputBuses.isEmpty() ? juce::AudioChannelSet::disabled() : layout.inputBuses.getReference (0);
    const auto mainOut = layout.outputBuses.isEmpty() ? juce::AudioChannelSet::disabled() : layout.outputBuses.getReference (0);

    if (mainIn != mainOut)
        return false;

    if (mainIn != juce::AudioChannelSet::mono() && mainIn != juce::AudioChannelSet::stereo())
        return false;

    const auto sidechain = layout.inputBuses.size() < 2 ? juce::AudioChannelSet::disabled() : layout.inputBuses.getReference (1);
    return sidechain.size() == 0 || sidechain == juce::AudioChannelSet::mono() || sidechain == juce::AudioChannelSet::stereo();
}

bool VornV3Processor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    return isLayoutAccepted (layout);
}

void VornV3Processor::prepareToPlay (double, int)
{
}

void VornV3Processor::releaseResources()
{
}

void VornV3Processor::processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&)
{
    // Main input and output share one channel set, so leaving the buffer alone passes audio through.
}

juce::AudioProcessorEditor* VornV3Processor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

void VornV3Processor::getStateInformation (juce::MemoryBlock&)
{
}

void VornV3Processor::setStateInformation (const void*, int)
{
}

} // namespace qn::vorn
