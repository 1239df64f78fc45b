// Limiter processor cost, measured by the perf protocol (bench/BenchProtocol.h) at the host rate and at 4x
// oversampling, beside the memcpy floor of the same run. Threshold -12 dB, ceiling -12 dB and automatic
// release (the defaults otherwise), so that the -6 dBFS noise is limited all the time. Also at its defaults
// (threshold 0 dB: nothing to limit), as it runs switched off in the factory chain, and both in 64-sample
// blocks (the protocol's 512-sample blocks handed over in eight pieces, prepared for 64).

#include "modules/limit/QuarnelLimitAudioProcessor.h"

#include "bench/BenchProtocol.h"

#include <memory>

namespace
{
using namespace qn::bench;

void limitBench (benchmark::State& state, int hq, bool limiting, int hostBlock = blockSize)
{
    auto limiter = std::make_unique<qn::limit::QuarnelLimitAudioProcessor> (false);

    if (limiting)
    {
        for (const auto& [id, value] : { std::pair { "threshold", -12.0f }, std::pair { "out_ceiling", -12.0f },
                                         std::pair { "auto_release", 1.0f }, std::pair { "hq", (float) hq } })
        {
            auto* parameter = limiter->findParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }
    }

    limiter->setRateAndBufferSizeDetails (sampleRate, hostBlock);
    limiter->prepareToPlay (sampleRate, hostBlock);
    juce::MidiBuffer midi;

    runAudio (state, [&] (juce::AudioBuffer<float>& buffer)
    {
        for (int start = 0; start < buffer.getNumSamples(); start += hostBlock)
        {
            std::array<float*, 2> piece { buffer.getWritePointer (0, start), buffer.getWritePointer (1, start) };
            juce::AudioBuffer<float> view (piece.data(), 2, std::min (hostBlock, buffer.getNumSamples() - start));
            limiter->processBlock (view, midi);
        }
    });

    // The noise must be limited, or the figure says nothing; at the defaults it must not be.
    if ((limiter->reductionDb[0].load() >= 1.0f) != limiting)
        state.SkipWithError (limiting ? "the limiter did not limit" : "the limiter limited at its defaults");
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;

    runJobs ({ { "floor: memcpy", memcpyFloor },
               { "limit: 1x (threshold -12 dB, ceiling -12 dB, auto release)", [] (auto& s) { limitBench (s, 0, true); } },
               { "limit: 4x (same)", [] (auto& s) { limitBench (s, 2, true); } },
               { "limit: 1x, 64-sample blocks (same)", [] (auto& s) { limitBench (s, 0, true, 64); } },
               { "limit: defaults (1x, nothing to limit)", [] (auto& s) { limitBench (s, 0, false); } },
               { "limit: defaults, 64-sample blocks", [] (auto& s) { limitBench (s, 0, false, 64); } } },
             argc, argv);

    return 0;
}
