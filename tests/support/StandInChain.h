#pragma once

#include "engine/Identity.h"
#include "tests/support/StandInProcessor.h"
#include "engine/VornV3Processor.h"

namespace qn::test
{

/** A chain processor whose modules are all stand-ins, driven as a host drives it; optionally with the real
    compressor in place of the compressor's stand-in. */
struct StandInChain
{
    enum class Compressor
    {
        standIn,
        real
    };

    explicit StandInChain (Compressor compressor = Compressor::standIn);

    /** Sets the sidechain bus, then the rate and block size, and prepares. */
    void prepare (double sampleRate, int blockSize, juce::AudioChannelSet sidechain = juce::AudioChannelSet::disabled());

    /** The stand-in of a slot in the newest plan; fails the test when the slot has none. */
    vorn::StandInProcessor& standIn (vorn::schema::Identity id);

    /** Sets a host parameter by catalogue id to a normalised value, as a host's automation does. */
    void set (const juce::String& id, float normalisedValue);
    void power (vorn::schema::Identity id, bool on);

    vorn::VornV3Processor processor;
};

} // namespace qn::test
