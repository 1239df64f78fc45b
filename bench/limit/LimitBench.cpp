// Limiter processor cost, measured by the perf protocol (bench/BenchProtocol.h) at the host rate and at 4x
// oversampling, beside the memcpy floor of the same run. Threshold -12 dB, ceiling -12 dB and automatic
// release (the defaults otherwise), so that the -6 dBFS noise is limited all the time.

#include "modules/limit/QuarnelLimitAudioProcessor.h"

#include "bench/BenchProtocol.h"

#include <memory>

namespace
{
using namespace qn::bench;

void limitBench (benchmark::State& state, int hq)
{
    auto limiter = std::make_unique<qn::limit::QuarnelLimitAudioProcessor> (false);

    for (const auto& [id, value] : { std::pair { "threshold", -12.0f }, std::pair { "out_ceiling", -12.0f },
                                     std::pair { "auto_release", 1.0f }, std::pair { "hq", (float) hq } })
    {
        auto* parameter = limiter->findParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    limiter->setRateAndBufferSizeDetails (sampleRate, blockSize);
    limiter->prepareToPlay (sampleRate, blockSize);
    juce::MidiBuffer midi;
    runAudio (state, [&] (juce::AudioBuffer<float>& buffer) { limiter->processBlock (buffer, midi); });

    // The noise must be limited, or the figure says nothing.
    if (limiter->reductionDb[0].load() < 1.0f)
        state.SkipWithError ("the limiter did not limit");
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;

    runJobs ({ { "floor: memcpy", memcpyFloor },
               { "limit: 1x (threshold -12 dB, ceiling -12 dB, auto release)", [] (auto& s) { limitBench (s, 0); } },
               { "limit: 4x (same)", [] (auto& s) { limitBench (s, 2); } } },
             argc, argv);

    return 0;
}
