// What the open-source peers cost, timed as vorn_bench_host times the plug-in: the same host loop
// (BenchProtocol.h: the same noise at -6 dBFS peak, 48 kHz, denormals flushed, 2 s of audio before timing,
// process CPU time, median of the runs) at the same block sizes, each peer a LADSPA plug-in from a Debian
// package loaded by a host of our own (LadspaPeer), configured as bench/peers/peers.json says. Each peer
// is loaded and checked before anything is timed, so a missing one stops the run at once, naming its
// package. Beside each figure, the output's level over the input's (a compressor compresses, a closed gate
// is 24 dB down).
//
//   vorn_bench_peers [--seconds S] [--runs N] [--blocks 64,512] [--only TAG,TAG] [--cpu N] [--config FILE]
//   vorn_bench_peers --list [--only TAG,TAG]
//
// --list prints each peer's plug-in, layout and every control input's value, and times nothing. --cpu pins
// the process to one CPU, as the sitting scripts pin ours.

#include "bench/BenchProtocol.h"
#include "bench/peers/LadspaPeer.h"
#include "bench/peers/PeerConfiguration.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <sched.h>

namespace
{
using namespace qn::bench;

struct Options
{
    double seconds = 5.0;
    int runs = 5;
    std::vector<int> blocks { 64, 512 };
    std::vector<std::string> only;
    int cpu = -1;
    std::string config { VORN_PEERS_FILE };
    bool list = false;
};

std::vector<std::string> commaList (const std::string& text)
{
    std::vector<std::string> items;
    std::stringstream list (text);

    for (std::string item; std::getline (list, item, ',');)
        if (! item.empty())
            items.push_back (item);

    return items;
}

Options parse (int argc, char** argv)
{
    Options options;

    for (int i = 1; i < argc; ++i)
    {
        const std::string key = argv[i];
        const auto value = [&]
        {
            if (i + 1 >= argc)
            {
                std::fprintf (stderr, "%s wants a value\n", key.c_str());
                std::exit (2);
            }

            return std::string (argv[++i]);
        };

        if (key == "--list")
            options.list = true;
        else if (key == "--seconds")
            options.seconds = std::atof (value().c_str());
        else if (key == "--runs")
            options.runs = std::max (1, std::atoi (value().c_str()));
        else if (key == "--blocks")
        {
            options.blocks.clear();

            for (const auto& block : commaList (value()))
                options.blocks.push_back (std::atoi (block.c_str()));
        }
        else if (key == "--only")
            options.only = commaList (value());
        else if (key == "--cpu")
            options.cpu = std::atoi (value().c_str());
        else if (key == "--config")
            options.config = value();
        else
        {
            std::fprintf (stderr, "unknown option %s; see the head of bench/peers/PeerBench.cpp\n", key.c_str());
            std::exit (2);
        }
    }

    if (options.seconds <= 0.0 || options.blocks.empty()
        || std::any_of (options.blocks.begin(), options.blocks.end(), [] (int block) { return block < 1 || block > 65536; }))
    {
        std::fprintf (stderr, "wants --seconds above 0 and block sizes from 1 to 65536\n");
        std::exit (2);
    }

    return options;
}

/** The configurations --only names, in its order, or all of them; an unknown tag stops the run. */
std::vector<PeerConfiguration> selected (const Options& options)
{
    auto all = readPeerConfigurations (options.config);

    if (options.only.empty())
        return all;

    std::vector<PeerConfiguration> picked;

    for (const auto& tag : options.only)
    {
        const auto it = std::find_if (all.begin(), all.end(), [&] (const PeerConfiguration& c) { return c.tag == tag; });

        if (it == all.end())
            throw PeerError ("no peer tagged " + tag + " in " + options.config);

        picked.push_back (*it);
    }

    return picked;
}

void pin (int cpu)
{
    if (cpu < 0)
        return;

    cpu_set_t set;
    CPU_ZERO (&set);
    CPU_SET (cpu, &set);

    if (sched_setaffinity (0, sizeof (set), &set) != 0)
    {
        std::perror ("sched_setaffinity");
        std::exit (1);
    }
}

int run (const Options& options)
{
    const auto peers = selected (options);
    const auto largestBlock = *std::max_element (options.blocks.begin(), options.blocks.end());

    // Load every peer first: a missing package stops the run before anything is timed.
    for (const auto& peer : peers)
    {
        const LadspaPeer loaded (peer, sampleRate, largestBlock);

        if (options.list)
        {
            std::printf ("%s: %s\n  stands for %s\n  %s\n", peer.tag.c_str(), loaded.describe().c_str(),
                         peer.standsFor.c_str(), peer.settings.c_str());

            for (const auto& line : loaded.portValues())
                std::printf ("    %s\n", line.c_str());
        }
    }

    if (options.list)
        return 0;

    pin (options.cpu);
    std::printf ("%-28s %6s %14s %12s %12s\n", "job (median)", "block", "ns/stereo smp", "us/block", "out/in dB");

    for (const auto blockSize : options.blocks)
    {
        const auto floor = timeCopyFloor (options.seconds, options.runs, blockSize);
        std::printf ("%-28s %6d %14.2f %12.2f %+12.2f\n", "floor: memcpy", blockSize, floor.nsPerStereoSample,
                     floor.nsPerStereoSample * blockSize * 1.0e-3, floor.gainDb);

        for (const auto& peer : peers)
        {
            LadspaPeer loaded (peer, sampleRate, blockSize);
            const auto figure = timeStereoBlocks (options.seconds, options.runs, blockSize, [&] (const float* const* in, float* const* out)
                                                  { loaded.process (in, out, blockSize); });
            std::printf ("%-28s %6d %14.2f %12.2f %+12.2f\n", peer.tag.c_str(), blockSize, figure.nsPerStereoSample,
                         figure.nsPerStereoSample * blockSize * 1.0e-3, figure.gainDb);
            std::fflush (stdout);
        }
    }

    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const auto options = parse (argc, argv);

    try
    {
        return run (options);
    }
    catch (const PeerError& error)
    {
        std::fprintf (stderr, "vorn_bench_peers: %s\n", error.what());
        return 1;
    }
}
