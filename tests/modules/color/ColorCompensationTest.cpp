#include "modules/color/DriveCompensation.h"
#include "modules/common/FastMath.h"
#include "tools/color-table/CompensationMeasure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
using namespace qn::color;
using namespace qn::color::tablegen;

double toDb (double gain) { return 20.0 * std::log10 (gain); }

TEST (ColorCompensation, HoldsThePublishedRowsExactlyAtTheirGridPoints)
{
    DriveCompensation comp;

    for (const auto& row : publishedRows)
        for (int j = 0; j < numCharacters; ++j)
        {
            EXPECT_EQ (compensationTable[(size_t) row.style][(size_t) row.driveIndex][(size_t) j], row.values[j]);
            EXPECT_EQ (comp.compensationGain (row.style, gridDrive (row.driveIndex), gridCharacter (j)), row.values[j])
                << "style " << row.style << " drive index " << row.driveIndex << " character index " << j;
        }

    // Drive 1 and character 1 read the last row's last value (index 31 with fraction 1).
    for (int s = 0; s < 3; ++s)
        EXPECT_EQ (comp.compensationGain (s, 1.0f, 1.0f), compensationTable[(size_t) s][32][4]);
}

TEST (ColorCompensation, InterpolatesBetweenGridPointsAndCachesPerStyle)
{
    DriveCompensation comp;
    const auto& t = compensationTable[1];
    const auto expected = 0.25 * ((double) t[5][1] + t[5][2] + t[6][1] + t[6][2]);
    EXPECT_NEAR (comp.compensationGain (1, 5.5f / 32.0f, -0.25f), expected, 1e-6);

    // Another style's call does not disturb the first one's cached value or rise.
    const auto tubeRise = comp.rise (1);
    (void) comp.compensationGain (0, 1.0f, -1.0f);
    EXPECT_NEAR (comp.compensationGain (1, 5.5f / 32.0f, -0.25f), expected, 1e-6);
    EXPECT_EQ (comp.rise (1), tubeRise);
}

TEST (ColorCompensation, RiseIsOneDecibelAtQuarterDriveAndStyleDependentAtFull)
{
    const struct { float drive; double db[3]; } cases[] = {
        { 0.0f, { 0.0, 0.0, 0.0 } },
        { 0.125f, { 0.5, 0.5, 0.5 } },
        { 0.25f, { 1.0, 1.0, 1.0 } },
        { 1.0f, { 4.0, 7.0, 3.0 } },
    };

    for (const auto& c : cases)
        for (int s = 0; s < 3; ++s)
        {
            DriveCompensation comp;
            (void) comp.compensationGain (s, c.drive, 0.0f);
            EXPECT_NEAR (toDb (comp.rise (s)), c.db[s], 1e-5) << "style " << s << " drive " << c.drive;
        }
}

// The rise as it was first written (its dB through FastMath's gain, summed in nested form): the
// reference the faster form must stay within one float rounding of, over every drive and past both ends.
// (A drive outside the table, below 0 or not finite, has no gain to read: the engine never passes one.)
float referenceRise (int style, float drive)
{
    constexpr double fullDriveExtraDb[] { 3.0, 6.0, 2.0 };
    const auto h = std::isfinite (drive) ? std::clamp ((double) drive, 0.0, 1.0) : 0.25;
    const auto q = std::clamp (4.0 * h, 0.0, 1.0);
    const auto e = std::max ((h - 0.25) / 0.75, 0.0);
    const auto riseDb = (float) ((3.0 - 2.0 * q) * q * q + fullDriveExtraDb[style] * e * e);
    return (float) qn::dsp::fastGainFromDb ((double) riseDb);
}

TEST (ColorCompensation, RiseStaysWithinAFloatRoundingOfItsReferenceForm)
{
    std::vector<float> drives { -0.0f, 1.0e-41f, 2.0f, 1.0f, 0.25f, std::nextafter (0.25f, 0.0f), std::nextafter (0.25f, 1.0f) };

    for (int k = 0; k <= 200000; ++k)
        drives.push_back ((float) k / 200000.0f);

    for (int style = 0; style < 3; ++style)
    {
        DriveCompensation comp;
        std::vector<float> gains (drives.size()), rises (drives.size());
        comp.compensationGains (style, drives.data(), 0.0f, (int) drives.size(), gains.data(), rises.data());
        int differing = 0;

        for (size_t i = 0; i < drives.size(); ++i)
        {
            const auto expected = referenceRise (style, drives[i]);
            ASSERT_LE (std::abs (rises[i] - expected), std::nextafter (expected, 10.0f) - expected) << "style " << style << " drive " << drives[i];
            differing += rises[i] != expected ? 1 : 0;
        }

        RecordProperty ("risesOffTheReferenceByABit" + std::to_string (style), differing);
    }
}

TEST (ColorCompensation, PreampAndTubeRiseWithDriveWhileTapeDipsNearHalfDrive)
{
    for (int j = 0; j < numCharacters; ++j)
    {
        // The published rows sit up to 0.004 dB below the measurement, so where a column is nearly
        // flat (Tube, character +1, around half drive) a published value may fall 3e-6 below its
        // measured neighbour; no larger step down is allowed.
        for (int s = 0; s < 2; ++s)
            for (int i = 1; i < numDrives; ++i)
                EXPECT_GT (compensationTable[(size_t) s][(size_t) i][(size_t) j], compensationTable[(size_t) s][(size_t) i - 1][(size_t) j] - 1.0e-5f)
                    << "style " << s << " drive index " << i << " character index " << j;

        int lowest = 0;

        for (int i = 1; i < numDrives; ++i)
            if (compensationTable[2][(size_t) i][(size_t) j] < compensationTable[2][(size_t) lowest][(size_t) j])
                lowest = i;

        EXPECT_GE (lowest, 12) << j;
        EXPECT_LE (lowest, 20) << j;
    }
}

TEST (ColorCompensation, MeasurementReproducesThePublishedRowsAndTheCommittedTable)
{
    double worstDb = 0.0;

    for (const auto& row : publishedRows)
        for (int j = 0; j < numCharacters; ++j)
        {
            const auto measured = measureMakeupGain (row.style, gridDrive (row.driveIndex), gridCharacter (j));
            worstDb = std::max (worstDb, std::abs (toDb (measured / row.values[j])));
        }

    EXPECT_LT (worstDb, 0.1);
    RecordProperty ("worstPublishedDeviationDb", std::to_string (worstDb));
    std::printf ("worst deviation from the published rows: %.4f dB\n", worstDb);

    // Points off the published rows are the measurement itself, as the generator wrote it (6 decimals).
    const struct { int style, i, j; } samples[] = { { 0, 3, 1 }, { 0, 13, 4 }, { 0, 29, 0 }, { 1, 5, 2 }, { 1, 20, 3 },
                                                    { 1, 31, 1 }, { 2, 9, 0 }, { 2, 17, 2 }, { 2, 27, 4 }, { 2, 30, 3 } };

    for (const auto& p : samples)
    {
        const auto measured = measureMakeupGain (p.style, gridDrive (p.i), gridCharacter (p.j));
        EXPECT_NEAR (compensationTable[(size_t) p.style][(size_t) p.i][(size_t) p.j], measured, 1e-6)
            << "style " << p.style << " drive index " << p.i << " character index " << p.j;
    }
}

} // namespace

namespace
{
// The block forms against compensationGain call by call (and applyRises against withRise on it), bit for
// bit, over uneven lengths, grid points, both ends of drive and character, and the cache it leaves; drive ramps as the engine's chunks give
// them, most chunks within one cell of the table and some across a cell's edge, up to full drive, and
// a fast one whose chunks span four or five cells (the most the block form picks its rows for, and one
// past it).
TEST (ColorCompensation, BlockFormGivesTheSingleCallGainsAndRisesBitForBit)
{
    std::vector<float> drives;

    for (int k = 0; k <= 400; ++k)
        drives.push_back ((float) k / 400.0f);

    for (int k = 0; k <= 32; ++k)
        drives.push_back ((float) k / 32.0f);

    drives.insert (drives.end(), { 1.0f, 0.0f, 0.999999f, 0.25f, 1.0f / 3.0f });

    const auto ramp = [&drives] (double from, double to, int length)
    {
        for (int k = 1; k <= length; ++k)
            drives.push_back ((float) (from + (to - from) * k / length));
    };

    ramp (0.4, 0.6, 7680);
    ramp (0.6, 0.03, 3000);
    ramp (0.95, 1.0, 2000);
    ramp (0.05, 0.95, 2100);
    drives.insert (drives.end(), 300, 1.0f);
    ramp (1.0, 0.0, 900);
    drives.insert (drives.end(), 300, 0.0f);

    for (int style = 0; style < 3; ++style)
        for (const auto character : { -1.0f, -0.5f, 0.0f, 0.3f, 0.75f, 1.0f })
        {
            // The gains also taken with their rises at a part-way compensate.
            constexpr double compensate = 0.37;
            DriveCompensation single, block;
            std::vector<float> gains (drives.size()), rises (drives.size()), styleGains (drives.size());
            size_t start = 0;

            const size_t lengths[] { 1, 7, 33, 256, 5, 200, 256, 256, 256, 64 };

            for (size_t b = 0; start < drives.size(); ++b)
            {
                const auto count = std::min (lengths[b % std::size (lengths)], drives.size() - start);
                block.compensationGains (style, drives.data() + start, character, (int) count, gains.data() + start, rises.data() + start);
                std::copy_n (gains.begin() + (std::ptrdiff_t) start, count, styleGains.begin() + (std::ptrdiff_t) start);
                DriveCompensation::applyRises (rises.data() + start, compensate, (int) count, styleGains.data() + start);
                start += count;
            }

            for (size_t i = 0; i < start; ++i)
            {
                const auto gain = single.compensationGain (style, drives[i], character);
                ASSERT_EQ (gain, gains[i]) << "style " << style << " character " << character << " drive " << drives[i];
                ASSERT_EQ (single.rise (style), rises[i]) << "style " << style << " drive " << drives[i];
                ASSERT_EQ (DriveCompensation::withRise (gain, rises[i], compensate), styleGains[i]) << "style " << style << " drive " << drives[i];
            }

            // Left as the last single call leaves it.
            EXPECT_EQ (block.rise (style), single.rise (style));
            EXPECT_EQ (block.compensationGain (style, drives[start - 1], character), gains[start - 1]);
        }
}
} // namespace
