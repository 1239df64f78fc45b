/*
 * Builds the interface fonts from two typefaces embedded in the binary. Each typeface is parsed
 * into a function-local static on first call and shared after that. makeUiFont raises every
 * requested height to a floor, and makeCaptionFont adds tracking on top of that.
 */
#include "ui/InterfaceFonts.h"

#include "VornResources.h"

namespace qn::ui
{
namespace
{
// Smallest text the interface draws; anything smaller turns unreadable at 100 % scale.
constexpr float minimumUiFontHeight = 9.5f;
constexpr float captionHeight = 10.5f;
constexpr float captionKerning = 0.06f;
} // namespace

juce::Typeface::Ptr archivoSemiBold()
{
    // C++ runs this initialiser only once, even when first calls happen at the same time.
    static const juce::Typeface::Ptr typeface = juce::Typeface::createSystemTypefaceFor (qn_resources::Archivo_600SemiBold_ttf,
                                                                                         (size_t) qn_resources::Archivo_600SemiBold_ttfSize);
    return typeface;
}

juce::Typeface::Ptr archivoExtraBold()
{
    static const juce::Typeface::Ptr typeface = juce::Typeface::createSystemTypefaceFor (qn_resources::Archivo_800ExtraBold_ttf,
                                                                                         (size_t) qn_resources::Archivo_800ExtraBold_ttfSize);
    return typeface;
}

juce::Font makeUiFont (float height)
{
    // For example, makeUiFont (8.0f) gives a 9.5 font, while 12.5f stays 12.5.
    return juce::Font (juce::FontOptions().withHeight (juce::jmax (height, minimumUiFontHeight)).withTypeface (archivoSemiBold()));
}

juce::Font makeCaptionFont()
{
    // The caption's 10.5 height is above the floor, so only the extra kerning changes it.
    return makeUiFont (captionHeight).withExtraKerningFactor (captionKerning);
}

} // namespace qn::ui
