#include "modules/eq/view/OpaqueImageCopy.h"

#include <cstring>

namespace qn::ui
{
namespace
{
using SavedState = juce::RenderingHelpers::SoftwareRendererSavedState;

// The renderer keeps its state stack protected; a member pointer named through a derived class reaches it.
struct StateAccess : juce::LowLevelGraphicsSoftwareRenderer
{
    static SavedState* current (juce::LowLevelGraphicsSoftwareRenderer& renderer)
    {
        return (renderer.*(&StateAccess::stack)).operator->();
    }
};

/** Calls row (destination, source, width) for each row of the ARGB image's pixels inside the clip and
    areas (image coordinates), or returns false, touching nothing, when the target needs the framework's
    general path: not a software ARGB image, a transform beyond a translation, a clip that is not a
    rectangle list, or an opacity below one. */
template <typename Areas, typename Row>
bool forEachPlainRow (juce::Graphics& g, const juce::Image& image, juce::Point<int> position, const Areas& areas, Row&& row)
{
    auto* renderer = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&g.getInternalContext());
    auto* state = renderer != nullptr ? StateAccess::current (*renderer) : nullptr;
    auto* clip = state != nullptr ? dynamic_cast<SavedState::RectangleListRegionType*> (state->clip.get()) : nullptr;

    if (clip == nullptr || ! state->transform.isOnlyTranslated || state->fillType.colour.getAlpha() != 0xff
        || state->image.getFormat() != juce::Image::ARGB || ! image.isValid() || image.getFormat() != juce::Image::ARGB)
        return false;

    const auto offset = position + state->transform.offset;
    const juce::Image::BitmapData from (image, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData to (state->image, juce::Image::BitmapData::readWrite);

    for (const auto& area : areas)
    {
        const auto placed = area.getIntersection (image.getBounds()) + offset;

        for (const auto& rectangle : clip->clip)
        {
            const auto part = rectangle.getIntersection (placed);

            for (int y = part.getY(); y < part.getBottom(); ++y)
                row (reinterpret_cast<juce::PixelARGB*> (to.getPixelPointer (part.getX(), y)),
                     reinterpret_cast<const juce::PixelARGB*> (from.getPixelPointer (part.getX() - offset.x, y - offset.y)), part.getWidth());
        }
    }

    return true;
}
} // namespace

juce::Image makeOpaqueArgbCopy (const juce::Image& rgb)
{
    juce::Image argb (juce::Image::ARGB, rgb.getWidth(), rgb.getHeight(), false, juce::SoftwareImageType());
    const juce::Image::BitmapData from (rgb, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData to (argb, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < rgb.getHeight(); ++y)
        for (int x = 0; x < rgb.getWidth(); ++x)
            reinterpret_cast<juce::PixelARGB*> (to.getPixelPointer (x, y))->set (*reinterpret_cast<const juce::PixelRGB*> (from.getPixelPointer (x, y)));

    return argb;
}

void drawOpaqueImageAt (juce::Graphics& g, const juce::Image& image, const juce::Image& argbCopy, juce::Point<int> position)
{
    const auto copied = argbCopy.getBounds() == image.getBounds()
                        && forEachPlainRow (g, argbCopy, position, std::initializer_list<juce::Rectangle<int>> { argbCopy.getBounds() },
                                            [] (juce::PixelARGB* to, const juce::PixelARGB* from, int width) { std::memcpy (to, from, (size_t) width * sizeof (juce::PixelARGB)); });

    if (! copied)
        g.drawImageAt (image, position.x, position.y);
}

} // namespace qn::ui
