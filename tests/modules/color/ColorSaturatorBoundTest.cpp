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
// settled parameters across the range and with the drive or the character moving every sample. The Tube's
// block and drive-ramp forms give the sample form's results bit for bit (ColorSaturatorTest,
// ColorTubeBlockTest), the Preamp's within a few units in the last place of its low-passes (its own bound
// there is -120 dB as well), so this bound holds for them too; the Tape's are held within it of this
// reference directly (ColorTapeShaperTest).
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

TEST (ColorSaturatorBound, TapeStaysWithinMinus120dBOfItsReference)
{
    expectWithinBound<TapeShaper, reference::ReferenceTapeShaper> ("Tape");
}

} // namespace
