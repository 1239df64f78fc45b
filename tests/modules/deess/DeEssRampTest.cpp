#include "modules/deess/DeEssProcessor.h"
#include "tests/support/BlockRampCheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace deess
{
namespace
{
constexpr int blockSize = 300; // across chunk boundaries

/** A sine at a quarter of the rate, phased so that every sample has the same magnitude: the gain can be
    read sample by sample.
*/
float quarterRateTone (long n) { return n % 4 < 2 ? 0.5f : -0.5f; }

void setPlain (DeEssProcessor& processor, const juce::String& id, float value)
{
    auto* parameter = processor.findParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

/** Output over input of each sample of a block starting at sample first. */
std::vector<double> renderGains (DeEssProcessor& processor, long first)
{
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            block.setSample (ch, i, quarterRateTone (first + i));

    processor.processBlock (block, midi);
    std::vector<double> gains;
    const auto latency = processor.getLatencySamples();

    for (int i = 0; i < blockSize; ++i)
        gains.push_back ((double) block.getSample (1, i) / (double) quarterRateTone (first + i - latency));

    return gains;
}

// Wide and full band with a steady tone far above the threshold: a constant 12 dB reduction, so that the
// mix moves the gain between 1 and that of the reduction.
TEST (DeEssRamp, OutputGainAndMixMoveAcrossTheBlockThatChangesThem)
{
    struct Case
    {
        const char* id;
        float from, to;
    };

    const Case cases[] { { "mix", 1.0f, 0.4f }, { "mix", 0.0f, 1.0f }, { "output_db", 0.0f, 6.0f }, { "output_db", 9.0f, -12.0f } };

    for (const auto& c : cases)
    {
        DeEssProcessor moving, held;

        for (auto* processor : { &moving, &held })
        {
            setPlain (*processor, "detect_mode", 1.0f);
            setPlain (*processor, "band_mode", 1.0f);
            setPlain (*processor, "threshold_db", -80.0f);
            setPlain (*processor, "range_db", 12.0f);
            setPlain (*processor, "lookahead_ms", 0.0f);
            setPlain (*processor, "band_hi_hz", 16000.0f);
            processor->setRateAndBufferSizeDetails (48000.0, blockSize);
            processor->prepareToPlay (48000.0, blockSize);
        }

        setPlain (moving, c.id, c.from);
        setPlain (held, c.id, c.to);
        long position = 0;
        std::vector<double> gains;

        for (; position < 24000; position += blockSize)
        {
            gains = renderGains (moving, position);
            juce::ignoreUnused (renderGains (held, position));
        }

        setPlain (moving, c.id, c.to);
        gains.erase (gains.begin(), gains.end() - 1);

        for (int block = 0; block < 2; ++block, position += blockSize)
        {
            const auto next = renderGains (moving, position);
            gains.insert (gains.end(), next.begin(), next.end());
            juce::ignoreUnused (renderGains (held, position));
        }

        const auto to = renderGains (held, position).back();
        EXPECT_TRUE (qn::test::rampsAcrossTheBlock (gains, blockSize, gains.front(), to)) << c.id << " " << c.from << " to " << c.to;
        EXPECT_GT (std::abs (to - gains.front()), 0.2) << c.id << ": the change is audible";
    }
}

} // namespace
} // namespace deess
