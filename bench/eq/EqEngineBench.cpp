// EQ band engine and filter design costs, measured by the perf protocol: 48 kHz, 512-sample blocks,
// deterministic stereo white noise at -6 dBFS peak, denormals flushed, 2 s of audio processed before
// timing, process CPU time, median of 5 repetitions, figures in ns per stereo sample.
//
// Every figure is also printed as a ratio to baselines timed in the same run: the memcpy floor and a
// plain scalar double cascade of the same number of sections (what the filtering alone costs).

#include "modules/eq/dsp/EqEngine.h"

#include "bench/BenchProtocol.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace qn::plugin;
using namespace qn::bench;

EqParameterFrame bellFrame (int numBells, double slope, bool dynamics)
{
    EqParameterFrame frame;

    for (int k = 0; k < numBells; ++k)
    {
        auto& b = frame.bands[(size_t) k];
        b.active = true;
        b.type = EqBandType::bell;
        b.freq = 25.0 * std::pow (18000.0 / 25.0, (double) k / (numBells - 1));
        b.gain = k % 2 == 0 ? 4.0 : -4.0;
        b.q = 2.0;
        b.slope = slope;

        if (dynamics)
            frame.dynamics[(size_t) k] = { true, -6.0, true, -30.0, 20.0, 150.0, b.freq, b.q };
    }

    return frame;
}

EqParameterFrame highPassFrame()
{
    EqParameterFrame frame;
    auto& b = frame.bands[0];
    b.active = true;
    b.type = EqBandType::highPass;
    b.freq = 30.0;
    b.q = 0.7071067811865476;
    b.slope = 96.0;
    return frame;
}

void engineBench (benchmark::State& state, EqParameterFrame frame)
{
    auto engine = std::make_unique<EqEngine>();
    engine->prepare (sampleRate, blockSize);

    runAudio (state, [&] (juce::AudioBuffer<float>& buffer)
    {
        engine->publishFrame (frame);
        engine->process (buffer.getArrayOfWritePointers(), 2, blockSize);
    });
}

/** The baseline: the same sections run by a plain scalar double loop, one channel after the other. */
void plainCascade (benchmark::State& state, EqParameterFrame frame)
{
    std::vector<SectionCoeffs> sections;

    for (const auto& band : frame.bands)
    {
        if (! band.isEnabled())
            continue;

        BandSections design;
        designBandFilter (band, sampleRate, frame.gainScale, design);
        sections.insert (sections.end(), design.sections.begin(), design.sections.begin() + design.count);
    }

    std::vector<double> states (sections.size() * 4, 0.0);

    runAudio (state, [&] (juce::AudioBuffer<float>& buffer)
    {
        auto* const* channels = buffer.getArrayOfWritePointers();

        for (int ch = 0; ch < 2; ++ch)
        {
            auto* s = states.data() + ch * 2 * sections.size();

            for (int i = 0; i < blockSize; ++i)
            {
                double x = channels[ch][i];

                for (size_t k = 0; k < sections.size(); ++k)
                {
                    const auto& c = sections[k];
                    const auto y = c.b0 * x + s[2 * k];
                    s[2 * k] = c.b1 * x - c.a1 * y + s[2 * k + 1];
                    s[2 * k + 1] = c.b2 * x - c.a2 * y;
                    x = y;
                }

                channels[ch][i] = (float) x;
            }
        }
    });
}

/** Designing all 24 bands at 96 dB/oct once; counted per design pass, not per sample. */
void designAllBands (benchmark::State& state, int type)
{
    auto frame = bellFrame (24, 96.0, false);

    for (auto& b : frame.bands)
        b.type = type;

    BandSections out;

    for (auto _ : state)
    {
        for (const auto& b : frame.bands)
        {
            designBandFilter (b, sampleRate, 1.0, out);
            benchmark::DoNotOptimize (out.sections[0].b0);
        }
    }
}

} // namespace

int main (int argc, char** argv)
{
    struct Job
    {
        std::string name;
        std::function<void (benchmark::State&)> run;
        std::string baseline; // the plain cascade with the same sections, or empty
    };

    const std::vector<Job> jobs {
        { "floor: memcpy", memcpyFloor, "" },
        { "plain cascade: 24 bells 12 dB/oct", [] (auto& s) { plainCascade (s, bellFrame (24, 12.0, false)); }, "" },
        { "plain cascade: 24 bells 48 dB/oct", [] (auto& s) { plainCascade (s, bellFrame (24, 48.0, false)); }, "" },
        { "plain cascade: 16 bells 12 dB/oct", [] (auto& s) { plainCascade (s, bellFrame (16, 12.0, false)); }, "" },
        { "plain cascade: high-pass 96 dB/oct", [] (auto& s) { plainCascade (s, highPassFrame()); }, "" },
        { "EqEngine: all bands off", [] (auto& s) { engineBench (s, EqParameterFrame {}); }, "" },
        { "EqEngine: 24 bells 12 dB/oct", [] (auto& s) { engineBench (s, bellFrame (24, 12.0, false)); }, "plain cascade: 24 bells 12 dB/oct" },
        { "EqEngine: 16 bells 12 dB/oct", [] (auto& s) { engineBench (s, bellFrame (16, 12.0, false)); }, "plain cascade: 16 bells 12 dB/oct" },
        { "EqEngine: high-pass 96 dB/oct", [] (auto& s) { engineBench (s, highPassFrame()); }, "plain cascade: high-pass 96 dB/oct" },
        { "EqEngine: 24 bells 48 dB/oct", [] (auto& s) { engineBench (s, bellFrame (24, 48.0, false)); }, "plain cascade: 24 bells 48 dB/oct" },
        { "EqEngine: 24 bells 48 dB/oct, dynamics on all", [] (auto& s) { engineBench (s, bellFrame (24, 48.0, true)); }, "plain cascade: 24 bells 48 dB/oct" },
    };

    for (const auto& job : jobs)
        registerTimed (job.name, job.run);

    registerTimed ("design: 24 bells at 96 dB/oct", [] (auto& s) { designAllBands (s, EqBandType::bell); });
    registerTimed ("design: 24 high-passes at 96 dB/oct", [] (auto& s) { designAllBands (s, EqBandType::highPass); });

    const auto m = runRegistered (argc, argv);
    const auto floorCost = floorNs (m);

    if (floorCost <= 0.0)
        return 0;

    std::printf ("\n%-48s %14s %10s %12s %10s\n", "job (median)", "ns/stereo smp", "x-realtime", "x memcpy", "x plain");

    for (const auto& job : jobs)
    {
        const auto it = m.find (job.name);

        if (it == m.end())
            continue;

        const auto ns = nsPerStereoSample (it->second);
        const auto baseIt = job.baseline.empty() ? m.end() : m.find (job.baseline);
        std::printf ("%-48s %14.2f %10.0f %12.1f", job.name.c_str(), ns, 1.0e9 / sampleRate / ns, ns / floorCost);

        if (baseIt != m.end())
            std::printf (" %10.2f", ns / nsPerStereoSample (baseIt->second));

        std::printf ("\n");
    }

    for (const auto* name : { "design: 24 bells at 96 dB/oct", "design: 24 high-passes at 96 dB/oct" })
    {
        const auto it = m.find (name);

        if (it == m.end())
            continue;

        // A design pass per 32-sample chunk is what a full automation sweep of every band costs.
        const auto passNs = it->second.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier (it->second.time_unit) * 1.0e9;
        std::printf ("%-48s %11.0f ns per pass, %.1f ns per sample if redone every 32 samples (x memcpy %.1f)\n",
                     name,
                     passNs,
                     passNs / 32.0,
                     passNs / 32.0 / floorCost);
    }

    return 0;
}
