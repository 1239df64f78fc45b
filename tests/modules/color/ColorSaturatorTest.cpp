#include "modules/color/StyleShapers.h"
#include "tests/modules/color/ColorTestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace
{
using namespace qn::color;
using namespace qn::color::test;

const double drives[] = { 0.0, 0.25, 0.5, 0.75, 1.0 };

// One saturator seen through a common face, so that every case runs over the three styles.
struct Style
{
    const char* name;
    std::function<void (double rate)> prepare;
    std::function<void (float drive, float character)> setParams;
    std::function<float (float)> process;
    std::function<float (float)> processDry;
    std::function<void()> clearStates;
};

template <typename Shaper>
Style styleOf (const char* name, Shaper& s)
{
    return { name, [&s] (double r) { s.prepare (r); }, [&s] (float d, float c) { s.setParams (d, c); },
             [&s] (float x) { return s.process (x); }, [&s] (float x) { return s.processDry (x); },
             [&s] { s.clearStates(); } };
}

struct Shapers
{
    PreampShaper preamp;
    TubeShaper tube;
    TapeShaper tape;
    std::vector<Style> all { styleOf ("Preamp", preamp), styleOf ("Tube", tube), styleOf ("Tape", tape) };
};

std::vector<float> render (Style& s, const std::vector<float>& in, bool dry = false)
{
    std::vector<float> out (in.size());

    for (size_t k = 0; k < in.size(); ++k)
        out[k] = dry ? s.processDry (in[k]) : s.process (in[k]);

    return out;
}

std::vector<float> renderFresh (Style& s, float drive, float character, const std::vector<float>& in, bool dry = false)
{
    s.prepare (osRate);
    s.setParams (drive, character);
    return render (s, in, dry);
}

// 0.25 s settling, then 0.25 s (250 cycles of 1 kHz) measured.
constexpr int settle = 96000;
constexpr int span = 96000;

TEST (ColorSaturators, PreampAndTubeKeepATinySineAtUnityAtEveryDrive)
{
    Shapers shapers;
    const auto in = sine (1000.0, dbToGain (-60.0), settle + span);

    for (auto* s : { &shapers.all[0], &shapers.all[1] })
        for (const auto drive : drives)
            for (const auto character : { -1.0f, 0.0f, 1.0f })
            {
                const auto out = renderFresh (*s, (float) drive, character, in);
                EXPECT_NEAR (gainToDb (amplitudeAt (out, 1000.0, settle, span) / dbToGain (-60.0)), 0.0, 0.05)
                    << s->name << " drive " << drive << " character " << character;
            }
}

TEST (ColorSaturators, TapeStaysOddWhilePreampAndTubeAddASecondHarmonic)
{
    Shapers shapers;
    const auto in = sine (1000.0, dbToGain (-12.0), settle + span);

    for (auto& s : shapers.all)
        for (const auto drive : { 0.5f, 1.0f })
        {
            const auto h = harmonics (renderFresh (s, drive, 0.0f, in), 1000.0, settle, span, 6);
            const auto strongestOdd = std::max (h[3], h[5]);
            const auto strongestEven = std::max ({ h[2], h[4], h[6] });

            if (std::string (s.name) == "Tape")
                EXPECT_LT (gainToDb (strongestEven / strongestOdd), -60.0) << "drive " << drive;
            else
                EXPECT_GT (gainToDb (h[2] / h[1]), -60.0) << s.name << " drive " << drive;
        }
}

TEST (ColorSaturators, DistortionRisesWithDrive)
{
    Shapers shapers;
    const auto in = sine (1000.0, dbToGain (-12.0), settle + span);

    for (auto& s : shapers.all)
    {
        auto previous = -1.0;

        for (const auto drive : drives)
        {
            const auto t = thd (renderFresh (s, (float) drive, 0.0f, in), 1000.0, settle, span);
            EXPECT_GT (t, previous) << s.name << " drive " << drive;
            previous = t;
        }
    }
}

TEST (ColorSaturators, AConstantSettlesToZeroThroughTubeAndTapeAndHoldsThroughPreamp)
{
    Shapers shapers;
    const std::vector<float> in ((size_t) (2.0 * osRate), 0.4f);

    for (auto& s : shapers.all)
    {
        const auto out = renderFresh (s, 0.75f, 0.5f, in);
        const auto last = out.back();

        if (std::string (s.name) == "Preamp")
        {
            // Saturated and bias-corrected, then held.
            EXPECT_GT (last, 0.01f);
            EXPECT_LT (last, 0.4f);
            EXPECT_EQ (out[out.size() - 1000], last);
        }
        else
        {
            EXPECT_NEAR (last, 0.0f, 1e-4f) << s.name;
        }
    }
}

TEST (ColorSaturators, TapeMagnetisationStandsStillOnAHeldInput)
{
    TapeShaper tape;
    tape.prepare (osRate);
    tape.setParams (1.0f, 0.0f);

    for (const auto x : sine (700.0, 0.8, 1000))
        (void) tape.process (x);

    // Hold the last value: once the emphasis has settled the driven signal stands still.
    for (int k = 0; k < 20000; ++k)
        (void) tape.process (0.37f);

    const auto held = tape.getMagnetisation();
    EXPECT_NE (held, 0.0);

    for (int k = 0; k < 400000; ++k)
        (void) tape.process (0.37f);

    EXPECT_EQ (tape.getMagnetisation(), held);
}

TEST (ColorSaturators, DryCompanionMatchesTheWetPathAtLowLevelAndNotWhenDriven)
{
    // A 10 kHz tone shows any mismatch of the half-sample delays. The Tape's magnetisation adds a
    // part that shrinks with the level, so "quiet" is -90 dBFS.
    Shapers shapers;

    for (auto& s : shapers.all)
        for (const auto drive : { 0.0f, 1.0f })
        {
            for (const auto levelDb : { -90.0, -6.0 })
            {
                const auto in = sine (10000.0, dbToGain (levelDb), settle + span);
                s.prepare (osRate);
                s.setParams (drive, 0.3f);
                std::vector<float> difference (in.size()), dry (in.size());

                for (size_t k = 0; k < in.size(); ++k)
                {
                    const auto w = s.process (in[k]);
                    dry[k] = s.processDry (in[k]);
                    difference[k] = w - dry[k];
                }

                const auto ratioDb = gainToDb (rms (difference, settle, span) / rms (dry, settle, span));

                if (levelDb < -30.0)
                {
                    EXPECT_LT (ratioDb, -40.0) << s.name << " drive " << drive;
                }
                else if (drive == 1.0f)
                {
                    EXPECT_GT (ratioDb, -20.0) << s.name << " drive " << drive;
                }
            }
        }
}

TEST (ColorSaturators, HostileInputsNeverGiveANonFiniteOutput)
{
    const auto inf = std::numeric_limits<float>::infinity();
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<std::vector<float>> sequences {
        { 0.5f, 0.5f, 0.5f, 0.5f, -0.5f, -0.5f, 0.0f, 0.0f },
        { 1e6f, -1e6f, 1e6f, 1e6f, -1e6f, 0.0f, 1e6f, 1e-3f },
        { 3e7f, -3e38f, 3e38f, 0.1f },
        { inf, -inf, inf, inf, 0.2f, -inf },
        { nan, 0.3f, nan, nan, -0.3f },
        { 1e-40f, -1e-42f, 1e-45f, 1e-40f, 0.0f, 1e-38f },
    };

    Shapers shapers;

    for (auto& s : shapers.all)
        for (const auto drive : { 0.0f, 1.0f })
            for (const auto character : { -1.0f, 1.0f })
            {
                s.prepare (osRate);
                s.setParams (drive, character);

                for (size_t q = 0; q < sequences.size(); ++q)
                    for (int repeat = 0; repeat < 50; ++repeat)
                        for (const auto x : sequences[q])
                        {
                            const auto w = s.process (x);
                            const auto d = s.processDry (x);
                            ASSERT_TRUE (std::isfinite (w) && std::isfinite (d)) << s.name << " sequence " << q;
                        }
            }
}

TEST (ColorSaturators, ParameterChangesRecomputeTheCachedLogCosh)
{
    // A slow ramp keeps the antialiasing on its division branch, where a stale remembered logCosh
    // (from the old gain or bias) would divide a finite error by a tiny step.
    const struct { float drive0, character0, drive1, character1; } changes[] = {
        { 0.5f, -1.0f, 0.5f, 1.0f },  // character alone
        { 0.2f, 0.0f, 0.9f, 0.0f },   // drive alone
    };

    for (const auto& c : changes)
    {
        PreampShaper preamp;
        preamp.prepare (osRate);
        preamp.setParams (c.drive0, c.character0);
        float last = 0.0f;

        for (int k = 0; k < 2000; ++k)
            last = preamp.process (0.02f + 1e-4f * (float) k);

        preamp.setParams (c.drive1, c.character1);
        auto worstJump = 0.0f;

        for (int k = 2000; k < 2100; ++k)
        {
            const auto y = preamp.process (0.02f + 1e-4f * (float) k);
            worstJump = std::max (worstJump, std::abs (y - last));
            last = y;
        }

        EXPECT_LT (worstJump, 0.1f) << c.drive1 << " " << c.character1;
    }
}

TEST (ColorSaturators, ClearingKeepsCoefficientsAndPrepareForgetsThem)
{
    Shapers shapers;
    Shapers fresh;
    const auto noiseLike = sine (3100.0, 0.7, 5000);
    const auto probe = sine (2000.0, 0.5, 4000);

    for (size_t i = 0; i < shapers.all.size(); ++i)
    {
        auto& s = shapers.all[i];
        auto& f = fresh.all[i];

        // Cleared states with the coefficients kept behave like a freshly prepared saturator.
        s.prepare (osRate);
        s.setParams (0.8f, 0.6f);
        (void) render (s, noiseLike);
        s.clearStates();
        EXPECT_EQ (render (s, probe), renderFresh (f, 0.8f, 0.6f, probe)) << s.name;

        // A new rate with the same parameter values must still redesign the rate-dependent filters.
        s.prepare (96000.0);
        s.setParams (0.8f, 0.6f);
        f.prepare (96000.0);
        f.setParams (0.8f, 0.6f);
        EXPECT_EQ (render (s, probe), render (f, probe)) << s.name;
        EXPECT_EQ (render (s, probe, true), render (f, probe, true)) << s.name;
    }
}

TEST (ColorSaturators, StyleShapersDriveAllSixAndClearOneChannel)
{
    StyleShapers all;
    all.prepare (osRate);
    all.setParams (1.0f, 0.0f);
    PreampShaper reference;
    reference.prepare (osRate);
    reference.setParams (1.0f, 0.0f);
    const auto in = sine (1000.0, 0.5, 2000);

    for (const auto x : in)
    {
        const auto r = reference.process (x);
        EXPECT_EQ (all.preamp[1].process (x), r);
        (void) all.preamp[0].process (x);
    }

    // Clearing channel 0 leaves channel 1 as it is.
    all.clearChannel (0);
    reference.clearStates();
    EXPECT_EQ (all.preamp[0].process (0.25f), reference.process (0.25f));
    EXPECT_NE (all.preamp[1].process (0.25f), all.preamp[0].process (0.1f));
}

// The largest difference between two renderings, infinite where only one is finite or their lengths
// differ.
double largestDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return std::numeric_limits<double>::infinity();

    auto worst = 0.0;

    for (size_t k = 0; k < a.size(); ++k)
    {
        if (std::isfinite (a[k]) != std::isfinite (b[k]))
            return std::numeric_limits<double>::infinity();

        if (std::isfinite (a[k]))
            worst = std::max (worst, std::abs ((double) a[k] - (double) b[k]));
    }

    return worst;
}

// Bit for bit (bound 0), or within bound of full scale.
void expectSameWithin (const std::vector<float>& a, const std::vector<float>& b, double bound, const std::string& what)
{
    if (bound == 0.0)
        EXPECT_EQ (a, b) << what;
    else
        EXPECT_LT (largestDifference (a, b), bound) << what;
}

// The Preamp's block forms run their low-passes eight samples apart instead of one after another, the
// Tube's its recursions two samples a step, the Tape's evaluate shorter exponentials; they stay within
// -120 dB of full scale of their sample forms (ColorSaturatorBound and ColorTapeShaper bound them against
// the references).
constexpr double blockFormBound = 1.0e-6;

// The block form against process and processDry sample by sample, fed the same signal in uneven blocks
// with parameter changes between them (which invalidate remembered antialiasing values).
template <typename Shaper>
void expectBlockFormMatchesSampleForm (const char* name, double bound = 0.0)
{
    const auto inf = std::numeric_limits<float>::infinity();
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    auto in = sine (3100.0, 0.9, 3000);

    // Held values (short antialiasing steps), slow creeps, hostile and huge values.
    in.insert (in.end(), 300, 0.25f);

    for (int k = 0; k < 300; ++k)
        in.push_back (0.1f + 1.0e-7f * (float) k);

    in.insert (in.end(), { nan, 0.5f, inf, -inf, 1.0e6f, -3.0e38f, 0.0f, 1.0e-40f, -0.7f });

    for (const auto drive : { 0.0f, 0.45f, 1.0f })
    {
        Shaper sampled, blocked;
        sampled.prepare (osRate);
        blocked.prepare (osRate);
        std::vector<float> wetA, dryA, wetB (in.size()), dryB (in.size());
        std::vector<double> work ((size_t) Shaper::workSize (256));
        size_t start = 0;

        for (size_t b = 0; start < in.size(); ++b)
        {
            const auto n = std::min ((size_t) (b % 3 == 0 ? 1 : b % 3 == 1 ? 7 : 256), in.size() - start);
            const auto d = drive + 0.01f * (float) (b % 2);
            const auto character = b % 5 == 0 ? 0.5f : -0.25f;
            sampled.setParams (d, character);
            blocked.setParams (d, character);

            for (size_t i = start; i < start + n; ++i)
            {
                wetA.push_back (sampled.process (in[i]));
                dryA.push_back (sampled.processDry (in[i]));
            }

            blocked.processBlock (in.data() + start, wetB.data() + start, dryB.data() + start, (int) n, work.data());
            start += n;
        }

        expectSameWithin (wetA, wetB, bound, std::string (name) + " wet, drive " + std::to_string (drive));
        expectSameWithin (dryA, dryB, bound, std::string (name) + " dry, drive " + std::to_string (drive));
    }
}

// The drive-ramp form against setParams, process and processDry sample by sample: the drive sweeps up
// through every bend of the coefficient curves and back, the character changes between uneven blocks,
// hostile and held inputs pass, and a settled continuation after the ramp must join it.
template <typename Shaper>
void expectDriveRampMatchesSampleForm (const char* name, double bound = 0.0)
{
    const auto inf = std::numeric_limits<float>::infinity();
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    auto in = sine (2300.0, 0.8, 4000);
    in.insert (in.end(), { nan, 0.5f, inf, -inf, 1.0e6f, -3.0e38f, 0.0f, 1.0e-40f, -0.7f });
    in.insert (in.end(), 300, 0.25f);

    std::vector<float> drive (in.size());

    for (size_t k = 0; k < drive.size(); ++k)
        drive[k] = 1.0f - std::abs (1.0f - 2.0f * (float) k / (float) (drive.size() - 1));

    std::vector<double> work ((size_t) Shaper::driveRampWorkSize (256)), coefficients ((size_t) Shaper::driveRampCoefficientCount (256));
    Shaper sampled, ramped;

    for (auto* shaper : { &sampled, &ramped })
        shaper->prepare (osRate);

    std::vector<float> wetA, dryA, wetB (in.size()), dryB (in.size());
    size_t start = 0;
    float character = 0.0f;

    for (size_t b = 0; start < in.size(); ++b)
    {
        const auto n = std::min ((size_t) (b % 3 == 0 ? 1 : b % 3 == 1 ? 7 : 256), in.size() - start);
        character = b % 5 == 0 ? 0.5f : -0.25f;

        for (size_t i = start; i < start + n; ++i)
        {
            sampled.setParams (drive[i], character);
            wetA.push_back (sampled.process (in[i]));
            dryA.push_back (sampled.processDry (in[i]));
        }

        Shaper::driveRampCoefficients (drive.data() + start, character, (int) n, coefficients.data());
        ramped.processDriveRamp (in.data() + start, wetB.data() + start, dryB.data() + start, (int) n, drive.data() + start,
                                 character, coefficients.data(), work.data());
        start += n;
    }

    sampled.setParams (drive.back(), character);
    ramped.setParams (drive.back(), character);

    // The settled block form must take over the ramp's remembered values as the sample form does.
    auto blocked = ramped;
    const auto after = sine (900.0, 0.6, 64);
    std::vector<float> wetC (after.size()), dryC (after.size()), dryAfter;
    std::vector<double> blockWork ((size_t) Shaper::workSize ((int) after.size()));
    blocked.processBlock (after.data(), wetC.data(), dryC.data(), (int) after.size(), blockWork.data());
    const auto settledFrom = wetA.size();

    for (const auto x : after)
    {
        wetA.push_back (sampled.process (x));
        dryAfter.push_back (sampled.processDry (x));
        wetB.push_back (ramped.process (x));
    }

    expectSameWithin (wetA, wetB, bound, std::string (name) + " wet");
    expectSameWithin (dryA, dryB, bound, std::string (name) + " dry");
    expectSameWithin (std::vector<float> (wetA.begin() + (std::ptrdiff_t) settledFrom, wetA.end()), wetC, bound,
                      std::string (name) + " settled wet");
    expectSameWithin (dryAfter, dryC, bound, std::string (name) + " settled dry");
}

TEST (ColorSaturators, DriveRampFormsGiveTheSampleBySampleResults)
{
    expectDriveRampMatchesSampleForm<PreampShaper> ("Preamp", blockFormBound);
    expectDriveRampMatchesSampleForm<TubeShaper> ("Tube", blockFormBound);
    expectDriveRampMatchesSampleForm<TapeShaper> ("Tape", blockFormBound);
}

TEST (ColorSaturators, BlockFormsGiveTheSampleBySampleResults)
{
    expectBlockFormMatchesSampleForm<PreampShaper> ("Preamp", blockFormBound);
    expectBlockFormMatchesSampleForm<TubeShaper> ("Tube", blockFormBound);
    expectBlockFormMatchesSampleForm<TapeShaper> ("Tape", blockFormBound);
}

} // namespace

namespace
{
// Blocks without the dry companion (dry null, as while nobody watches the saturation) leave the wet
// output as it was, bit for bit, in the block and drive-ramp forms; once the companion is asked for again
// it starts from the wet path's states and joins a companion that never stopped as its filters settle.
template <typename Shaper>
void expectSkippedCompanionLeavesWetAndComesBack (const char* name)
{
    constexpr int block = 256;
    const auto in = sine (1500.0, 0.7, 600 * block);
    std::vector<float> drive ((size_t) block);
    std::vector<double> work ((size_t) std::max (Shaper::workSize (block), Shaper::driveRampWorkSize (block)));
    std::vector<double> coefficients ((size_t) Shaper::driveRampCoefficientCount (block));
    Shaper always, skipping;

    for (auto* s : { &always, &skipping })
    {
        s->prepare (osRate);
        s->setParams (0.6f, 0.2f);
    }

    std::vector<float> wetA ((size_t) block), dryA ((size_t) block), wetB ((size_t) block), dryB ((size_t) block);
    auto worstEarly = 0.0, worstLate = 0.0;

    for (int b = 0; b < 600; ++b)
    {
        const auto* x = in.data() + b * block;
        const auto skip = b >= 100 && b < 300;
        const auto ramping = b % 7 == 3;

        if (ramping)
        {
            for (int i = 0; i < block; ++i)
                drive[(size_t) i] = 0.6f + 0.1f * std::sin (0.01f * (float) (b * block + i));

            Shaper::driveRampCoefficients (drive.data(), 0.2f, block, coefficients.data());
            always.processDriveRamp (x, wetA.data(), dryA.data(), block, drive.data(), 0.2f, coefficients.data(), work.data());
            skipping.processDriveRamp (x, wetB.data(), skip ? nullptr : dryB.data(), block, drive.data(), 0.2f, coefficients.data(),
                                       work.data());
        }
        else
        {
            always.setParams (0.6f, 0.2f);
            skipping.setParams (0.6f, 0.2f);
            always.processBlock (x, wetA.data(), dryA.data(), block, work.data());
            skipping.processBlock (x, wetB.data(), skip ? nullptr : dryB.data(), block, work.data());
        }

        ASSERT_EQ (wetA, wetB) << name << " block " << b;

        // Its second block after it came back, and from 0.1 s on.
        auto& worst = b >= 450 ? worstLate : worstEarly;

        if (b == 301 || b >= 450)
            for (int i = 0; i < block; ++i)
                worst = std::max (worst, (double) std::abs (dryA[(size_t) i] - dryB[(size_t) i]));
    }

    EXPECT_LT (worstEarly, 0.02) << name;
    EXPECT_LT (worstLate, 1.0e-4) << name;
}
} // namespace

TEST (ColorSaturators, BlocksWithoutTheDryCompanionLeaveTheWetOutputAndTheCompanionComesBack)
{
    expectSkippedCompanionLeavesWetAndComesBack<PreampShaper> ("Preamp");
    expectSkippedCompanionLeavesWetAndComesBack<TubeShaper> ("Tube");
    expectSkippedCompanionLeavesWetAndComesBack<TapeShaper> ("Tape");
}
