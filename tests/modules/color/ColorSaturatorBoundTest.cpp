#include "modules/color/StyleShapers.h"
#include "tests/modules/color/ColorTestSignals.h"
#include "tests/modules/color/ReferencePreampShaper.h"
#include "tests/modules/color/ReferenceTapeShaper.h"
#include "tests/modules/color/ReferenceTubeShaper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

// The Tube's block and drive-ramp forms against the reference sample by sample: their recursions take two
// samples a step, which rounds apart from the sample form. Uneven blocks, every setting, settled and with
// the drive moving every sample, with the dry companion and without it.
TEST (ColorSaturatorBound, TubeBlockFormsStayWithinMinus120dBOfTheReference)
{
    const auto in = branchySignal();
    const size_t lengths[] = { 1, 63, 64, 65, 2, 129, 256, 7, 191, 100, 255 };

    for (const auto& s : settings)
    {
        for (const auto ramping : { false, true })
        {
            for (const auto withDry : { true, false })
            {
                TubeShaper shaper;
                reference::ReferenceTubeShaper reference;
                shaper.prepare (osRate);
                reference.prepare (osRate);
                std::vector<float> drive (in.size()), wet (in.size()), dry (in.size());
                std::vector<double> work ((size_t) std::max (TubeShaper::workSize (256), TubeShaper::driveRampWorkSize (256)));
                std::vector<double> coefficients ((size_t) TubeShaper::driveRampCoefficientCount (256));

                for (size_t k = 0; k < in.size(); ++k)
                    drive[k] = ramping && std::isfinite (s.drive) ? std::clamp (s.drive + 0.3f * std::sin (0.003f * (float) k), 0.0f, 1.0f)
                                                                  : s.drive;

                Worst worstWet, worstDry;
                size_t start = 0;

                for (size_t b = 0; start < in.size(); ++b)
                {
                    const auto n = std::min (lengths[b % std::size (lengths)], in.size() - start);
                    auto* const dryOut = withDry ? dry.data() + start : nullptr;

                    if (ramping)
                    {
                        TubeShaper::driveRampCoefficients (drive.data() + start, s.character, (int) n, coefficients.data());
                        shaper.processDriveRamp (in.data() + start, wet.data() + start, dryOut, (int) n, drive.data() + start, s.character,
                                                 coefficients.data(), work.data());
                    }
                    else
                    {
                        shaper.setParams (s.drive, s.character);
                        shaper.processBlock (in.data() + start, wet.data() + start, dryOut, (int) n, work.data());
                    }

                    for (auto k = start; k < start + n; ++k)
                    {
                        reference.setParams (drive[k], s.character);
                        worstWet.update (wet[k], reference.process (in[k]), k);
                        const auto referenceDry = reference.processDry (in[k]);

                        if (withDry)
                            worstDry.update (dry[k], referenceDry, k);
                    }

                    start += n;
                }

                EXPECT_LT (worstWet.difference, bound) << "wet, drive " << s.drive << " character " << s.character << " ramping " << ramping
                                                       << " dry " << withDry << " at " << worstWet.at;
                EXPECT_LT (worstDry.difference, bound) << "dry, drive " << s.drive << " character " << s.character << " ramping " << ramping
                                                       << " at " << worstDry.at;
            }
        }
    }
}

TEST (ColorSaturatorBound, TapeStaysWithinMinus120dBOfItsReference)
{
    expectWithinBound<TapeShaper, reference::ReferenceTapeShaper> ("Tape");
}

} // namespace
