#pragma once

// Display curves as paths with the points that lie on a straight run left out.

#include <juce_graphics/juce_graphics.h>

#include <limits>

namespace qn::ui
{

/** Adds the polyline through pointAt (0) ... pointAt (count - 1) to path, leaving out every point that lies
    within tolerance pixels of the line between the kept points around it: the stroke looks the same and
    costs a fraction to rasterise (most of a display curve is nearly straight). A cone of slopes from the
    last kept point keeps every skipped point within tolerance. Starts a new sub-path, or continues the
    current one with a line to the first point when continuePath is true. x runs one way: up or down. */
template <typename PointAt>
void addThinnedPolyline (juce::Path& path, int count, PointAt&& pointAt, bool continuePath = false, float tolerance = 0.05f)
{
    if (count <= 0)
        return;

    path.preallocateSpace (3 * count + 3);
    auto start = pointAt (0), last = start;
    const auto direction = count > 1 && pointAt (count - 1).x < start.x ? -1.0f : 1.0f;

    if (continuePath)
        path.lineTo (start);
    else
        path.startNewSubPath (start);

    auto low = -std::numeric_limits<float>::infinity(), high = std::numeric_limits<float>::infinity();

    for (int k = 1; k < count; ++k)
    {
        const juce::Point<float> p = pointAt (k);
        auto dx = (p.x - start.x) * direction;

        if (dx <= 0.0f || (p.y - start.y) / dx < low || (p.y - start.y) / dx > high)
        {
            path.lineTo (last);
            start = last;
            dx = (p.x - start.x) * direction;
            low = -std::numeric_limits<float>::infinity();
            high = std::numeric_limits<float>::infinity();
        }

        if (dx > 0.0f)
        {
            low = std::max (low, (p.y - tolerance - start.y) / dx);
            high = std::min (high, (p.y + tolerance - start.y) / dx);
        }

        last = p;
    }

    if (count > 1)
        path.lineTo (last);
}

} // namespace qn::ui
