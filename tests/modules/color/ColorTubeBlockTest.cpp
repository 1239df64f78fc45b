#include "modules/color/TubeShaper.h"
#include "tests/modules/color/ColorTestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

// Tube's block and drive-ramp forms against setParams, process and processDry sample by sample, within
// -120 dB of full scale (their recursions take two samples a step, which rounds apart from the sample
// form; ColorSaturatorBound bounds them against the reference): blocks of uneven lengths around the forms'
// internal sub-blocks, hostile and held inputs, silence, parameter extremes and drive ramps across every
// range where the coefficient curves bend.
namespace
{
using namespace qn::color;
using namespace qn::color::test;

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// Around the sub-blocks and the engine's 512-sample chunks too, so that blocks of several sub-blocks run.
constexpr int longest = 767;
const size_t lengths[] = { 1, 513, 63, 64, 65, 2, 129, 256, 7, 512, 191, 100, 255, 257, longest };

constexpr double bound = 1.0e-6; // -120 dB relative to full scale

// Both finite and within the bound, sample by sample.
void expectSameWithinBound (const std::vector<float>& a, const std::vector<float>& b, const char* what)
{
    ASSERT_EQ (a.size(), b.size()) << what;

    for (size_t i = 0; i < a.size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (a[i]) && std::isfinite (b[i])) << what << " at " << i;
        ASSERT_LT (std::abs ((double) a[i] - (double) b[i]), bound) << what << " differs at " << i << ": " << a[i] << " vs " << b[i];
    }
}

std::vector<float> testSignal()
{
    auto in = sine (2900.0, 0.9, 1500);
    in.insert (in.end(), { nan, 0.5f, inf, -inf, 1.0e6f, -3.0e38f, -0.0f, 1.0e-40f, -0.7f });
    in.insert (in.end(), 200, 0.25f); // held: short antialiasing steps
    in.insert (in.end(), 200, 0.0f);  // silence

    for (int k = 0; k < 300; ++k)
        in.push_back (0.1f + 1.0e-7f * (float) k);

    const auto loud = sine (700.0, 4.0, 700);
    in.insert (in.end(), loud.begin(), loud.end());
    return in;
}

// The second channel of the two-channel test: its own hostile stretches, at other places than
// testSignal's, so that each lane meets the input guard, short steps, silence and denormals by itself
// while the other lane runs on.
std::vector<float> otherChannelSignal (size_t length)
{
    auto in = sine (2700.0, 0.8, (int) length);
    std::reverse (in.begin(), in.end());

    for (size_t k = 100; k < 400; ++k)
        in[k] *= 5.0f; // beyond full scale

    std::fill (in.begin() + 600, in.begin() + 700, -0.6f); // held
    const float extremes[] = { inf, -3.0e38f, 0.2f, nan, 2.0e6f, -inf, -1.0e-40f, -1.5e6f, 1.0e-39f };
    std::copy (std::begin (extremes), std::end (extremes), in.begin() + 1000);
    std::fill (in.begin() + 2300, in.begin() + 2400, 0.0f);

    for (size_t k = 2400; k < 2450; ++k)
        in[k] = (k % 2 == 0 ? 1.0f : -1.0f) * 1.0e-39f * (float) (k - 2399);

    return in;
}

TEST (ColorTubeBlock, BlockFormMatchesTheSampleFormOverUnevenBlocksAndParameterExtremes)
{
    const auto in = testSignal();
    const struct { float drive, character; } cases[] = { { 0.0f, -1.0f }, { 0.2f, 0.0f }, { 0.21f, 1.0f }, { 1.0f / 3.0f, 0.3f },
                                                         { 0.65f, -0.5f }, { 1.0f, 1.0f }, { nan, inf }, { 2.0f, -3.0f } };

    for (const auto& c : cases)
    {
        TubeShaper sampled, blocked;
        sampled.prepare (osRate);
        blocked.prepare (osRate);
        std::vector<float> wetA, dryA, wetB (in.size()), dryB (in.size());
        std::vector<double> work ((size_t) TubeShaper::workSize (longest));
        size_t start = 0;

        for (size_t b = 0; start < in.size(); ++b)
        {
            const auto n = std::min (lengths[b % std::size (lengths)], in.size() - start);
            // Every third block nudges the drive, so the forms see changed coefficients mid-stream.
            const auto drive = b % 3 == 2 ? c.drive * 0.97f : c.drive;
            sampled.setParams (drive, c.character);
            blocked.setParams (drive, c.character);

            for (size_t i = start; i < start + n; ++i)
            {
                wetA.push_back (sampled.process (in[i]));
                dryA.push_back (sampled.processDry (in[i]));
            }

            blocked.processBlock (in.data() + start, wetB.data() + start, dryB.data() + start, (int) n, work.data());
            start += n;
        }

        SCOPED_TRACE (testing::Message() << "drive " << c.drive << " character " << c.character);
        expectSameWithinBound (wetA, wetB, "wet");
        expectSameWithinBound (dryA, dryB, "dry");
    }
}

// The wet path and its dry companion keep states of their own: a caller may run process without
// processDry, after which the block form must still continue both as the sample form does.
TEST (ColorTubeBlock, BlockFormContinuesWetAndDryStatesThatWentApart)
{
    const auto in = sine (1900.0, 0.8, 600);
    TubeShaper sampled, blocked;

    for (auto* s : { &sampled, &blocked })
    {
        s->prepare (osRate);
        s->setParams (0.8f, 0.2f);

        for (int k = 0; k < 50; ++k)
            (void) s->process (0.6f);
    }

    std::vector<float> wetA, dryA, wetB (in.size()), dryB (in.size());
    std::vector<double> work ((size_t) TubeShaper::workSize ((int) in.size()));

    for (const auto x : in)
    {
        wetA.push_back (sampled.process (x));
        dryA.push_back (sampled.processDry (x));
    }

    blocked.processBlock (in.data(), wetB.data(), dryB.data(), (int) in.size(), work.data());
    expectSameWithinBound (wetA, wetB, "wet");
    expectSameWithinBound (dryA, dryB, "dry");
}

// Both channels at once, settled and with the drive moving: each channel's wet and dry bit for bit what
// processBlock and processDriveRamp give it, with settings of their own, blocks without the dry companion
// (both channels' or one's), settled blocks going on from where a ramp left the parameters, and one
// channel's wet and dry smoothing gone apart, which the two lanes do not share. Each channel has its
// non-finite, huge, held, silent and denormal stretches where the other has none.
TEST (ColorTubeBlock, TwoChannelsAtOnceGiveEachChannelsOwnResults)
{
    const auto left = testSignal();
    const auto right = otherChannelSignal (left.size());
    const std::vector<float>* inputs[] = { &left, &right };
    const struct { float drive, character; } pairSettings[][2] = { { { 0.5f, 0.0f }, { 0.5f, 0.0f } }, { { 0.2f, -0.6f }, { 0.9f, 0.8f } },
                                                                  { { 1.0f, 1.0f }, { 0.0f, -1.0f } } };
    std::vector<float> drive (left.size());

    for (size_t k = 0; k < drive.size(); ++k)
        drive[k] = 0.5f + 0.45f * std::sin (0.002f * (float) k);

    std::vector<double> work ((size_t) std::max (TubeShaper::workSize (longest), TubeShaper::driveRampWorkSize (longest)));
    std::vector<double> coefficients ((size_t) TubeShaper::driveRampCoefficientCount (longest));

    for (const auto& setting : pairSettings)
    {
        for (const auto apart : { false, true })
        {
            TubeShaper alone[2], pair[2];

            for (size_t c = 0; c < 2; ++c)
            {
                for (auto* tube : { &alone[c], &pair[c] })
                {
                    tube->prepare (osRate);
                    tube->setParams (setting[c].drive, setting[c].character);

                    // The sample form's wet path alone moves the right channel's wet smoothing away from its dry one.
                    if (apart && c == 1)
                        for (const auto x : sine (900.0, 0.5, 40))
                            (void) tube->process (x);
                }
            }

            std::vector<float> wetA[2], dryA[2], wetB[2], dryB[2];

            for (size_t c = 0; c < 2; ++c)
                for (auto* v : { &wetA[c], &dryA[c], &wetB[c], &dryB[c] })
                    v->resize (left.size());

            for (size_t start = 0, b = 0; start < left.size(); ++b)
            {
                const auto n = std::min (lengths[b % std::size (lengths)], left.size() - start);
                const auto ramping = b % 4 == 1;
                const float* in[2];
                float *wet[2], *dry[2];

                if (ramping)
                    TubeShaper::driveRampCoefficients (drive.data() + start, setting[0].character, (int) n, coefficients.data());

                for (size_t c = 0; c < 2; ++c)
                {
                    const auto withDry = b % 5 != 2 && (b % 7 != 4 || c == 0);
                    in[c] = inputs[c]->data() + start;
                    wet[c] = wetB[c].data() + start;
                    dry[c] = withDry ? dryB[c].data() + start : nullptr;
                    auto* const dryAlone = withDry ? dryA[c].data() + start : nullptr;

                    if (ramping)
                        alone[c].processDriveRamp (in[c], wetA[c].data() + start, dryAlone, (int) n, drive.data() + start, setting[0].character,
                                                   coefficients.data(), work.data());
                    else
                        alone[c].processBlock (in[c], wetA[c].data() + start, dryAlone, (int) n, work.data());
                }

                if (ramping)
                    TubeShaper::processDriveRampPair (pair, in, wet, dry, (int) n, drive.data() + start, setting[0].character, coefficients.data(),
                                                      work.data());
                else
                    TubeShaper::processBlockPair (pair, in, wet, dry, (int) n, work.data());

                start += n;
            }

            for (size_t c = 0; c < 2; ++c)
            {
                SCOPED_TRACE (testing::Message() << "channel " << c << " drive " << setting[c].drive << (apart ? ", apart" : ""));
                EXPECT_EQ (wetA[c], wetB[c]);
                EXPECT_EQ (dryA[c], dryB[c]);
            }
        }
    }
}

TEST (ColorTubeBlock, DriveRampMatchesTheSampleFormAcrossEveryBendAndJoinsItsContinuation)
{
    const auto in = testSignal();

    // Up across 0.2 (smoothing starts), 1/3 (boost starts) and 0.65 (smoothing full) to 1, down again,
    // then non-finite and out-of-range drives, which count as 0.25 and the clamped value.
    std::vector<float> drive (in.size());

    for (size_t k = 0; k < drive.size(); ++k)
        drive[k] = 1.0f - std::abs (1.0f - 2.0f * (float) k / (float) (drive.size() - 1));

    for (size_t k = 1000; k < 1010; ++k)
        drive[k] = k % 3 == 0 ? nan : k % 3 == 1 ? -1.0f : 5.0f;

    const float characters[] = { -1.0f, 1.0f, 0.0f, nan, -0.25f };
    std::vector<double> work ((size_t) TubeShaper::driveRampWorkSize (longest)), coefficients ((size_t) TubeShaper::driveRampCoefficientCount (longest));
    TubeShaper sampled, ramped;
    sampled.prepare (osRate);
    ramped.prepare (osRate);
    std::vector<float> wetA, dryA, wetB (in.size()), dryB (in.size());
    size_t start = 0;
    float character = 0.0f;

    for (size_t b = 0; start < in.size(); ++b)
    {
        const auto n = std::min (lengths[b % std::size (lengths)], in.size() - start);
        character = characters[b % std::size (characters)];

        for (size_t i = start; i < start + n; ++i)
        {
            sampled.setParams (drive[i], character);
            wetA.push_back (sampled.process (in[i]));
            dryA.push_back (sampled.processDry (in[i]));
        }

        TubeShaper::driveRampCoefficients (drive.data() + start, character, (int) n, coefficients.data());
        ramped.processDriveRamp (in.data() + start, wetB.data() + start, dryB.data() + start, (int) n, drive.data() + start,
                                 character, coefficients.data(), work.data());
        start += n;
    }

    expectSameWithinBound (wetA, wetB, "wet");
    expectSameWithinBound (dryA, dryB, "dry");

    // Settled after the ramp, sample form and block form both: each must go on as the sample form does.
    sampled.setParams (drive.back(), character);
    ramped.setParams (drive.back(), character);
    const auto tail = sine (900.0, 0.6, 300);
    std::vector<float> tailA, tailB (tail.size()), dryTail (tail.size());
    work.resize ((size_t) TubeShaper::workSize ((int) tail.size()));

    for (const auto x : tail)
    {
        tailA.push_back (sampled.process (x));
        (void) sampled.processDry (x);
    }

    ramped.processBlock (tail.data(), tailB.data(), dryTail.data(), (int) tail.size(), work.data());
    expectSameWithinBound (tailA, tailB, "continuation");
}

} // namespace
