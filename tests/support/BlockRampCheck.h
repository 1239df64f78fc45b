#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace qn::test
{

/** Whether a measured gain (output over input, per sample) moves across the block that takes a new
    value as a straight line would: gains holds the last sample before that block, then its n samples,
    then any samples after it. The gain must start at from, move in steps no larger than (to - from) / n
    (plus tolerance), reach to on the block's last sample and stay there.
*/
inline testing::AssertionResult rampsAcrossTheBlock (const std::vector<double>& gains, int n, double from, double to,
                                                     double tolerance = 1.0e-5)
{
    if ((int) gains.size() < n + 1)
        return testing::AssertionFailure() << "only " << gains.size() << " gains for a block of " << n;

    if (! (std::abs (gains[0] - from) <= tolerance))
        return testing::AssertionFailure() << "starts at " << gains[0] << ", not " << from;

    const auto largestStep = std::abs (to - from) / n + tolerance;

    for (int i = 1; i <= n; ++i)
        if (! (std::abs (gains[(size_t) i] - gains[(size_t) i - 1]) <= largestStep))
            return testing::AssertionFailure() << "steps from " << gains[(size_t) i - 1] << " to " << gains[(size_t) i] << " at sample "
                                               << i - 1 << " of the block; a ramp's step is " << largestStep;

    for (size_t i = (size_t) n; i < gains.size(); ++i)
        if (! (std::abs (gains[i] - to) <= tolerance))
            return testing::AssertionFailure() << "sits at " << gains[i] << ", not " << to << ", " << (int) i - n << " samples after the block's last";

    return testing::AssertionSuccess();
}

/** Sets a module processor's parameter by its plain value. */
template <typename Processor>
void setPlainValue (Processor& processor, const juce::String& id, float value)
{
    auto* parameter = processor.findParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

/** What a processor's gain does when a parameter moves between two blocks. */
struct GainsAcrossAChange
{
    std::vector<double> gains; // output over input per sample: the last before the change, then on
    double held;               // a twin's gain with the new value all along: where the ramp must arrive
};

/** Plays moving with id at from and a twin (held) at to for settleBlocks blocks of input (a function of
    the sample index), then sets moving to to and plays two more blocks. The gains are read on the second
    channel against the input latency samples back, from the last sample before the change, or delay
    samples later for a ramp that leaves the processor late (inside an oversampled path, say).
*/
template <typename Processor, typename Input>
GainsAcrossAChange gainsAcrossAChange (Processor& moving, Processor& held, const juce::String& id, float from, float to,
                                       int blockSize, int settleBlocks, Input&& input, int delay = 0)
{
    long position = 0;

    const auto render = [&] (Processor& processor)
    {
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                block.setSample (ch, i, input (position + i));

        processor.processBlock (block, midi);
        std::vector<double> gains;
        const auto latency = processor.getLatencySamples();

        for (int i = 0; i < blockSize; ++i)
            gains.push_back ((double) block.getSample (1, i) / (double) input (position + i - latency));

        return gains;
    };

    setPlainValue (moving, id, from);
    setPlainValue (held, id, to);
    GainsAcrossAChange result;

    for (int b = 0; b < settleBlocks; ++b, position += blockSize)
    {
        result.gains = render (moving);
        (void) render (held);
    }

    setPlainValue (moving, id, to);

    for (int b = 0; b < 2; ++b, position += blockSize)
    {
        const auto next = render (moving);
        result.gains.insert (result.gains.end(), next.begin(), next.end());
        (void) render (held);
    }

    result.gains.erase (result.gains.begin(), result.gains.begin() + blockSize - 1 + delay);
    result.held = render (held).back();
    return result;
}

} // namespace qn::test
