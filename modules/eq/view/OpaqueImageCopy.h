#pragma once

#include <juce_graphics/juce_graphics.h>

namespace qn::ui
{

/** Draws an opaque image at an integer position, as g.drawImageAt does, but as plain row copies into the
    target when the target is a software ARGB image reached by a pure translation, a rectangle-list clip
    and full opacity (the framework blends an ARGB target pixel by pixel even for an opaque source).
    argbCopy is the same pixels as image in ARGB, alpha 255; any other case falls back to drawImageAt. */
void drawOpaqueImageAt (juce::Graphics& g, const juce::Image& image, const juce::Image& argbCopy, juce::Point<int> position);

/** The ARGB twin of an opaque RGB image, each pixel as the framework converts it when drawing. */
[[nodiscard]] juce::Image makeOpaqueArgbCopy (const juce::Image& rgb);

} // namespace qn::ui
