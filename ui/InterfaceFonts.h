#pragma once

#include <juce_graphics/juce_graphics.h>

namespace qn::ui
{

/** The embedded Archivo SemiBold typeface, parsed once per process on first use and shared. */
[[nodiscard]] juce::Typeface::Ptr archivoSemiBold();

/** The embedded Archivo ExtraBold typeface (wordmark and large headings), parsed once per process. */
[[nodiscard]] juce::Typeface::Ptr archivoExtraBold();

/** The interface font: Archivo SemiBold at `height`, never smaller than 9.5. */
[[nodiscard]] juce::Font makeUiFont (float height);

/** The caption font: 10.5 with the caption tracking; captions are drawn upper-cased. */
[[nodiscard]] juce::Font makeCaptionFont();

} // namespace qn::ui
