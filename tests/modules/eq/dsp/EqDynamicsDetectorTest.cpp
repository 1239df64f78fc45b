/*
 * Tests EqDynamicsDetector, which derives per-band levels and gain offsets in dB from the input,
 * limited by each band's range and measured against a fixed threshold or an automatic reference.
 * DetectorRig prepares one detector at 48 kHz, sets the records before every 480-sample block of a
 * 1 kHz tone and reads band 5's offset and level. Tests cover the offset's proportion to the
 * excess, zero range, the automatic reference rising and ignoring quiet input, stereo averaging,
 * switching off and recovery from non-finite samples.
 */
#include "modules/eq/dsp/EqDynamicsDetector.h"
#include "tests/modules/eq/dsp/EqTestSignals.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace qn::plugin
{
namespace
{
using namespace qn::plugin::test;

constexpr double fs = 48000.0;
constexpr int band = 5;

struct DetectorRig
{
    DetectorRig() { detector->prepare (fs); }

    /** Runs a 1 kHz tone of the given amplitude (0 = silence) for the given seconds, in 480-sample blocks. */
    void run (double amplitude, double seconds, bool stereo = false, bool oppositeRight = false)
    {
        const auto total = (int) (seconds * fs);
        std::vector<float> left (480), right (480);

        for (int start = 0; start < total; start += 480)
        {
            for (int i = 0; i < 480; ++i)
            {
                // phase carries the sample count across runs, so the tone continues without a
                // discontinuity when amplitude changes.
                left[(size_t) i] = (float) (amplitude * std::sin (2.0 * pi * 1000.0 * (phase + i) / fs));
                right[(size_t) i] = oppositeRight ? -left[(size_t) i] : left[(size_t) i];
            }

            phase += 480;
            detector->setRecords (records);
            // A null right pointer selects mono detection.
            detector->process (left.data(), stereo ? right.data() : nullptr, 480);
        }
    }

    double offset() const { return detector->offsetsDb()[band]; }
    double level() const { return detector->levelsDb()[band]; }

    std::unique_ptr<EqDynamicsDetector> detector = std::make_unique<EqDynamicsDetector>();
    std::array<EqDynamicsRecord, numBands> records {};
    long phase = 0;
};

EqDynamicsRecord dynamicsAt1k (double rangeDb, bool automatic, double thresholdDb)
{
    return { true, rangeDb, automatic, thresholdDb, 20.0, 150.0, 1000.0, 1.0 };
}

TEST (EqDynamicsDetector, OffsetIsProportionalToTheExcessOverAFixedThreshold)
{
    DetectorRig rig;
    rig.records[band] = dynamicsAt1k (-10.0, false, -60.0);
    rig.run (0.5, 1.0);

    // The band-pass is unity at its centre: the level follows the tone's envelope.
    const auto level = rig.level();
    EXPECT_NEAR (level, gainToDb (0.5), 3.0);

    // A 6 dB excess gives half the -10 dB range; with 12 dB reaching full range, 24 dB clamps at
    // exactly -10 and a level below threshold gives exactly 0.
    rig.records[band].dynThreshold = level - 6.0;
    rig.run (0.5, 0.5);
    EXPECT_NEAR (rig.offset(), -5.0, 0.1);

    rig.records[band].dynThreshold = level - 24.0;
    rig.run (0.5, 0.5);
    EXPECT_NEAR (rig.offset(), -10.0, 1.0e-9);

    rig.records[band].dynThreshold = level + 3.0;
    rig.run (0.5, 0.5);
    EXPECT_EQ (rig.offset(), 0.0);
}

TEST (EqDynamicsDetector, ZeroRangeNeverMovesTheGain)
{
    for (const auto automatic : { false, true })
    {
        DetectorRig rig;
        rig.records[band] = dynamicsAt1k (0.0, automatic, -60.0);

        // Silence, a tiny level, a loud one and a drop all leave a zero range at exactly zero,
        // fixed or automatic.
        for (const auto amplitude : { 0.0, 0.01, 0.9, 0.05 })
        {
            rig.run (amplitude, 0.4);
            EXPECT_EQ (rig.offset(), 0.0);
        }
    }
}

TEST (EqDynamicsDetector, AutomaticReferenceSettlesAndFollowsARise)
{
    DetectorRig rig;
    rig.records[band] = dynamicsAt1k (-10.0, true, 0.0);
    // Three seconds lets the automatic reference settle onto the tone, so no excess remains.
    rig.run (0.05, 3.0);
    EXPECT_NEAR (rig.offset(), 0.0, 0.1);

    // 12 dB louder: the full range at once, released as the reference follows the new level (1.5 s).
    rig.run (0.05 * 3.981071705534972, 0.1);
    EXPECT_LT (rig.offset(), -8.5);
    rig.run (0.05 * 3.981071705534972, 12.0);
    EXPECT_NEAR (rig.offset(), 0.0, 0.1);
}

TEST (EqDynamicsDetector, QuietInputDoesNotTeachTheReference)
{
    // Warm up on a quiet but audible tone, then feed input below 0.001 for a long time: the reference
    // stays put, so returning to the first tone shows no excess.
    DetectorRig rig;
    rig.records[band] = dynamicsAt1k (-10.0, true, 0.0);
    rig.run (0.004, 3.0);
    // 0.0009 is under the 0.001 floor, so six seconds of it must not pull the reference down.
    rig.run (0.0009, 6.0);
    EXPECT_EQ (rig.offset(), 0.0);
    rig.run (0.004, 0.2);
    EXPECT_NEAR (rig.offset(), 0.0, 0.2);
}

TEST (EqDynamicsDetector, StereoDetectsOnTheMeanOfBothChannels)
{
    DetectorRig mono, cancelling;
    // The opposite right channel cancels the left in the mean, so the level falls below -200 dB
    // and no offset appears.
    mono.records[band] = cancelling.records[band] = dynamicsAt1k (-10.0, false, -40.0);
    mono.run (0.5, 0.5, false);
    cancelling.run (0.5, 0.5, true, true);
    EXPECT_NEAR (mono.offset(), -10.0, 1.0e-9);
    EXPECT_EQ (cancelling.offset(), 0.0);
    EXPECT_LT (cancelling.level(), -200.0);
}

TEST (EqDynamicsDetector, SwitchingDynamicsOffZeroesTheOffsetAndLevel)
{
    DetectorRig rig;
    rig.records[band] = dynamicsAt1k (-10.0, false, -40.0);
    rig.run (0.5, 0.5);
    ASSERT_NEAR (rig.offset(), -10.0, 1.0e-9);

    rig.records[band].dynActive = false;
    // Switched off, offset and level read exactly 0 and -120 after one block.
    rig.run (0.5, 0.01);
    EXPECT_EQ (rig.offset(), 0.0);
    EXPECT_EQ (rig.level(), -120.0);

    // Switched back on, it resumes from where it was.
    rig.records[band].dynActive = true;
    // A single 480-sample block returns to -10, showing the detector state was kept while off.
    rig.run (0.5, 0.01);
    EXPECT_NEAR (rig.offset(), -10.0, 1.0e-9);
}

TEST (EqDynamicsDetector, NonFiniteInputCountsAsSilence)
{
    DetectorRig rig;
    rig.records[band] = dynamicsAt1k (-10.0, true, -40.0);
    // A positive range on the next band checks that boosts recover too.
    rig.records[band + 1] = dynamicsAt1k (6.0, false, -40.0);
    rig.run (0.5, 0.5);

    for (const auto bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() })
    {
        std::vector<float> left (64, bad), right (64, 0.25f);
        // Bad samples go through both the stereo and the mono path.
        rig.detector->process (left.data(), right.data(), 64);
        rig.detector->process (left.data(), nullptr, 64);
    }

    rig.run (0.5, 0.5);

    for (int k = 0; k < numBands; ++k)
    {
        EXPECT_TRUE (std::isfinite (rig.detector->offsetsDb()[k])) << k;
        EXPECT_TRUE (std::isfinite (rig.detector->levelsDb()[k])) << k;
    }

    // The boosting band reaches its full 6 dB again, so non-finite input left its state usable.
    EXPECT_NEAR (rig.detector->offsetsDb()[band + 1], 6.0, 1.0e-9);
}

} // namespace
} // namespace qn::plugin
