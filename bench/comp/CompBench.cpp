// Compressor processor cost, measured by the perf protocol: 48 kHz, 512-sample blocks, deterministic stereo
// white noise at -6 dBFS peak, denormals flushed, 2 s of audio processed before timing, process CPU time,
// median of 5 repetitions, figures in ns per stereo sample and as ratios to the memcpy floor.
//
// The settings are the peer compressor's: threshold -24 dB, ratio 4, attack 20 ms, release 100 ms, so that
// the noise is compressed all the time. Also at its defaults (threshold -20 dB, ratio 3, automatic release),
// as it runs switched off in the factory chain, and in 64-sample blocks (the protocol's 512-sample blocks
// handed over in eight pieces, prepared for 64).

#include "modules/comp/QuarnelCompAudioProcessor.h"

#include "bench/BenchProtocol.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace qn::bench;

struct CompSettings
{
    bool autoRelease = false;
    int hq = 0;
    bool peerSettings = true;
    int hostBlock = blockSize;
};

void compBench (benchmark::State& state, CompSettings settings)
{
    auto comp = std::make_unique<qn::comp::QuarnelCompAudioProcessor>();

    const auto set = [&] (const char* id, float plain)
    {
        auto* parameter = comp->findParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    };

    if (settings.peerSettings)
    {
        set ("threshold_db", -24.0f);
        set ("ratio", 4.0f);
        set ("attack_ms", 20.0f);
        set ("release_ms", 100.0f);
        set ("release_auto", settings.autoRelease ? 1.0f : 0.0f);
        set ("hq", (float) settings.hq);
    }

    const auto hostBlock = settings.hostBlock;
    comp->setRateAndBufferSizeDetails (sampleRate, hostBlock);
    comp->prepareToPlay (sampleRate, hostBlock);
    juce::MidiBuffer midi;

    runAudio (state, [&] (juce::AudioBuffer<float>& buffer)
    {
        for (int start = 0; start < buffer.getNumSamples(); start += hostBlock)
        {
            std::array<float*, 2> piece { buffer.getWritePointer (0, start), buffer.getWritePointer (1, start) };
            juce::AudioBuffer<float> view (piece.data(), 2, std::min (hostBlock, buffer.getNumSamples() - start));
            comp->processBlock (view, midi);
        }
    });

    // The noise must be compressed, or the figure says nothing.
    if (comp->gainReductionDb() < 1.0f)
        state.SkipWithError ("the compressor did not compress");
}

} // namespace

int main (int argc, char** argv)
{
    struct Job
    {
        std::string name;
        std::function<void (benchmark::State&)> run;
    };

    const std::vector<Job> jobs {
        { "floor: memcpy", memcpyFloor },
        { "comp: fixed release", [] (auto& s) { compBench (s, { false, 0 }); } },
        { "comp: automatic release", [] (auto& s) { compBench (s, { true, 0 }); } },
        { "comp: fixed release, 4x", [] (auto& s) { compBench (s, { false, 2 }); } },
        { "comp: automatic release, 4x", [] (auto& s) { compBench (s, { true, 2 }); } },
        { "comp: automatic release, 64-sample blocks", [] (auto& s) { compBench (s, { true, 0, true, 64 }); } },
        { "comp: defaults", [] (auto& s) { compBench (s, { true, 0, false }); } },
        { "comp: defaults, 64-sample blocks", [] (auto& s) { compBench (s, { true, 0, false, 64 }); } },
    };

    for (const auto& job : jobs)
        registerTimed (job.name, job.run);

    const auto m = runRegistered (argc, argv);
    const auto floorCost = floorNs (m);

    if (floorCost <= 0.0)
        return 0;

    std::printf ("\n%-48s %14s %10s %12s\n", "job (median)", "ns/stereo smp", "x-realtime", "x memcpy");

    for (const auto& job : jobs)
    {
        const auto it = m.find (job.name);

        if (it == m.end())
            continue;

        const auto ns = nsPerStereoSample (it->second);
        std::printf ("%-48s %14.2f %10.0f %12.1f\n", job.name.c_str(), ns, 1.0e9 / sampleRate / ns, ns / floorCost);
    }

    return 0;
}
