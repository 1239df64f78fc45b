#pragma once

#include "ui/InterfaceFonts.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace qn::ui::test
{

/** One named picture of a sheet. */
struct Scene
{
    const char* name;
    int width, height;
    std::function<void (juce::Graphics&)> paint;
};

/** Draws a picture rendered on its own (so that its probes could look at it first) as a scene. */
inline std::function<void (juce::Graphics&)> renderedScene (std::function<juce::Image()> render)
{
    return [render = std::move (render)] (juce::Graphics& g) { g.drawImageAt (render(), 0, 0); };
}

/** The scenes one under another, each under its name. */
inline juce::Image sheetOf (const std::vector<Scene>& scenes)
{
    constexpr int captionHeight = 24;
    int width = 0, height = 0;

    for (const auto& s : scenes)
    {
        width = juce::jmax (width, s.width);
        height += captionHeight + s.height;
    }

    juce::Image sheet (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (sheet);
    g.fillAll (juce::Colour (0xff101014));
    int top = 0;

    for (const auto& s : scenes)
    {
        g.setColour (juce::Colours::white);
        g.setFont (makeUiFont (12.5f));
        g.drawText (s.name, 8, top, width - 16, captionHeight, juce::Justification::centredLeft);
        top += captionHeight;

        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (0, top, s.width, s.height);
        g.setOrigin (0, top);
        s.paint (g);
        top += s.height;
    }

    return sheet;
}

} // namespace qn::ui::test
