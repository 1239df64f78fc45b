/*
 * Checks the embedded Archivo font data and the helpers built on it. The embedded byte arrays must
 * equal the font files in the source tree's resources folder. Each accessor must return one shared
 * typeface with the expected name and style. makeUiFont must keep its height at or above 9.5 and
 * use the semi-bold face, and text set in it must measure to a plausible width.
 */
#include "ui/InterfaceFonts.h"

#include "VornResources.h"

#include <gtest/gtest.h>

namespace qn::ui
{
namespace
{
// EXPECT_TRUE records a failed load without stopping, and the empty block it returns then also
// fails the comparison.
juce::MemoryBlock committedFile (const char* name)
{
    juce::MemoryBlock data;
    EXPECT_TRUE (juce::File (VORN_SOURCE_DIR).getChildFile ("resources").getChildFile (name).loadFileAsData (data)) << name;
    return data;
}

TEST (InterfaceFonts, EmbeddedBytesAreTheCommittedFiles)
{
    const auto semiBold = committedFile ("Archivo_600SemiBold.ttf");
    const auto extraBold = committedFile ("Archivo_800ExtraBold.ttf");

    EXPECT_EQ (juce::MemoryBlock (qn_resources::Archivo_600SemiBold_ttf, (size_t) qn_resources::Archivo_600SemiBold_ttfSize), semiBold);
    EXPECT_EQ (juce::MemoryBlock (qn_resources::Archivo_800ExtraBold_ttf, (size_t) qn_resources::Archivo_800ExtraBold_ttfSize), extraBold);
}

TEST (InterfaceFonts, TypefacesLoadAsArchivoAndAreShared)
{
    const struct
    {
        juce::Typeface::Ptr (*accessor)();
        const char* style;
    } cases[] { { archivoSemiBold, "SemiBold" }, { archivoExtraBold, "ExtraBold" } };

    for (const auto& c : cases)
    {
        const auto first = c.accessor();
        ASSERT_NE (first, nullptr) << c.style;
        EXPECT_EQ (first->getName(), "Archivo") << c.style;
        EXPECT_EQ (first->getStyle(), c.style);
        // A second call returning the same pointer shows the typeface is created once and then
        // reused.
        EXPECT_EQ (c.accessor().get(), first.get()) << c.style;
    }

    EXPECT_NE (archivoSemiBold().get(), archivoExtraBold().get());
}

TEST (InterfaceFonts, UiFontNeverDropsBelowNinePointFive)
{
    // Requested heights below 9.5, including 0, come back as 9.5, while larger heights are kept
    // exactly.
    const std::vector<std::pair<float, float>> cases { { 0.0f, 9.5f }, { 5.0f, 9.5f }, { 9.5f, 9.5f }, { 12.5f, 12.5f }, { 40.0f, 40.0f } };

    for (const auto& [asked, expected] : cases)
    {
        const auto font = makeUiFont (asked);
        EXPECT_FLOAT_EQ (font.getHeight(), expected) << asked;
        EXPECT_EQ (font.getTypefacePtr().get(), archivoSemiBold().get()) << asked;
    }
}

TEST (InterfaceFonts, SemiBoldSetsRealText)
{
    // A font that failed to parse would measure as an empty fallback.
    const auto width = juce::GlyphArrangement::getStringWidth (makeUiFont (12.5f), "QUARNEL");
    // "QUARNEL" at height 12.5 must measure between 40 and 90 pixels.
    EXPECT_GT (width, 40.0f);
    EXPECT_LT (width, 90.0f);
}

} // namespace
} // namespace qn::ui
