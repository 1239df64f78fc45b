/*
 * Helpers for the EQ's band controls: which control rows each band type shows, snapping of slope
 * values to legal steps, and a dynamics switch that writes its parameters as complete gestures
 * inside one undo transaction.
 */
#include "modules/eq/BandControls.h"

#include "modules/eq/BandEditController.h"
#include "modules/eq/EqParameterLayout.h"
#include "modules/eq/QuarnelEqAudioProcessor.h"

#include <array>
#include <cmath>

namespace qn::ui
{

// The type is the index into bandTypeChoices. An unbound band or an unknown index gets a
// default-built row set. The two shelves and the tilt shelf share one set, high pass, low pass and
// band pass share another, and the notch has its own.
BandRowSet bandRowsFor (int type, bool bound) noexcept
{
    if (! bound)
        return {};

    switch (type)
    {
        case 0:  return { true, true, true, false, true, true };
        case 1:
        case 2:
        case 7:  return { true, true, false, true, false, true };
        case 3:
        case 4:
        case 6:  return { true, false, true, false, true, false };
        case 5:  return { true, false, true, false, false, false };
        default: return {};
    }
}

// Rounds to the nearest step, with the midpoint going up: 59 gives 48, 60 gives 72. Values at or
// below 12 give 12, values at or above 96 give 96.
double snapBellSlope (double slope) noexcept
{
    static constexpr std::array<double, 6> steps { 12.0, 24.0, 36.0, 48.0, 72.0, 96.0 };

    if (slope <= steps.front())
        return steps.front();

    for (size_t i = 1; i < steps.size(); ++i)
        if (slope < steps[i])
            return slope >= (steps[i - 1] + steps[i]) / 2.0 ? steps[i] : steps[i - 1];

    return steps.back();
}

double snapSlopeToSixes (double slope) noexcept
{
    // Rounds to a multiple of 6, then clamps: 40 gives 42, 100 gives 96.
    return juce::jlimit (12.0, 96.0, std::round (slope / 6.0) * 6.0);
}

bool toggleDynamics (qn::plugin::QuarnelEqAudioProcessor& eq, int band)
{
    const auto find = [&] (const char* key) { return eq.findParameter (qn::plugin::bandParameterId (band, key)); };
    auto* active = find ("dyn_active");

    if (active == nullptr)
        return false;

    if (auto* undo = eq.undoManager())
        undo->beginNewTransaction ("Toggle Dynamics");

    if (active->getValue() < 0.5f)
    {
        auto* range = find ("dyn_range");

        // Only a band whose range sits at 0 dB is seeded with −1.5 dB and auto mode before it is
        // switched on; a non-zero range is kept.
        if (range != nullptr && std::abs (range->convertFrom0to1 (range->getValue())) < 1.0e-9f)
        {
            setAsCompleteGesture (*range, -1.5);

            if (auto* autoMode = find ("dyn_auto"))
                setAsCompleteGesture (*autoMode, 1.0);
        }

        setAsCompleteGesture (*active, 1.0);
    }
    else
    {
        setAsCompleteGesture (*active, 0.0);
    }

    eq.flushParameterState();
    return true;
}

} // namespace qn::ui
