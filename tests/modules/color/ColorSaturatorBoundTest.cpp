#include "modules/color/StyleShapers.h"
#include "tests/modules/color/ColorTestSignals.h"
#include "tests/modules/color/ReferencePreampShaper.h"
#include "tests/modules/color/ReferenceTapeShaper.h"
#include "tests/modules/color/ReferenceTubeShaper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

// The saturators' faster maths against their forms before it (tests/modules/color/Reference*): wet and
// dry outputs within -120 dB of full scale, sample by sample, over inputs that reach every branch, at
// settled parameters across the range and with the drive or the character moving every sample. The
// block and drive-ramp forms stay within this bound too: the Tube's are held against the reference here,
// the Preamp's against its sample form (ColorSaturatorTest), the Tape's against both (ColorTapeShaperTest).
namespace
{
using namespace qn::color;
using namespace qn::color::test;

constexpr double bound = 1.0e-6; // -120 dB relative to full scale

struct Setting
{
    float drive, character;
};

const Setting settings[] = { { 0.0f, -1.0f }, { 0.25f, 0.0f }, { 0.45f, 0.3f }, { 0.5f, 0.0f }, { 0.65f, -0.5f },
                             { 0.8f, 1.0f }, { 1.0f, 0.0f }, { 1.0f, -1.0f }, { std::numeric_limits<float>::quiet_NaN(), 0.0f } };

struct Worst
{
    double difference = 0.0;
    size_t at = 0;

    void update (float a, float b, size_t k)
    {
        const auto d = std::isfinite (a) && std::isfinite (b) ? std::abs ((double) a - (double) b) : std::numeric_limits<double>::infinity();

        if (d > difference)
        {
            difference = d;
            at = k;
        }
    }
};

enum Moving
{
    settled,
    driveMoving,
    characterMoving
};

// The reference and the product's shaper set alike, sample by sample.
template <typename Shaper, typename Reference>
void expectWithinBound (const char* name)
{
    const auto in = branchySignal();

    for (const auto& s : settings)
    {
        for (const auto moving : { settled, driveMoving, characterMoving })
        {
            Shaper shaper;
            Reference reference;
            shaper.prepare (osRate);
            reference.prepare (osRate);
            Worst wet, dry;

            for (size_t k = 0; k < in.size(); ++k)
            {
                const auto sweep = 0.3f * std::sin (0.003f * (float) k);
                const auto drive = moving == driveMoving && std::isfinite (s.drive) ? std::clamp (s.drive + sweep, 0.0f, 1.0f) : s.drive;
                const auto character = moving == characterMoving ? std::clamp (s.character + sweep, -1.0f, 1.0f) : s.character;
                shaper.setParams (drive, character);
                reference.setParams (drive, character);
                wet.update (shaper.process (in[k]), reference.process (in[k]), k);
                dry.update (shaper.processDry (in[k]), reference.processDry (in[k]), k);
            }

            EXPECT_LT (wet.difference, bound) << name << " wet, drive " << s.drive << " character " << s.character << " moving " << moving
                                              << " at " << wet.at;
            EXPECT_LT (dry.difference, bound) << name << " dry, drive " << s.drive << " character " << s.character << " moving " << moving
                                              << " at " << dry.at;
        }
    }
}

TEST (ColorSaturatorBound, PreampStaysWithinMinus120dBOfItsReference)
{
    expectWithinBound<PreampShaper, reference::ReferencePreampShaper> ("Preamp");
}

TEST (ColorSaturatorBound, TubeStaysWithinMinus120dBOfItsReference)
{
    expectWithinBound<TubeShaper, reference::ReferenceTubeShaper> ("Tube");
}

// The Tube's block form (drive empty) or drive-ramp form (a drive per sample) over in in uneven blocks
// against the reference sample by sample, with the dry companion or without it.
void expectTubeBlocksWithinBound (const std::vector<float>& in, const std::vector<float>& drive, float settledDrive, float character,
                                  bool withDry, double rate, const char* what)
{
    constexpr int longest = 767;
    const size_t lengths[] = { 1, 513, 63, 64, 65, 2, 129, 256, 7, 512, 191, 100, 255, 257, longest };
    const auto ramping = ! drive.empty();
    TubeShaper shaper;
    reference::ReferenceTubeShaper reference;
    shaper.prepare (rate);
    reference.prepare (rate);
    std::vector<float> wet (in.size()), dry (in.size());
    std::vector<double> work ((size_t) std::max (TubeShaper::workSize (longest), TubeShaper::driveRampWorkSize (longest)));
    std::vector<double> coefficients ((size_t) TubeShaper::driveRampCoefficientCount (longest));
    Worst worstWet, worstDry;
    size_t start = 0;

    for (size_t b = 0; start < in.size(); ++b)
    {
        const auto n = std::min (lengths[b % std::size (lengths)], in.size() - start);
        auto* const dryOut = withDry ? dry.data() + start : nullptr;

        if (ramping)
        {
            TubeShaper::driveRampCoefficients (drive.data() + start, character, (int) n, coefficients.data());
            shaper.processDriveRamp (in.data() + start, wet.data() + start, dryOut, (int) n, drive.data() + start, character,
                                     coefficients.data(), work.data());
        }
        else
        {
            shaper.setParams (settledDrive, character);
            shaper.processBlock (in.data() + start, wet.data() + start, dryOut, (int) n, work.data());
        }

        for (auto k = start; k < start + n; ++k)
        {
            reference.setParams (ramping ? drive[k] : settledDrive, character);
            worstWet.update (wet[k], reference.process (in[k]), k);
            const auto referenceDry = reference.processDry (in[k]);

            if (withDry)
                worstDry.update (dry[k], referenceDry, k);
        }

        start += n;
    }

    EXPECT_LT (worstWet.difference, bound) << what << ", wet, drive " << settledDrive << " character " << character << " ramping " << ramping
                                           << " dry " << withDry << " at " << worstWet.at;
    EXPECT_LT (worstDry.difference, bound) << what << ", dry, drive " << settledDrive << " character " << character << " ramping " << ramping
                                           << " at " << worstDry.at;
}

// The Tube's block and drive-ramp forms against the reference sample by sample: their recursions take two
// samples a step, which rounds apart from the sample form. Uneven blocks, every setting, settled and with
// the drive moving every sample, with the dry companion and without it.
TEST (ColorSaturatorBound, TubeBlockFormsStayWithinMinus120dBOfTheReference)
{
    const auto in = branchySignal();

    for (const auto& s : settings)
    {
        std::vector<float> drive (in.size());

        for (size_t k = 0; k < in.size(); ++k)
            drive[k] = std::isfinite (s.drive) ? std::clamp (s.drive + 0.3f * std::sin (0.003f * (float) k), 0.0f, 1.0f) : s.drive;

        for (const auto withDry : { true, false })
        {
            expectTubeBlocksWithinBound (in, {}, s.drive, s.character, withDry, osRate, "settled");
            expectTubeBlocksWithinBound (in, drive, s.drive, s.character, withDry, osRate, "ramping");
        }
    }
}

// The block forms take a step's start from the previous step's end by a short series where the two lie
// close (the second stage's bias moves with the sag every sample; while the drive ramps, the first
// stage's gain and bias move too), and the whole form elsewhere. Here the sag moves as fast as it can
// (loud bursts after silence, full-scale steps, at the lowest rate too, where it moves most per sample)
// and the drive jumps and sweeps fast under inputs up to the clamp, which moves steps' starts far from
// the previous ends, with denormals, NaN and inf between and uneven blocks.
TEST (ColorSaturatorBound, TubeBlockFormsHoldTheBoundWhereStepsStartFarFromThePreviousEnd)
{
    const auto inf = std::numeric_limits<float>::infinity();
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    std::uint32_t seed = 777u;
    const auto noise = [&seed]
    {
        seed = seed * 1664525u + 1013904223u;
        return (float) (seed >> 8) / 8388608.0f - 1.0f;
    };

    std::vector<float> in;

    for (const auto level : { 1.0f, 4.0f, 0.05f, 1.0e6f })
    {
        in.insert (in.end(), 1500, 0.0f);

        for (int k = 0; k < 400; ++k)
            in.push_back (level * noise());
    }

    for (const auto level : { 1.0f, -1.0f, 0.0f, 1.0e6f, -1.0e6f, 0.0f })
        in.insert (in.end(), 600, level);

    in.insert (in.end(), { nan, 1.0f, inf, -1.0f, -inf, 1.0e-40f, -1.0e-39f, 1.0e6f, 0.0f });

    for (int k = 0; k < 500; ++k)
        in.push_back (k % 50 < 25 ? 1.0e-39f * noise() : noise());

    // Jumps between the drive's ends every few samples, fast sweeps across the range, then a jump every sample.
    std::vector<float> jumps (in.size());

    for (size_t k = 0; k < in.size(); ++k)
    {
        const auto phase = (float) (k % 600) / 600.0f;
        jumps[k] = k < in.size() / 3 ? ((k / 37) % 2 == 0 ? 0.0f : 1.0f)
                 : k < 2 * in.size() / 3 ? 1.0f - std::abs (1.0f - 2.0f * phase)
                 : (k % 2 == 0 ? 0.15f : 0.95f);
    }

    const Setting cases[] = { { 0.5f, -1.0f }, { 0.5f, 0.0f }, { 1.0f, 1.0f }, { 0.0f, 0.3f } };

    for (const auto rate : { osRate, 32000.0 })
    {
        for (const auto& s : cases)
        {
            for (const auto withDry : { true, false })
            {
                expectTubeBlocksWithinBound (in, {}, s.drive, s.character, withDry, rate, "settled");
                expectTubeBlocksWithinBound (in, jumps, s.drive, s.character, withDry, rate, "ramping");
            }
        }
    }
}

TEST (ColorSaturatorBound, TapeStaysWithinMinus120dBOfItsReference)
{
    expectWithinBound<TapeShaper, reference::ReferenceTapeShaper> ("Tape");
}

} // namespace
