#pragma once

// The measuring protocol every benchmark program follows: 48 kHz, 512-sample blocks, deterministic
// stereo white noise at -6 dBFS peak, denormals flushed, 2 s of audio processed before timing, process
// CPU time, median of 5 repetitions, figures in ns per stereo sample and as ratios to baselines timed
// in the same run (at least the memcpy floor).

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qn::bench
{

inline constexpr double sampleRate = 48000.0;
inline constexpr int blockSize = 512;
inline constexpr int tableFrames = 131072;

/** Deterministic uniform noise at -6 dBFS peak, long enough not to repeat within a few blocks. */
struct NoiseTable
{
    NoiseTable()
    {
        unsigned state = 0x12345678u;

        for (auto* ch : { &left, &right })
        {
            ch->resize (tableFrames);

            for (auto& x : *ch)
            {
                state = state * 1664525u + 1013904223u;
                x = 0.5f * ((float) (state >> 8) / 8388608.0f - 1.0f);
            }
        }
    }

    std::vector<float> left, right;
};

inline const NoiseTable& noise()
{
    static const NoiseTable table;
    return table;
}

/** Runs process (buffer) over consecutive stereo noise blocks: first 2 s of audio untimed, then the timed loop. */
template <typename Process>
void runAudio (benchmark::State& state, Process&& process)
{
    const juce::ScopedNoDenormals noDenormals;
    juce::AudioBuffer<float> buffer (2, blockSize);
    int position = 0;
    float checksum = 0.0f;

    const auto nextBlock = [&]
    {
        std::memcpy (buffer.getWritePointer (0), noise().left.data() + position, sizeof (float) * blockSize);
        std::memcpy (buffer.getWritePointer (1), noise().right.data() + position, sizeof (float) * blockSize);
        position = (position + blockSize) % tableFrames;
        process (buffer);
        checksum += buffer.getSample (0, 0) + buffer.getSample (1, blockSize - 1);
    };

    for (int i = 0; i < (int) (2.0 * sampleRate) / blockSize; ++i)
        nextBlock();

    for (auto _ : state)
        nextBlock();

    benchmark::DoNotOptimize (checksum);
    state.SetItemsProcessed (state.iterations() * blockSize);
}

/** What timeStereoBlocks measured: the median run's cost and two checks that the processor acts as set. */
struct BlockFigure
{
    double nsPerStereoSample = 0.0;
    double change = 0.0; // the largest |output - input| of the last timed block: 0 while the processor is transparent
    double gainDb = 0.0; // output power over input power, over the last timed run (a compressor's reduction shows here)
};

inline double processCpuSeconds()
{
    timespec ts {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &ts);
    return (double) ts.tv_sec + 1.0e-9 * (double) ts.tv_nsec;
}

/** The loop a host runs, for any stereo processor with separate input and output buffers (our bundle through
    a host, an open-source peer): each block the next slice of the noise table is copied into the input, then
    process (in, out) runs. 2 s of audio untimed, then `runs` timed runs of `seconds` of audio each, process
    CPU time; the median run's ns per stereo sample.
*/
inline BlockFigure timeStereoBlocks (double seconds, int runs, int blockSize,
                                     const std::function<void (const float* const*, float* const*)>& process)
{
    const juce::ScopedNoDenormals noDenormals;
    const auto& table = noise();
    const auto frames = (size_t) blockSize;
    // Each channel on a cache line of its own, as a host's buffers are: a plug-in's vector code may take
    // slower paths for a buffer that is not aligned.
    const auto stride = (frames + 15) / 16 * 16;
    std::unique_ptr<float, decltype (&std::free)> buffers (static_cast<float*> (std::aligned_alloc (64, 4 * stride * sizeof (float))), &std::free);
    std::fill_n (buffers.get(), 4 * stride, 0.0f);
    float* const inL = buffers.get();
    float* const inR = inL + stride;
    float* const outL = inR + stride;
    float* const outR = outL + stride;
    const float* in[] = { inL, inR };
    float* out[] = { outL, outR };
    int position = 0;
    double inPower = 0.0, outPower = 0.0;

    const auto blocks = [&] (double audioSeconds, bool measureLevel)
    {
        const auto count = std::max (1, (int) (audioSeconds * sampleRate) / blockSize);

        for (int b = 0; b < count; ++b)
        {
            if (position + blockSize > tableFrames)
                position = 0;

            std::memcpy (inL, table.left.data() + position, sizeof (float) * frames);
            std::memcpy (inR, table.right.data() + position, sizeof (float) * frames);
            position += blockSize;
            process (in, out);

            // Outside the timed runs only: the level check costs as much as a light processor.
            if (measureLevel)
            {
                for (size_t i = 0; i < frames; ++i)
                {
                    inPower += (double) inL[i] * inL[i] + (double) inR[i] * inR[i];
                    outPower += (double) outL[i] * outL[i] + (double) outR[i] * outR[i];
                }
            }
        }

        return count;
    };

    blocks (2.0, false);
    std::vector<double> ns;

    for (int run = 0; run < std::max (1, runs); ++run)
    {
        const auto start = processCpuSeconds();
        const auto count = blocks (seconds, false);
        ns.push_back ((processCpuSeconds() - start) * 1.0e9 / ((double) count * blockSize));
    }

    BlockFigure figure;

    for (size_t i = 0; i < frames; ++i)
        figure.change = std::max ({ figure.change, std::abs ((double) outL[i] - inL[i]), std::abs ((double) outR[i] - inR[i]) });

    blocks (0.5, true);
    figure.gainDb = 10.0 * std::log10 ((outPower + 1.0e-30) / (inPower + 1.0e-30));
    std::sort (ns.begin(), ns.end());
    figure.nsPerStereoSample = ns[ns.size() / 2];
    return figure;
}

/** The host loop's floor: the same loop with a plain copy of the input in place of the processor. */
inline BlockFigure timeCopyFloor (double seconds, int runs, int blockSize)
{
    return timeStereoBlocks (seconds, runs, blockSize, [blockSize] (const float* const* in, float* const* out)
    {
        std::memcpy (out[0], in[0], sizeof (float) * (size_t) blockSize);
        std::memcpy (out[1], in[1], sizeof (float) * (size_t) blockSize);
    });
}

/** The floor: a plain copy of the same audio. */
inline void memcpyFloor (benchmark::State& state)
{
    std::vector<float> outLeft (blockSize), outRight (blockSize);

    runAudio (state, [&] (juce::AudioBuffer<float>& buffer)
    {
        std::memcpy (outLeft.data(), buffer.getReadPointer (0), sizeof (float) * blockSize);
        std::memcpy (outRight.data(), buffer.getReadPointer (1), sizeof (float) * blockSize);
        benchmark::DoNotOptimize (outLeft.data());
        benchmark::DoNotOptimize (outRight.data());
    });
}

/** Registers a job timed by the protocol: process CPU time, 5 repetitions, aggregates only. */
template <typename Run>
void registerTimed (const std::string& name, Run&& run)
{
    benchmark::RegisterBenchmark (name.c_str(), std::forward<Run> (run))->MeasureProcessCPUTime()->Repetitions (5)->ReportAggregatesOnly (true);
}

/** Collects the median of each benchmark for the ratio table. */
class RatioReporter final : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);

        for (const auto& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians[run.run_name.function_name] = run;
    }

    std::map<std::string, Run> medians;
};

/** A run's CPU time per block, as ns per stereo sample. */
inline double nsPerStereoSample (const benchmark::BenchmarkReporter::Run& run)
{
    const auto seconds = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier (run.time_unit);
    return seconds * 1.0e9 / blockSize;
}

/** The medians of every registered job, run with the command line's options. */
using Medians = std::map<std::string, benchmark::BenchmarkReporter::Run>;

inline Medians runRegistered (int& argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    return reporter.medians;
}

/** The memcpy floor's ns per stereo sample, or 0 when it did not run. */
inline double floorNs (const Medians& medians)
{
    const auto it = medians.find ("floor: memcpy");
    return it != medians.end() ? nsPerStereoSample (it->second) : 0.0;
}

/** Named jobs in the order their table rows are printed. */
using Jobs = std::vector<std::pair<std::string, std::function<void (benchmark::State&)>>>;

/** Registers and runs the jobs, then prints each median as ns per stereo sample, times realtime at
    perSecond samples per second and times the memcpy floor (one of the jobs). Returns the medians,
    empty of the table when the floor did not run.
*/
inline Medians runJobs (const Jobs& jobs, int& argc, char** argv, double perSecond = sampleRate)
{
    for (const auto& [name, run] : jobs)
        registerTimed (name, run);

    auto m = runRegistered (argc, argv);
    const auto floorCost = floorNs (m);

    if (floorCost <= 0.0)
        return m;

    std::printf ("\n%-40s %14s %10s %10s\n", "job (median)", "ns/stereo smp", "x-realtime", "x memcpy");

    for (const auto& [name, run] : jobs)
    {
        if (const auto it = m.find (name); it != m.end())
        {
            const auto ns = nsPerStereoSample (it->second);
            std::printf ("%-40s %14.2f %10.0f %10.1f\n", name.c_str(), ns, 1.0e9 / perSecond / ns, ns / floorCost);
        }
    }

    return m;
}

} // namespace qn::bench
