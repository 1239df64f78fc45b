#include "modules/common/HalfBandOversampler.h"
#include "modules/common/Simd.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>

namespace qn::dsp
{
namespace
{
using Oversampling = juce::dsp::Oversampling<float>;
constexpr auto iir = Oversampling::filterHalfBandPolyphaseIIR;

/** The hand-built stages (a far steeper first downsampling filter) that the Color engine runs below
    44.1 kHz and beyond 16x.
*/
std::vector<HalfBandStageDesign> handBuiltStages (int stages)
{
    std::vector<HalfBandStageDesign> designs;

    for (int j = 0; j < stages; ++j)
    {
        const auto step = (float) j;
        designs.push_back ({ j == 0 ? 0.05f : 0.1f, -90.0f + 10.0f * step, j == 0 ? 0.0001f : 0.12f, -75.0f + 10.0f * step });
    }

    return designs;
}

std::vector<HalfBandStageDesign> stageDesigns (int stages, bool handBuilt)
{
    return handBuilt ? handBuiltStages (stages) : maximumQualityStages (stages);
}

/** The framework's oversampler with the same stages: its maximum-quality preset or the hand-built stages. */
std::unique_ptr<Oversampling> frameworkOversampler (int channels, int stages, bool handBuilt, HalfBandLatency latency)
{
    const auto integer = latency == HalfBandLatency::integer;

    if (! handBuilt)
        return std::make_unique<Oversampling> ((std::size_t) channels, (std::size_t) stages, iir, true, integer);

    auto result = std::make_unique<Oversampling> ((std::size_t) channels);

    for (const auto& d : handBuiltStages (stages))
        result->addOversamplingStage (iir, d.widthUp, d.stopbandUpDb, d.widthDown, d.stopbandDownDb);

    result->setUsingIntegerLatency (integer);
    return result;
}

bool sameSample (float a, float b)
{
    return (std::isnan (a) && std::isnan (b)) || std::bit_cast<std::uint32_t> (a) == std::bit_cast<std::uint32_t> (b);
}

/** Ours and the framework's side by side, fed the same blocks; every sample compared bit for bit (NaN
    matching NaN, whatever its payload).
*/
struct SideBySide
{
    int channels = 0, maxBlock = 0;
    std::unique_ptr<Oversampling> reference, design;
    HalfBandOversampler ours;
    juce::AudioBuffer<float> input, referenceOut, oursOut;
    std::mt19937 random { 42 };
    std::string label;

    SideBySide (int numChannels, int stages, bool handBuilt, int block, std::string name,
                HalfBandLatency latency = HalfBandLatency::integer, bool wideRegisters = true)
        : label (std::move (name))
    {
        prepare (numChannels, stages, handBuilt, block, latency, wideRegisters);
    }

    /** Prepares ours (again, if it ran before) beside a new framework oversampler of the same design. */
    void prepare (int numChannels, int stages, bool handBuilt, int block, HalfBandLatency latency, bool wideRegisters)
    {
        channels = numChannels;
        maxBlock = block;

        for (auto* buffer : { &input, &referenceOut, &oursOut })
            buffer->setSize (channels, maxBlock);

        reference = frameworkOversampler (channels, stages, handBuilt, latency);
        reference->initProcessing ((std::size_t) maxBlock);
        design = frameworkOversampler (channels, stages, handBuilt, latency);
        design->initProcessing (1);
        const auto designs = stageDesigns (stages, handBuilt);
        ours.allowWideRegisters (wideRegisters);
        EXPECT_TRUE (ours.prepare (*design, designs, channels, maxBlock, latency)) << label;
        EXPECT_EQ (design->getLatencyInSamples(), reference->getLatencyInSamples()) << label;
    }

    /** Noise at a level; `special` (if not 0) replaces every 7th sample. */
    float sample (float level, float special)
    {
        const auto x = std::uniform_real_distribution<float> (-1.0f, 1.0f) (random) * level;
        return special != 0.0f && random() % 7 == 0 ? special : x;
    }

    // Host samples per piece, in turn, where ours runs a block in pieces (empty: whole blocks).
    std::vector<int> pieces;

    /** One block through both: up, the same oversampled signal written into both up blocks, down. */
    void block (int n, float level, float special = 0.0f)
    {
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                input.setSample (c, i, sample (level, special));

        const auto in = juce::dsp::AudioBlock<const float> (input.getArrayOfReadPointers(), (std::size_t) channels, (std::size_t) n);
        auto theirs = reference->processSamplesUp (in);

        if (! pieces.empty())
        {
            blockInPieces (n, level, special, theirs);
            return;
        }
        auto mine = ours.processUp (input.getArrayOfReadPointers(), n);

        ASSERT_EQ (mine.getNumSamples(), theirs.getNumSamples()) << label;
        ASSERT_EQ (mine.getNumChannels(), theirs.getNumChannels()) << label;
        expectSame (theirs, mine, "up");

        // What a processor might leave: the upsampled signal plus a little noise of its own.
        for (std::size_t c = 0; c < (std::size_t) channels; ++c)
            for (std::size_t i = 0; i < mine.getNumSamples(); ++i)
            {
                const auto y = theirs.getSample ((int) c, (int) i) * 1.5f + sample (level * 0.1f, special);
                theirs.setSample ((int) c, (int) i, y);
                mine.setSample ((int) c, (int) i, y);
            }

        auto referenceBlock = juce::dsp::AudioBlock<float> (referenceOut).getSubBlock (0, (std::size_t) n);
        reference->processSamplesDown (referenceBlock);
        ours.processDown (oursOut.getArrayOfWritePointers(), n);
        expectSame (referenceBlock, juce::dsp::AudioBlock<float> (oursOut).getSubBlock (0, (std::size_t) n), "down");
    }

    /** block's second half with ours in pieces, in place as the Color engine runs it: each piece's up is
        compared and then processed before its down, which runs with the next piece's up.
    */
    void blockInPieces (int n, float level, float special, juce::dsp::AudioBlock<float> theirs)
    {
        ASSERT_TRUE (ours.runsInPieces()) << label;
        const auto factor = (std::size_t) ours.factor();
        juce::AudioBuffer<float> processed (channels, n * (int) factor);

        for (int c = 0; c < channels; ++c)
            for (std::size_t i = 0; i < theirs.getNumSamples(); ++i)
                processed.setSample (c, (int) i, theirs.getSample (c, (int) i) * 1.5f + sample (level * 0.1f, special));

        auto mine = ours.upBlock (n);
        ASSERT_EQ (mine.getNumSamples(), theirs.getNumSamples()) << label;
        auto* const* io = input.getArrayOfWritePointers();

        // Compares piece [offset, offset + count) of the up block, then processes it.
        const auto takeUp = [&] (int offset, int count)
        {
            const auto from = (std::size_t) offset * factor, length = (std::size_t) count * factor;
            expectSame (theirs.getSubBlock (from, length), mine.getSubBlock (from, length), "up piece");

            for (int c = 0; c < channels; ++c)
                for (std::size_t i = from; i < from + length; ++i)
                    mine.setSample (c, (int) i, processed.getSample (c, (int) i));
        };

        std::vector<std::pair<int, int>> spans;

        for (int offset = 0, k = 0; offset < n; ++k)
        {
            const auto count = std::min (pieces[(std::size_t) k % pieces.size()], n - offset);
            spans.emplace_back (offset, count);
            offset += count;
        }

        if (! spans.empty())
        {
            ours.upPiece (input.getArrayOfReadPointers(), spans[0].first, spans[0].second);
            takeUp (spans[0].first, spans[0].second);
        }

        for (std::size_t k = 0; k < spans.size(); ++k)
        {
            if (k + 1 < spans.size())
            {
                ours.downThenUpPiece (io, spans[k].first, spans[k].second, input.getArrayOfReadPointers(), spans[k + 1].first, spans[k + 1].second);
                takeUp (spans[k + 1].first, spans[k + 1].second);
            }
            else
            {
                ours.downPiece (io, spans[k].first, spans[k].second);
            }
        }

        ours.finishPieces();

        for (int c = 0; c < channels; ++c)
            for (std::size_t i = 0; i < theirs.getNumSamples(); ++i)
                theirs.setSample (c, (int) i, processed.getSample (c, (int) i));

        auto referenceBlock = juce::dsp::AudioBlock<float> (referenceOut).getSubBlock (0, (std::size_t) n);
        reference->processSamplesDown (referenceBlock);
        expectSame (referenceBlock, juce::dsp::AudioBlock<float> (input).getSubBlock (0, (std::size_t) n), "down in pieces");
    }

    void expectSame (const juce::dsp::AudioBlock<float>& theirs, const juce::dsp::AudioBlock<float>& mine, const char* what)
    {
        for (std::size_t c = 0; c < theirs.getNumChannels(); ++c)
            for (std::size_t i = 0; i < theirs.getNumSamples(); ++i)
            {
                const auto a = theirs.getSample ((int) c, (int) i);
                const auto b = mine.getSample ((int) c, (int) i);

                if (! sameSample (a, b))
                {
                    ADD_FAILURE() << label << " " << what << ": channel " << c << " sample " << i << " of " << theirs.getNumSamples()
                                  << ": framework " << a << ", ours " << b;
                    return;
                }
            }
    }

    void reset()
    {
        reference->reset();
        ours.reset();
    }

    /** Uneven blocks (1 and the maximum among them) over quiet, loud, denormal, huge and silent spans,
        a reset, then non-finite samples, then a reset again.
    */
    void runScenario()
    {
        const int lengths[] = { 1, maxBlock, 37, 1, maxBlock / 2 - 1, maxBlock - 1, 3, maxBlock / 5, 2, maxBlock };
        const float levels[] = { 0.5f, 1.0e-3f, 1.0e-39f, 0.0f, 1.0f, 1.0e-9f, 1.0e30f, 0.25f, 0.0f, 0.7f };
        const auto denormal = std::numeric_limits<float>::denorm_min() * 1000.0f;
        const float specials[] = { 0.0f, 0.0f, denormal, 1.0e-8f, 0.0f, -1.0e-8f, 3.0e38f, 0.0f, 0.0f, 0.0f };

        for (int round = 0; round < 4; ++round)
            for (std::size_t b = 0; b < std::size (lengths); ++b)
                block (lengths[b], levels[(b + (std::size_t) round) % std::size (levels)], specials[b]);

        reset();

        for (std::size_t b = 0; b < std::size (lengths); ++b)
            block (lengths[b], 0.5f);

        const float nonFinite[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                    -std::numeric_limits<float>::infinity() };

        for (const auto special : nonFinite)
            block (maxBlock / 2 + 1, 0.5f, special);

        reset();

        for (std::size_t b = 0; b < std::size (lengths); ++b)
            block (lengths[b], 0.5f);
    }
};

TEST (HalfBandOversampler, MatchesTheFrameworksOversamplerBitForBit)
{
    struct Case
    {
        int stages;
        bool handBuilt;
        HalfBandLatency latency;
        int channels;
        bool flushDenormals;
    };

    constexpr auto integer = HalfBandLatency::integer;
    constexpr auto fractional = HalfBandLatency::fractional;

    // The Color engine's designs (8x with hand-built stages at 32 kHz, 8x, 4x and 2x of the maximum-quality
    // preset at higher rates, integer latency) and the dynamics modules' 2x and 4x (fractional latency).
    const Case cases[] = {
        { 3, true, integer, 2, false },     { 3, true, integer, 1, false },     { 3, false, integer, 2, false },
        { 3, false, integer, 1, true },     { 3, false, integer, 2, true },     { 2, false, integer, 2, false },
        { 2, false, integer, 1, false },    { 1, false, integer, 2, false },    { 1, false, integer, 1, false },
        { 1, false, integer, 2, true },     { 1, false, fractional, 2, false }, { 1, false, fractional, 1, false },
        { 2, false, fractional, 2, false }, { 2, false, fractional, 1, true },
    };

    // Both builds of the fused loops: the one for 32 registers where the processor has it, and the plain one.
    for (const auto wide : { true, false })
    for (const auto& c : cases)
    {
        const auto label = std::to_string (1 << c.stages) + "x" + (c.handBuilt ? " hand-built" : "")
                           + (c.latency == integer ? ", integer latency, " : ", fractional latency, ") + std::to_string (c.channels)
                           + " ch" + (c.flushDenormals ? ", FTZ" : "") + (wide ? "" : ", plain build");

        const auto flush = c.flushDenormals ? std::make_unique<juce::ScopedNoDenormals>() : nullptr;
        SideBySide rig (c.channels, c.stages, c.handBuilt, 512, label, c.latency, wide);

        // These designs all run fused.
        EXPECT_EQ (rig.ours.factor(), 1 << c.stages) << label;
        EXPECT_TRUE (rig.ours.fusedUp()) << label;
        EXPECT_TRUE (rig.ours.fusedDown()) << label;
        rig.runScenario();
    }
}

TEST (HalfBandOversampler, EightTimesInPiecesMatchesTheFrameworksOversamplerBitForBit)
{
    // The Color engine's 8x designs (the preset and the hand-built stages), mono and stereo, both
    // latencies; pieces of the engine's 64 host samples and of uneven lengths down to one sample.
    const std::vector<int> patterns[] = { { 64 }, { 1, 2, 3, 32, 5, 64, 7, 2 }, { 511, 1 } };

    for (const auto wide : { true, false })
        for (const auto handBuilt : { false, true })
            for (const auto channels : { 1, 2 })
                for (const auto latency : { HalfBandLatency::integer, HalfBandLatency::fractional })
                    for (const auto& pattern : patterns)
                    {
                        const auto label = std::string (handBuilt ? "hand-built" : "preset") + ", " + std::to_string (channels) + " ch"
                                           + (latency == HalfBandLatency::integer ? ", integer" : ", fractional") + (wide ? "" : ", plain build")
                                           + ", pieces of " + std::to_string (pattern.front()) + (pattern.size() > 1 ? " ..." : "");
                        SideBySide rig (channels, 3, handBuilt, 512, label, latency, wide);

                        // Only the build for 32 registers has the fused pair.
                        if (! wide || ! qn::simd::processorHas (qn::simd::Feature::avx512vl))
                        {
                            EXPECT_FALSE (rig.ours.runsInPieces()) << label;
                            continue;
                        }

                        EXPECT_TRUE (rig.ours.runsInPieces()) << label;
                        rig.pieces = pattern;
                        rig.runScenario();
                    }

    // 4x has no fused pair: nothing runs in pieces, and asking leaves the output untouched.
    SideBySide fourTimes (2, 2, false, 64, "4x");
    EXPECT_FALSE (fourTimes.ours.runsInPieces());
    std::array<float, 64> untouched {};
    untouched.fill (0.25f);
    std::array<float*, 2> pointers { untouched.data(), untouched.data() };
    fourTimes.ours.downPiece (pointers.data(), 0, 8);
    EXPECT_EQ (untouched[0], 0.25f);
}

TEST (HalfBandOversampler, DesignsWithoutAFusedLoopRunStageByStageBitForBit)
{
    // 16x and 32x with the hand-built stages: four and five stages, which no fused loop covers.
    for (const auto stages : { 4, 5 })
        for (const auto channels : { 1, 2 })
        {
            SideBySide rig (channels, stages, true, 64, std::to_string (stages) + " stages, " + std::to_string (channels) + " ch");
            EXPECT_FALSE (rig.ours.fusedUp());
            EXPECT_FALSE (rig.ours.fusedDown());
            rig.runScenario();
        }
}

TEST (HalfBandOversampler, APrepareAgainRunsAsTheFrameworksNewOversamplerBitForBit)
{
    // A used oversampler prepared again: what it keeps of the last design (filters, loops, buffers) must
    // run as a new one of the new design, with no state of the last run left.
    struct Format
    {
        int channels, stages;
        bool handBuilt;
        int block;
        HalfBandLatency latency;
        bool wide;
    };

    struct Case
    {
        const char* name;
        Format first, then;
    };

    constexpr auto integer = HalfBandLatency::integer;
    constexpr auto fractional = HalfBandLatency::fractional;

    const Case cases[] = {
        { "2x, the same again", { 2, 1, false, 512, fractional, true }, { 2, 1, false, 512, fractional, true } },
        { "4x, the same again", { 2, 2, false, 512, fractional, true }, { 2, 2, false, 512, fractional, true } },
        { "4x, a smaller block", { 2, 2, false, 512, fractional, true }, { 2, 2, false, 64, fractional, true } },
        { "4x, a larger block", { 2, 2, false, 64, fractional, true }, { 2, 2, false, 512, fractional, true } },
        { "4x, stereo to mono", { 2, 2, false, 256, fractional, true }, { 1, 2, false, 256, fractional, true } },
        { "2x, mono to stereo", { 1, 1, false, 256, fractional, true }, { 2, 1, false, 256, fractional, true } },
        { "4x to 2x", { 2, 2, false, 256, fractional, true }, { 2, 1, false, 256, fractional, true } },
        { "8x, the same again", { 2, 3, false, 512, integer, true }, { 2, 3, false, 512, integer, true } },
        { "8x, hand-built stages", { 2, 3, false, 512, integer, true }, { 2, 3, true, 512, integer, true } },
        { "8x, fractional latency", { 2, 3, false, 512, integer, true }, { 2, 3, false, 512, fractional, true } },
        { "8x, the plain build", { 2, 3, false, 512, integer, true }, { 2, 3, false, 512, integer, false } },
        // (the scenario's blocks need at least 64 samples)
        { "16x, a smaller block", { 2, 4, true, 128, integer, true }, { 2, 4, true, 64, integer, true } },
        { "16x, a larger block", { 1, 4, true, 64, integer, true }, { 1, 4, true, 128, integer, true } },
    };

    for (const auto& c : cases)
    {
        const auto& [channels, stages, handBuilt, block, latency, wide] = c.first;
        SideBySide rig (channels, stages, handBuilt, block, c.name, latency, wide);
        rig.runScenario();

        const auto& then = c.then;
        rig.prepare (then.channels, then.stages, then.handBuilt, then.block, then.latency, then.wide);
        EXPECT_EQ (rig.ours.factor(), 1 << then.stages) << c.name;
        EXPECT_EQ (rig.ours.runsInPieces(), then.stages == 3 && then.wide && qn::simd::processorHas (qn::simd::Feature::avx512vl)) << c.name;
        rig.runScenario();
    }
}

TEST (HalfBandOversampler, RefusesWhatItCannotRunAndStaysSilentUnprepared)
{
    HalfBandOversampler unprepared;
    std::array<float, 4> samples { 1.0f, 2.0f, 3.0f, 4.0f };
    std::array<float*, 1> pointers { samples.data() };
    EXPECT_EQ (unprepared.processUp (pointers.data(), 4).getNumSamples(), 0u);
    unprepared.processDown (pointers.data(), 4);
    EXPECT_EQ (samples, (std::array<float, 4> { 1.0f, 2.0f, 3.0f, 4.0f }));

    const auto designs = maximumQualityStages (3);
    const auto integer = HalfBandLatency::integer;
    Oversampling eightTimes (2, 3, iir, true, true);
    HalfBandOversampler ours;
    EXPECT_FALSE (ours.prepare (eightTimes, designs, 3, 512, integer));
    EXPECT_FALSE (ours.prepare (eightTimes, designs, 0, 512, integer));
    EXPECT_FALSE (ours.prepare (eightTimes, designs, 2, 0, integer));
    EXPECT_FALSE (ours.prepare (eightTimes, std::span (designs).first (2), 2, 512, integer));
    EXPECT_FALSE (ours.prepare (eightTimes, {}, 2, 512, integer));

    ASSERT_TRUE (ours.prepare (eightTimes, designs, 1, 4, integer));
    EXPECT_EQ (ours.processUp (pointers.data(), 5).getNumSamples(), 0u) << "longer than prepared";
    EXPECT_EQ (ours.processUp (pointers.data(), 4).getNumSamples(), 32u);
}

} // namespace
} // namespace qn::dsp
