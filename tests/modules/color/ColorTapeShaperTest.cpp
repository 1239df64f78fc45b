#include "modules/color/TapeBlockMath.h"
#include "modules/color/TapeShaper.h"
#include "tests/modules/color/ColorTestSignals.h"
#include "tests/modules/color/ReferenceTapeShaper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace
{
using namespace qn::color;
using namespace qn::color::test;

struct Setting
{
    float drive, character;
};

const Setting settings[] = { { 0.0f, -1.0f }, { 0.25f, 0.0f }, { 0.5f, 0.0f }, { 0.6f, 0.7f }, { 0.8f, -0.4f },
                             { 1.0f, 1.0f }, { std::numeric_limits<float>::quiet_NaN(), 0.0f } };

std::uint64_t fingerprint (std::uint64_t hash, const std::vector<float>& values)
{
    for (const auto v : values)
        hash = (hash ^ std::bit_cast<std::uint32_t> (v)) * 1099511628211u;

    return hash;
}

// The per-sample form is the reference every block form is held to; its output over the branchy
// signal is pinned, so that a rewrite of the shared maths cannot move it unnoticed. The value moves only
// with a form that ColorSaturatorBound holds within -120 dB of the form before it.
TEST (ColorTapeShaper, SampleByTheSampleOutputStaysBitForBitAsRecorded)
{
    const auto in = branchySignal();
    std::uint64_t hash = 14695981039346656037u;

    for (const auto& s : settings)
    {
        TapeShaper tape;
        tape.prepare (osRate);
        tape.setParams (s.drive, s.character);
        std::vector<float> wet, dry;

        for (const auto x : in)
        {
            wet.push_back (tape.process (x));
            dry.push_back (tape.processDry (x));
        }

        hash = fingerprint (fingerprint (hash, wet), dry);
    }

    EXPECT_EQ (hash, 6979961634877900281u);
}

// Uneven block lengths, up to the most the engine hands over at once.
size_t blockLength (size_t b)
{
    constexpr size_t lengths[] = { 1, 7, 256, 2, 100, 255, 3, 64 };
    return lengths[b % std::size (lengths)];
}

// The largest difference of two renderings, infinite where either is not finite.
double largestDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    auto worst = a.size() == b.size() ? 0.0 : std::numeric_limits<double>::infinity();

    for (size_t k = 0; k < std::min (a.size(), b.size()); ++k)
    {
        const auto d = std::isfinite (a[k]) && std::isfinite (b[k]) ? std::abs ((double) a[k] - (double) b[k])
                                                                     : std::numeric_limits<double>::infinity();
        worst = std::max (worst, d);
    }

    return worst;
}

constexpr double bound = 1.0e-6; // -120 dB relative to full scale

// The block forms' magnetisation may differ from the sample form's by twice the decay's relative error
// and once the target's (TapeBlockMath.h): 2 x 6.5e-10 + 3.5e-9.
constexpr double magnetisationBudget = 4.8e-9;

// The branchy signal, then steps swept through every length the block forms' segment maths tells apart:
// a triangle folded at full scale whose step grows geometrically from 1e-6 to 2 (through the turns of
// the phi weight's forms and the longest steps, whose target lies furthest from the step's end), then
// a turning point at every sample over a sweep of sizes, a slow ramp over the whole range, then exact zero.
std::vector<float> tapeSignal()
{
    auto in = branchySignal();
    double value = 0.0, direction = 1.0;

    for (int k = 0; k < 6000; ++k)
    {
        value += direction * 1.0e-6 * std::pow (2.0e6, k / 6000.0);

        while (std::abs (value) > 1.0)
        {
            value = std::copysign (2.0, value) - value;
            direction = -direction;
        }

        in.push_back ((float) value);
    }

    for (int k = 0; k < 1500; ++k)
        in.push_back ((k % 2 == 0 ? 1.0f : -1.0f) * 1.0e-4f * std::pow (1.0e4f, (float) k / 1500.0f));

    // A slow ramp across the whole range: at every drive its driven signal passes each boundary of the block
    // series' range reductions in steps of 4e-5 to 2e-3.
    for (int k = 0; k <= 30000; ++k)
        in.push_back (-1.2f + 2.4f * (float) k / 30000.0f);

    in.insert (in.end(), 300, 0.0f);
    return in;
}

// The block form and the drive-ramp form (their segments in shorter exponentials and series) against the
// per-sample form and against the reference form before it, within -120 dB of full scale, over the branchy
// signal and the step sweep at each setting, and the block form's magnetisation at the end of every block
// within its share of the block series' error budget; the drive-ramp form sweeps the drive around the
// setting. Each shaper first runs its wet path alone, so that the dry companion starts from another state
// than the wet one.
TEST (ColorTapeShaper, BlockFormsStayWithinMinus120dBOfTheSampleFormOnEveryBranch)
{
    const auto in = tapeSignal();
    const auto warmUp = sine (700.0, 0.4, 50);
    std::vector<double> work ((size_t) std::max (TapeShaper::workSize (256), TapeShaper::driveRampWorkSize (256)));
    std::vector<double> coefficients ((size_t) TapeShaper::driveRampCoefficientCount (256));

    for (const auto& s : settings)
    {
        for (const auto ramping : { false, true })
        {
            std::vector<float> drive (in.size(), s.drive);

            if (ramping)
                for (size_t k = 0; k < drive.size(); ++k)
                    drive[k] = std::isfinite (s.drive) ? s.drive + 0.4f * std::sin (0.002f * (float) k) : (k % 50 == 0 ? 0.3f : s.drive);

            TapeShaper sampled, blocked;
            reference::ReferenceTapeShaper reference;

            for (auto* tape : { &sampled, &blocked })
            {
                tape->prepare (osRate);
                tape->setParams (drive[0], s.character);

                for (const auto x : warmUp)
                    (void) tape->process (x);
            }

            reference.prepare (osRate);
            reference.setParams (drive[0], s.character);

            for (const auto x : warmUp)
                (void) reference.process (x);

            std::vector<float> wetA, dryA, wetR, dryR, wetB (in.size()), dryB (in.size());
            double worstMagnetisation = 0.0;

            for (size_t start = 0, b = 0; start < in.size(); ++b)
            {
                const auto n = std::min (blockLength (b), in.size() - start);

                for (size_t i = start; i < start + n; ++i)
                {
                    sampled.setParams (drive[i], s.character);
                    wetA.push_back (sampled.process (in[i]));
                    dryA.push_back (sampled.processDry (in[i]));
                    reference.setParams (drive[i], s.character);
                    wetR.push_back (reference.process (in[i]));
                    dryR.push_back (reference.processDry (in[i]));
                }

                if (ramping)
                {
                    TapeShaper::driveRampCoefficients (drive.data() + start, s.character, (int) n, coefficients.data());
                    blocked.processDriveRamp (in.data() + start, wetB.data() + start, dryB.data() + start, (int) n,
                                              drive.data() + start, s.character, coefficients.data(), work.data());
                }
                else
                {
                    blocked.processBlock (in.data() + start, wetB.data() + start, dryB.data() + start, (int) n, work.data());
                }

                start += n;
                worstMagnetisation = std::max (worstMagnetisation, std::abs (sampled.getMagnetisation() - blocked.getMagnetisation()));
            }

            const auto what = "drive " + std::to_string (s.drive) + " character " + std::to_string (s.character) + " ramping "
                            + std::to_string (ramping);
            EXPECT_LT (worstMagnetisation, magnetisationBudget) << what;
            EXPECT_LT (largestDifference (wetA, wetB), bound) << what;
            EXPECT_LT (largestDifference (dryA, dryB), bound) << what;
            EXPECT_LT (largestDifference (wetR, wetB), bound) << what;
            EXPECT_LT (largestDifference (dryR, dryB), bound) << what;
            EXPECT_NEAR (sampled.getMagnetisation(), blocked.getMagnetisation(), 1.0e-9) << what;
        }
    }
}

// The block series (TapeBlockMath.h) against long double values, each within its share of the error
// budget worked out there, over the range the block passes feed it: a degree fewer breaks each. The log cosh
// is held by its slopes over the shortest long steps across every boundary of its range reductions, where
// its error jumps instead of cancelling in the difference.
TEST (ColorTapeShaper, BlockSeriesStayWithinTheirShareOfTheBudget)
{
    namespace block = qn::color::tapeBlock;
    using Long = long double;
    const auto exactLogCosh = [] (double v)
    {
        const auto a = std::abs ((Long) v);
        return a - std::log (2.0L) + std::log1p (std::exp (-2.0L * a));
    };
    double decay = 0.0, phi = 0.0, tanhs = 0.0, exps = 0.0, slopes = 0.0;

    // The decay e = 1 - keep relative to the exact one, from steps of 1e-5 (below, keep's rounding near 1 is
    // the same in both forms) to past the clamp; 1 - phi from the exact keep / e, times the step.
    for (double x = 1.0e-5; x < 800.0; x *= 1.0007)
    {
        const auto e = -std::expm1 (-(Long) x);
        decay = std::max (decay, (double) (std::abs ((1.0L - block::exp2OfNegative (-1.4426950408889634 * x)) - e) / e));
        const auto exactRest = 1.0L + 1.0L / x - 1.0L / e;
        phi = std::max (phi, x * (double) std::abs (block::oneLessPhi (x, 1.0 / x, (double) ((1.0L - e) / e)) - exactRest));
    }

    for (double z = -0.24; z <= 0.24; z += 1.0e-4)
        tanhs = std::max (tanhs, (double) std::abs (block::smallTanh (z) - std::tanh ((Long) z)));

    // Against 2 to the power the sample form takes too (its rounding of -2 |v| log2 e is common to both).
    for (double v = 0.0; v < 40.0; v += 1.3e-4)
        exps = std::max (exps, (double) std::abs (block::expMinusTwiceAbs (v) / std::exp2 ((Long) (-2.8853900817779268 * v)) - 1.0L));

    // Every boundary: where 2 |v| log2 e crosses a half-integer, and where exp (-2 |v|) crosses sqrt 2 - 1.
    std::vector<double> boundaries { 0.44068679350977147 };

    for (int k = 0; k < 60; ++k)
        boundaries.push_back ((k + 0.5) * 0.34657359027997264);

    for (const auto p : boundaries)
    {
        for (const auto sign : { 1.0, -1.0 })
        {
            for (const auto at : { 0.05, 0.5, 0.95 })
            {
                const auto d = 1.05e-5 * (p + 1.0);
                const auto a = sign * (p - at * d), b = sign * (p + (1.0 - at) * d);
                const auto logCoshOf = [] (double v) { return block::logCoshFrom (std::abs (v), block::expMinusTwiceAbs (v)); };
                const auto slope = (logCoshOf (b) - logCoshOf (a)) / (b - a);
                slopes = std::max (slopes, (double) std::abs (slope - (exactLogCosh (b) - exactLogCosh (a)) / ((Long) b - a)));
            }
        }
    }

    EXPECT_LT (decay, 6.5e-10);
    EXPECT_LT (phi, 2.0e-9 / 0.24);
    EXPECT_LT (tanhs, 4.3e-10);
    EXPECT_LT (exps, 1.9e-14);
    EXPECT_LT (slopes, 4.0e-9);
}

} // namespace

namespace
{
// Two channels at once (their recursions as vector lanes) against each channel on its own, bit for bit:
// different signals (each with huge and non-finite samples) and settings per channel, uneven blocks, the
// dry companion asked for, skipped and asked for again, and one channel's dry emphasis left apart from its
// wet one by the sample form; settled, and with one drive ramp for both (the character shared, as the
// engine has it).
TEST (ColorTapeShaper, TwoChannelsAtOnceGiveEachChannelsOwnResults)
{
    const auto left = tapeSignal();
    auto right = sine (2700.0, 0.8, (int) left.size());
    std::reverse (right.begin(), right.end());
    // The second lane's input clamped and zeroed too, at other samples than the first's.
    const auto inf = std::numeric_limits<float>::infinity();
    const float extremes[] = { inf, -3.0e38f, 0.2f, std::numeric_limits<float>::quiet_NaN(), 2.0e6f, -inf, -1.0e-40f, -1.5e6f };
    std::copy (std::begin (extremes), std::end (extremes), right.begin() + 1000);
    const std::vector<float>* inputs[] = { &left, &right };
    const Setting pairSettings[][2] = { { { 0.5f, 0.0f }, { 0.5f, 0.0f } }, { { 0.2f, -0.6f }, { 0.9f, 0.8f } }, { { 1.0f, 1.0f }, { 0.0f, -1.0f } } };
    std::vector<double> work ((size_t) std::max (TapeShaper::workSize (256), TapeShaper::driveRampWorkSize (256)));
    std::vector<double> coefficients ((size_t) TapeShaper::driveRampCoefficientCount (256));

    for (const auto ramping : { false, true })
    {
        for (const auto& setting : pairSettings)
        {
            TapeShaper alone[2], pair[2];

            for (size_t c = 0; c < 2; ++c)
            {
                for (auto* tape : { &alone[c], &pair[c] })
                {
                    tape->prepare (osRate);
                    tape->setParams (setting[c].drive, setting[c].character);
                }
            }

            // The sample form's wet path alone moves the right channel's wet emphasis away from its dry one.
            for (auto* tape : { &alone[1], &pair[1] })
                for (const auto x : sine (900.0, 0.5, 40))
                    (void) tape->process (x);

            std::vector<float> drive (left.size());

            for (size_t k = 0; k < drive.size(); ++k)
                drive[k] = std::clamp (setting[0].drive + 0.5f * std::sin (0.003f * (float) k), 0.0f, 1.0f);

            const auto character = setting[0].character;
            std::vector<float> wetA[2], dryA[2], wetB[2], dryB[2];

            for (size_t c = 0; c < 2; ++c)
                for (auto* v : { &wetA[c], &dryA[c], &wetB[c], &dryB[c] })
                    v->resize (left.size());

            for (size_t start = 0, b = 0; start < left.size(); ++b)
            {
                const auto n = std::min (blockLength (b), left.size() - start);
                const auto withDry = b % 5 != 2;
                const float* in[2];
                float *wet[2], *dry[2];

                if (ramping)
                    TapeShaper::driveRampCoefficients (drive.data() + start, character, (int) n, coefficients.data());

                for (size_t c = 0; c < 2; ++c)
                {
                    in[c] = inputs[c]->data() + start;
                    wet[c] = wetB[c].data() + start;
                    dry[c] = withDry ? dryB[c].data() + start : nullptr;
                    auto* const dryAlone = withDry ? dryA[c].data() + start : nullptr;

                    if (ramping)
                        alone[c].processDriveRamp (in[c], wetA[c].data() + start, dryAlone, (int) n, drive.data() + start, character,
                                                   coefficients.data(), work.data());
                    else
                        alone[c].processBlock (in[c], wetA[c].data() + start, dryAlone, (int) n, work.data());
                }

                if (ramping)
                    TapeShaper::processDriveRampPair (pair, in, wet, dry, (int) n, drive.data() + start, character, coefficients.data(),
                                                      work.data());
                else
                    TapeShaper::processBlockPair (pair, in, wet, dry, (int) n, work.data());

                start += n;
            }

            for (size_t c = 0; c < 2; ++c)
            {
                const auto what = "channel " + std::to_string (c) + " drive " + std::to_string (setting[c].drive) + " ramping "
                                + std::to_string (ramping);
                EXPECT_EQ (wetA[c], wetB[c]) << what;
                EXPECT_EQ (dryA[c], dryB[c]) << what;
                EXPECT_EQ (alone[c].getMagnetisation(), pair[c].getMagnetisation()) << what;
            }

            // Both left as the last drive leaves them: the next settled block agrees too.
            for (size_t c = 0; c < 2; ++c)
                alone[c].processBlock (inputs[c]->data(), wetA[c].data(), dryA[c].data(), 64, work.data());

            const float* in[2] = { left.data(), right.data() };
            float* wet[2] = { wetB[0].data(), wetB[1].data() };
            float* dry[2] = { dryB[0].data(), dryB[1].data() };
            TapeShaper::processBlockPair (pair, in, wet, dry, 64, work.data());

            for (size_t c = 0; c < 2; ++c)
                EXPECT_EQ (wetA[c], wetB[c]) << "after, channel " << c << " ramping " << ramping;
        }
    }
}

// The block forms over the tape signal in blocks of the given lengths (cycled), both channels at once with the
// drive ramping or not, the right channel's dry emphasis apart from its wet one: each channel's wet and dry output.
std::vector<std::vector<float>> pairInBlocks (const std::vector<size_t>& lengths, bool ramping)
{
    const auto left = tapeSignal();
    auto right = sine (1900.0, 0.9, (int) left.size());
    std::reverse (right.begin(), right.end());
    constexpr int longest = 700;
    std::vector<double> work ((size_t) TapeShaper::driveRampWorkSize (longest));
    std::vector<double> coefficients ((size_t) TapeShaper::driveRampCoefficientCount (longest));
    std::vector<float> drive (left.size());

    for (size_t k = 0; k < drive.size(); ++k)
        drive[k] = 0.5f + 0.45f * std::sin (0.0007f * (float) k);

    TapeShaper pair[2];

    for (auto& tape : pair)
    {
        tape.prepare (osRate);
        tape.setParams (drive[0], 0.3f);
    }

    for (const auto x : sine (900.0, 0.5, 40))
        (void) pair[1].process (x);

    std::vector<std::vector<float>> out (4, std::vector<float> (left.size()));

    for (size_t start = 0, b = 0; start < left.size(); ++b)
    {
        const auto n = std::min (lengths[b % lengths.size()], left.size() - start);
        const float* in[2] = { left.data() + start, right.data() + start };
        float* wet[2] = { out[0].data() + start, out[1].data() + start };
        float* dry[2] = { out[2].data() + start, out[3].data() + start };

        if (ramping)
        {
            TapeShaper::driveRampCoefficients (drive.data() + start, 0.3f, (int) n, coefficients.data());
            TapeShaper::processDriveRampPair (pair, in, wet, dry, (int) n, drive.data() + start, 0.3f, coefficients.data(), work.data());
        }
        else
        {
            TapeShaper::processBlockPair (pair, in, wet, dry, (int) n, work.data());
        }

        start += n;
    }

    return out;
}

// The block forms work in stretches and carry the recursions' inputs from one stretch to the next: where the
// blocks are cut (within a stretch, on a stretch's edge, across several) must not move a bit of the output.
TEST (ColorTapeShaper, BlockFormsGiveTheSameBitsHoweverTheBlocksAreCut)
{
    for (const auto ramping : { false, true })
    {
        const auto whole = pairInBlocks ({ 700 }, ramping);

        for (const auto& lengths : { std::vector<size_t> { 256 }, std::vector<size_t> { 128, 129, 127 },
                                     std::vector<size_t> { 1, 7, 300, 2, 513, 64 } })
        {
            const auto cut = pairInBlocks (lengths, ramping);

            for (size_t k = 0; k < whole.size(); ++k)
                EXPECT_EQ (whole[k], cut[k]) << "output " << k << " ramping " << ramping << " first length " << lengths[0];
        }
    }
}
} // namespace
