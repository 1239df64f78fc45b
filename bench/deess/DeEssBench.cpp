// De-esser processor cost, measured by the perf protocol: 48 kHz, 512-sample blocks, deterministic stereo
// white noise at -6 dBFS peak, denormals flushed, 2 s of audio processed before timing, process CPU time,
// median of 5 repetitions, figures in ns per stereo sample and as ratios to the memcpy floor.
//
// The parameters stay at their defaults, which reduce the noise: its high band is loud and flat.

#include "modules/deess/DeEssProcessor.h"

#include "bench/BenchProtocol.h"

#include <memory>

namespace
{
using namespace qn::bench;

void deEssBench (benchmark::State& state, int bandMode)
{
    auto deEss = std::make_unique<deess::DeEssProcessor>();
    auto* mode = deEss->findParameter ("band_mode");
    mode->setValueNotifyingHost (mode->convertTo0to1 ((float) bandMode));

    deEss->setRateAndBufferSizeDetails (sampleRate, blockSize);
    deEss->prepareToPlay (sampleRate, blockSize);
    juce::MidiBuffer midi;

    runAudio (state, [&] (juce::AudioBuffer<float>& buffer) { deEss->processBlock (buffer, midi); });

    // The noise must be reduced, or the figure says nothing.
    if (deEss->gainReductionDb() < 1.0f)
        state.SkipWithError ("the de-esser did not reduce");
}

} // namespace

int main (int argc, char** argv)
{
    const Jobs jobs {
        { "floor: memcpy", memcpyFloor },
        { "deess: defaults (Split)", [] (auto& s) { deEssBench (s, 0); } },
        { "deess: Wide", [] (auto& s) { deEssBench (s, 1); } },
    };

    runJobs (jobs, argc, argv);
    return 0;
}
