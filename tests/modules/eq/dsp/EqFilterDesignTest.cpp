/*
 * Tests the band filter design functions, mostly by rendering each designed cascade and measuring
 * its gain at probe frequencies. A table of defining magnitudes covers each band type at 48 and 96
 * kHz. Other tests check fixed reference coefficients, section counts per slope, clamping of
 * inputs, acceptance of every reachable design by installBandDesign, refusal without side effects
 * and keeping or clearing filter state. The last tests check that the response evaluators match
 * rendering and that the whole-EQ power response uses only active, unbypassed bands read through a
 * parameter reader.
 */
#include "modules/eq/dsp/BandFilterSet.h"
#include "modules/eq/dsp/EqFilterDesign.h"
#include "tests/modules/eq/dsp/EqTestSignals.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <tuple>

namespace qn::plugin
{
namespace
{
using namespace qn::plugin::test;

// Band with placement 0; shape is set after bandOf, since bandOf is not given it here.
EqBandRecord makeBand (int type, double freq, double gain, double q, double shape = 0.5, double slope = 12.0)
{
    auto b = bandOf (type, freq, gain, q, 0, slope);
    b.shape = shape;
    return b;
}

// Designs into a fresh BandSections with the given gain scale; the result's count says how many
// sections were used.
BandSections designed (const EqBandRecord& band, double sampleRate, double gainScale = 1.0)
{
    BandSections s;
    designBandFilter (band, sampleRate, gainScale, s);
    return s;
}

// Magnitude in dB of an analog shelf with fourth-power terms, where omega and the corner are
// fractions of Nyquist. It is 0 dB at omega 0 and tends to 20·log10(gain) far above the corner. At
// omega equal to the corner it is 10·log10(gain), half the shelf's dB.
double analogShelfDb (double omega, double cornerNyquist, double gain)
{
    const auto w4 = std::pow (omega, 4.0), c4 = std::pow (cornerNyquist, 4.0);
    return 10.0 * std::log10 ((gain * w4 + c4) / (w4 / gain + c4));
}

//==============================================================================
/** One defining magnitude: a band, a probe frequency (0 = DC, -1 = Nyquist) and the gain it must have there. */
struct MagnitudeCase
{
    // Carries the rate in text so cases at different rates stay distinct.
    std::string name;
    double fs;
    EqBandRecord band;
    double probeHz;
    double expectedDb;
};

void PrintTo (const MagnitudeCase& c, std::ostream* os)
{
    *os << c.name;
}

using Triple = std::tuple<double, double, double>;
using Pair = std::pair<double, double>;

// Builds every defining case for one rate; add appends the rate to the name.
std::vector<MagnitudeCase> definingMagnitudes (double fs)
{
    std::vector<MagnitudeCase> cases;
    const auto add = [&] (std::string name, EqBandRecord band, double probe, double expected)
    { cases.push_back ({ name + " at " + std::to_string ((int) fs), fs, band, probe, expected }); };

    for (const auto& [f, gain, q] : std::initializer_list<Triple> { { 1000.0, 12.0, 1.0 }, { 80.0, -9.0, 3.0 }, { 12000.0, 6.0, 0.4 }, { 20.0, 6.0, 10.0 } })
    {
        const auto bell = makeBand (EqBandType::bell, f, gain, q);
        add ("matched bell at f", bell, f, gain);
        add ("matched bell at DC", bell, 0.0, 0.0);
    }

    for (const auto slope : { 24.0, 36.0, 48.0, 72.0, 96.0 })
    {
        const auto f = 2000.0, q = 2.0, gain = -15.0;
        const auto bell = makeBand (EqBandType::bell, f, gain, q, 0.5, slope);
        // Edges at (u ∓ delta)·f are spaced f / q apart with f as their geometric mean. For
        // example, q = 2 gives delta 0.25 and edges near 1562 and 2562 Hz, where the gain must be
        // half of -15 dB.
        const auto delta = 1.0 / (2.0 * q), u = std::sqrt (1.0 + delta * delta);
        const auto tag = " slope " + std::to_string ((int) slope);
        add ("high-order bell at f" + tag, bell, f, gain);
        add ("high-order bell at lower edge" + tag, bell, (u - delta) * f, gain / 2.0);
        add ("high-order bell at upper edge" + tag, bell, (u + delta) * f, gain / 2.0);
        add ("high-order bell at DC" + tag, bell, 0.0, 0.0);
        add ("high-order bell at Nyquist" + tag, bell, -1.0, 0.0);
    }

    for (const auto slope : { 12.0, 18.0, 30.0, 48.0, 96.0 })
    {
        for (const auto q : { 0.7071067811865476, 0.5, 2.5 })
        {
            const auto tag = " slope " + std::to_string ((int) slope) + " q " + std::to_string (q);
            // At the corner a high- or low-pass must have magnitude q: 0.7071 gives -3.01 dB, 0.5
            // gives -6.02 dB, 2.5 gives +7.96 dB.
            add ("high-pass at corner" + tag, makeBand (EqBandType::highPass, 500.0, 0.0, q, 0.5, slope), 500.0, gainToDb (q));
            add ("low-pass at corner" + tag, makeBand (EqBandType::lowPass, 5000.0, 0.0, q, 0.5, slope), 5000.0, gainToDb (q));
        }
    }

    // A band-pass must pass its centre at exactly 0 dB, whatever its slope and Q.
    for (const auto& [slope, q] : std::initializer_list<Pair> { { 12.0, 0.5 }, { 24.0, 4.0 }, { 96.0, 1.5 } })
        add ("band-pass at centre slope " + std::to_string ((int) slope), makeBand (EqBandType::bandPass, 1000.0, 0.0, q, 0.5, slope), 1000.0, 0.0);

    for (const auto shape : { 0.0, 0.2, 0.8, 1.0 })
    {
        const auto tag = " shape " + std::to_string (shape);
        const auto low = makeBand (EqBandType::lowShelf, 300.0, 9.0, 0.7071, shape);
        const auto high = makeBand (EqBandType::highShelf, 3000.0, -12.0, 0.7071, shape);
        // For these shape values each shelf gives full gain on its own side, half the dB at the
        // corner and 0 dB on the other side.
        add ("cookbook low shelf at DC" + tag, low, 0.0, 9.0);
        add ("cookbook low shelf at corner" + tag, low, 300.0, 4.5);
        add ("cookbook low shelf at Nyquist" + tag, low, -1.0, 0.0);
        add ("cookbook high shelf at DC" + tag, high, 0.0, 0.0);
        add ("cookbook high shelf at corner" + tag, high, 3000.0, -6.0);
        add ("cookbook high shelf at Nyquist" + tag, high, -1.0, -12.0);
    }

    // The matched shelves equal the analog shelf at DC, Nyquist and their two matching frequencies.
    for (const auto& [f, gain] : std::initializer_list<Pair> { { 200.0, 10.0 }, { 4000.0, -8.0 } })
    {
        // Corner as a fraction of Nyquist; w1 and w2 are the two matching frequencies on that same
        // scale, turned back to Hz by multiplying by fs / 2.
        const auto c = 2.0 * f / fs;
        const auto w1 = c / std::sqrt (0.16 + 1.543 * c * c), w2 = c / std::sqrt (0.947 + 3.806 * c * c);
        const auto g = std::pow (10.0, gain / 20.0);
        const auto high = makeBand (EqBandType::highShelf, f, gain, 0.7071);
        const auto low = makeBand (EqBandType::lowShelf, f, gain, 0.7071);
        const auto tag = " " + std::to_string ((int) f) + " Hz";
        add ("matched high shelf at DC" + tag, high, 0.0, 0.0);
        add ("matched high shelf at Nyquist" + tag, high, -1.0, analogShelfDb (1.0, c, g));
        add ("matched high shelf at first match" + tag, high, w1 * fs / 2.0, analogShelfDb (w1, c, g));
        add ("matched high shelf at second match" + tag, high, w2 * fs / 2.0, analogShelfDb (w2, c, g));
        add ("matched low shelf at DC" + tag, low, 0.0, gain);
        // A low shelf is expected to be the gain times a high shelf of the inverse gain, hence
        // gain plus the analog shelf at 1 / g.
        add ("matched low shelf at Nyquist" + tag, low, -1.0, gain + analogShelfDb (1.0, c, 1.0 / g));
        add ("matched low shelf at first match" + tag, low, w1 * fs / 2.0, gain + analogShelfDb (w1, c, 1.0 / g));
    }

    for (const auto shape : { 0.5, 0.8 })
    {
        const auto tilt = makeBand (EqBandType::tiltShelf, 800.0, 12.0, 0.7071, shape);
        // A tilt splits its gain evenly: 12 dB becomes -6 dB at DC and +6 dB at Nyquist.
        add ("tilt at DC shape " + std::to_string (shape), tilt, 0.0, -6.0);
        add ("tilt at Nyquist shape " + std::to_string (shape), tilt, -1.0, 6.0);
    }

    // A notch must leave DC at 0 dB even with a gain set.
    add ("notch at DC", makeBand (EqBandType::notch, 1000.0, 12.0, 2.0), 0.0, 0.0);
    return cases;
}

// Joins the 48 kHz and 96 kHz case lists into one parameter set.
std::vector<MagnitudeCase> allDefiningMagnitudes()
{
    auto cases = definingMagnitudes (48000.0);
    const auto more = definingMagnitudes (96000.0);
    cases.insert (cases.end(), more.begin(), more.end());
    return cases;
}

class DefiningMagnitude : public ::testing::TestWithParam<MagnitudeCase>
{
};

TEST_P (DefiningMagnitude, RenderedGainMatchesWithinOneHundredthDb)
{
    const auto& c = GetParam();
    // A probe of -1 stands for Nyquist, taken as fs / 2.
    const auto probe = c.probeHz < 0.0 ? c.fs / 2.0 : c.probeHz;
    EXPECT_NEAR (measureGainDb (designed (c.band, c.fs), probe, c.fs), c.expectedDb, 0.01) << c.name;
}

INSTANTIATE_TEST_SUITE_P (EqFilterDesign,
                          DefiningMagnitude,
                          ::testing::ValuesIn (allDefiningMagnitudes()),
                          [] (const auto& info)
                          {
                              // Test names may hold only letters, digits and underscores, so every
                              // other character becomes '_'; the index keeps names with the same
                              // text unique.
                              std::string n;
                              for (auto ch : info.param.name)
                                  n += std::isalnum ((unsigned char) ch) ? ch : '_';
                              return n + "_" + std::to_string (info.index);
                          });

//==============================================================================
TEST (EqFilterDesign, MatchedBellHasItsPublishedCoefficients)
{
    // Fixed reference coefficients for a 1 kHz, +12 dB, Q 1 peak at 48 kHz, to within 1e-6.
    const auto c = designMatchedPeak (1000.0, 12.0, 1.0, 48000.0);
    EXPECT_NEAR (c.b0, 1.099786318, 1.0e-6);
    EXPECT_NEAR (c.b1, -1.930216319, 1.0e-6);
    EXPECT_NEAR (c.b2, 0.846991093, 1.0e-6);
    EXPECT_NEAR (c.a1, -1.919939378, 1.0e-6);
    EXPECT_NEAR (c.a2, 0.936500470, 1.0e-6);
}

TEST (EqFilterDesign, NotchRemovesItsFrequency)
{
    for (const auto fs : { 48000.0, 96000.0 })
        EXPECT_LT (measureGainDb (designed (makeBand (EqBandType::notch, 1000.0, 0.0, 2.0), fs), 1000.0, fs), -80.0);
}

TEST (EqFilterDesign, SectionCountsFollowTheSlope)
{
    struct CountCase
    {
        int type;
        double slope, gain;
        int sections;
    };

    // At 0 dB gain a 48 dB/oct bell needs no sections, while 12 dB/oct still gives one. A slope of
    // 120 is capped at the same 8 sections as 96. The band-pass at 96 uses 16, and type 11 gives
    // none.
    for (const auto& c : { CountCase { EqBandType::bell, 12.0, 6.0, 1 },
                           { EqBandType::bell, 17.9, 6.0, 1 },
                           { EqBandType::bell, 18.0, 6.0, 2 },
                           { EqBandType::bell, 60.0, 6.0, 6 },
                           { EqBandType::bell, 84.0, 6.0, 8 },
                           { EqBandType::bell, 96.0, 6.0, 8 },
                           { EqBandType::bell, 120.0, 6.0, 8 },
                           { EqBandType::bell, 48.0, 0.0, 0 },
                           { EqBandType::bell, 12.0, 0.0, 1 },
                           { EqBandType::highPass, 12.0, 0.0, 1 },
                           { EqBandType::highPass, 18.0, 0.0, 2 },
                           { EqBandType::highPass, 96.0, 0.0, 8 },
                           { EqBandType::bandPass, 96.0, 0.0, 16 },
                           { EqBandType::tiltShelf, 12.0, 6.0, 2 },
                           { 11, 12.0, 6.0, 0 } })
    {
        EXPECT_EQ (designed (makeBand (c.type, 1000.0, c.gain, 1.0, 0.5, c.slope), 48000.0).count, c.sections)
            << "type " << c.type << " slope " << c.slope << " gain " << c.gain;
    }

    // An odd Butterworth order starts with its first-order section, then the second-order ones.
    const auto hp18 = designed (makeBand (EqBandType::highPass, 1000.0, 0.0, 0.7071067811865476, 0.5, 18.0), 48000.0);
    // Order 3 (18 dB/oct) puts the first-order section first; its b2 and a2 are zero.
    EXPECT_EQ (hp18.sections[0].b2, 0.0);
    EXPECT_EQ (hp18.sections[0].a2, 0.0);
    double qs[8];
    bool firstOrder = false;
    // For order 3 there is one second-order Q, which must be 1, and the first-order flag is set.
    ASSERT_EQ (butterworthSectionQs (3, 0.7071067811865476, qs, firstOrder), 1);
    EXPECT_TRUE (firstOrder);
    EXPECT_NEAR (qs[0], 1.0, 1.0e-12);
}

TEST (EqFilterDesign, InputsAreClampedBeforeDesign)
{
    const auto fs = 48000.0;
    // 25 kHz lies above 0.475 × 48000 = 22800 Hz, so it must design exactly as 22800 Hz, byte for
    // byte, with the full 9 dB there.
    const auto atClamp = designed (makeBand (EqBandType::bell, 25000.0, 9.0, 2.0), fs);
    const auto atLimit = designed (makeBand (EqBandType::bell, 0.475 * fs, 9.0, 2.0), fs);
    EXPECT_NEAR (measureGainDb (atClamp, 22800.0, fs), 9.0, 0.01);
    EXPECT_EQ (std::memcmp (&atClamp.sections[0], &atLimit.sections[0], sizeof (SectionCoeffs)), 0);

    // The gain is clamped to 30 dB before the gain scale (itself at most 2) multiplies it.
    EXPECT_NEAR (measureGainDb (designed (makeBand (EqBandType::bell, 1000.0, 40.0, 1.0), fs, 1.5), 1000.0, fs), 45.0, 0.01);
    // A scale of 3 is held to 2, so -10 dB becomes -20 dB, not -30 dB.
    EXPECT_NEAR (measureGainDb (designed (makeBand (EqBandType::bell, 1000.0, -10.0, 1.0), fs, 3.0), 1000.0, fs), -20.0, 0.01);
    // A Q of 1000 still yields the full 10 dB at the centre.
    EXPECT_NEAR (measureGainDb (designed (makeBand (EqBandType::bell, 1000.0, 10.0, 1000.0), fs), 1000.0, fs), 10.0, 0.01);
    // A 3 Hz high-pass must be designed at the 10 Hz lower limit, so 10 Hz sits at the -3.01 dB
    // corner of Q 0.7071.
    EXPECT_NEAR (measureGainDb (designed (makeBand (EqBandType::highPass, 3.0, 0.0, 0.7071067811865476), fs), 10.0, fs), gainToDb (0.7071067811865476), 0.01);
}

TEST (EqFilterDesign, MatchedShelfIsIdentityAtUnityGain)
{
    // Gains within 5e-7 of unity must give the exact identity section, not a near-identity one.
    for (const auto gain : { 1.0, 1.0 + 5.0e-7, 1.0 - 5.0e-7 })
    {
        const auto c = designMatchedShelf (0.1, gain, false);
        EXPECT_EQ (c.b0, 1.0);
        EXPECT_EQ (c.b1, 0.0);
        EXPECT_EQ (c.b2, 0.0);
        EXPECT_EQ (c.a1, 0.0);
        EXPECT_EQ (c.a2, 0.0);
    }
}

//==============================================================================
TEST (EqFilterDesign, EveryReachableDesignIsAccepted)
{
    // The extremes of every parameter at the supported rates, including the gain scale's doubling.
    for (const auto fs : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (int type = 0; type < 8; ++type)
            for (int fi = 0; fi <= 12; ++fi)
                for (const auto q : { 0.025, 0.3, 1.0, 8.0, 40.0 })
                    for (const auto gain : { -30.0, -6.0, 0.0, 1.0e-7, 6.0, 30.0 })
                        for (const auto gainScale : { 0.0, 1.0, 2.0 })
                            for (const auto shape : { 0.0, 0.5, 1.0 })
                                for (const auto slope : { 12.0, 18.0, 48.0, 60.0, 96.0 })
                                {
                                    // Log-spaced from 10 Hz to 0.475·fs in 12 steps. For example,
                                    // fi = 12 at 48 kHz gives 22800 Hz.
                                    const auto f = 10.0 * std::pow (0.475 * fs / 10.0, fi / 12.0);
                                    const auto band = makeBand (type, f, gain, q, shape, slope);
                                    BandFilterSet set;
                                    ASSERT_TRUE (installBandDesign (set, band, fs, gainScale, true))
                                        << "type " << type << " f " << f << " q " << q << " gain " << gain << " x" << gainScale
                                        << " shape " << shape << " slope " << slope << " at " << fs;
                                }
}

TEST (EqFilterDesign, SlowPoleDesignsAreAppliedAndSoundAsDesigned)
{
    struct SlowCase
    {
        EqBandRecord band;
        double fs, probeHz, expectedDb;
    };

    for (const auto& c : { SlowCase { makeBand (EqBandType::bell, 20.0, 6.0, 10.0), 48000.0, 20.0, 6.0 },
                           SlowCase { makeBand (EqBandType::highPass, 20.0, 0.0, 0.7071067811865476, 0.5, 96.0), 192000.0, 20.0, -3.0103 },
                           SlowCase { makeBand (EqBandType::highPass, 20.0, 0.0, 0.7071067811865476, 0.5, 96.0), 192000.0, 40.0, 0.0 } })
    {
        BandFilterSet set;
        ASSERT_TRUE (installBandDesign (set, c.band, c.fs, 1.0, true));

        // Render through the installed set itself.
        const auto settle = settleSamples (designed (c.band, c.fs));
        // Eight periods of the probe; settleSamples of the cascade is skipped first so the
        // start-up transient does not enter the measurement.
        const auto window = 8 * (int) (c.fs / c.probeHz);
        std::vector<double> left ((size_t) (settle + window)), right (left.size());

        for (size_t n = 0; n < left.size(); ++n)
            left[n] = right[n] = std::sin (2.0 * pi * c.probeHz * (double) n / c.fs);

        // Renders through the installed set itself, not the standalone cascade used elsewhere.
        set.process (left.data(), right.data(), (int) left.size());
        EXPECT_NEAR (gainToDb (toneAmplitude (left, c.probeHz, c.fs, (size_t) settle, (size_t) window)), c.expectedDb, 0.01);
        // Both channels got the same input, so they must come out identical.
        EXPECT_EQ (left, right);
    }
}

TEST (EqFilterDesign, RefusedDesignLeavesTheSetUntouched)
{
    BandFilterSet set;
    auto band = makeBand (EqBandType::bell, 1000.0, 6.0, 1.0, 0.5, 48.0);
    // A non-default placement and processed audio give the set state that a refused install must
    // keep.
    band.placement = 3;
    ASSERT_TRUE (installBandDesign (set, band, 48000.0, 1.0, true));

    std::vector<double> left (100, 0.5), right (100, -0.25);
    set.process (left.data(), right.data(), 100);

    // Snapshot to compare whole-object memory against after each refused install.
    BandFilterSet before = set;

    for (const auto& bad : { makeBand (EqBandType::bell, std::numeric_limits<double>::quiet_NaN(), 6.0, 1.0),
                             makeBand (EqBandType::highPass, 1000.0, 0.0, std::numeric_limits<double>::quiet_NaN(), 0.5, 96.0) })
    {
        auto refused = bad;
        refused.placement = 1;
        // A NaN frequency or NaN Q must be refused, and neither the placement (1 here) nor any
        // state or coefficient may be written.
        EXPECT_FALSE (installBandDesign (set, refused, 48000.0, 1.0, true));
        EXPECT_EQ (std::memcmp (&set, &before, sizeof (BandFilterSet)), 0);
    }
}

TEST (EqFilterDesign, InstallKeepsOrClearsTheState)
{
    const auto band = makeBand (EqBandType::bell, 1000.0, 6.0, 1.0);

    for (const bool clear : { false, true })
    {
        BandFilterSet set;
        ASSERT_TRUE (installBandDesign (set, band, 48000.0, 1.0, true));
        std::vector<double> left (10, 1.0), right (10, 1.0);
        set.process (left.data(), right.data(), 10);
        // Ten samples of 1.0 leave nonzero state in the first section.
        ASSERT_NE (set.sections[0].s1[0], 0.0);

        // Reinstalling the same design keeps the state when clear is false and zeroes it on both
        // channels when clear is true.
        ASSERT_TRUE (installBandDesign (set, band, 48000.0, 1.0, clear));
        EXPECT_EQ (set.sections[0].s1[0] == 0.0, clear);
        EXPECT_EQ (set.sections[0].s1[1] == 0.0, clear);
    }
}

//==============================================================================
TEST (EqFilterDesign, ResponseEvaluatorsAgreeWithRenderedGain)
{
    const auto fs = 48000.0;
    const auto sections = designed (makeBand (EqBandType::bell, 700.0, 8.0, 1.5, 0.5, 48.0), fs);

    for (const auto f : { 100.0, 650.0, 700.0, 2000.0 })
    {
        const auto rendered = measureGainDb (sections, f, fs);
        // The magnitude of the complex cascade response must agree with the rendered gain to 0.001
        // dB.
        EXPECT_NEAR (gainToDb (std::abs (cascadeResponseAt (sections, f, fs))), rendered, 0.001) << f;

        double powerDb = 0.0;

        for (int k = 0; k < sections.count; ++k)
        {
            const auto& s = sections.sections[(size_t) k];
            // The per-section power responses, summed in dB, must give the same cascade gain.
            powerDb += 10.0 * std::log10 (sectionPowerAt (s.b0, s.b1, s.b2, s.a1, s.a2, f, fs));
        }

        EXPECT_NEAR (powerDb, rendered, 0.001) << f;
    }

    // An empty cascade is exactly unity.
    EXPECT_EQ (cascadeResponseAt (BandSections {}, 1000.0, fs), std::complex<double> (1.0, 0.0));

    BandSections broken;
    broken.count = 1;
    broken.sections[0] = { 1.0, 0.0, 0.0, -2.0, 1.0 }; // denominator zero at DC
    EXPECT_TRUE (std::isnan (cascadeResponseAt (broken, 0.0, fs).real()));
    // An infinite coefficient must also show up as NaN, not as a finite value.
    broken.sections[0].a1 = std::numeric_limits<double>::infinity();
    EXPECT_TRUE (std::isnan (cascadeResponseAt (broken, 1000.0, fs).real()));
}

TEST (EqFilterDesign, EqPowerResponseCoversActiveUnbypassedBands)
{
    const auto fs = 48000.0;
    // Parameter values by id; the reader returns 0 for any id not set, so unlisted parameters read
    // as 0.
    std::map<juce::String, float> values;
    const auto setBand = [&] (int b, std::map<std::string, float> v)
    {
        for (const auto& [key, value] : v)
            values[bandParameterId (b, key)] = value;
    };

    // 50 % gain scale, matched below by designing with a scale of 0.5.
    values["gain_scale"] = 50.0f;
    setBand (0, { { "active", 1 }, { "type", 0 }, { "freq", 1000 }, { "gain", 12 }, { "q", 1 }, { "shape", 0.5f }, { "slope", 12 }, { "prop_q", 1 } });
    setBand (1, { { "active", 1 }, { "type", 3 }, { "freq", 80 }, { "q", 0.7071f }, { "shape", 0.5f }, { "slope", 24 }, { "prop_q", 1 } });
    // Band 2 is bypassed and band 3 inactive: neither may appear in the power response.
    setBand (2, { { "active", 1 }, { "bypass", 1 }, { "type", 0 }, { "freq", 5000 }, { "gain", 12 }, { "q", 1 }, { "slope", 12 } });
    setBand (3, { { "active", 0 }, { "type", 0 }, { "freq", 5000 }, { "gain", -12 }, { "q", 1 }, { "slope", 12 } });

    const auto reader = [&] (const juce::String& id)
    {
        const auto it = values.find (id);
        return it == values.end() ? 0.0f : it->second;
    };

    const std::vector<double> freqs { 40.0, 80.0, 1000.0, 5000.0 };
    std::vector<double> power (freqs.size());
    sampleEqPowerResponse (reader, fs, freqs.data(), (int) freqs.size(), power.data());

    // At 50 % the bell's scaled gain is 6 dB, so its proportional Q stays 1.
    const auto bell = designed (makeBand (EqBandType::bell, 1000.0, 12.0, 1.0), fs, 0.5);
    // Band 1 is compared with a 24 dB/oct, 80 Hz high-pass at the same scale.
    const auto highPass = designed (makeBand (EqBandType::highPass, 80.0, 0.0, 0.7071f, 0.5, 24.0), fs, 0.5);

    // Total power in dB must equal the sum of the two active bands' rendered gains.
    for (size_t j = 0; j < freqs.size(); ++j)
        EXPECT_NEAR (10.0 * std::log10 (power[j]), measureGainDb (bell, freqs[j], fs) + measureGainDb (highPass, freqs[j], fs), 0.001) << freqs[j];

    // An empty reader makes the call throw std::bad_function_call.
    EXPECT_THROW (sampleEqPowerResponse ({}, fs, freqs.data(), 1, power.data()), std::bad_function_call);
}

} // namespace
} // namespace qn::plugin
