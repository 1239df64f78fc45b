#pragma once

#include "modules/color/PreampShaper.h"
#include "modules/color/TapeShaper.h"
#include "modules/color/TubeShaper.h"

#include <array>
#include <cstddef>

namespace qn::color
{

/** The engine's saturators: one of each style per channel slot, all at the oversampled rate. */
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

} // namespace qn::color
