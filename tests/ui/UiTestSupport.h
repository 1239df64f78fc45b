#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>

namespace qn::ui::test
{

/** Renders a drawing callback into a fresh ARGB image that starts fully transparent. */
inline juce::Image renderImage (int width, int height, const std::function<void (juce::Graphics&)>& draw)
{
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    draw (g);
    return image;
}

/** Renders a component (and its children) as it paints itself, on a transparent image. */
inline juce::Image renderComponent (juce::Component& component)
{
    return renderImage (component.getWidth(), component.getHeight(), [&] (juce::Graphics& g)
                        { component.paintEntireComponent (g, true); });
}

/** Largest difference of the four 8-bit channels. */
inline int channelDistance (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs ((int) a.getRed() - (int) b.getRed()),
                       std::abs ((int) a.getGreen() - (int) b.getGreen()),
                       std::abs ((int) a.getBlue() - (int) b.getBlue()),
                       std::abs ((int) a.getAlpha() - (int) b.getAlpha()));
}

/** Channel distance ignoring alpha, for colours whose alpha is checked separately. */
inline int rgbDistance (juce::Colour a, juce::Colour b)
{
    return channelDistance (a.withAlpha ((juce::uint8) 255), b.withAlpha ((juce::uint8) 255));
}

/** Number of pixels in the area (clipped to the image) whose colour passes the test. */
template <typename Test>
int countPixels (const juce::Image& image, juce::Rectangle<int> area, Test&& test)
{
    int count = 0;
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (test (image.getPixelAt (x, y)))
                ++count;

    return count;
}

/** Number of pixels in the area whose colour lies within `tolerance` of `colour` (alpha included). */
inline int countPixelsNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
{
    return countPixels (image, area, [&] (juce::Colour pixel) { return channelDistance (pixel, colour) <= tolerance; });
}

/** Number of pixels in the area whose colour lies further than `tolerance` from `colour`, alpha ignored
    (for opaque pictures: the pixels something was drawn on). */
inline int countPixelsAwayFrom (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
{
    return countPixels (image, area, [&] (juce::Colour pixel) { return rgbDistance (pixel, colour) > tolerance; });
}

/** Passes when at least `minShare` of the area's pixels differ from the background it was drawn on. */
inline ::testing::AssertionResult drawnOver (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background, float minShare, int tolerance = 6)
{
    area = area.getIntersection (image.getBounds());
    const auto total = area.getWidth() * area.getHeight();
    const auto drawn = countPixelsAwayFrom (image, area, background, tolerance);

    if (total > 0 && (float) drawn >= minShare * (float) total)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << drawn << " of " << total << " pixels in " << area.toString() << " differ from "
                                         << background.toDisplayString (false) << ", wanted a share of " << minShare;
}

/** Passes when at least `minPixels` pixels of the area lie within `tolerance` of `colour`, alpha ignored. */
inline ::testing::AssertionResult showsColour (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int minPixels, int tolerance = 24)
{
    const auto opaque = colour.withAlpha ((juce::uint8) 255);
    area = area.getIntersection (image.getBounds());
    const auto found = countPixels (image, area, [&] (juce::Colour pixel) { return rgbDistance (pixel, opaque) <= tolerance; });

    if (found >= minPixels)
        return ::testing::AssertionSuccess() << found << " pixels near " << opaque.toDisplayString (false) << " in " << area.toString();

    return ::testing::AssertionFailure() << found << " pixels near " << opaque.toDisplayString (false) << " in " << area.toString()
                                         << ", wanted at least " << minPixels;
}

/** A clear colour rather than a grey or near black: an accent, a lit meter or arc, a fill tinted by one. */
inline bool isTinted (juce::Colour c)
{
    return c.getSaturation() > 0.35f && c.getBrightness() > 0.2f;
}

/** A light grey, as text is on the dark themes. */
inline bool isPale (juce::Colour c)
{
    return c.getSaturation() < 0.25f && c.getBrightness() > 0.35f;
}

/** Pixels of the area in a clear colour, so that a part drawn in colour can be told from one drawn
    dimmed or in greys. */
inline int tintedPixels (const juce::Image& image, juce::Rectangle<int> area)
{
    return countPixels (image, area, isTinted);
}

/** The mean brightness (0..1) of the area's pixels. */
inline float meanBrightness (const juce::Image& image, juce::Rectangle<int> area)
{
    area = area.getIntersection (image.getBounds());
    double sum = 0.0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            sum += image.getPixelAt (x, y).getBrightness();

    return area.isEmpty() ? 0.0f : (float) (sum / (double) (area.getWidth() * area.getHeight()));
}

/** Where a descendant lies in an ancestor's coordinates. */
inline juce::Rectangle<int> boundsWithin (const juce::Component& ancestor, const juce::Component& part)
{
    return ancestor.getLocalArea (&part, part.getLocalBounds());
}

/** The most opaque pixel in an area (the colour of a fully covered glyph pixel). */
inline juce::Colour mostOpaquePixel (const juce::Image& image, juce::Rectangle<int> area)
{
    juce::Colour best = juce::Colours::transparentBlack;
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (const auto c = image.getPixelAt (x, y); c.getAlpha() > best.getAlpha())
                best = c;

    return best;
}

/** True when two images hold the same pixels. */
inline bool sameImage (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

/** The first direct child of a component that is a T, or null. */
template <typename T>
T* findChildOfType (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
        if (auto* found = dynamic_cast<T*> (child))
            return found;

    return nullptr;
}

/** The visible popup menu window on the desktop, or null; with includeClosed also one that has closed
    but is not yet deleted (a menu's callback has run once its window is gone). */
inline juce::Component* findMenuWindow (bool includeClosed = false)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* c = desktop.getComponent (i); c != nullptr && (includeClosed || c->isVisible()) && juce::String (typeid (*c).name()).contains ("MenuWindow"))
            return c;
    return nullptr;
}

/** Writes a picture for a person to look at as a PNG beside the test executable; returns the file, or
    a non-existent file when it could not be written. */
inline juce::File writePictureBesideExecutable (const juce::Image& picture, const juce::String& fileName)
{
    const auto file = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile (fileName);
    file.deleteFile();
    {
        juce::FileOutputStream out (file);

        if (! out.openedOk() || ! juce::PNGImageFormat().writeImageToStream (picture, out))
            return {};
    }

    return file;
}

/** Writes the picture sheet, checks that it holds a picture and prints where it lies. */
inline void writeAndReportPicture (const juce::Image& sheet, const juce::String& fileName, const juce::String& what)
{
    const auto file = writePictureBesideExecutable (sheet, fileName);
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_GT (file.getSize(), 10000);
    std::cout << what << ": " << file.getFullPathName() << std::endl;
}

} // namespace qn::ui::test
