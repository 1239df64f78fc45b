// The chain's own cost: eight pass-through stand-in modules, all on, run by the chain processor with its
// crossfaders and parameter frames. Measured by the perf protocol: 48 kHz, 512-sample blocks,
// deterministic stereo white noise at -6 dBFS peak, denormals flushed, 2 s of audio processed before
// timing, process CPU time, median of 5 repetitions, figures in ns per stereo sample.
//
// Baselines timed in the same run: a plain copy of the same audio (memcpy), and the same eight stand-ins
// called one after the other without the chain, so that the chain's own share is the difference.
//
// A real chain is timed as well: the factory chain with its EQ running 24 bells, set as in the EQ
// engine benchmark's 24-bell case, for comparison with a 24-band EQ measured in the same sitting.

#include "tests/support/StandInModule.h"
#include "engine/VornV3Processor.h"
#include "modules/eq/EqParameterLayout.h"

#include "bench/BenchProtocol.h"
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace qn::bench;
using qn::vorn::VornV3Processor;

/** A prepared chain of eight stand-ins (the factory four plus four added), every one on, none delaying. */
std::unique_ptr<VornV3Processor> makeChain()
{
    auto chain = std::make_unique<VornV3Processor> ([] (int type, qn::parameters::ExternalParameterSource* source)
                                                    { return qn::vorn::makeStandInModule (type, source); });
    chain->setRateAndBufferSizeDetails (sampleRate, blockSize);
    chain->prepareToPlay (sampleRate, blockSize);

    for (const auto type : { 2, 3, 0, 1 })
        chain->addModule (type);

    for (const auto& id : chain->liveModules())
        chain->hostParameterForId (qn::vorn::schema::powerParameterId (id))->setValueNotifyingHost (1.0f);

    return chain;
}

/** The eight stand-ins' own cost: their processors called in series, without the chain. */
void standInsAlone (benchmark::State& state)
{
    const auto chain = makeChain();
    std::vector<VornV3Processor::EditorLease> leases;

    for (const auto& id : chain->liveModules())
        leases.push_back (chain->leaseEditor (id));

    juce::MidiBuffer midi;

    runAudio (state, [&] (juce::AudioBuffer<float>& buffer)
    {
        for (auto& lease : leases)
            lease.module->processor().processBlock (buffer, midi);
    });
}

void chainOfEight (benchmark::State& state)
{
    const auto chain = makeChain();
    juce::MidiBuffer midi;

    runAudio (state, [&] (juce::AudioBuffer<float>& buffer) { chain->processBlock (buffer, midi); });
}

/** The factory chain (Color, EQ, Comp, Limit; only the EQ on) with EQ 1's 24 bands as bells at the
    frequencies, gains and Q of the EQ engine benchmark's 24-bell case, set as a host would. */
void factoryChainWithEqBells (benchmark::State& state)
{
    const auto chain = std::make_unique<VornV3Processor>();
    chain->setRateAndBufferSizeDetails (sampleRate, blockSize);
    chain->prepareToPlay (sampleRate, blockSize);

    const auto set = [&] (int band, const char* key, float plain)
    {
        auto* parameter = chain->hostParameterForId ("eq." + qn::plugin::bandParameterId (band, key));
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    };

    for (int band = 0; band < qn::plugin::numBands; ++band)
    {
        set (band, "active", 1.0f);
        set (band, "type", 0.0f);
        set (band, "freq", (float) (25.0 * std::pow (18000.0 / 25.0, (double) band / (qn::plugin::numBands - 1))));
        set (band, "gain", band % 2 == 0 ? 4.0f : -4.0f);
        set (band, "q", 2.0f);
        set (band, "prop_q", 0.0f);
    }

    juce::MidiBuffer midi;

    runAudio (state, [&] (juce::AudioBuffer<float>& buffer) { chain->processBlock (buffer, midi); });
}

} // namespace

int main (int argc, char** argv)
{
    // The chain's timer and instance directory need the framework's message manager.
    const juce::ScopedJuceInitialiser_GUI juce;

    const Jobs jobs {
        { "floor: memcpy", memcpyFloor },
        { "8 stand-ins alone", standInsAlone },
        { "chain: 8 pass-through modules on", chainOfEight },
        { "factory chain: EQ with 24 bells on", factoryChainWithEqBells },
    };

    const auto m = runJobs (jobs, argc, argv);
    const auto floorCost = floorNs (m);

    if (floorCost <= 0.0)
        return 0;

    const auto alone = m.find ("8 stand-ins alone");
    const auto chain = m.find ("chain: 8 pass-through modules on");

    if (alone != m.end() && chain != m.end())
    {
        const auto ownNs = nsPerStereoSample (chain->second) - nsPerStereoSample (alone->second);
        std::printf ("%-40s %14.2f %10s %10.1f\n", "chain's own share (chain - stand-ins)", ownNs, "", ownNs / floorCost);
    }

    return 0;
}
