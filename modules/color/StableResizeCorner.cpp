/*
 * Resize grip that remembers the pointer's screen position on press and, on each drag, hands the
 * base class an offset taken between screen points.
 */
#include "modules/color/StableResizeCorner.h"

namespace qn::color
{

StableResizeCorner::StableResizeCorner (juce::Component* componentToResize, juce::ComponentBoundsConstrainer* constrainer)
    : juce::ResizableCornerComponent (componentToResize, constrainer)
{
}

void StableResizeCorner::mouseDown (const juce::MouseEvent& e)
{
    screenAtMouseDown = e.getScreenPosition().toFloat();
    juce::ResizableCornerComponent::mouseDown (e);
}

void StableResizeCorner::mouseDrag (const juce::MouseEvent& e)
{
    const auto current = getLocalPoint (nullptr, e.getScreenPosition().toFloat());
    // Mapped again on every drag, so the corner's own movement with the window cancels out of
    // current - remembered.
    const auto remembered = getLocalPoint (nullptr, screenAtMouseDown);
    juce::ResizableCornerComponent::mouseDrag (e.withNewPosition (e.mouseDownPosition + current - remembered));
}

} // namespace qn::color
