#pragma once

#include <array>
#include <cstddef>

namespace qn::color
{

/** Makeup gains of the three saturators over drive (33 points, steps of 1/32) and character (5 points,
    steps of 0.5 from -1), indexed [style][drive][character]: the gain that brings each saturator back
    to its undriven level.
*/
using CompensationTable = std::array<std::array<std::array<float, 5>, 33>, 3>;

/** The measured table (DriveCompensationTable.cpp, written by tools/color-table). */
extern const CompensationTable compensationTable;

/** The drive compensation of the three styles, with a cache per style so that unchanged parameters
    cost nothing. The rise is the loudness a style may keep when compensation is off: 0 dB at drive 0,
    1 dB at 0.25, and 4 (Preamp), 7 (Tube) or 3 dB (Tape) at full drive.
*/
class DriveCompensation final
{
public:
    /** The table's gain for style (0..2) at drive (0..1) and character (-1..1), both already
        sanitised, bilinearly interpolated; also updates rise (style).
    */
    [[nodiscard]] float compensationGain (int style, float drive, float character) noexcept;

    /** compensationGain for each of n drives at one character into gains, and each drive's rise into
        rises, in loops that vectorise (drive, gains and rises must not overlap); the cache is left as
        the last drive's call would leave it.
    */
    void compensationGains (int style, const float* drive, float character, int n, float* gains, float* rises) noexcept;

    /** withRise on each of n gains with its rise, at one compensate, in loops that vectorise. */
    static void applyRises (const float* rises, double compensate, int n, float* gains) noexcept;

    /** A style's compensation gain with the part of its rise that compensation off keeps. */
    [[nodiscard]] static float withRise (float gain, float rise, double compensate) noexcept
    {
        return (float) (gain * (1.0 + (1.0 - compensate) * ((double) rise - 1.0)));
    }

    /** The rise gain that the last compensationGain call for this style left. */
    [[nodiscard]] float rise (int style) const noexcept { return cache[(std::size_t) style].rise; }

    /** Forgets every cached value. */
    void invalidate() noexcept { cache = {}; }

private:
    struct Entry
    {
        float drive = -1.0f;
        float character = -2.0f;
        float gain = 1.0f;
        float rise = 1.0f;
    };

    std::array<Entry, 3> cache {};
};

} // namespace qn::color
