/*
 * Tests EqAutoGain, which takes a power spectrum and the EQ's parameter values, measures how much
 * the band curve changes the loudness-weighted power, and keeps a target correction that a
 * per-sample gain then glides toward. EqValues starts every parameter at its layout default and
 * answers the reader callback that measure queries by id; spectrumOf samples a power function at
 * the analyzer's bins, and measureDb runs one measurement and returns targetDb. prepare must come
 * before measure, since unprepared or NaN-rate instances stay at 0 dB. Measurements are smoothed
 * into one another until switchOff or prepare restarts them.
 */
#include "modules/eq/EqParameterLayout.h"
#include "modules/eq/dsp/EqAutoGain.h"
#include "modules/eq/dsp/EqFilterDesign.h"
#include "tests/support/LayoutProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qn::plugin
{
namespace
{
constexpr double fs = 48000.0;

/** The EQ's parameter values by id, starting from the layout's defaults. */
struct EqValues
{
    EqValues()
    {
        // The probe reports defaults in the normalised 0 to 1 range, so convertFrom0to1 turns each
        // into the value the reader must return.
        qn::test::LayoutProbe probe (createParameterLayout());

        for (const auto& id : probe.ids())
        {
            auto& p = probe.parameter (id);
            values[id] = p.convertFrom0to1 (p.getDefaultValue());
        }
    }

    void setBand (int band, const std::map<std::string, float>& bandValues)
    {
        // values.at throws for an id the layout lacks, so a misspelled band key fails the test
        // instead of adding an entry nobody reads.
        for (const auto& [key, value] : bandValues)
            values.at (bandParameterId (band, key)) = value;
    }

    /** Cookbook low and high shelves of the same gain at the same corner multiply to a flat gain of gainDb. */
    void setUniformCurve (float gainDb)
    {
        // Both shelves must share corner, gain and shape for their product to be flat; changing
        // one band alone would break every case that expects exactly minus gainDb.
        setBand (0, { { "active", 1 }, { "type", EqBandType::lowShelf }, { "freq", 1000 }, { "gain", gainDb }, { "shape", 0.25f } });
        setBand (1, { { "active", 1 }, { "type", EqBandType::highShelf }, { "freq", 1000 }, { "gain", gainDb }, { "shape", 0.25f } });
    }

    EqAutoGain::ParameterReader reader() const
    {
        // The lambda captures this, so the reader is valid only while this EqValues lives;
        // measureDb uses it at once.
        return [this] (const juce::String& id) { return values.at (id); };
    }

    std::map<juce::String, float> values;
};

struct Spectrum
{
    // Parallel arrays: freqs[k] pairs with powers[k], matching the two pointers and count that
    // measure takes.
    std::vector<double> freqs, powers;
};

/** Powers at the analyzer's 2049 points k fs / 4096. */
Spectrum spectrumOf (const std::function<double (double)>& powerAtHz)
{
    Spectrum s;

    // k runs 0 to 2048 inclusive, DC to Nyquist: k = 2048 gives 2048 * 48000 / 4096 = 24000 Hz.
    for (int k = 0; k <= 2048; ++k)
    {
        s.freqs.push_back (k * fs / 4096.0);
        s.powers.push_back (powerAtHz (s.freqs.back()));
    }

    return s;
}

// Pink is clamped at 10 Hz so the DC bin reads 0.1 instead of dividing by zero; bright rises to
// 7.2e-4 at 24 kHz and keeps 1e-18 at DC rather than exact zero.
const Spectrum pink = spectrumOf ([] (double f) { return 1.0 / std::max (f, 10.0); });
const Spectrum white = spectrumOf ([] (double) { return 1.0; });
const Spectrum bright = spectrumOf ([] (double f) { return 3.0e-8 * f + 1.0e-18; });

float measureDb (EqAutoGain& autoGain, const Spectrum& s, const EqValues& values)
{
    autoGain.measure (s.freqs.data(), s.powers.data(), (int) s.freqs.size(), values.reader());
    return autoGain.targetDb();
}

std::unique_ptr<EqAutoGain> preparedAutoGain (double sampleRate = fs)
{
    auto autoGain = std::make_unique<EqAutoGain>();
    autoGain->prepare (sampleRate);
    return autoGain;
}

//==============================================================================
struct CorrectionCase
{
    const char* name;
    std::function<void (EqValues&)> setUp;
    double expectedDb;
};

class AutoGainCorrection : public ::testing::TestWithParam<CorrectionCase>
{
};

// Each spectrum gets a fresh instance, because a reused one would blend the previous measurement
// into the next.
TEST_P (AutoGainCorrection, IsTheOppositeOfAUniformCurveWhateverTheInput)
{
    const auto& c = GetParam();
    EqValues values;
    c.setUp (values);

    // A uniform curve scales every frequency alike, so the correction must not depend on the
    // spectrum's shape.
    for (const auto* spectrum : { &pink, &white, &bright })
    {
        auto autoGain = preparedAutoGain();
        EXPECT_NEAR (measureDb (*autoGain, *spectrum, values), c.expectedDb, 1.0e-4) << c.name;
    }
}

// Cases are named by index because their descriptions contain spaces and signs that gtest rejects
// in test names.
INSTANTIATE_TEST_SUITE_P (
    EqAutoGain,
    AutoGainCorrection,
    ::testing::Values (
        CorrectionCase { "flat", [] (EqValues&) {}, 0.0 },
        CorrectionCase { "output gain is never compensated", [] (EqValues& v) { v.values.at ("out_gain") = 12.0f; }, 0.0 },
        CorrectionCase { "bypassed and inactive bands", [] (EqValues& v)
                         {
                             // Bypassing one shelf and deactivating the other leaves no curve at
                             // all, so the 6 dB setting must yield 0.
                             v.setUniformCurve (6.0f);
                             v.setBand (0, { { "bypass", 1 } });
                             v.setBand (1, { { "active", 0 } });
                         },
                         0.0 },
        CorrectionCase { "+6 dB", [] (EqValues& v) { v.setUniformCurve (6.0f); }, -6.0 },
        CorrectionCase { "-9 dB", [] (EqValues& v) { v.setUniformCurve (-9.0f); }, 9.0 },
        CorrectionCase { "+3 dB at double gain scale", [] (EqValues& v)
                         {
                             v.setUniformCurve (3.0f);
                             // gain_scale 200 doubles band gains, so 3 dB shelves act as 6 dB and
                             // the correction is -6; the last two cases show the target clamping
                             // at plus and minus 24 dB.
                             v.values.at ("gain_scale") = 200.0f;
                         },
                         -6.0 },
        CorrectionCase { "deep cut clamps", [] (EqValues& v) { v.setUniformCurve (-30.0f); }, 24.0 },
        CorrectionCase { "big boost clamps", [] (EqValues& v) { v.setUniformCurve (30.0f); }, -24.0 }),
    [] (const auto& info) { return "case" + std::to_string (info.index); });

TEST (EqAutoGain, WeightsThePowerWithTheLoudnessCurve)
{
    // Equal power at the weighting shelf's corner and at Nyquist, with a notch removing the corner. The
    // shelf lifts its corner by half its 3.99984 dB and Nyquist by all of it; the high-pass takes 0.0044 dB
    // at the corner and nothing at Nyquist, where the notch passes too.
    const auto cornerHz = 1681.974450955532;
    EqValues values;
    // Q 10 keeps the notch narrow, so it removes the corner point while Nyquist passes.
    values.setBand (0, { { "active", 1 }, { "type", EqBandType::notch }, { "freq", (float) cornerHz }, { "q", 10 } });

    const std::vector<double> freqs { cornerHz, fs / 2.0 };
    const std::vector<double> powers { 1.0, 1.0 };
    const auto cornerDb = 3.99984385397 / 2.0 - 0.0044, nyquistDb = 3.99984385397;
    // The target restores weighted power lost to the notch: -2.0043 dB difference gives 10 log10
    // (1 + 0.6304) = about 2.12 dB of boost.
    const auto expectedDb = 10.0 * std::log10 (1.0 + std::pow (10.0, (cornerDb - nyquistDb) / 10.0));

    auto autoGain = preparedAutoGain();
    autoGain->measure (freqs.data(), powers.data(), 2, values.reader());
    EXPECT_NEAR (autoGain->targetDb(), expectedDb, 0.001);

    // Direct current weighs nothing: a boost there needs no correction.
    values.setBand (0, { { "type", EqBandType::lowShelf }, { "freq", 100 }, { "gain", 12 } });
    const std::vector<double> dcAndNyquist { 0.0, fs / 2.0 };
    // switchOff clears the smoothed spectrum, so this measurement is not blended with the notch
    // one.
    autoGain->switchOff();
    autoGain->measure (dcAndNyquist.data(), powers.data(), 2, values.reader());
    EXPECT_NEAR (autoGain->targetDb(), 0.0, 0.001);
}

TEST (EqAutoGain, SmoothsTheSpectrumAcrossMeasurementsUntilRestarted)
{
    EqValues values;
    values.setBand (0, { { "active", 1 }, { "type", EqBandType::highShelf }, { "freq", 2000 }, { "gain", 12 } });

    const auto freshDb = [&] (const Spectrum& s) { return measureDb (*preparedAutoGain(), s, values); };
    // Each measurement moves the smoothed spectrum 1 - e^(-1/22.5), about 0.0435, toward the new
    // one; mixed is pink after one bright measurement.
    const auto blend = 1.0 - std::exp (-1.0 / 22.5);
    auto mixed = pink;

    for (size_t i = 0; i < mixed.powers.size(); ++i)
        mixed.powers[i] += (bright.powers[i] - pink.powers[i]) * blend;

    const auto pinkDb = freshDb (pink), brightDb = freshDb (bright);
    // Without a clear gap between the two targets the blending checks below could not tell the
    // spectra apart.
    ASSERT_GT (std::abs (pinkDb - brightDb), 1.0f);

    const std::vector<std::pair<const char*, std::function<void (EqAutoGain&)>>> restarts {
        { "switch off", [] (EqAutoGain& a) { a.switchOff(); } },
        { "prepare", [] (EqAutoGain& a) { a.prepare (fs); } }
    };

    for (const auto& [name, restart] : restarts)
    {
        auto autoGain = preparedAutoGain();
        EXPECT_NEAR (measureDb (*autoGain, pink, values), pinkDb, 1.0e-4);
        EXPECT_NEAR (measureDb (*autoGain, bright, values), freshDb (mixed), 1.0e-4);
        // Only bounds are checked, as the fraction of the target's move need not equal the
        // spectrum blend.
        const auto moved = (autoGain->targetDb() - pinkDb) / (brightDb - pinkDb);
        EXPECT_GT (moved, 0.0f);
        EXPECT_LT (moved, 0.5f);

        // Both restarts must zero the target and forget the smoothed spectrum, so bright then
        // measures as if fresh.
        restart (*autoGain);
        EXPECT_EQ (autoGain->targetDb(), 0.0f) << name;
        EXPECT_NEAR (measureDb (*autoGain, bright, values), brightDb, 1.0e-4) << name;
    }
}

TEST (EqAutoGain, GlidesWithAFourHundredMillisecondTimeConstant)
{
    EqValues boost;
    boost.setUniformCurve (6.0f);

    for (const auto rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        auto autoGain = preparedAutoGain (rate);
        const auto run = [&] (double seconds)
        {
            // The audio side reads the target once per block of 256.
            const auto samples = (int) std::round (seconds * rate);
            // Gains here are linear: the glide starts at unity and boosted is the linear target
            // for -6 dB, about 0.501.
            float gain = 0.0f, blockTarget = 0.0f;

            for (int n = 0; n < samples; ++n)
            {
                if (n % 256 == 0)
                    blockTarget = autoGain->targetForBlock();

                // nextGain advances one sample toward a target that is held for the whole
                // 256-sample block.
                gain = autoGain->nextGain (blockTarget);
            }

            // The displayed gain is only updated when published, so displayedGainDb reads what
            // this run left.
            autoGain->publishDisplayedGain();
            return gain;
        };
        // After one time constant a one-pole glide covers 1 - e^-1 of the distance: from 1.0
        // toward 0.501 that is about 0.685.
        const auto expectedAfterTau = [] (double from, double to) { return from + (to - from) * (1.0 - std::exp (-1.0)); };

        ASSERT_NEAR (measureDb (*autoGain, pink, boost), -6.0, 1.0e-4);
        const double boosted = autoGain->targetForBlock();

        EXPECT_NEAR (run (0.4), expectedAfterTau (1.0, boosted), 0.002) << rate;
        // Four seconds is ten time constants, leaving the gain settled well within the tolerance.
        run (4.0);
        EXPECT_NEAR (autoGain->displayedGainDb(), -6.0, 0.001) << rate;

        // switchOff returns the target to unity, so the gain glides back with the same time
        // constant.
        autoGain->switchOff();
        EXPECT_NEAR (run (0.4), expectedAfterTau (boosted, 1.0), 0.002) << rate;
        run (4.0);
        EXPECT_NEAR (autoGain->displayedGainDb(), 0.0, 0.001) << rate;
    }
}

TEST (EqAutoGain, RefusedMeasurementsChangeNothing)
{
    EqValues boost, bigBoost, shelf;
    boost.setUniformCurve (6.0f);
    bigBoost.setUniformCurve (12.0f);
    shelf.setBand (0, { { "active", 1 }, { "type", EqBandType::highShelf }, { "freq", 2000 }, { "gain", 12 } });

    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();
    // The spectrum is taken by value, so the shared spectra stay intact; index 100 sits at about
    // 1172 Hz.
    const auto withPoint = [] (Spectrum s, double freq, double power)
    {
        s.freqs[100] = freq;
        s.powers[100] = power;
        return s;
    };

    struct Refusal
    {
        const char* name;
        Spectrum spectrum;
        int count;
    };

    const std::vector<Refusal> refusals {
        { "NaN power", withPoint (bright, bright.freqs[100], nan), 2049 },
        { "infinite power", withPoint (bright, bright.freqs[100], inf), 2049 },
        { "NaN frequency", withPoint (bright, nan, 1.0), 2049 },
        { "no points", bright, 0 },
        { "too many points", bright, EqAutoGain::maxPoints + 1 },
    };

    auto reference = preparedAutoGain();
    // This sequence is what a refused measurement must leave behind: pink with boost, then bright
    // with shelf, with nothing between.
    measureDb (*reference, pink, boost);
    const auto expectedDb = measureDb (*reference, bright, shelf);

    for (const auto& r : refusals)
    {
        auto autoGain = preparedAutoGain();
        measureDb (*autoGain, pink, boost);

        auto spectrum = r.spectrum;
        // Padding lets the arrays hold maxPoints + 1 entries so the oversize count reads inside
        // them.
        spectrum.freqs.resize ((size_t) EqAutoGain::maxPoints + 1, 1000.0);
        spectrum.powers.resize ((size_t) EqAutoGain::maxPoints + 1, 1.0);
        // bigBoost would move the target to -12 dB if accepted, so staying at -6 shows the
        // measurement was refused.
        autoGain->measure (spectrum.freqs.data(), spectrum.powers.data(), r.count, bigBoost.reader());
        EXPECT_NEAR (autoGain->targetDb(), -6.0, 1.0e-4) << r.name;

        // The smoothed spectrum is untouched too.
        EXPECT_NEAR (measureDb (*autoGain, bright, shelf), expectedDb, 1.0e-4) << r.name;
    }

    // Without a valid prepare, measurements leave the target at 0 dB.
    EqAutoGain unprepared;
    EXPECT_EQ (measureDb (unprepared, pink, boost), 0.0f);
    unprepared.prepare (std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ (measureDb (unprepared, pink, boost), 0.0f);
}

TEST (EqAutoGain, ABandWithANonFiniteDesignCountsAsFlat)
{
    // A deep cut with the lowest Q just under Nyquist stays finite.
    EqValues deepCut;
    // Doubled scale makes this a -60 dB bell near the 24 kHz Nyquist with the lowest Q; a cut must
    // give a positive, finite correction.
    deepCut.values.at ("gain_scale") = 200.0f;
    deepCut.setBand (0, { { "active", 1 }, { "type", EqBandType::bell }, { "freq", 22000 }, { "gain", -30 }, { "q", 0.025f } });

    auto autoGain = preparedAutoGain();
    const auto deepCutDb = measureDb (*autoGain, pink, deepCut);
    EXPECT_TRUE (std::isfinite (deepCutDb));
    EXPECT_GT (deepCutDb, 0.0f);

    // A band whose frequency reads as NaN designs NaN coefficients; the rest of the curve still counts.
    EqValues broken;
    broken.setUniformCurve (6.0f);
    broken.setBand (2, { { "active", 1 }, { "type", EqBandType::bell }, { "gain", -12 } });
    broken.values.at (bandParameterId (2, "freq")) = std::numeric_limits<float>::quiet_NaN();

    // Designing the same band directly confirms its coefficients really are non-finite before
    // checking how the measurement treats it.
    EqBandRecord band;
    band.freq = std::numeric_limits<double>::quiet_NaN();
    band.gain = -12.0;
    BandSections design;
    designBandFilter (band, fs, 1.0, design);
    ASSERT_FALSE (std::isfinite (design.sections[0].b0));

    // Only the two 6 dB shelves count, so the result is -6 for pink and white alike.
    EXPECT_NEAR (measureDb (*autoGain, pink, broken), -6.0, 1.0e-4);
    EXPECT_NEAR (measureDb (*autoGain, white, broken), -6.0, 1.0e-4);
}

} // namespace
} // namespace qn::plugin
