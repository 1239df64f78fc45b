#include "modules/comp/QuarnelCompAudioProcessor.h"
#include "tests/support/BlockRampCheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace qn::comp
{
namespace
{
constexpr int blockSize = 300;
constexpr float level = 0.5f;

void setPlain (QuarnelCompAudioProcessor& comp, const juce::String& id, float value)
{
    auto* parameter = comp.findParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

/** Output over input of each sample of a block of constant input. */
std::vector<double> renderGains (QuarnelCompAudioProcessor& comp)
{
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;

    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (block.getWritePointer (ch), level, blockSize);

    comp.processBlock (block, midi);
    std::vector<double> gains;

    for (int i = 0; i < blockSize; ++i)
        gains.push_back ((double) block.getSample (1, i) / level);

    return gains;
}

// A constant input 14 dB over the threshold: a steady reduction, so that the mix moves the gain between 1
// and that of the reduction, at every rate the gain runs at.
TEST (CompRamp, MakeupAndMixMoveAcrossThePieceThatChangesThem)
{
    struct Case
    {
        const char* id;
        float from, to;
        int hq;
    };

    const Case cases[] { { "makeup_db", 0.0f, 6.0f, 0 }, { "makeup_db", 6.0f, -3.0f, 2 }, { "mix", 100.0f, 40.0f, 0 },
                         { "mix", 30.0f, 100.0f, 1 }, { "mix", 0.0f, 70.0f, 2 } };

    for (const auto& c : cases)
    {
        QuarnelCompAudioProcessor moving, held;

        for (auto* comp : { &moving, &held })
        {
            setPlain (*comp, "threshold_db", -20.0f);
            setPlain (*comp, "ratio", 4.0f);
            setPlain (*comp, "knee_db", 0.0f);
            setPlain (*comp, "release_auto", 0.0f);
            setPlain (*comp, "hq", (float) c.hq);
            comp->setRateAndBufferSizeDetails (48000.0, 512);
            comp->prepareToPlay (48000.0, 512);
        }

        setPlain (moving, c.id, c.from);
        setPlain (held, c.id, c.to);
        std::vector<double> gains;

        for (int block = 0; block < 160; ++block)
        {
            gains = renderGains (moving);
            juce::ignoreUnused (renderGains (held));
        }

        setPlain (moving, c.id, c.to);
        gains.erase (gains.begin(), gains.end() - 1);

        for (int block = 0; block < 2; ++block)
        {
            const auto next = renderGains (moving);
            gains.insert (gains.end(), next.begin(), next.end());
            juce::ignoreUnused (renderGains (held));
        }

        const auto to = renderGains (held).back();
        const auto name = testing::PrintToString (std::tuple { c.id, c.from, c.to, c.hq });
        EXPECT_TRUE (qn::test::rampsAcrossTheBlock (gains, blockSize, gains.front(), to)) << name;
        EXPECT_GT (std::abs (to - gains.front()), 0.1) << name << ": the change is audible";
    }
}

} // namespace
} // namespace qn::comp
