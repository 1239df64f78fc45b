// Gate processor costs, measured by the perf protocol (bench/BenchProtocol.h): open on the noise (the
// defaults) and closed on it (threshold 0 dB, range 24 dB), beside the memcpy floor of the same run.

#include "modules/gate/GateProcessor.h"

#include "bench/BenchProtocol.h"

#include <cstdio>
#include <memory>

namespace
{
using namespace qn::bench;

void gateBench (benchmark::State& state, bool closed)
{
    auto gate = std::make_unique<gate::GateProcessor>();

    if (closed)
        for (const auto& [id, value] : { std::pair { "threshold_db", 0.0f }, std::pair { "range_db", 24.0f } })
        {
            auto* parameter = gate->findParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }

    gate->prepareToPlay (sampleRate, blockSize);
    juce::MidiBuffer midi;
    runAudio (state, [&] (juce::AudioBuffer<float>& buffer) { gate->processBlock (buffer, midi); });
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;

    registerTimed ("floor: memcpy", memcpyFloor);
    registerTimed ("gate: open (defaults)", [] (auto& s) { gateBench (s, false); });
    registerTimed ("gate: closed (threshold 0 dB, range 24 dB)", [] (auto& s) { gateBench (s, true); });

    const auto medians = runRegistered (argc, argv);
    const auto floorCost = floorNs (medians);

    std::printf ("\n%-48s %14s %10s %12s\n", "job (median)", "ns/stereo smp", "x-realtime", "x memcpy");

    for (const auto& [name, run] : medians)
    {
        const auto ns = nsPerStereoSample (run);
        std::printf ("%-48s %14.2f %10.0f %12.1f\n", name.c_str(), ns, 1.0e9 / sampleRate / ns, floorCost > 0.0 ? ns / floorCost : 0.0);
    }

    return 0;
}
