#pragma once

#include <juce_graphics/juce_graphics.h>

namespace qn::ui::test
{

/** A clear colour rather than one of the dark themes' tinted greys: an accent, a lit meter or arc. */
inline bool isTinted (juce::Colour c)
{
    return c.getSaturation() > 0.35f && c.getBrightness() > 0.2f;
}

/** A light grey, as text is on the dark themes. */
inline bool isPale (juce::Colour c)
{
    return c.getSaturation() < 0.25f && c.getBrightness() > 0.35f;
}

} // namespace qn::ui::test
