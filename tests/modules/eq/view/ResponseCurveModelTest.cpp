/*
 * Tests a response-curve model that turns EQ parameter values into per-band and summed dB curves
 * on a fixed frequency grid. The values come through a reader callback or a parameter tree.
 * EqValues supplies the parameters with defaults, modelOf builds a model with a single update, and
 * worstDisagreementDb compares the model's sum against sampleEqPowerResponse at the same grid
 * frequencies. Further tests pin the -240 dB floor, the grid ends, dynamic gain offsets, a NaN
 * frequency and the order in which update reads parameters. They also check that a model reused
 * across updates gives exactly what a fresh one does.
 */
#include "engine/InertAudioProcessor.h"
#include "modules/eq/dsp/EqFilterDesign.h"
#include "modules/eq/view/ResponseCurveModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qn::ui::model
{
namespace
{
using qn::plugin::bandParameterId;
using Model = ResponseCurveModel;
using BandValues = std::map<std::string, float>;

/** EQ parameter values by id, every one at its default until set. */
struct EqValues
{
    // Explicit values by full parameter id; any id not in this map falls back to the defaults in
    // operator().
    std::map<juce::String, float> values;

    // Writes each key of v under the band's id; keys the band already has but v lacks keep their
    // values, which is how later calls add or change single keys.
    void setBand (int band, const BandValues& v)
    {
        for (const auto& [key, value] : v)
            values[bandParameterId (band, key)] = value;
    }

    // Returns the explicit value if one is set, else a default: gain_scale reads 100, and a band
    // id is looked up by the text after its first underscore. Any unlisted key, such as active,
    // bypass, type, gain or placement, reads 0, so every band starts off.
    float operator() (const juce::String& id) const
    {
        if (const auto it = values.find (id); it != values.end())
            return it->second;

        // Built once; the keys match the part of an id after its first underscore, so
        // dyn_threshold and prop_q keep their own underscores.
        static const std::map<juce::String, float> defaults { { "freq", 1000.0f }, { "q", 0.7071f }, { "shape", 0.5f }, { "slope", 12.0f },
                                                              { "prop_q", 1.0f }, { "dyn_auto", 1.0f }, { "dyn_threshold", -30.0f },
                                                              { "dyn_attack", 20.0f }, { "dyn_release", 150.0f } };
        // Handled before the stripping, which would turn gain_scale into scale and miss the table.
        if (id == "gain_scale")
            return 100.0f;

        const auto it = defaults.find (id.fromFirstOccurrenceOf ("_", false, false));
        return it == defaults.end() ? 0.0f : it->second;
    }

    Model::Reader reader() const
    {
        // Captures this by pointer, so the EqValues must outlive every use of the reader; later
        // writes to values show through it.
        return [this] (const juce::String& id) { return (*this) (id); };
    }
};

// A null offsets pointer means no per-band dynamic offsets.
std::unique_ptr<Model> modelOf (const Model::Reader& reader, double sampleRate, const float* offsets = nullptr)
{
    auto model = std::make_unique<Model>();
    model->update (reader, sampleRate, offsets);
    return model;
}

/** The largest difference between the model's sum and the EQ's power response over the grid, in dB. */
double worstDisagreementDb (const EqValues& eq, double sampleRate)
{
    // The model and the EQ are sampled at the same grid frequencies, so any difference lies in the
    // curves, not in the grid.
    const auto model = modelOf (eq.reader(), sampleRate);
    std::vector<double> freqs (Model::numPoints), power (Model::numPoints);

    for (int k = 0; k < Model::numPoints; ++k)
        freqs[(size_t) k] = Model::gridFrequency (k, sampleRate);

    qn::plugin::sampleEqPowerResponse (eq.reader(), sampleRate, freqs.data(), Model::numPoints, power.data());
    double worst = 0.0;

    for (int k = 0; k < Model::numPoints; ++k)
    {
        // The EQ returns power, so dB is 10·log10 rather than 20·log10: a power of 4 gives about
        // 6.02 dB.
        const auto expected = 10.0 * std::log10 (power[(size_t) k]);
        const auto difference = std::abs ((double) model->sumDb[(size_t) k] - expected);
        // A NaN difference makes the result infinite, and max with infinity stays infinite, so
        // such a case always fails the 1e-4 dB bound.
        worst = std::isnan (difference) ? std::numeric_limits<double>::infinity() : std::max (worst, difference);
    }

    return worst;
}

TEST (ResponseCurveModel, AgreesWithTheEqPowerResponse)
{
    // Grid frequency at 48 kHz, used to put a notch exactly on grid point 500.
    const auto gridHz = [] (int k) { return (float) Model::gridFrequency (k, 48000.0); };

    struct Case
    {
        const char* name;
        std::vector<BandValues> bands;
        // Percent, as gain_scale reads; 100 unless a case sets it.
        float gainScale = 100.0f;
    };

    // Keys a case leaves out take the EqValues defaults, e.g. q 0.7071 and slope 12 for the high
    // shelf.
    const std::vector<Case> cases {
        { "bell", { { { "type", 0 }, { "freq", 1000 }, { "gain", 6 }, { "q", 1 } } } },
        { "bell of order 4", { { { "type", 0 }, { "freq", 300 }, { "gain", -9 }, { "q", 2 }, { "slope", 48 } } } },
        { "low shelf, neutral and shaped", { { { "type", 1 }, { "freq", 200 }, { "gain", 8 } }, { { "type", 1 }, { "freq", 90 }, { "gain", -5 }, { "shape", 0.8f } } } },
        { "high shelf", { { { "type", 2 }, { "freq", 6000 }, { "gain", -7 }, { "shape", 0.2f } } } },
        { "96 dB/oct high pass", { { { "type", 3 }, { "freq", 5000 }, { "slope", 96 } } } },
        { "96 dB/oct low pass", { { { "type", 4 }, { "freq", 200 }, { "slope", 96 }, { "q", 2 } } } },
        { "notch on the floor", { { { "type", 5 }, { "freq", 22800 }, { "q", 1 } } } },
        { "notch near a grid point", { { { "type", 5 }, { "freq", gridHz (500) }, { "q", 4 } } } },
        { "band pass", { { { "type", 6 }, { "freq", 2000 }, { "q", 1.5f }, { "slope", 24 } } } },
        { "tilt shelf", { { { "type", 7 }, { "freq", 1000 }, { "gain", 10 } } } },
        { "proportional Q at 0 dB", { { { "type", 0 }, { "freq", 700 }, { "gain", 0 }, { "q", 3 }, { "slope", 24 } } } },
        { "proportional Q at +6 and -6 dB", { { { "type", 0 }, { "freq", 700 }, { "gain", 6 }, { "q", 3 } }, { { "type", 0 }, { "freq", 4000 }, { "gain", -6 }, { "q", 3 } } } },
        { "proportional Q at +30 and -30 dB", { { { "type", 0 }, { "freq", 100 }, { "gain", 30 }, { "q", 2 } }, { { "type", 0 }, { "freq", 9000 }, { "gain", -30 }, { "q", 2 } } } },
        { "proportional Q at gain scale 0 %", { { { "type", 0 }, { "freq", 700 }, { "gain", 12 }, { "q", 3 }, { "slope", 24 } } }, 0.0f },
        { "gain scale 150 %", { { { "type", 0 }, { "freq", 700 }, { "gain", 12 }, { "q", 1 }, { "prop_q", 0 } }, { { "type", 2 }, { "freq", 8000 }, { "gain", 6 } } }, 150.0f },
        { "active but bypassed", { { { "type", 0 }, { "freq", 1000 }, { "gain", 12 }, { "bypass", 1 } }, { { "type", 1 }, { "freq", 100 }, { "gain", 3 } } } },
        { "placement ignored", { { { "type", 0 }, { "freq", 1000 }, { "gain", 5 }, { "placement", 4 } }, { { "type", 2 }, { "freq", 5000 }, { "gain", 4 }, { "placement", 1 } } } },
    };

    for (const auto& c : cases)
    {
        EqValues eq;
        // Written even at 100, so every case states its gain scale.
        eq.values["gain_scale"] = c.gainScale;

        for (size_t b = 0; b < c.bands.size(); ++b)
        {
            // Bands land at indices 0, 7 and 14, so cases reach past the first band; active is
            // written separately because no case lists it.
            eq.setBand ((int) b * 7, c.bands[b]);
            eq.setBand ((int) b * 7, { { "active", 1 } });
        }

        // Each case is checked at two rates, whose grids differ at the top (22800 Hz against 30000
        // Hz).
        for (const auto rate : { 48000.0, 96000.0 })
            EXPECT_LT (worstDisagreementDb (eq, rate), 1.0e-4) << c.name << " at " << rate;
    }
}

TEST (ResponseCurveModel, FloorsAt240DbAndKeepsOffOrBypassedBandsFlat)
{
    // Every other band keeps active 0, so the sum should be exactly bands 2 and 9.
    EqValues eq;
    // The last grid point at 48 kHz is 22800 Hz, as good as exactly.
    eq.setBand (2, { { "active", 1 }, { "type", 5 }, { "freq", 22800 }, { "q", 1 } });
    // The grid starts at 10 Hz, about 9 octaves under 5000 Hz, so 96 dB/oct gives roughly -860 dB
    // there, far past the floor.
    eq.setBand (9, { { "active", 1 }, { "type", 3 }, { "freq", 5000 }, { "slope", 96 } });
    eq.setBand (11, { { "active", 1 }, { "bypass", 1 }, { "type", 0 }, { "gain", 12 } });
    eq.setBand (12, { { "active", 0 }, { "type", 0 }, { "gain", 12 } });
    const auto model = modelOf (eq.reader(), 48000.0);

    EXPECT_FLOAT_EQ (model->bandDb[2][1023], -240.0f) << "the notch's zero is floored, not -inf";
    EXPECT_FLOAT_EQ (model->bandDb[9][0], -240.0f) << "96 dB/oct at 9 octaves below its corner";
    EXPECT_TRUE (model->active[11]) << "bypass does not change the active flag";
    EXPECT_FALSE (model->active[12]);

    for (int k = 0; k < Model::numPoints; ++k)
    {
        ASSERT_EQ (model->bandDb[11][(size_t) k], 0.0f);
        ASSERT_EQ (model->bandDb[12][(size_t) k], 0.0f);
        // Flat bands 11 and 12 add nothing, so the sum is just the two live bands.
        ASSERT_FLOAT_EQ (model->sumDb[(size_t) k], model->bandDb[2][(size_t) k] + model->bandDb[9][(size_t) k]);
        ASSERT_GE (model->bandDb[9][(size_t) k], -240.0f);
    }

    // With nothing set every band reads active 0, so all curves and the sum must be exactly zero.
    const auto allOff = modelOf (EqValues {}.reader(), 48000.0);

    for (int b = 0; b < Model::numBands; ++b)
    {
        EXPECT_FALSE (allOff->active[(size_t) b]);

        for (int k = 0; k < Model::numPoints; ++k)
            ASSERT_EQ (allOff->bandDb[(size_t) b][(size_t) k], 0.0f);
    }

    for (int k = 0; k < Model::numPoints; ++k)
        ASSERT_EQ (allOff->sumDb[(size_t) k], 0.0f);
}

TEST (ResponseCurveModel, GridRunsFrom10HzToTheDisplayTop)
{
    // The top is 0.475 of the sample rate capped at 30000 Hz: 22800 at 48 kHz and 20947.5 at 44.1
    // kHz, while 96 and 192 kHz both hit the cap.
    EXPECT_DOUBLE_EQ (Model::gridFrequency (0, 48000.0), 10.0);
    EXPECT_NEAR (Model::gridFrequency (1023, 48000.0), 22800.0, 1.0e-6);
    EXPECT_NEAR (Model::gridFrequency (1023, 96000.0), 30000.0, 1.0e-6);
    EXPECT_NEAR (Model::gridFrequency (1023, 192000.0), 30000.0, 1.0e-6);
    EXPECT_NEAR (Model::gridFrequency (1023, 44100.0), 20947.5, 1.0e-6);
}

TEST (ResponseCurveModel, DynamicOffsetsMoveTheGainButNotTheProportionalQ)
{
    EqValues eq;
    eq.setBand (0, { { "active", 1 }, { "type", 0 }, { "freq", 1000 }, { "gain", 6 }, { "q", 1 } });
    // One offset in dB per band, added to the band's gain; only band 0's is non-zero.
    std::array<float, Model::numBands> offsets {};
    offsets[0] = -6.0f;

    // prop_q defaults to 1, so this bell is proportional, and at an effective 0 dB it must still
    // vanish.
    const auto live = modelOf (eq.reader(), 48000.0, offsets.data());

    for (int k = 0; k < Model::numPoints; ++k)
        ASSERT_NEAR (live->sumDb[(size_t) k], 0.0f, 1.0e-4f) << "a +6 dB bell moved by -6 dB is flat";

    // +12 dB with proportional Q, moved to +6 dB: the width is still the one of +12 dB.
    eq.setBand (0, { { "gain", 12 }, { "q", 2 } });
    const auto moved = modelOf (eq.reader(), 48000.0, offsets.data());

    EqValues same;
    // Proportional Q off, gain already at +6, and Q fixed to what proportionalBellQ gives for Q 2
    // at +12 dB, so the curves match only if the offset left the width alone.
    same.setBand (0, { { "active", 1 }, { "type", 0 }, { "freq", 1000 }, { "gain", 6 }, { "prop_q", 0 },
                       { "q", (float) qn::plugin::proportionalBellQ (2.0, 12.0, 1.0) } });
    const auto expected = modelOf (same.reader(), 48000.0);

    for (int k = 0; k < Model::numPoints; ++k)
        ASSERT_NEAR (moved->sumDb[(size_t) k], expected->sumDb[(size_t) k], 1.0e-4f) << k;
}

TEST (ResponseCurveModel, ABandWithANaNFrequencyStaysFlatAndLeavesTheOthers)
{
    EqValues eq;
    // The NaN reaches the model unchanged; the band must stay active yet contribute exactly zero.
    eq.setBand (3, { { "active", 1 }, { "type", 0 }, { "gain", 9 }, { "freq", std::numeric_limits<float>::quiet_NaN() } });
    eq.setBand (5, { { "active", 1 }, { "type", 2 }, { "freq", 4000 }, { "gain", 6 } });
    const auto model = modelOf (eq.reader(), 48000.0);

    // A copy with band 3 off; the exact comparison below needs the NaN to leave band 5's curve
    // untouched bit for bit.
    EqValues without = eq;
    without.setBand (3, { { "active", 0 } });
    const auto reference = modelOf (without.reader(), 48000.0);

    EXPECT_TRUE (model->active[3]);

    for (int k = 0; k < Model::numPoints; ++k)
    {
        ASSERT_EQ (model->bandDb[3][(size_t) k], 0.0f);
        ASSERT_EQ (model->sumDb[(size_t) k], reference->sumDb[(size_t) k]);
    }

    // Band 5's +6 dB high shelf still lifts the sum near the top of the grid.
    EXPECT_GT (model->sumDb[1000], 5.0f);
}

TEST (ResponseCurveModel, ReadsEveryBandKeyInOrder)
{
    EqValues eq;
    std::vector<juce::String> reads;
    // The reader logs every id asked for, then answers from eq's defaults.
    const auto model = modelOf ([&] (const juce::String& id)
                                {
                                    reads.push_back (id);
                                    return eq (id);
                                },
                                48000.0);

    // One gain_scale read, then ten keys for each of 24 bands, band by band. They are read even
    // though every band is inactive here, and no dyn_ key is read.
    ASSERT_EQ (reads.size(), 1u + 24u * 10u);
    EXPECT_EQ (reads[0], "gain_scale");

    const std::vector<juce::String> bandKeys { "active", "bypass", "type", "placement", "freq", "gain", "prop_q", "q", "shape", "slope" };

    for (size_t i = 0; i < bandKeys.size(); ++i)
    {
        EXPECT_EQ (reads[1 + i], bandParameterId (0, bandKeys[i]));
        // Band 23 starts after 23 × 10 = 230 band reads, at offset 1 + 230.
        EXPECT_EQ (reads[1 + 230 + i], bandParameterId (23, bandKeys[i]));
    }
}

TEST (ResponseCurveModel, ReadsAParameterTreeLikeAReader)
{
    vorn::runtime::InertAudioProcessor owner;
    // A full parameter layout, so values pass through the parameters' own ranges.
    juce::AudioProcessorValueTreeState state (owner, nullptr, "EQ", qn::plugin::createParameterLayout());
    const auto set = [&] (const juce::String& id, float value)
    {
        auto* parameter = state.getParameter (id);
        // convertTo0to1 turns the plain value into the normalised one that setValueNotifyingHost
        // takes.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    };

    set (bandParameterId (4, "active"), 1.0f);
    set (bandParameterId (4, "gain"), 7.0f);
    set (bandParameterId (4, "slope"), 36.0f);
    set (bandParameterId (10, "active"), 1.0f);
    set (bandParameterId (10, "type"), 3.0f);
    set ("gain_scale", 120.0f);

    auto fromTree = std::make_unique<Model>();
    // The tree overload must read the same values as a reader over getRawParameterValue, compared
    // exactly below.
    fromTree->update (state, 44100.0, nullptr);
    const auto fromReader = modelOf ([&] (const juce::String& id) { return state.getRawParameterValue (id)->load(); }, 44100.0);

    EXPECT_TRUE (fromTree->active[4] && fromTree->active[10]);
    // Band 4's +7 dB bell keeps the sum above 5 dB at point 700.
    EXPECT_GT (fromTree->sumDb[700], 5.0f);

    for (int k = 0; k < Model::numPoints; ++k)
        ASSERT_EQ (fromTree->sumDb[(size_t) k], fromReader->sumDb[(size_t) k]);
}

TEST (ResponseCurveModel, AModelReusedAcrossEditsMatchesAFreshOne)
{
    // The model keeps a band's curve while its inputs rest; every kind of edit must still show.
    EqValues eq;
    eq.setBand (0, { { "active", 1.0f }, { "freq", 200.0f }, { "gain", 6.0f } });
    eq.setBand (1, { { "active", 1.0f }, { "type", 3.0f }, { "freq", 80.0f } });
    eq.setBand (2, { { "active", 1.0f }, { "freq", 5000.0f }, { "gain", -4.0f }, { "prop_q", 0.0f } });
    // offsets is all zero; moved lowers band 2, whose Q is not proportional, by 3 dB.
    const std::vector<float> offsets (24, 0.0f);
    std::vector<float> moved (24, 0.0f);
    moved[2] = -3.0f;

    auto reused = std::make_unique<Model>();
    // Edits run in order and build on one another; the first does nothing, so the initial state is
    // checked too.
    const std::vector<std::function<void()>> edits {
        [] {},
        [&] { eq.setBand (0, { { "gain", 3.0f } }); },
        [&] { eq.setBand (1, { { "slope", 24.0f } }); },
        [&] { eq.values["gain_scale"] = 50.0f; },
        [&] { eq.setBand (2, { { "bypass", 1.0f } }); },
        [&] { eq.setBand (2, { { "bypass", 0.0f }, { "q", 2.0f } }); },
        [&] { eq.setBand (0, { { "active", 0.0f } }); },
        [&] { eq.setBand (0, { { "active", 1.0f } }); },
    };

    for (size_t i = 0; i < edits.size(); ++i)
    {
        edits[i]();

        for (const float* dyn : { offsets.data(), (const float*) moved.data() })
        {
            for (const auto rate : { 48000.0, 96000.0 })
            {
                // The reused model gets four updates per edit, switching offsets and rate between
                // them, so its kept curves must follow rate and offset changes as well as
                // parameter edits.
                reused->update (eq.reader(), rate, dyn);
                const auto fresh = modelOf (eq.reader(), rate, dyn);
                // Whole arrays compared exactly, not within a tolerance.
                EXPECT_EQ (reused->sumDb, fresh->sumDb) << "edit " << i << " at " << rate;
                EXPECT_EQ (reused->bandDb, fresh->bandDb) << "edit " << i << " at " << rate;
            }
        }
    }
}

} // namespace
} // namespace qn::ui::model
