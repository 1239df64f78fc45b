#pragma once

#include "modules/color/PreampShaper.h"
#include "modules/color/TapeShaper.h"
#include "modules/color/TubeShaper.h"

#include <array>
#include <cstddef>

namespace qn::color
{

/** The engine's saturators: one of each style per channel slot, all at the oversampled rate.

    Every saturator offers the same operations:
    - prepare (rate): takes the oversampled rate (32 kHz and up, else 48 kHz), derives the fixed
      coefficients, invalidates the parameter cache and clears the signal state;
    - clearStates(): clears the signal state and keeps every coefficient;
    - setParams (drive 0..1, character -1..1): recomputes only what a changed value affects
      (non-finite values count as 0.25 and 0);
    - process (x): one saturated sample, divided by the pre-gain so that the level does not grow with
      the drive; inputs are made finite and clamped to +-1e6 first;
    - processDry (x): the same filters and delays without the nonlinearity, run on the same input right
      after process, so that the difference measures what the saturation adds;
    - driveRampCoefficients (drive, character, n, coefficients): what setParams derives from each of n
      drives at one character (the same for every channel, so worked out once), into at least
      driveRampCoefficientCount (n) doubles;
    - processDriveRamp (in, wet, dry, n, drive, character, coefficients, work): given those coefficients,
      setParams (drive[i], character), process and processDry sample by sample, with the nonlinearity
      evaluated in loops over the block; work holds at least driveRampWorkSize (n) doubles.

    The block forms round apart from the sample forms: their outputs stay within -120 dB of full scale of
    the sample forms', which remain the reference.

    The block forms (processBlock, processDriveRamp) take a null dry to skip the dry companion, which only
    measures the saturation for the display: the wet output stays the same, bit for bit, and the next
    call that asks for the companion starts it from the wet path's states.
*/
struct StyleShapers
{
    std::array<PreampShaper, 2> preamp;
    std::array<TubeShaper, 2> tube;
    std::array<TapeShaper, 2> tape;

    /** Prepares all six at the oversampled rate (32 kHz and up, else 48 kHz). */
    void prepare (double osRate) noexcept;

    /** Clears the signal state of all six and keeps their coefficients. */
    void clearStates() noexcept;

    /** Clears the three saturators of one channel slot (0 or 1). */
    void clearChannel (int channel) noexcept;

    /** Sets drive and character on all six. */
    void setParams (float drive, float character) noexcept;
};

/** setParams then process, the per-sample form used while drive or character ramp. */
template <typename Shaper>
[[nodiscard]] float processWithParams (Shaper& shaper, float x, float drive, float character) noexcept
{
    shaper.setParams (drive, character);
    return shaper.process (x);
}

/** setParams then processDry, the dry companion of processWithParams. */
template <typename Shaper>
[[nodiscard]] float processDryWithParams (Shaper& shaper, float x, float drive, float character) noexcept
{
    shaper.setParams (drive, character);
    return shaper.processDry (x);
}

} // namespace qn::color
