/*
 * Tests SidechainFilter, a cascade of four biquad sections set by highPassHz, lowPassHz and
 * sampleRate. As the indexing below shows, sections 0 and 1 hold the high pass and sections 2 and
 * 3 the low pass. The tests measure steady sine gain through processSample and compare coefficient
 * sets to check the corner clamping and when update redesigns. They also check that prepare keeps
 * the corners while clearing state, and that non-finite samples and section states are absorbed.
 */
#include "modules/common/SidechainFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace qn::dsp
{
namespace
{
// The rate shared by the helpers. gainDbAt generates its sine at this rate whatever rate the
// filter was prepared at.
constexpr double fs = 48000.0;

// Returns the filter by value, so each caller owns its own state. The corners are set before
// prepare so they are in place when prepare runs.
SidechainFilter filterOf (double highPassHz, double lowPassHz, double rate = fs)
{
    SidechainFilter f;
    f.highPassHz = highPassHz;
    f.lowPassHz = lowPassHz;
    f.prepare (rate);
    return f;
}

/** Steady gain in dB of a sine through the filter, measured after it settled. */
double gainDbAt (SidechainFilter f, double hz)
{
    // The filter is taken by value, so measuring never disturbs the caller's copy. Settling lasts
    // at least 0.5 s or 40 periods, whichever is longer. At 25 Hz that is 1.6 s, 76800 samples.
    const auto settle = (int) (fs * std::max (0.5, 40.0 / hz));
    // Measuring lasts at least 0.25 s or 20 periods; at 25 Hz that is 0.8 s.
    const auto measure = (int) (fs * std::max (0.25, 20.0 / hz));
    double in = 0.0, out = 0.0;

    for (int i = 0; i < settle + measure; ++i)
    {
        const auto x = std::sin (2.0 * std::numbers::pi * hz * i / fs);
        const auto y = f.processSample (x);

        if (i >= settle)
        {
            in += x * x;
            out += y * y;
        }
    }

    // This is the ratio of output to input energy over the same samples. The -6.02 dB expected at
    // a corner is a power ratio of 1/4, which is half the amplitude.
    return 10.0 * std::log10 (out / in);
}

// Compares only the coefficients b0, b1, b2, a1 and a2, and exactly, so it shows the same design
// was computed. The states s1 and s2 are not compared.
bool sameCoefficients (const BiquadSection& a, const BiquadSection& b)
{
    return a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 && a.a2 == b.a2;
}

bool isIdentity (const BiquadSection& s)
{
    // The tests treat a default-constructed section as the passing, identity section.
    return sameCoefficients (s, BiquadSection {});
}

TEST (SidechainFilter, SixDecibelsDownAtEachCornerAndFortyEightTwoOctavesOut)
{
    const auto f = filterOf (100.0, 2000.0);

    struct Case
    {
        double hz, db, tolerance;
    };

    // At either corner the pair of sections gives -6.02 dB. Two octaves below 100 Hz, at 25 Hz,
    // the response is 48 dB down. 450 Hz lies between the corners and passes at 0 dB.
    for (const auto& c : { Case { 100.0, -6.02, 0.05 },
                           Case { 2000.0, -6.02, 0.05 },
                           Case { 25.0, -48.0, 1.0 },
                           Case { 8000.0, -51.35, 0.1 }, // the bilinear design steepens toward Nyquist
                           Case { 450.0, 0.0, 0.1 } })
        EXPECT_NEAR (gainDbAt (f, c.hz), c.db, c.tolerance) << c.hz << " Hz";

    // A fresh filter covers the whole band.
    EXPECT_NEAR (gainDbAt (filterOf (20.0, 20000.0), 1000.0), 0.0, 0.05);
}

TEST (SidechainFilter, CornersAreClampedIntoTheBand)
{
    struct Case
    {
        double asked, designed;
    };

    // Corners asked for below 1 Hz, negative ones included, are designed at 1 Hz. Corners above
    // the band are designed at 0.49 times the rate, which is 23520 Hz at 48 kHz.
    for (const auto& c : { Case { 0.5, 1.0 }, Case { -10.0, 1.0 }, Case { 30000.0, 0.49 * fs } })
    {
        // The same value is given for both corners, so one case checks the high-pass and the
        // low-pass clamping across all four sections.
        const auto clamped = filterOf (c.asked, c.asked);
        const auto reference = filterOf (c.designed, c.designed);

        for (size_t k = 0; k < 4; ++k)
            EXPECT_TRUE (sameCoefficients (clamped.sections[k], reference.sections[k])) << c.asked << " Hz, section " << k;
    }
}

TEST (SidechainFilter, RedesignsOnlyWhenACornerChanges)
{
    auto f = filterOf (100.0, 5000.0);
    // A poked coefficient: if it survives update, no design ran.
    const auto marker = 12345.0;
    f.sections[0].b0 = marker;

    // Same corners, or a new rate alone: no design.
    f.update();
    // A new rate alone does not redesign. The next corner change then designs for 96 kHz, as the
    // high-pass comparison below confirms.
    f.sampleRate = 96000.0;
    f.update();
    EXPECT_EQ (f.sections[0].b0, marker);

    f.lowPassHz = 4000.0;
    f.update();
    EXPECT_NE (f.sections[0].b0, marker);
    EXPECT_TRUE (sameCoefficients (f.sections[0], butterworthHighPass (100.0, 96000.0)));

    // A NaN corner redesigns on every update and leaves its side passing.
    f.lowPassHz = std::numeric_limits<double>::quiet_NaN();
    f.update();
    f.sections[0].b0 = marker;
    // Poking again after one update shows that a NaN corner designs again on each later update,
    // unlike a pair of unchanged finite corners.
    f.update();
    EXPECT_NE (f.sections[0].b0, marker);
    // The NaN low pass leaves sections 2 and 3 passing, while the 100 Hz high pass in section 0
    // stays designed.
    EXPECT_TRUE (isIdentity (f.sections[2]) && isIdentity (f.sections[3]));
    EXPECT_FALSE (isIdentity (f.sections[0]));

    // Not-positive rates pass everything.
    const auto zeroRate = [] {
        SidechainFilter g;
        g.highPassHz = 100.0;
        // Rate 0 is set directly, without prepare, so update alone must leave every section
        // passing.
        g.sampleRate = 0.0;
        g.update();
        return g;
    }();

    for (const auto& s : zeroRate.sections)
        EXPECT_TRUE (isIdentity (s));
}

TEST (SidechainFilter, PrepareKeepsCornersAndClearsState)
{
    auto f = filterOf (200.0, 2000.0);
    for (int i = 0; i < 100; ++i)
        (void) f.processSample (1.0);

    // A negative rate is refused: the earlier 48 kHz rate and both corners stay. The states built
    // up by 100 samples of 1.0 are still cleared.
    f.prepare (-1.0);
    EXPECT_EQ (f.sampleRate, 48000.0);
    EXPECT_EQ (f.highPassHz, 200.0);
    EXPECT_EQ (f.lowPassHz, 2000.0);

    for (const auto& s : f.sections)
        EXPECT_TRUE (s.s1 == 0.0 && s.s2 == 0.0);
}

TEST (SidechainFilter, NonFiniteSamplesAndStatesAreAbsorbed)
{
    auto f = filterOf (100.0, 5000.0);
    // A twin fed the value the first filter should treat its input as, so exact equality shows the
    // two are equivalent.
    auto reference = filterOf (100.0, 5000.0);

    // A non-finite input counts as 0.
    for (const auto x : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
        EXPECT_EQ (f.processSample (x), reference.processSample (0.0));

    // A section whose state turned non-finite restarts from zero; the others run on.
    for (int i = 0; i < 50; ++i)
    {
        (void) f.processSample (0.5);
        (void) reference.processSample (0.5);
    }

    // Only section 2's state is corrupted, and the reference resets just that section. Equality
    // then shows the other three sections keep their state.
    f.sections[2].s1 = std::numeric_limits<double>::infinity();
    reference.sections[2].resetState();
    EXPECT_EQ (f.processSample (0.25), reference.processSample (0.25));
    // The corrupted state is replaced, not carried on.
    EXPECT_TRUE (std::isfinite (f.sections[2].s1));
}

} // namespace
} // namespace qn::dsp
