/*
 * Tests AnalyzerEngine's behaviour as seen from its public calls. Audio is pushed per tap in
 * blocks, process runs the analysis, and tryFetchFrame returns the latest published frame, which
 * stays fetchable until a prepare clears it. The tests cover level calibration at every FFT size,
 * whole-block drops when a FIFO is full, freezing, clamping of out-of-range settings, and
 * low-frequency interpolation against midSpectrum. They also cover analysis buffers that exist
 * only after the first activation, and prepare or activation on other threads while analysis or
 * pushes run.
 */
#include "modules/eq/dsp/AnalyzerEngine.h"
#include "tests/support/Soak.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

namespace
{
using qn::plugin::AnalyzerEngine;
using qn::plugin::AnalyzerFrame;
using qn::plugin::AnalyzerSettings;

constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// With source 0, channel mode 0 and slope compensation 0, the frame carries a single trace, on tap
// 0.
AnalyzerSettings preCombined (int profile)
{
    AnalyzerSettings s;
    s.profile = profile;
    s.source = 0;
    s.channelMode = 0;
    s.slopeComp = 0;
    return s;
}

// The engine is activated after prepare, because pushes are skipped until a first activation has
// made the buffers.
void prepareActive (AnalyzerEngine& engine, const AnalyzerSettings& settings)
{
    engine.prepare (rate, blockSize);
    engine.setActive (true);
    engine.setSettings (settings);
}

/** Pushes signal (t) on both channels of a tap in blocks, from sample `from` on; runs the analysis
    after every block unless told not to. */
void feed (AnalyzerEngine& engine, int tap, int from, int numSamples, const std::function<float (int)>& signal, bool analyse = true)
{
    // One buffer serves both channels, so left and right get the same samples.
    std::vector<float> block ((size_t) blockSize);

    for (int start = 0; start < numSamples; start += blockSize)
    {
        // The final block is shorter when numSamples is not a multiple of 512.
        const auto n = std::min (blockSize, numSamples - start);

        for (int i = 0; i < n; ++i)
            block[(size_t) i] = signal (from + start + i);

        // The same pointer is used twice, so the push always carries two identical channels.
        const float* channels[] = { block.data(), block.data() };
        engine.push (tap, channels, 2, n);

        if (analyse)
            engine.process (8);
    }
}

float sine1k (int t)
{
    return (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * t / rate);
}

float silence (int) { return 0.0f; }

/** The loudest point of a curve between two frequencies. */
float loudestDb (const AnalyzerFrame& frame, const AnalyzerFrame::Curve& curve, float loHz, float hiHz)
{
    // Starts at minus infinity, so a range with no grid points returns minus infinity.
    auto loudest = -std::numeric_limits<float>::infinity();

    for (int i = 0; i < AnalyzerFrame::numPoints; ++i)
        if (frame.frequencies[(size_t) i] >= loHz && frame.frequencies[(size_t) i] <= hiHz)
            loudest = std::max (loudest, curve[(size_t) i]);

    return loudest;
}
} // namespace

TEST (AnalyzerEngine, FullScaleSineReadsZeroDecibelsAtEachFftSize)
{
    for (int profile = 0; profile < 3; ++profile)
    {
        SCOPED_TRACE ("FFT size " + std::to_string (AnalyzerEngine::fftSizeForProfile (profile)));
        AnalyzerEngine engine;
        prepareActive (engine, preCombined (profile));
        // 96000 samples are two seconds of a full-scale 1 kHz tone, with analysis after every
        // block.
        feed (engine, 0, 0, 96000, sine1k);

        AnalyzerFrame frame;
        ASSERT_TRUE (engine.tryFetchFrame (frame));
        ASSERT_EQ (frame.traceCount, 1);
        EXPECT_EQ (frame.traces[0].tap, 0);
        EXPECT_GT (frame.sequence, 0);

        // A full-scale sine must read 0 dB within 1 dB in both curves, while 100 Hz and 10 kHz
        // stay below -60 dB.
        EXPECT_NEAR (loudestDb (frame, frame.averageDb[0], 950.0f, 1050.0f), 0.0f, 1.0f);
        EXPECT_NEAR (loudestDb (frame, frame.peakDb[0], 950.0f, 1050.0f), 0.0f, 1.0f);
        EXPECT_LT (loudestDb (frame, frame.averageDb[0], 90.0f, 110.0f), -60.0f);
        EXPECT_LT (loudestDb (frame, frame.averageDb[0], 9000.0f, 11000.0f), -60.0f);
        // The display grid runs from 10 Hz to 22800 Hz.
        EXPECT_NEAR (frame.frequencies[0], 10.0f, 1.0e-3f);
        EXPECT_NEAR (frame.frequencies[AnalyzerFrame::numPoints - 1], 22800.0f, 0.1f);
    }
}

TEST (AnalyzerEngine, FullFifoDropsTheWholeBlockAndCountsIt)
{
    AnalyzerEngine engine;
    prepareActive (engine, preCombined (0));

    // Leave room for 100 samples; a loud block of 512 must not leave even those 100 behind.
    feed (engine, 0, 0, AnalyzerEngine::fifoCapacity - 100, silence, false);
    EXPECT_EQ (engine.droppedBlocks (0), 0);

    feed (engine, 0, 0, blockSize, sine1k, false);
    // The 512-sample block is rejected whole, and the drop count rises by one.
    EXPECT_EQ (engine.droppedBlocks (0), 1);

    // These 100 samples fill the FIFO exactly, so the next single sample is dropped too.
    feed (engine, 0, 0, 100, silence, false);
    feed (engine, 0, 0, 1, sine1k, false);
    EXPECT_EQ (engine.droppedBlocks (0), 2);
    // Drops are counted per tap, and tap 1 had nothing pushed.
    EXPECT_EQ (engine.droppedBlocks (1), 0);

    // Five analysis passes drain the queued silence.
    for (int i = 0; i < 5; ++i)
        engine.process (8);

    AnalyzerFrame frame;
    ASSERT_TRUE (engine.tryFetchFrame (frame));
    // A peak below -150 dB everywhere shows that no sample of the dropped sine got in.
    EXPECT_LT (loudestDb (frame, frame.peakDb[0], 10.0f, 30000.0f), -150.0f);

    // Drained, the tap takes blocks again, and a loud one shows.
    feed (engine, 0, 0, 8192, sine1k);
    EXPECT_EQ (engine.droppedBlocks (0), 2);
    ASSERT_TRUE (engine.tryFetchFrame (frame));
    EXPECT_NEAR (loudestDb (frame, frame.peakDb[0], 950.0f, 1050.0f), 0.0f, 1.0f);
}

TEST (AnalyzerEngine, FrozenAnalyzerPublishesNothing)
{
    AnalyzerEngine engine;
    auto settings = preCombined (0);
    prepareActive (engine, settings);
    feed (engine, 0, 0, 8192, sine1k);

    AnalyzerFrame before;
    ASSERT_TRUE (engine.tryFetchFrame (before));
    ASSERT_GT (before.sequence, 0);

    settings.frozen = true;
    engine.setSettings (settings);
    // Silence fed while frozen would change the curves if the analysis were still publishing.
    feed (engine, 0, 8192, 16384, silence);

    AnalyzerFrame during;
    ASSERT_TRUE (engine.tryFetchFrame (during));
    // The fetch still succeeds, but it returns the frame from before the freeze, with the same
    // sequence and the same curve.
    EXPECT_EQ (during.sequence, before.sequence);
    EXPECT_EQ (during.averageDb[0], before.averageDb[0]);

    settings.frozen = false;
    engine.setSettings (settings);
    feed (engine, 0, 24576, 4096, silence);

    AnalyzerFrame after;
    ASSERT_TRUE (engine.tryFetchFrame (after));
    // Unfreezing resumes publishing.
    EXPECT_GT (after.sequence, before.sequence);
}

TEST (AnalyzerEngine, SettingsOutOfRangeAreClamped)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();

    struct Case
    {
        AnalyzerSettings given, expected;
    };

    const auto make = [] (int profile, int source, int channelMode, int slopeComp, double avgSeconds, double rangeDb)
    {
        AnalyzerSettings s;
        s.profile = profile;
        s.source = source;
        s.channelMode = channelMode;
        s.slopeComp = slopeComp;
        s.avgSeconds = avgSeconds;
        s.rangeDb = rangeDb;
        return s;
    };

    // The cases expect these results. Profile is clamped to 0 to 2 and channel mode to 0 to 2. Any
    // source outside 0 to 3 becomes 1, and any slope compensation outside 0 to 3 becomes 0.
    // Averaging time is clamped to 0.05 to 2 seconds, and NaN becomes 0.25. rangeDb comes back as
    // 90 in every case, including 0, 12, NaN and minus infinity.
    for (const auto& c : { Case { make (0, 3, 2, 3, 2.0, 90.0), make (0, 3, 2, 3, 2.0, 90.0) },
                           Case { make (-1, -1, -1, -1, 0.0, 0.0), make (0, 1, 0, 0, 0.05, 90.0) },
                           Case { make (3, 4, 3, 4, 100.0, nan), make (2, 1, 2, 0, 2.0, 90.0) },
                           Case { make (99, 42, 7, 9, nan, -inf), make (2, 1, 2, 0, 0.25, 90.0) },
                           Case { make (1, 2, 1, 1, inf, 12.0), make (1, 2, 1, 1, 2.0, 90.0) },
                           Case { make (1, 2, 1, 1, -inf, 90.0), make (1, 2, 1, 1, 0.05, 90.0) } })
    {
        AnalyzerEngine engine;
        engine.setSettings (c.given);
        const auto s = engine.settings();
        SCOPED_TRACE ("profile " + std::to_string (c.given.profile) + ", avg " + std::to_string (c.given.avgSeconds));

        EXPECT_EQ (s.profile, c.expected.profile);
        EXPECT_EQ (s.source, c.expected.source);
        EXPECT_EQ (s.channelMode, c.expected.channelMode);
        EXPECT_EQ (s.slopeComp, c.expected.slopeComp);
        EXPECT_EQ (s.avgSeconds, c.expected.avgSeconds);
        EXPECT_EQ (s.rangeDb, c.expected.rangeDb);
    }

    // Absurd settings still analyse, with finite curves.
    AnalyzerEngine engine;
    // The settings are clamped on the way in, so the frame reports profile 2.
    prepareActive (engine, make (99, 42, 7, 9, 0.0, nan));
    // The tone goes to tap 1, and the test then expects two traces.
    feed (engine, 1, 0, 65536, sine1k);

    AnalyzerFrame frame;
    ASSERT_TRUE (engine.tryFetchFrame (frame));
    EXPECT_EQ (frame.settings.profile, 2);
    ASSERT_EQ (frame.traceCount, 2);

    // Every point of every trace must be a finite number.
    for (int t = 0; t < frame.traceCount; ++t)
        for (int i = 0; i < AnalyzerFrame::numPoints; ++i)
            ASSERT_TRUE (std::isfinite (frame.averageDb[(size_t) t][(size_t) i]) && std::isfinite (frame.peakDb[(size_t) t][(size_t) i]));
}

TEST (AnalyzerEngine, LowFrequencyPointsLieBetweenTheirNeighbouringBins)
{
    // Noise repeating every hop gives every analysis step the same spectrum, so the averages equal
    // the input's own spectrum, which midSpectrum reports on the same 4096-point grid.
    AnalyzerEngine engine;
    prepareActive (engine, preCombined (0));

    juce::Random random (42);
    // The 1024-sample period of noise, from seed 42, repeats throughout the signal, so every
    // analysis step sees the same spectrum.
    std::vector<float> period (1024);
    for (auto& x : period)
        x = random.nextFloat() * 2.0f - 1.0f;

    feed (engine, 0, 0, 8192, [&] (int t) { return period[(size_t) (t % 1024)]; });

    AnalyzerFrame frame;
    ASSERT_TRUE (engine.tryFetchFrame (frame));

    std::vector<double> power (AnalyzerEngine::midSpectrumBins), hz (AnalyzerEngine::midSpectrumBins);
    int count = 0;
    ASSERT_TRUE (engine.midSpectrum (power.data(), hz.data(), count));
    ASSERT_EQ (count, AnalyzerEngine::midSpectrumBins);

    // Bin 1's frequency is the bin spacing, 48000 / 4096, about 11.72 Hz.
    const auto binHz = hz[1];
    EXPECT_NEAR (binHz, rate / 4096.0, 1.0e-9);

    int checked = 0;

    // Only grid points below three bins, about 35 Hz, are checked, since that is where display
    // points fall between single FFT bins.
    for (int i = 0; i < AnalyzerFrame::numPoints && frame.frequencies[(size_t) i] < 3.0 * binHz; ++i)
    {
        const auto f = (double) frame.frequencies[(size_t) i];
        // The point lies between bin floor(f / binHz) and the next bin. For example, 10 Hz gives
        // bin 0, and its average must lie between the dB values of bins 0 and 1, within 0.01 dB.
        const auto below = (size_t) std::floor (f / binHz);
        const auto d0 = 10.0 * std::log10 (power[below]);
        const auto d1 = 10.0 * std::log10 (power[below + 1]);

        EXPECT_GE (frame.averageDb[0][(size_t) i], std::min (d0, d1) - 0.01) << f << " Hz";
        EXPECT_LE (frame.averageDb[0][(size_t) i], std::max (d0, d1) + 0.01) << f << " Hz";
        ++checked;
    }

    // More than 50 points must fall in the checked range, so the test cannot pass with only a
    // handful of points.
    EXPECT_GT (checked, 50);
}

TEST (AnalyzerEngine, PrepareOnAHostThreadIsSerialisedWithAnalysis)
{
    AnalyzerEngine engine;
    prepareActive (engine, preCombined (0));
    feed (engine, 0, 0, 8192, sine1k);

    std::atomic<bool> done { false };
    // The host thread prepares 50 times at alternating rates while this thread keeps analysing and
    // reading.
    std::thread host ([&] {
        for (int i = 0; i < 50; ++i)
            engine.prepare (i % 2 == 0 ? 44100.0 : 96000.0, blockSize);

        done = true;
    });

    std::vector<double> power (AnalyzerEngine::midSpectrumBins), hz (AnalyzerEngine::midSpectrumBins);
    AnalyzerFrame frame;
    int count = 0;

    while (! done)
    {
        engine.process (8);
        (void) engine.midSpectrum (power.data(), hz.data(), count);
        (void) engine.tryFetchFrame (frame);
    }

    host.join();
    // No analysis step may be lost to the concurrent prepares.
    EXPECT_EQ (engine.droppedSteps(), 0);
    // The last prepare cleared the published frame, and nothing new was pushed after it.
    EXPECT_FALSE (engine.tryFetchFrame (frame));
}

TEST (AnalyzerEngine, BuffersComeWithTheFirstActivationAndBlocksBeforeAreSkipped)
{
    AnalyzerEngine engine;
    engine.prepare (rate, blockSize);
    engine.setSettings (preCombined (0));
    // prepare and setSettings alone make no analysis buffers.
    EXPECT_FALSE (engine.hasBuffers()) << "a prepare alone makes no analyzer";

    // Pushed before anyone asked: skipped, not counted as dropped, nothing to analyse.
    feed (engine, 0, 0, 8192, sine1k);
    std::vector<double> power (AnalyzerEngine::midSpectrumBins), hz (AnalyzerEngine::midSpectrumBins);
    int count = -1;
    AnalyzerFrame frame;
    EXPECT_EQ (engine.droppedBlocks (0), 0);
    // With no buffers, both midSpectrum and tryFetchFrame report nothing to return.
    EXPECT_FALSE (engine.midSpectrum (power.data(), hz.data(), count));
    EXPECT_FALSE (engine.tryFetchFrame (frame));

    // Still not pushed while made but inactive; then, active, the tone shows.
    engine.setActive (true);
    // The first activation makes the buffers, and the buffers stay after deactivation.
    engine.setActive (false);
    ASSERT_TRUE (engine.hasBuffers());
    feed (engine, 0, 0, 8192, sine1k);
    // Pushes made while inactive are skipped, so no frame appears.
    EXPECT_FALSE (engine.tryFetchFrame (frame));

    engine.setActive (true);
    feed (engine, 0, 0, 8192, sine1k);
    ASSERT_TRUE (engine.tryFetchFrame (frame));
    EXPECT_NEAR (loudestDb (frame, frame.peakDb[0], 950.0f, 1050.0f), 0.0f, 1.0f);

    // A prepare keeps the buffers and clears what they held.
    engine.prepare (rate, blockSize);
    EXPECT_TRUE (engine.hasBuffers());
    EXPECT_FALSE (engine.tryFetchFrame (frame));
    EXPECT_FALSE (engine.midSpectrum (power.data(), hz.data(), count));
}

TEST (AnalyzerEngine, FirstActivationOnTheEditorThreadWhileTheAudioThreadPushes)
{
    // Twenty rounds, to give the race between the first activation and the audio thread's pushes
    // more chances to happen.
    for (int round = 0; round < 20; ++round)
    {
        AnalyzerEngine engine;
        engine.prepare (rate, blockSize);
        engine.setSettings (preCombined (0));

        std::atomic<bool> stop { false };
        std::thread audio ([&]
        {
            int t = 0;

            while (! stop.load())
            {
                // The audio side only pushes and never analyses, so all analysis happens on this
                // thread.
                feed (engine, 0, t, blockSize, sine1k, false);
                t += blockSize;
            }
        });

        // The editor's side: the first user makes the buffers while blocks arrive, then reads them.
        AnalyzerFrame frame;
        engine.setActive (true);

        // Until a frame arrives, however late the audio thread gets to run.
        EXPECT_TRUE (qn::test::soak ({}, [&] { return engine.tryFetchFrame (frame); }, [&]
        {
            engine.process (8);
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        })) << "round " << round;

        stop = true;
        audio.join();
        // The frame must still be fetchable after the audio thread stops, since a fetch leaves the
        // latest frame in place.
        EXPECT_TRUE (engine.tryFetchFrame (frame)) << "round " << round;
    }
}
