/*
 * Checks that the EQ's audio path makes no heap allocations. The first test drives an EqEngine
 * directly through changing parameter frames, listening and solo modes, and uneven block lengths.
 * The second test does the same through the full processor's processBlock, in own mode and in
 * chain mode. In both tests the counter runs only around processing, while all setup stays outside
 * it.
 */
#include "tests/modules/eq/EqProcessorFixtures.h"
#include "tests/modules/eq/dsp/EqEngineRig.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/TestChain.h"

#include <gtest/gtest.h>

namespace qn::plugin
{
namespace
{
using namespace qn::plugin::test;

TEST (EqEngineAllocation, ProcessingAllocatesNothing)
{
    // The counter itself must see an allocation.
    qn::test::startCountingAllocations();
    // Sanity check that the counter itself sees an allocation.
    delete new int (1);
    ASSERT_EQ (qn::test::stopCountingAllocations(), 1);

    for (const auto channels : { 1, 2 })
    {
        auto engine = std::make_unique<EqEngine>();
        engine->prepare (48000.0, 512);

        // Every band busy: all types and placements, steep slopes, dynamics, and frames that keep
        // changing types, switching bands and moving values.
        std::vector<EqParameterFrame> frames (4);

        for (size_t f = 0; f < frames.size(); ++f)
        {
            auto& frame = frames[f];

            for (int k = 0; k < numBands; ++k)
            {
                // Values shift with both band index and frame index, so every published frame
                // changes each band's type and settings.
                frame.bands[(size_t) k] = bandOf ((k + (int) f) % 8, 40.0 * (k + 1), (k % 2 == 0 ? 6.0 : -6.0), 0.5 + 0.1 * k, k % 5, 12.0 + 12.0 * ((k + (int) f) % 8));
                // The inactive band moves between frames: the bands where (k + f) is a multiple of
                // 7 are switched off.
                frame.bands[(size_t) k].active = (k + (int) f) % 7 != 0;
                frame.dynamics[(size_t) k] = { k % 3 == 0, -6.0, f % 2 == 0, -40.0, 10.0, 100.0, 40.0 * (k + 1), 1.0 };
            }

            // Output gain steps through -1.5, -0.5, 0.5 and 1.5 dB across the four frames.
            frame.outputGainDb = (double) f - 1.5;
        }

        const auto source = noiseSignal (channels, 512);
        // input is a separate working copy, refilled from source each block before the engine
        // processes it in place.
        auto input = source;
        std::vector<float*> ptrs;

        for (auto& ch : input)
            ptrs.push_back (ch.data());

        qn::test::startCountingAllocations();

        for (int block = 0; block < 400; ++block)
        {
            for (size_t ch = 0; ch < input.size(); ++ch)
                std::copy (source[ch].begin(), source[ch].end(), input[ch].begin());

            // A new frame every 40 blocks, so the 400 blocks cycle through all four frames 2.5
            // times.
            engine->publishFrame (frames[(size_t) (block / 40) % frames.size()]);
            // Delta listening picks one band for the first 30 of every 100 blocks: bands 0 to 3 in
            // turn.
            engine->setDeltaListenBand (block % 100 < 30 ? (block / 100) % numBands : -1);
            // Delta-listen-all is on only for blocks 61 to 69 of each hundred.
            engine->setDeltaListenAll (block % 100 > 60 && block % 100 < 70);
            engine->setSoloBand (block % 50 < 10 ? 3 : -1);
            // Block lengths from 1 + (block * 37) % 512 run from 1 to 512 samples in an uneven
            // order, for example 1, 38, 75.
            engine->process (ptrs.data(), channels, 1 + (block * 37) % 512);
        }

        // reset sits inside the counted span, so it must not allocate either.
        engine->reset();
        EXPECT_EQ (qn::test::stopCountingAllocations(), 0) << channels << " channels";
    }
}

TEST (EqEngineAllocation, ProcessorBlocksAllocateNothing)
{
    qn::test::TestChain chain;
    const auto source = chain.newestSource ({ 0, 1 });

    for (const auto chainMode : { false, true })
    {
        // Chain mode takes the test chain's source, while own mode passes no source.
        QuarnelEqAudioProcessor eq (false, chainMode ? source.get() : nullptr);
        setPlain (eq, "auto_gain", 1.0f);

        // Every third band is set up, with types cycling through 0 to 7 and dynamics on for even
        // bands.
        for (int band = 0; band < numBands; band += 3)
        {
            setPlain (eq, bandParameterId (band, "active"), 1.0f);
            setPlain (eq, bandParameterId (band, "type"), (float) (band % 8));
            setPlain (eq, bandParameterId (band, "gain"), 6.0f);
            setPlain (eq, bandParameterId (band, "dyn_active"), band % 2 == 0 ? 1.0f : 0.0f);
        }

        eq.prepareToPlay (48000.0, 512);
        // The analyzer is acquired before any counting starts.
        eq.acquireAnalyzer();

        const auto source512 = noiseSignal (2, 512);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        long counted = 0;

        for (int block = 0; block < 300; ++block)
        {
            // Settings change between blocks, as the message thread would change them.
            if (block % 40 == 0)
            {
                setPlain (eq, "global_bypass", (block / 40) % 2 == 1 ? 1.0f : 0.0f);
                eq.setDeltaListenBand (block % 120 == 0 ? 3 : -1);
                eq.setDeltaListenAll (block % 200 == 80);
                eq.setSoloBand (block % 160 == 40 ? 6 : -1);
                // Settings change and the auto-gain tick run between blocks, outside the counted
                // span, as the message thread would run them.
                eq.runAutoGainTick();
            }

            const auto length = 1 + (block * 37) % 512;

            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, source512[(size_t) ch].data(), length);

            // The view is built before counting starts, so only processBlock is measured.
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, length);
            qn::test::startCountingAllocations();
            eq.processBlock (view, midi);
            counted += qn::test::stopCountingAllocations();
        }

        EXPECT_EQ (counted, 0) << (chainMode ? "chain mode" : "own mode");
        // A nonzero auto-gain value shows the counted blocks went through the auto-gain path.
        EXPECT_NE (eq.autoGainDb(), 0.0f) << "the automatic gain was at work";
    }
}

} // namespace
} // namespace qn::plugin
