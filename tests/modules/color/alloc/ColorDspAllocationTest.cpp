/*
 * Runs the Color DSP building blocks directly, without the processor, over 200 blocks of 512
 * samples and checks that none of the calls made during processing allocates. Parameters come
 * through readColorParameters from raw reads over a local float array, so moving values and NaN
 * reach the shapers. Each sample goes through the low cut, the chosen style's shaper (wet and
 * dry), the compensation blend, dynamics, post tone and the loudness matcher. State is cleared now
 * and then mid-run, and a checksum of every output must stay finite.
 */
#include "modules/color/ColorParameterSnapshot.h"
#include "modules/color/DriveCompensation.h"
#include "modules/color/LoudnessMatcher.h"
#include "modules/color/StyleShapers.h"
#include "modules/color/ToneSection.h"
#include "modules/color/TransientShaper.h"
#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

namespace
{
using namespace qn::color;

TEST (ColorDspAllocation, NoProcessingCallAllocates)
{
    // The counter itself must see an allocation.
    qn::test::startCountingAllocations();
    // One allocation must be seen here, or the zero expected at the end would prove nothing.
    delete new int (1);
    ASSERT_EQ (qn::test::stopCountingAllocations(), 1);

    // The shapers, tone sections and dynamics run at this rate, while the matcher is prepared at
    // 48 kHz.
    constexpr double osRate = 384000.0;
    StyleShapers shapers;
    std::array<ToneSection, 2> tone;
    TransientShaper dynamics;
    LoudnessMatcher matcher;
    DriveCompensation compensation;

    shapers.prepare (osRate);
    tone[0].prepare (osRate);
    tone[1].prepare (osRate);
    dynamics.prepare (osRate, 2);
    matcher.prepare (48000.0, 2);

    std::array<float, numParameters> values {};
    ColorRawReads reads;

    // Each read points at one slot of values and returns it as a float, so writing values[row]
    // changes what readColorParameters returns; reads must have no more rows than values has
    // slots.
    for (size_t row = 0; row < reads.size(); ++row)
        reads[row] = { &values[row], [] (const void* c) { return *static_cast<const float*> (c); } };

    const auto nan = std::numeric_limits<float>::quiet_NaN();
    float checksum = 0.0f;

    qn::test::startCountingAllocations();

    for (int block = 0; block < 200; ++block)
    {
        // Parameters that keep moving, with a few hostile values among them.
        values[0] = (float) (block % 3);
        // Blocks 0, 17, 34 and so on send NaN in slot 1; other blocks step it from 0.0 to 1.0 in
        // tenths.
        values[1] = block % 17 == 0 ? nan : (float) ((block % 11) / 10.0);
        values[2] = (float) ((block % 5) / 2.0 - 1.0);
        const auto p = readColorParameters (reads);
        // Only compensationGain gets the 0.25 in place of a non-finite drive; setParams and the
        // shapers still receive p.drive as read.
        const auto drive = std::isfinite (p.drive) ? p.drive : 0.25f;

        shapers.setParams (p.drive, p.character);
        dynamics.setTargets (block % 40 < 20 ? -0.7f : 0.9f, block % 60 != 0);
        matcher.setEnabled (block % 50 < 45);

        if (block % 30 == 0)
            matcher.boost();

        const auto g = compensation.compensationGain (p.style, drive, p.character);

        for (int k = 0; k < 512; ++k)
        {
            // NaN arrives whenever the running sample index is a multiple of 977: block 0 sample
            // 0, then block 1 sample 465 (512 + 465 = 977).
            const auto x = (block * 512 + k) % 977 == 0 ? nan : 0.6f * std::sin (0.01f * (float) k + (float) block);
            std::array<float, 2> pre {}, post {};

            for (size_t ch = 0; ch < 2; ++ch)
            {
                // Sweeps the low cut from 20 Hz to 317 Hz (20 + 3 * 99).
                const auto hz = 20.0 + 3.0 * (block % 100);
                pre[ch] = tone[ch].processLowCut (x, hz, 1.0);
                const auto wet = p.style == 0 ? processWithParams (shapers.preamp[ch], pre[ch], p.drive, p.character)
                               : p.style == 1 ? processWithParams (shapers.tube[ch], pre[ch], p.drive, p.character)
                                              : processWithParams (shapers.tape[ch], pre[ch], p.drive, p.character);
                const auto dry = p.style == 0 ? processDryWithParams (shapers.preamp[ch], pre[ch], p.drive, p.character)
                               : p.style == 1 ? processDryWithParams (shapers.tube[ch], pre[ch], p.drive, p.character)
                                              : processDryWithParams (shapers.tape[ch], pre[ch], p.drive, p.character);
                // A gain of 1 gives the wet signal and 0 gives the dry one; 0.5 gives their
                // midpoint.
                post[ch] = (wet - dry) * g + dry;
            }

            const auto d = dynamics.process (pre[0], pre[1], post[0], post[1]);

            for (size_t ch = 0; ch < 2; ++ch)
            {
                // The tone steps from -1.0 to 1.0 in quarters, and the high cut from 3000 Hz to
                // 7900 Hz.
                tone[ch].setToneAndHighCut ((block % 9) / 4.0 - 1.0, 3000.0 + 100.0 * (block % 50));
                post[ch] = tone[ch].processPost (post[ch] * d, (block % 9) / 4.0 - 1.0, block % 2);
            }

            checksum += matcher.process (x, x, post[0], post[1]) + dynamics.displayDb() + matcher.gainDb();
        }

        // Runs at blocks 0, 70 and 140; only tone[0] is cleared.
        if (block % 70 == 0)
        {
            shapers.clearStates();
            tone[0].clearStates();
            dynamics.reset();
            matcher.reset();
        }
    }

    EXPECT_EQ (qn::test::stopCountingAllocations(), 0);
    EXPECT_TRUE (std::isfinite (checksum));
}

} // namespace
