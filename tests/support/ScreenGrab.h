#pragma once

#include <juce_graphics/juce_graphics.h>

namespace qn::test
{

/** What the X server shows in an area of the screen, read over a connection of its own, so that windows
    drawn by another copy of the framework (a hosted plug-in's view) are captured as well. An invalid
    image when the display or libX11 is not available. */
juce::Image grabScreenArea (juce::Rectangle<int> area);

} // namespace qn::test
