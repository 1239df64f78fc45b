/*
 * Tests CompDetector by feeding it per-channel signals in blocks and reading the gain in dB it
 * writes for each sample. DetectorRig calls process on 480-sample blocks, averages the gains over
 * a final window, and records whether the two channels' gains ever differed. The cases cover the
 * static curve at constant levels, sine reductions by style and RMS blend, stereo link, the
 * automatic release, the clamping that styles apply to a block's settings, non-finite inputs and
 * settings, and empty blocks. The detector is also held to test::ReferenceCompDetector within 1e-4
 * dB, in both four-lane and two-lane builds.
 */
#include "modules/comp/CompDetector.h"
#include "tests/support/ReferenceCompDetector.h"
#include "tests/support/NarrowBuilds.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <random>
#include <vector>

namespace qn::comp
{
namespace
{
constexpr double fs = 48000.0;
// 10 ms at 48 kHz. The durations used are whole numbers of blocks, so the number of samples
// averaged equals total - measureFrom.
constexpr int blockSize = 480;

// Converts dB to a linear amplitude; -10 dB gives about 0.316.
double amplitudeOf (double db)
{
    return std::pow (10.0, db / 20.0);
}

/** A stereo detector fed in blocks; each channel has its own signal. */
struct DetectorRig
{
    // input and gain hold two buffers, so only one or two channels fit.
    explicit DetectorRig (int channels = 1) : channels (channels) { detector.prepare (fs, channels); }

    /** Runs seconds of signal (sample index to value per channel) and returns the mean gain in dB of each
        channel over the last measureSeconds.
    */
    template <typename Signal>
    std::array<double, 2> run (double seconds, Signal signal, double measureSeconds = 0.2)
    {
        const auto total = (int) (seconds * fs);
        // The measurement covers the last measureSeconds; for the 3 s sine it starts at sample
        // 134400.
        const auto measureFrom = total - (int) (measureSeconds * fs);
        std::array<double, 2> sums {};

        for (int start = 0; start < total; start += blockSize)
        {
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    input[(size_t) ch][(size_t) i] = (float) signal (ch, position + i);

            // Two-entry pointer arrays serve both channel counts.
            const float* in[] { input[0].data(), input[1].data() };
            float* out[] { gain[0].data(), gain[1].data() };
            detector.process (in, blockSize, settings, out);

            for (int ch = 0; ch < channels; ++ch)
            {
                for (int i = 0; i < blockSize; ++i)
                {
                    if (start + i >= measureFrom)
                        sums[(size_t) ch] += gain[(size_t) ch][(size_t) i];

                    // Notes any sample where the two channels' gains differ; this only means
                    // something with two channels.
                    if (ch == 1 && gain[0][(size_t) i] != gain[1][(size_t) i])
                        channelsDiffered = true;
                }
            }

            position += blockSize;
        }

        const auto n = (double) (total - measureFrom);
        return { sums[0] / n, sums[1] / n };
    }

    /** A 1 kHz sine of the given peak level on every channel. */
    double sineReductionDb (double peakDb, double seconds = 3.0)
    {
        // Negated so a cut comes out positive, 7.5 for a 7.5 dB cut.
        return -run (seconds, [a = amplitudeOf (peakDb)] (int, long n) { return a * std::sin (2.0 * std::numbers::pi * 1000.0 * (double) n / fs); })[0];
    }

    /** A constant level: peak and RMS followers agree exactly, so the static curve shows. */
    double dcReductionDb (double levelDb)
    {
        // A constant has equal peak and RMS. One second lets the detector settle, then the last 10
        // ms, one block, is averaged.
        return -run (1.0, [a = amplitudeOf (levelDb)] (int, long) { return a; }, 0.01)[0];
    }

    int channels;
    CompDetector detector;
    CompDetectorSettings settings;
    std::array<std::vector<float>, 2> input { std::vector<float> (blockSize), std::vector<float> (blockSize) };
    std::array<std::vector<float>, 2> gain { std::vector<float> (blockSize), std::vector<float> (blockSize) };
    // An absolute sample count carried across run calls.
    long position = 0;
    // Set once a sample differs and never cleared.
    bool channelsDiffered = false;
};

TEST (CompDetector, StaticCurveAsksTheReductionOfThresholdRatioKneeAndRange)
{
    struct Case
    {
        double levelDb;
        float ratio, kneeDb, rangeDb;
        double reductionDb;
    };

    // With the threshold at -20 dB, -10 dB is 10 dB over, and ratio 4 gives 10 × (1 - 1/4) = 7.5.
    // With a 6 dB knee, -23 dB is the knee's lower edge and gives 0; at the threshold the cut is
    // 0.75 × 6 / 8 = 0.5625; at -17 dB, the upper edge, it is 0.75 × 3 = 2.25. At ratio 21, 21 dB
    // over gives 21 × 20/21 = 20.
    const Case cases[] {
        { -10.0, 4.0f, 0.0f, 60.0f, 7.5 },
        { -23.0, 4.0f, 6.0f, 60.0f, 0.0 },
        { -20.0, 4.0f, 6.0f, 60.0f, 0.5625 },
        { -17.0, 4.0f, 6.0f, 60.0f, 2.25 },
        { -30.0, 4.0f, 0.0f, 60.0f, 0.0 },
        { 1.0, 21.0f, 0.0f, 60.0f, 21.0 * 20.0 / 21.0 }, // 21 shows as infinity, but the slope stays finite
        { -10.0, 4.0f, 0.0f, 3.0f, 3.0 },                // range caps the reduction
        { -10.0, 0.5f, 0.0f, 60.0f, 0.0 },               // a ratio below 1 counts as 1
    };

    for (const auto& c : cases)
    {
        DetectorRig rig;
        rig.settings.thresholdDb = -20.0f;
        rig.settings.ratio = c.ratio;
        rig.settings.kneeDb = c.kneeDb;
        rig.settings.rangeDb = c.rangeDb;
        // Blend 0 and fixed release isolate the static curve.
        rig.settings.detectorBlend = 0.0f;
        rig.settings.autoRelease = false;
        EXPECT_NEAR (rig.dcReductionDb (c.levelDb), c.reductionDb, 1e-3) << c.levelDb << " dB, ratio " << c.ratio << ", knee " << c.kneeDb;
    }
}

TEST (CompDetector, SteadySineReductionByStyleAndBlend)
{
    struct Case
    {
        const char* what;
        float ratio, kneeDb, blend;
        int style;
        double reductionDb;
    };

    // With blend 0, a -10 dB peak sine is cut by the same 7.5 dB as a constant at -10 dB. With
    // blend 1 it is cut by 5.25 dB: the sine's RMS is 3 dB below its peak, about -13 dB, and 7 ×
    // 0.75 = 5.25.
    const Case cases[] {
        { "defaults", 3.0f, 6.0f, 0.7f, 0, 4.97 },
        { "ratio 4, knee 0, blend 0", 4.0f, 0.0f, 0.0f, 0, 7.50 },
        { "ratio 4, knee 0, blend 100", 4.0f, 0.0f, 1.0f, 0, 5.25 },
        { "Punch", 3.0f, 6.0f, 0.7f, 1, 6.36 },
        { "Smooth", 3.0f, 6.0f, 0.7f, 2, 4.87 },
    };

    for (const auto& c : cases)
    {
        DetectorRig rig;
        rig.settings.ratio = c.ratio;
        rig.settings.kneeDb = c.kneeDb;
        rig.settings.detectorBlend = c.blend;
        rig.settings.style = c.style;
        EXPECT_NEAR (rig.sineReductionDb (-10.0), c.reductionDb, 0.05) << c.what;
    }
}

TEST (CompDetector, StereoLinkSharesTheLouderChannelsGain)
{
    // Left channel at -10 dB peak, right at -30 dB.
    const auto stereo = [] (int ch, long n) { return amplitudeOf (ch == 0 ? -10.0 : -30.0) * std::sin (2.0 * std::numbers::pi * 1000.0 * (double) n / fs); };

    DetectorRig linked (2);
    const auto both = linked.run (2.0, stereo);
    // The default link gives both channels one gain, so no sample differs and the quiet channel is
    // cut as well.
    EXPECT_FALSE (linked.channelsDiffered);
    EXPECT_GT (-both[0], 4.0);

    DetectorRig free (2);
    free.settings.stereoLink = 0.0f;
    const auto alone = free.run (2.0, stereo);
    // Unlinked, the loud channel's own cut equals the linked cut, so the link takes the louder
    // channel's gain.
    EXPECT_NEAR (-alone[0], -both[0], 0.05);
    EXPECT_NEAR (alone[1], 0.0, 1e-6) << "the quiet channel stays below the threshold";
}

TEST (CompDetector, AutomaticReleaseFollowsTheCrestFactor)
{
    struct Case
    {
        const char* what;
        double (*signal) (int, long);
        double factor, tolerance;
    };

    // The factor is releaseNowMs over the set 100 ms. A sine's 3 dB crest gives 2.83, a constant's
    // 0 dB gives 4, and one click every 0.5 s, a crest above 24 dB, gives 0.25.
    const Case cases[] {
        { "steady sine, crest 3 dB", [] (int, long n) { return 0.3 * std::sin (2.0 * std::numbers::pi * 1000.0 * (double) n / fs); }, 2.83, 0.1 },
        { "constant, crest 0 dB", [] (int, long) { return 0.3; }, 4.0, 0.02 },
        { "sparse clicks, crest above 24 dB", [] (int, long n) { return n % 24000 == 0 ? 1.0 : 0.0; }, 0.25, 1e-9 },
    };

    for (const auto& c : cases)
    {
        DetectorRig rig;
        rig.settings.releaseMs = 100.0f;
        (void) rig.run (2.0, c.signal);
        EXPECT_TRUE (rig.detector.autoRelease());
        EXPECT_NEAR (rig.detector.releaseNowMs() / 100.0, c.factor, c.tolerance) << c.what;
    }

    DetectorRig manual;
    manual.settings.releaseMs = 100.0f;
    manual.settings.autoRelease = false;
    (void) manual.run (0.5, cases[0].signal);
    // With automatic release off, the release stays at the set 100 ms.
    EXPECT_EQ (manual.detector.releaseNowMs(), 100.0);
}

TEST (CompDetector, StylesScaleAndClampTheBlockSettings)
{
    struct Case
    {
        int style;
        float blend, knee, attack, release;
        bool autoRelease;
        double weight;
        float kneeOut, attackOut, releaseOut;
        bool autoOut;
        float programMs;
    };

    // At the default blend of 0.7 each style has its own weight (Punch 0.15, Smooth 0.9, Clean
    // 0.85), while 0.69 passes through unchanged. Punch halves a 6 dB knee and turns a 10 ms
    // attack into 7 ms; Smooth forces automatic release on. An unknown style acts as Clean, and
    // its case shows the clamps: a negative knee becomes 0, attack is at least 0.05 ms, release at
    // least 25 ms, and blend at most 1.
    const Case cases[] {
        { 1, 0.7f, 6.0f, 0.05f, 25.0f, false, 0.15, 3.0f, 0.05f, 25.0f, false, 400.0f },
        { 1, 0.69f, 6.0f, 10.0f, 150.0f, false, 0.69, 3.0f, 7.0f, 150.0f, false, 400.0f },
        { 2, 0.69f, 24.0f, 10.0f, 2500.0f, false, 0.69, 24.0f, 16.0f, 2500.0f, true, 800.0f },
        { 2, 0.7f, 6.0f, 200.0f, 10.0f, false, 0.9, 9.0f, 250.0f, 25.0f, true, 800.0f },
        { 0, 0.7f, 6.0f, 10.0f, 150.0f, true, 0.85, 6.0f, 10.0f, 150.0f, true, 400.0f },
        { 7, 1.5f, -3.0f, 0.0f, 0.0f, false, 1.0, 0.0f, 0.05f, 25.0f, false, 400.0f }, // unknown style is Clean
    };

    for (const auto& c : cases)
    {
        DetectorRig rig;
        rig.settings.style = c.style;
        rig.settings.detectorBlend = c.blend;
        rig.settings.kneeDb = c.knee;
        rig.settings.attackMs = c.attack;
        rig.settings.releaseMs = c.release;
        rig.settings.autoRelease = c.autoRelease;
        (void) rig.run (0.01, [] (int, long) { return 0.0; });

        const auto& d = rig.detector;
        EXPECT_NEAR (d.rmsWeight(), c.weight, 1e-6) << "style " << c.style;
        EXPECT_FLOAT_EQ (d.kneeDb(), c.kneeOut) << "style " << c.style;
        EXPECT_FLOAT_EQ (d.attackMs(), c.attackOut) << "style " << c.style;
        EXPECT_FLOAT_EQ (d.releaseMs(), c.releaseOut) << "style " << c.style;
        EXPECT_EQ (d.autoRelease(), c.autoOut) << "style " << c.style;
        EXPECT_EQ (d.programReleaseMs(), c.programMs) << "style " << c.style;
    }
}

TEST (CompDetector, NonFiniteInputAndSettingsFallBack)
{
    DetectorRig rig;
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    // Every float field is NaN, with autoRelease false and style 0.
    rig.settings = { nan, nan, nan, nan, nan, nan, false, nan, nan, 0 };
    const auto reduction = rig.run (0.5, [] (int, long n) { return n % 3 == 0 ? std::numeric_limits<double>::quiet_NaN() : 0.5; });

    // Threshold 0 dB and ratio 1: nothing to reduce, and nothing non-finite comes out.
    EXPECT_EQ (reduction[0], 0.0);
    EXPECT_TRUE (std::isfinite (rig.detector.blockMaxLevelDb()));
    // A NaN blend falls back to a weight of 0.
    EXPECT_EQ (rig.detector.rmsWeight(), 0.0);
}

TEST (CompDetector, EmptyBlocksChangeNothingAndSilenceReleases)
{
    DetectorRig rig;
    rig.settings.autoRelease = false;
    // Before any block the level reads the -200 dB floor.
    EXPECT_EQ (rig.detector.blockMaxLevelDb(), -200.0);
    EXPECT_GT (rig.sineReductionDb (-6.0, 1.0), 5.0);
    const auto level = rig.detector.blockMaxLevelDb();
    EXPECT_NEAR (level, -8.0, 2.0);

    float* out[] { nullptr };
    // A zero-length block with null pointers is accepted and leaves the block level as it was.
    rig.detector.process (nullptr, 0, rig.settings, out);
    EXPECT_EQ (rig.detector.blockMaxLevelDb(), level);

    // Under silence the gain returns to 0 dB and every level to the floor.
    EXPECT_NEAR (rig.run (3.0, [] (int, long) { return 0.0; }, 0.01)[0], 0.0, 1e-6);
    EXPECT_EQ (rig.detector.blockMaxLevelDb(), -200.0);
}

TEST (CompDetector, GainsAndBlockLevelsMatchTheReferenceForm)
{
    // Both forms of the level followers: four lanes, and the halves a processor without four-lane registers runs.
    for (const auto narrow : { false, true })
    {
        SCOPED_TRACE (narrow ? "two-lane halves" : "four lanes");
        // While present, NarrowBuilds selects the two-lane form; the optional is reset at the end
        // of each pass.
        std::optional<qn::test::NarrowBuilds> halves;

        if (narrow)
            halves.emplace();

        // Noise at full scale and far below it, denormals, NaN and inf, silence, in odd block lengths; the
        // release is short enough for the short coefficient series or not, fixed or automatic.
        struct Case
        {
            const char* name;
            CompDetectorSettings settings;
            int channels;
        };

        const std::vector<Case> cases {
            { "defaults, stereo", {}, 2 },
            { "fixed release", { -20.0f, 3.0f, 10.0f, 150.0f, 6.0f, 60.0f, false, 0.7f, 1.0f, 0 }, 2 },
            { "short release, hard, unlinked", { -40.0f, 21.0f, 0.05f, 25.0f, 0.0f, 60.0f, true, 0.1f, 0.3f, 0 }, 2 },
            { "long release, Smooth", { -30.0f, 4.0f, 20.0f, 2500.0f, 12.0f, 20.0f, true, 0.7f, 1.0f, 2 }, 2 },
            { "Punch, three channels", { -25.0f, 6.0f, 5.0f, 100.0f, 6.0f, 60.0f, true, 0.7f, 0.6f, 1 }, 3 },
            { "mono", {}, 1 },
        };

        // Noise in opposite phase first: a stereo mono sum, and with it the programme followers, stays at zero.
        const auto signal = [] (int ch, long n, float noise)
        {
            // Every ninth 1500-sample segment, the first one included, sends noise in opposite
            // phase to even and odd channels.
            if ((n / 1500) % 9 == 0)
                return ch % 2 == 0 ? noise : -noise;

            // The other segments rotate through eight kinds, offset by channel so channels differ
            // at each moment. In order they are: plain noise, full-scale sign, -60 dB, denormal
            // size, a NaN on every fifth sample, ±inf on every seventh, silence, and -26 dB.
            switch ((n / 1500 + ch) % 8)
            {
                case 0: return noise;
                case 1: return noise > 0.0f ? 1.0f : -1.0f;
                case 2: return noise * 1.0e-3f;
                case 3: return noise * std::numeric_limits<float>::denorm_min() * 64.0f;
                case 4: return n % 5 == 0 ? std::numeric_limits<float>::quiet_NaN() : noise;
                case 5: return n % 7 == 0 ? (n % 2 == 0 ? 1.0f : -1.0f) * std::numeric_limits<float>::infinity() : noise * 0.5f;
                case 6: return 0.0f;
                default: return noise * 0.05f;
            }
        };

        // Block lengths cycle through these values, from 1 sample up to 512 and on both sides of
        // 64.
        const int lengths[] { 512, 1, 63, 64, 65, 200, 7 };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            CompDetector detector;
            test::ReferenceCompDetector reference;
            detector.prepare (fs, c.channels);
            reference.prepare (fs, c.channels);
            // The same seed for each case, so both detectors see the same noise in every case.
            std::minstd_rand random (5);
            std::vector<std::vector<float>> input ((size_t) c.channels, std::vector<float> (512));
            std::vector<std::vector<float>> gains ((size_t) c.channels, std::vector<float> (512)), expected = gains;
            std::vector<const float*> in;
            std::vector<float*> out, expectedOut;

            for (int ch = 0; ch < c.channels; ++ch)
            {
                in.push_back (input[(size_t) ch].data());
                out.push_back (gains[(size_t) ch].data());
                expectedOut.push_back (expected[(size_t) ch].data());
            }

            double largest = 0.0;
            auto levelsDiffer = 0;

            // b advances once per block, and the length added to start is the same lengths[b % 7]
            // that n reads in the body; the loop runs until 2 s have been fed.
            for (long start = 0, b = 0; start < (long) (2.0 * fs); start += lengths[b++ % std::size (lengths)])
            {
                const auto n = lengths[b % std::size (lengths)];

                for (int i = 0; i < n; ++i)
                {
                    // One noise draw per sample, shared by all channels, so opposite-phase
                    // segments cancel exactly in a mono sum.
                    const auto noise = std::uniform_real_distribution<float> (-1.0f, 1.0f) (random);

                    for (int ch = 0; ch < c.channels; ++ch)
                        input[(size_t) ch][(size_t) i] = signal (ch, start + i, noise);
                }

                detector.process (in.data(), n, c.settings, out.data());
                reference.process (in.data(), n, c.settings, expectedOut.data());

                for (int ch = 0; ch < c.channels; ++ch)
                    for (int i = 0; i < n; ++i)
                    {
                        const auto d = std::abs ((double) gains[(size_t) ch][(size_t) i] - (double) expected[(size_t) ch][(size_t) i]);
                        // A NaN difference fails d <= largest and is recorded as infinity, so it
                        // fails the tolerance check instead of slipping past it.
                        largest = d <= largest ? largest : (std::isnan (d) ? std::numeric_limits<double>::infinity() : d);
                    }

                // Block levels must match exactly, not within a tolerance.
                levelsDiffer += detector.blockMaxLevelDb() != reference.blockMaxLevelDb();
            }

            // 1e-4 dB is a gain error of 1.2e-5 relative; the whole compressor is held to -120 dB.
            EXPECT_LE (largest, 1.0e-4);
            EXPECT_EQ (levelsDiffer, 0);
        }
    }
}

} // namespace
} // namespace qn::comp
