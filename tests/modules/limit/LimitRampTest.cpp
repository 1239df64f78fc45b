#include "modules/limit/QuarnelLimitAudioProcessor.h"
#include "tests/support/BlockRampCheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace qn::limit
{
namespace
{
constexpr int blockSize = 300; // across chunk boundaries
constexpr float level = 0.01f; // far below every threshold here: no reduction

void setPlain (QuarnelLimitAudioProcessor& limiter, const juce::String& id, float value)
{
    auto* parameter = limiter.findParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

/** Output over input of each sample of a block of constant input. */
std::vector<double> renderGains (QuarnelLimitAudioProcessor& limiter)
{
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;

    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (block.getWritePointer (ch), level, blockSize);

    limiter.processBlock (block, midi);
    std::vector<double> gains;

    for (int i = 0; i < blockSize; ++i)
        gains.push_back ((double) block.getSample (1, i) / level);

    return gains;
}

// The makeup is the ceiling over the threshold: either moves it.
TEST (LimitRamp, MakeupMovesAcrossThePieceThatChangesIt)
{
    struct Case
    {
        const char* id;
        float from, to;
        int hq;
    };

    const Case cases[] { { "threshold", -6.0f, -12.0f, 0 }, { "out_ceiling", 0.0f, -6.0f, 0 }, { "threshold", -12.0f, -3.0f, 1 },
                         { "threshold", -3.0f, -12.0f, 2 } };

    for (const auto& c : cases)
    {
        QuarnelLimitAudioProcessor moving, held;

        for (auto* limiter : { &moving, &held })
        {
            setPlain (*limiter, "threshold", -12.0f);
            setPlain (*limiter, "out_ceiling", 0.0f);
            setPlain (*limiter, "hq", (float) c.hq);
            limiter->setRateAndBufferSizeDetails (48000.0, 512);
            limiter->prepareToPlay (48000.0, 512);
        }

        setPlain (moving, c.id, c.from);
        setPlain (held, c.id, c.to);
        std::vector<double> gains;

        for (int block = 0; block < 40; ++block)
        {
            gains = renderGains (moving);
            juce::ignoreUnused (renderGains (held));
        }

        setPlain (moving, c.id, c.to);

        for (int block = 0; block < 2; ++block)
        {
            const auto next = renderGains (moving);
            gains.insert (gains.end(), next.begin(), next.end());
            juce::ignoreUnused (renderGains (held));
        }

        // At 2x and 4x the makeup moves inside the oversampled path: the ramp leaves the down filter
        // later by its latency (the reported one but the 1.5 ms lookahead), rounded off at its corners.
        const auto filterLatency = moving.getLatencySamples() - 72;
        gains.erase (gains.begin(), gains.begin() + blockSize - 1 + filterLatency);

        const auto to = renderGains (held).back();
        const auto name = testing::PrintToString (std::tuple { c.id, c.from, c.to, c.hq });
        EXPECT_TRUE (qn::test::rampsAcrossTheBlock (gains, blockSize, gains.front(), to, c.hq == 0 ? 1.0e-5 : 2.0e-3)) << name;
        EXPECT_GT (std::abs (to - gains.front()), 0.5) << name << ": the change is audible";
    }
}

} // namespace
} // namespace qn::limit
