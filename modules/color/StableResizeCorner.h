#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qn::color
{

/** A resize grip that measures the drag in screen space, so it keeps up with the pointer although it
    moves with the window it resizes. */
class StableResizeCorner final : public juce::ResizableCornerComponent
{
public:
    StableResizeCorner (juce::Component* componentToResize, juce::ComponentBoundsConstrainer* constrainer);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;

private:
    juce::Point<float> screenAtMouseDown;
};

} // namespace qn::color
