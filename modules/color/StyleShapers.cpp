/*
 * Forwards prepare, clearing and parameter updates to the preamp, tube and tape saturators of both
 * channel slots, so all six share one oversampled rate and one drive and character.
 */
#include "modules/color/StyleShapers.h"

namespace qn::color
{

void StyleShapers::prepare (double osRate) noexcept
{
    for (std::size_t ch = 0; ch < 2; ++ch)
    {
        preamp[ch].prepare (osRate);
        tube[ch].prepare (osRate);
        tape[ch].prepare (osRate);
    }
}

void StyleShapers::clearStates() noexcept
{
    clearChannel (0);
    clearChannel (1);
}

void StyleShapers::clearChannel (int channel) noexcept
{
    // No range check here: only 0 and 1 index the two-element arrays.
    const auto c = (std::size_t) channel;
    preamp[c].clearStates();
    tube[c].clearStates();
    tape[c].clearStates();
}

void StyleShapers::setParams (float drive, float character) noexcept
{
    for (std::size_t c = 0; c < 2; ++c)
    {
        preamp[c].setParams (drive, character);
        tube[c].setParams (drive, character);
        tape[c].setParams (drive, character);
    }
}

} // namespace qn::color
