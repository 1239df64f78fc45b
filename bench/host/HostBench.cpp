// What the plug-in costs as a host runs it: the built bundle loaded by the SDK-only bare host, process()
// timed at several block sizes, wrapper included, by the protocol's host loop (BenchProtocol.h), which
// times the open-source peers too (bench/peers): each block the next slice of deterministic stereo noise
// at -6 dBFS peak is copied into the input, then the plug-in runs; 48 kHz, denormals flushed, 2 s of
// audio before timing, process CPU time, median of the runs, figures in ns per stereo sample and µs per
// block. The bare host copies input to output before process() (the plug-in works in place), which the
// memcpy floor row shows the cost of.
//
//   vorn_bench_host [--seconds S] [--runs N] [--blocks 64,128,512,2048] [--bundle PATH] [--only TEXT] [--long 1]
//
// --only times the jobs whose name contains TEXT; --bundle times another build of the bundle (an older
// one, say) with the same program; --long 1 lists, under each "first second" row, every repetition's calls
// longer than 3x its median or faulting pages in (index: wall µs / CPU µs / page faults).
//
// Two more jobs follow the throughput table. "activation": the wall-clock ms of the first activation
// (setupProcessing, then setActive (true)) of 20 new instances holding the factory chain, all kept alive,
// then of a repeated one (setActive (false), then the same again) of each; medians. "first second": the
// process() calls in the first second after activation at real-time pace, the longest against the
// median, in wall-clock and thread CPU µs: for a new instance alone, and for an instance playing while
// another thread creates and activates a second one that then plays too (a host inserting into a
// playing session), the window running from the creation to one second after the activation. Beside
// them the floor: the same two with a stand-in in place of the playing instance, a filter as long as the
// median call that does the same work every call, so that what the machine adds to any call shows apart
// from what the plug-in's calls cost of their own. Last, the same new instance's calls back to back (no pacing, nothing in between): per call index the median over
// the repetitions, which shows what the first calls cost of their own against the median call.
//
// Modules that are off still run (the chain keeps their state going), so the factory and eight-module
// chains cost mostly their modules' own processing; "EQ alone" shows what the wrapper, the chain and one
// module cost per block.
//
// Parameter ids, values and the eight-module state come from an in-process chain; the bundle receives
// them as a host sends them: parameter changes in process(), the state through setState().

#include "engine/Identity.h"
#include "engine/VornV3Processor.h"
#include "modules/eq/EqParameterLayout.h"
#include "tests/barehost/BareVst3Host.h"

#include "bench/BenchProtocol.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

namespace
{
using qn::vorn::VornV3Processor;
using Change = std::pair<unsigned, double>;

/** How the effect is set up before timing: a state to load and parameter changes for the first block. */
struct Scenario
{
    std::string name;
    std::vector<char> state;
    std::vector<Change> changes;
};

/** The change a host sends to set one of the chain's parameters to a plain value. */
Change hostChange (const VornV3Processor& chain, const juce::String& id, float plain)
{
    auto* parameter = chain.hostParameterForId (id);

    if (parameter == nullptr)
    {
        std::fprintf (stderr, "no host parameter %s\n", id.toRawUTF8());
        std::exit (1);
    }

    return { juce::VST3ClientExtensions::convertJuceParameterId (parameter->getParameterID()),
             (double) parameter->convertTo0to1 (plain) };
}

/** EQ 1's 24 bands as bells at the frequencies, gains and Q of the EQ engine benchmark's 24-bell case. */
std::vector<Change> eqBellChanges (const VornV3Processor& chain)
{
    std::vector<Change> changes;

    for (int band = 0; band < qn::plugin::numBands; ++band)
    {
        const auto set = [&] (const char* key, float plain)
        { changes.push_back (hostChange (chain, "eq." + qn::plugin::bandParameterId (band, key), plain)); };

        set ("active", 1.0f);
        set ("type", 0.0f);
        set ("freq", (float) (25.0 * std::pow (18000.0 / 25.0, (double) band / (qn::plugin::numBands - 1))));
        set ("gain", band % 2 == 0 ? 4.0f : -4.0f);
        set ("q", 2.0f);
        set ("prop_q", 0.0f);
    }

    return changes;
}

std::vector<char> stateOf (VornV3Processor& chain)
{
    juce::MemoryBlock state;
    chain.getStateInformation (state);
    return { static_cast<const char*> (state.getData()), static_cast<const char*> (state.getData()) + state.getSize() };
}

/** The factory chain with four more modules (eight in all), every one off. */
std::vector<char> eightModulesOffState()
{
    VornV3Processor chain;

    for (const auto type : { 3, 2, 0, 1 })
        chain.addModule (type);

    for (const auto& id : chain.liveModules())
        chain.hostParameterForId (qn::vorn::schema::powerParameterId (id))->setValueNotifyingHost (0.0f);

    return stateOf (chain);
}

/** The six-module chain the peers' six-module sum stands for (gate, EQ, compressor, de-esser, Color, limiter), every
    module on and every value at its default. */
std::vector<char> sixModulesOnState()
{
    VornV3Processor chain;
    chain.addModule (3); // gate
    chain.addModule (2); // de-esser

    std::vector<qn::vorn::schema::Identity> order;

    for (const auto type : { 3, 0, 1, 2, 5, 4 })
        for (const auto& id : chain.liveModules())
            if (id.type == type)
                order.push_back (id);

    if (order.size() != 6 || ! chain.reorderModules (order, chain.layoutRevision()))
    {
        std::fprintf (stderr, "cannot lay out the six-module chain\n");
        std::exit (1);
    }

    for (const auto& id : chain.liveModules())
        chain.hostParameterForId (qn::vorn::schema::powerParameterId (id))->setValueNotifyingHost (1.0f);

    return stateOf (chain);
}

/** The factory chain's EQ alone (on and flat): what the wrapper, the chain and one module cost per block. */
std::vector<char> eqAloneState()
{
    VornV3Processor chain;

    for (const auto& id : chain.liveModules())
        if (id.type != 0)
            chain.removeModule (id);

    return stateOf (chain);
}

struct Options
{
    double seconds = 10.0;
    int runs = 5;
    std::vector<int> blocks { 64, 128, 512, 2048 };
    std::string bundle { VORN_VST3_BUNDLE };
    std::string only;
    bool listLong = false; // --long 1: the "first second" jobs also list each long call
};

Options parse (int argc, char** argv)
{
    Options options;

    for (int i = 1; i + 1 < argc; i += 2)
    {
        const std::string key = argv[i];

        if (key == "--seconds")
            options.seconds = std::atof (argv[i + 1]);
        else if (key == "--runs")
            options.runs = std::max (1, std::atoi (argv[i + 1]));
        else if (key == "--only")
            options.only = argv[i + 1];
        else if (key == "--long")
            options.listLong = std::atoi (argv[i + 1]) != 0;
        else if (key == "--bundle")
            options.bundle = argv[i + 1];
        else if (key == "--blocks")
        {
            options.blocks.clear();

            for (const auto& token : juce::StringArray::fromTokens (argv[i + 1], ",", ""))
                options.blocks.push_back (token.getIntValue());
        }
    }

    return options;
}

double wallSeconds()
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count();
}

double threadSeconds()
{
    timespec ts {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double) ts.tv_sec + 1.0e-9 * (double) ts.tv_nsec;
}

long threadPageFaults()
{
    rusage usage {};
    getrusage (RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

double median (std::vector<double> values)
{
    if (values.empty())
        return 0.0;

    std::sort (values.begin(), values.end());
    return values[values.size() / 2];
}

std::unique_ptr<qn::test::bare::Vst3Effect> startedEffect (qn::test::bare::Vst3Module& module, int blockSize)
{
    std::string error;
    auto effect = qn::test::bare::Vst3Effect::create (module, error);

    if (effect == nullptr || ! effect->activate (qn::bench::sampleRate, blockSize))
    {
        std::fprintf (stderr, "the effect did not start %s\n", error.c_str());
        std::exit (1);
    }

    return effect;
}

/** Wall-clock ms of the first activation (setupProcessing, then setActive (true)) of new instances holding
    the factory chain, and of a repeated one (setActive (false), then the same again) of each. */
std::pair<double, double> activationMs (qn::test::bare::Vst3Module& module, int blockSize, int count)
{
    std::vector<std::unique_ptr<qn::test::bare::Vst3Effect>> effects;
    std::vector<double> first, repeated;
    std::string error;

    // All kept alive, as a session loading many instances keeps them.
    for (int i = 0; i < count; ++i)
    {
        effects.push_back (qn::test::bare::Vst3Effect::create (module, error));

        if (effects.back() == nullptr)
        {
            std::fprintf (stderr, "the effect was not created %s\n", error.c_str());
            std::exit (1);
        }

        const auto start = wallSeconds();
        const auto started = effects.back()->activate (qn::bench::sampleRate, blockSize);
        first.push_back ((wallSeconds() - start) * 1.0e3);

        if (! started)
            std::exit ((std::fprintf (stderr, "the effect did not start\n"), 1));
    }

    for (auto& effect : effects)
    {
        effect->deactivate();
        const auto start = wallSeconds();
        effect->activate (qn::bench::sampleRate, blockSize);
        repeated.push_back ((wallSeconds() - start) * 1.0e3);
    }

    return { median (first), median (repeated) };
}

/** One instance's process() calls in a window: wall-clock and thread CPU µs per call. */
struct CallTimes
{
    CallTimes()
    {
        // Room for a window of 64-sample blocks, so that no timed block waits for an allocation.
        wallUs.reserve (4096);
        cpuUs.reserve (4096);
        faults.reserve (4096);
    }

    std::vector<double> wallUs, cpuUs;
    std::vector<long> faults; // the thread's page faults during each call

    void add (double wall, double cpu, long pageFaults)
    {
        wallUs.push_back (wall * 1.0e6);
        cpuUs.push_back (cpu * 1.0e6);
        faults.push_back (pageFaults);
    }

    [[nodiscard]] double longestWall() const { return wallUs.empty() ? 0.0 : *std::max_element (wallUs.begin(), wallUs.end()); }
    [[nodiscard]] double longestCpu() const { return cpuUs.empty() ? 0.0 : *std::max_element (cpuUs.begin(), cpuUs.end()); }
};

/** What a paced stream calls for each block: the plug-in's process(), or the floor's stand-in. */
using BlockCall = std::function<bool (const float* const*, float* const*, int)>;

BlockCall callOf (qn::test::bare::Vst3Effect& effect)
{
    return [&effect] (const float* const* in, float* const* out, int n) { return effect.process (in, out, n); };
}

/** The floor's stand-in for a process() call: a one-pole low-pass over the block, passes times, in the
    same thread and pace; with lines, it also walks a chain of that many cache lines (1088 bytes apart, in
    a shuffled order) through memory of its own, each step waiting for the last, as a call whose state
    hangs off pointers does. Calibrated to the plug-in's median call (and to what a call costs it when
    the caches were emptied), it shows how long this machine makes the longest of calls that do the same
    work every time. */
struct StandIn
{
    int passes = 0;
    int lines = 0;
};

BlockCall standInCall (StandIn standIn)
{
    constexpr size_t step = 1088 / sizeof (uint32_t); // a quarter page and a line, so the lines spread over sets
    const auto lines = (size_t) std::max (standIn.lines, 1);
    auto memory = std::make_shared<std::vector<uint32_t>> (lines * step, 0u);
    std::vector<uint32_t> order (lines);

    for (size_t i = 0; i < lines; ++i)
        order[i] = (uint32_t) i;

    std::mt19937 shuffle (7);
    std::shuffle (order.begin() + 1, order.end(), shuffle);

    for (size_t i = 0; i < lines; ++i)
        (*memory)[order[i] * step] = order[(i + 1) % lines] * (uint32_t) step;

    return [standIn, memory] (const float* const* in, float* const* out, int n)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            float state = 0.0f;

            for (int pass = 0; pass < standIn.passes; ++pass)
                for (int i = 0; i < n; ++i)
                    out[ch][i] = state += 0.1f * ((pass == 0 ? in[ch][i] : out[ch][i]) - state);
        }

        const auto* m = memory->data();
        uint32_t at = 0;

        for (int line = 0; line < standIn.lines; ++line)
            at = m[at];

        out[0][0] += (float) at * 1.0e-30f;
        return true;
    };
}

/** Feeds one instance consecutive noise blocks at the pace of real time, as a host's audio thread does. */
class PacedStream
{
public:
    PacedStream (BlockCall c, int size)
        : call (std::move (c)), blockSize (size), inL ((size_t) size), inR ((size_t) size), outL ((size_t) size), outR ((size_t) size)
    {
    }

    /** One block; its call is timed into times when given. */
    void block (CallTimes* times)
    {
        const auto& table = qn::bench::noise();

        if (position + blockSize > qn::bench::tableFrames)
            position = 0;

        std::memcpy (inL.data(), table.left.data() + position, sizeof (float) * (size_t) blockSize);
        std::memcpy (inR.data(), table.right.data() + position, sizeof (float) * (size_t) blockSize);
        position += blockSize;

        const float* in[] = { inL.data(), inR.data() };
        float* out[] = { outL.data(), outR.data() };
        const auto faults = threadPageFaults();
        const auto wall = wallSeconds();
        const auto cpu = threadSeconds();

        if (! call (in, out, blockSize))
            std::exit ((std::fprintf (stderr, "process() failed\n"), 1));

        if (times != nullptr)
            times->add (wallSeconds() - wall, threadSeconds() - cpu, threadPageFaults() - faults);
    }

private:
    BlockCall call;
    int blockSize;
    std::vector<float> inL, inR, outL, outR;
    int position = 0;
};

/** Sleeps until the next block is due. */
class BlockClock
{
public:
    explicit BlockClock (int blockSize)
        : period (std::chrono::nanoseconds ((long long) (1.0e9 * blockSize / qn::bench::sampleRate))) {}

    void wait()
    {
        next += period;
        std::this_thread::sleep_until (next);
    }

private:
    std::chrono::steady_clock::duration period;
    std::chrono::steady_clock::time_point next = std::chrono::steady_clock::now();
};

/** A new instance with the factory chain activated, then one second of blocks at real-time pace; with
    a stand-in, the floor's stand-in in place of the instance. */
CallTimes firstSecondAlone (qn::test::bare::Vst3Module& module, int blockSize, StandIn standIn = {})
{
    const juce::ScopedNoDenormals noDenormals;
    auto effect = standIn.passes > 0 ? nullptr : startedEffect (module, blockSize);
    PacedStream stream (standIn.passes > 0 ? standInCall (standIn) : callOf (*effect), blockSize);
    BlockClock clock (blockSize);
    CallTimes times;

    for (int b = 0; b < (int) qn::bench::sampleRate / blockSize; ++b, clock.wait())
        stream.block (&times);

    return times;
}

/** A playing instance on this thread at real-time pace while another thread creates and activates a second
    one, which this thread then processes too, as a host inserting into a playing session does. The window
    runs from the creation until one second after the activation. With a stand-in, the floor's stand-in
    plays in place of the first instance. */
std::pair<CallTimes, CallTimes> firstSecondInserted (qn::test::bare::Vst3Module& module, int blockSize, StandIn standIn = {})
{
    const juce::ScopedNoDenormals noDenormals;
    auto playing = standIn.passes > 0 ? nullptr : startedEffect (module, blockSize);
    PacedStream stream (standIn.passes > 0 ? standInCall (standIn) : callOf (*playing), blockSize);
    BlockClock clock (blockSize);

    for (int b = 0; b < (int) qn::bench::sampleRate / blockSize; ++b, clock.wait())
        stream.block (nullptr);

    std::unique_ptr<qn::test::bare::Vst3Effect> inserted;
    std::atomic<bool> ready { false };
    std::thread inserter ([&]
    {
        inserted = startedEffect (module, blockSize);
        ready.store (true, std::memory_order_release);
    });

    CallTimes playingTimes, insertedTimes;
    std::unique_ptr<PacedStream> insertedStream;
    int blocksAfter = 0;

    for (; blocksAfter < (int) qn::bench::sampleRate / blockSize; clock.wait())
    {
        stream.block (&playingTimes);

        if (insertedStream == nullptr && ready.load (std::memory_order_acquire))
            insertedStream = std::make_unique<PacedStream> (callOf (*inserted), blockSize);

        if (insertedStream != nullptr)
        {
            insertedStream->block (&insertedTimes);
            ++blocksAfter;
        }
    }

    inserter.join();
    insertedStream.reset();
    inserted.reset();
    return { playingTimes, insertedTimes };
}

/** A new instance activated, then one second of blocks back to back: no pacing, so that no other work
    comes between the calls and a call's cost is its own. */
CallTimes firstSecondBackToBack (qn::test::bare::Vst3Module& module, int blockSize)
{
    const juce::ScopedNoDenormals noDenormals;
    auto effect = startedEffect (module, blockSize);
    PacedStream stream (callOf (*effect), blockSize);
    CallTimes times;

    for (int b = 0; b < (int) qn::bench::sampleRate / blockSize; ++b)
        stream.block (&times);

    return times;
}

/** The stand-in's passes whose call takes about targetUs of thread CPU time, played at the same pace. */
int standInPassesFor (double targetUs, int blockSize, int lines = 0)
{
    const juce::ScopedNoDenormals noDenormals;
    PacedStream stream (standInCall ({ 16, lines }), blockSize);
    BlockClock clock (blockSize);
    CallTimes times;

    for (int b = 0; b < std::max (20, 12000 / blockSize); ++b, clock.wait())
        stream.block (&times);

    return std::max (1, (int) std::lround (16.0 * targetUs / std::max (median (times.cpuUs), 1.0e-3)));
}

/** What a call costs more, in thread CPU µs (median), when 64 MB were written just before it than when it
    follows the last call at once: the price of its memory once the caches lost it. */
double emptiedCacheCostUs (const BlockCall& call, int blockSize)
{
    const juce::ScopedNoDenormals noDenormals;
    static std::vector<char> elsewhere (64 << 20);
    PacedStream stream (call, blockSize);
    CallTimes warm, emptied;

    for (int b = 0; b < 200; ++b)
        stream.block (nullptr);

    for (int b = 0; b < 41; ++b)
    {
        std::memset (elsewhere.data(), b, elsewhere.size());
        stream.block (&emptied);
        stream.block (&warm);
    }

    return median (emptied.cpuUs) - median (warm.cpuUs);
}

/** The stand-in with the instance's median call and, by bisection on its lines, the same cost of emptied
    caches as the instance's. */
StandIn standInWithMemoryOf (qn::test::bare::Vst3Module& module, int blockSize, double medianUs)
{
    const auto effect = startedEffect (module, blockSize);
    const auto target = emptiedCacheCostUs (callOf (*effect), blockSize);
    int low = 0, high = 8192;

    while (high - low > std::max (8, low / 16))
    {
        const auto lines = (low + high) / 2;
        (emptiedCacheCostUs (standInCall ({ 1, lines }), blockSize) < target ? low : high) = lines;
    }

    const auto lines = (low + high) / 2;
    return { standInPassesFor (medianUs, blockSize, lines), lines };
}

/** Per call index, the median over the repetitions of the thread CPU µs: the first calls' and the median call's. */
void printFirstCalls (int blockSize, const std::vector<CallTimes>& repetitions)
{
    std::vector<double> perIndex;

    for (size_t i = 0; i < repetitions.front().cpuUs.size(); ++i)
    {
        std::vector<double> values;

        for (const auto& times : repetitions)
            values.push_back (times.cpuUs[i]);

        perIndex.push_back (median (values));
    }

    const auto typical = median (perIndex);
    std::printf ("%-36s %6d %10.1f %10.1f %8.1f %10.1f %10.1f\n", "first second: back to back (cpu)", blockSize, typical,
                 perIndex[0], perIndex[0] / std::max (typical, 1.0e-3), perIndex[1], perIndex[2]);
}

void printCalls (const char* job, int blockSize, const std::vector<CallTimes>& repetitions, bool listLong)
{
    // The repetitions' medians of each figure.
    std::vector<double> medianWall, longestWall, medianCpu, longestCpu;

    for (const auto& times : repetitions)
    {
        medianWall.push_back (median (times.wallUs));
        longestWall.push_back (times.longestWall());
        medianCpu.push_back (median (times.cpuUs));
        longestCpu.push_back (times.longestCpu());
    }

    const auto mw = median (medianWall), lw = median (longestWall), mc = median (medianCpu), lc = median (longestCpu);
    std::printf ("%-36s %6d %10.1f %10.1f %8.1f %10.1f %10.1f %8.1f\n", job, blockSize, mw, lw, lw / std::max (mw, 1.0e-3),
                 mc, lc, lc / std::max (mc, 1.0e-3));

    if (! listLong)
        return;

    // Each repetition's calls longer than 3x its median or faulting pages, as index: wall µs / CPU µs / page faults.
    for (const auto& times : repetitions)
    {
        const auto limit = 3.0 * median (times.wallUs);
        std::printf ("    long:");

        for (size_t i = 0; i < times.wallUs.size(); ++i)
            if (times.wallUs[i] > limit || times.faults[i] != 0)
                std::printf (" %zu: %.0f/%.0f/%ld", i, times.wallUs[i], times.cpuUs[i], times.faults[i]);

        std::printf ("\n");
    }
}
} // namespace

int main (int argc, char** argv)
{
    // The in-process chain that names the parameters and writes the state needs the message manager.
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto options = parse (argc, argv);

    std::vector<Scenario> scenarios;
    {
        const VornV3Processor reference;
        scenarios.push_back ({ "factory chain at rest", {}, {} });
        scenarios.push_back ({ "factory chain, EQ 24 bells", {}, eqBellChanges (reference) });
        scenarios.push_back ({ "eight modules, all off", eightModulesOffState(), {} });
        scenarios.push_back ({ "six modules, all on", sixModulesOnState(), {} });
        scenarios.push_back ({ "EQ alone, flat", eqAloneState(), {} });
        scenarios.push_back ({ "EQ alone, 24 bells", eqAloneState(), eqBellChanges (reference) });
    }

    std::string error;
    const auto module = qn::test::bare::Vst3Module::open (options.bundle, error);

    if (module == nullptr)
    {
        std::fprintf (stderr, "cannot open %s: %s\n", options.bundle.c_str(), error.c_str());
        return 1;
    }

    const auto anyScenario = std::any_of (scenarios.begin(), scenarios.end(), [&] (const Scenario& scenario)
                                          { return scenario.name.find (options.only) != std::string::npos; });

    if (anyScenario)
        std::printf ("%-30s %6s %14s %12s %12s\n", "job (median)", "block", "ns/stereo smp", "us/block", "max |out-in|");

    for (const auto blockSize : options.blocks)
    {
        if (! anyScenario)
            break;

        const auto floor = qn::bench::timeCopyFloor (options.seconds, options.runs, blockSize);
        std::printf ("%-30s %6d %14.2f %12.2f %12.6f\n", "floor: memcpy", blockSize, floor.nsPerStereoSample,
                     floor.nsPerStereoSample * blockSize * 1.0e-3, floor.change);

        for (const auto& scenario : scenarios)
        {
            if (scenario.name.find (options.only) == std::string::npos)
                continue;

            const auto effect = qn::test::bare::Vst3Effect::create (*module, error);

            if (effect == nullptr || (! scenario.state.empty() && ! effect->setState (scenario.state))
                || ! effect->activate (qn::bench::sampleRate, blockSize))
            {
                std::fprintf (stderr, "%s: the effect did not start %s\n", scenario.name.c_str(), error.c_str());
                return 1;
            }

            const auto known = effect->parameterIds();

            for (const auto& [id, value] : scenario.changes)
            {
                if (std::find (known.begin(), known.end(), id) == known.end())
                {
                    std::fprintf (stderr, "%s: the effect has no parameter %u\n", scenario.name.c_str(), id);
                    return 1;
                }

                effect->queueParameterChange (id, value);
            }

            bool failed = false;
            const auto figure = qn::bench::timeStereoBlocks (options.seconds, options.runs, blockSize, [&] (const float* const* in, float* const* out)
                                            { failed = ! effect->process (in, out, blockSize) || failed; });

            if (failed)
            {
                std::fprintf (stderr, "%s: process() failed\n", scenario.name.c_str());
                return 1;
            }

            std::printf ("%-30s %6d %14.2f %12.2f %12.6f\n", scenario.name.c_str(), blockSize, figure.nsPerStereoSample,
                         figure.nsPerStereoSample * blockSize * 1.0e-3, figure.change);
        }
    }

    const auto wanted = [&] (const std::string& job) { return job.find (options.only) != std::string::npos; };

    if (wanted ("activation"))
    {
        std::printf ("\nactivation of the factory chain (median of 20)\n%-36s %6s %10s %12s\n", "job", "block", "first ms", "repeated ms");

        for (const auto blockSize : options.blocks)
        {
            const auto [first, repeated] = activationMs (*module, blockSize, 20);
            std::printf ("%-36s %6d %10.2f %12.2f\n", "activation", blockSize, first, repeated);
        }
    }

    if (wanted ("first second"))
    {
        std::printf ("\nprocess() calls in the first second after activation, factory chain (median of %d repetitions)\n", options.runs);
        std::printf ("%-36s %6s %10s %10s %8s %10s %10s %8s\n", "job", "block", "med us", "max us", "max/med", "cpu med", "cpu max", "max/med");

        for (const auto blockSize : options.blocks)
        {
            std::vector<CallTimes> alone, playing, inserted;

            for (int run = 0; run < options.runs; ++run)
            {
                alone.push_back (firstSecondAlone (*module, blockSize));
                auto [p, i] = firstSecondInserted (*module, blockSize);
                playing.push_back (std::move (p));
                inserted.push_back (std::move (i));
            }

            printCalls ("first second: plain activation", blockSize, alone, options.listLong);
            printCalls ("first second: playing, other inserted", blockSize, playing, options.listLong);
            printCalls ("first second: the inserted instance", blockSize, inserted, options.listLong);

            // The floor: a stand-in as long as the median call, doing the same work every call.
            std::vector<double> medians;

            for (const auto& times : alone)
                medians.push_back (median (times.cpuUs));

            const StandIn spin { standInPassesFor (median (medians), blockSize) };
            const auto withMemory = standInWithMemoryOf (*module, blockSize, median (medians));
            std::vector<CallTimes> floorAlone, floorPlaying, memoryAlone, memoryPlaying;

            for (int run = 0; run < options.runs; ++run)
            {
                floorAlone.push_back (firstSecondAlone (*module, blockSize, spin));
                floorPlaying.push_back (firstSecondInserted (*module, blockSize, spin).first);
                memoryAlone.push_back (firstSecondAlone (*module, blockSize, withMemory));
                memoryPlaying.push_back (firstSecondInserted (*module, blockSize, withMemory).first);
            }

            printCalls ("floor: stand-in alone", blockSize, floorAlone, options.listLong);
            printCalls ("floor: stand-in, other inserted", blockSize, floorPlaying, options.listLong);
            std::printf ("    (the same with the instance's memory: %d lines)\n", withMemory.lines);
            printCalls ("floor: memory stand-in alone", blockSize, memoryAlone, options.listLong);
            printCalls ("floor: memory stand-in, inserted", blockSize, memoryPlaying, options.listLong);
        }

        std::printf ("\nthe same back to back, per call index the median of %d repetitions' thread CPU us\n", options.runs);
        std::printf ("%-36s %6s %10s %10s %8s %10s %10s\n", "job", "block", "med us", "call 0", "0/med", "call 1", "call 2");

        for (const auto blockSize : options.blocks)
        {
            std::vector<CallTimes> backToBack;

            for (int run = 0; run < options.runs; ++run)
                backToBack.push_back (firstSecondBackToBack (*module, blockSize));

            printFirstCalls (blockSize, backToBack);
        }
    }

    return 0;
}
