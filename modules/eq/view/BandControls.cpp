/*
 * Shared helpers for the band dock and the pennant. A band's type, read as a raw parameter value,
 * picks both which value rows are shown and how the Slope row snaps; bandRowsWithSnap does both in
 * one call, so the rows and the snapping always come from the same type. The dynamics switch wraps
 * every parameter write it makes in a single undo transaction. The delta-solo button reads its
 * band and callback from its owner at click time. The icons are stroked outlines set in a common
 * 16-unit box.
 */
#include "modules/eq/view/BandControls.h"

#include "modules/eq/EqParameterLayout.h"
#include "modules/eq/QuarnelEqAudioProcessor.h"
#include "modules/eq/view/BandEditController.h"

#include <array>
#include <cmath>

namespace qn::ui
{

namespace
{
/** A 16-unit icon box, so that the button scales every icon alike. */
juce::Path inIconBox (juce::Path icon)
{
    // These two empty subpaths at opposite corners draw nothing but stretch the path's bounds to
    // 0..16. A shape button therefore scales each icon as if it filled the whole box, so the icons
    // keep the same proportions relative to each other.
    icon.startNewSubPath (0.0f, 0.0f);
    icon.startNewSubPath (16.0f, 16.0f);
    return icon;
}

juce::Path stroked (const juce::Path& path, float thickness)
{
    juce::Path out;
    // Shape buttons fill their path, so each line is turned into a filled outline, with curved
    // joins and rounded ends.
    juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (out, path);
    return out;
}
} // namespace

BandRowSet bandRowsFor (int type, bool bound) noexcept
{
    // An unbound dock (band -1) gets every flag false.
    if (! bound)
        return {};

    switch (type)
    {
        // Type 0 shows freq, gain, Q, slope and dynamics, but no shape.
        case 0:  return { true, true, true, false, true, true };
        case 1:
        case 2:
        // Types 1, 2 and 7 show freq, gain, shape and dynamics, but no Q or slope.
        case 7:  return { true, true, false, true, false, true };
        case 3:
        case 4:
        // Types 3, 4 and 6 show freq, Q and slope, but no gain and no dynamics.
        case 6:  return { true, false, true, false, true, false };
        // Type 5 shows only freq and Q.
        case 5:  return { true, false, true, false, false, false };
        // Unknown types fall back to the same empty set as an unbound band.
        default: return {};
    }
}

SlopeSnap slopeSnapFor (int type, bool bound) noexcept
{
    return bound && type == 0 ? snapBellSlope : snapSlopeToSixes;
}

BandRowSet bandRowsWithSnap (qn::plugin::QuarnelEqAudioProcessor& eq, int band, DraggableValueRow& slopeRow)
{
    const auto bound = band >= 0;
    // With no band the type is -1, so the snap falls to multiples of 6 and no rows are shown.
    // Otherwise the float is truncated to int.
    const auto type = bound ? (int) readBandValue (eq, band, "type") : -1;
    slopeRow.setSnap (slopeSnapFor (type, bound));
    return bandRowsFor (type, bound);
}

juce::String dynamicsAutoTooltip (bool automatic)
{
    const juce::String tooltip { "Auto threshold/attack/release (uncheck to set them manually)" };
    return automatic ? tooltip + " - the greyed rows show the values manual mode will use" : tooltip;
}

void setUpDeltaSoloButton (juce::ShapeButton& button, const int& band, const std::function<void (int)>& onDeltaSolo)
{
    button.setShape (bandHeadphoneIcon(), false, true, false);
    button.shouldUseOnColours (true);
    button.setTooltip ("Delta solo this band (latch)");
    // band and onDeltaSolo are captured by reference, so a click uses the owner's current band and
    // whatever callback was assigned after this setup.
    button.onClick = [&band, &onDeltaSolo]
    {
        if (band >= 0 && onDeltaSolo)
            onDeltaSolo (band);
    };
}

bool latchDeltaSolo (juce::ShapeButton& button, bool& latched, bool soloed)
{
    // Returns false without touching the button when the state is unchanged, so callers repaint
    // only on a real change.
    if (soloed == latched)
        return false;

    latched = soloed;
    button.setToggleState (soloed, juce::dontSendNotification);
    return true;
}

float readBandValue (qn::plugin::QuarnelEqAudioProcessor& eq, int band, const char* key)
{
    const auto raw = eq.rawParameter (qn::plugin::bandParameterId (band, key));
    // A missing parameter gives an invalid handle, which reads as 0.
    return raw.isValid() ? raw() : 0.0f;
}

double snapBellSlope (double slope) noexcept
{
    static constexpr std::array<double, 6> steps { 12.0, 24.0, 36.0, 48.0, 72.0, 96.0 };

    if (slope <= steps.front())
        return steps.front();

    // Values between steps go to the upper step from the midpoint up. For example, 60 lies below
    // 72 and equals (48 + 72) / 2, so it becomes 72; 20 is at least (12 + 24) / 2 = 18, so it
    // becomes 24.
    for (size_t i = 1; i < steps.size(); ++i)
        if (slope < steps[i])
            return slope >= (steps[i - 1] + steps[i]) / 2.0 ? steps[i] : steps[i - 1];

    // Anything at or above 96 stays 96.
    return steps.back();
}

double snapSlopeToSixes (double slope) noexcept
{
    // For example, 33 / 6 = 5.5 rounds to 6, giving 36; 9 gives 1.5, rounds to 2, then 12; 100
    // gives 102, clamped to 96.
    return juce::jlimit (12.0, 96.0, std::round (slope / 6.0) * 6.0);
}

bool toggleDynamics (qn::plugin::QuarnelEqAudioProcessor& eq, int band)
{
    const auto find = [&] (const char* key) { return eq.findParameter (qn::plugin::bandParameterId (band, key)); };
    auto* active = find ("dyn_active");

    if (active == nullptr)
        return false;

    // The transaction opens before the first write, so the range, auto and active changes undo
    // together.
    eq.beginUndoTransaction ("Toggle Dynamics");

    // A normalised value below 0.5 means dynamics are currently off.
    if (active->getValue() < 0.5f)
    {
        auto* range = find ("dyn_range");

        // The normalised value is converted to plain dB. A range within 1e-9 of zero would leave
        // the switched-on band doing nothing.
        if (range != nullptr && std::abs (range->convertFrom0to1 (range->getValue())) < 1.0e-9f)
        {
            setAsCompleteGesture (*range, -1.5);

            if (auto* autoMode = find ("dyn_auto"))
                setAsCompleteGesture (*autoMode, 1.0);
        }

        // Range and auto are written before active, so the band never turns on with its old zero
        // range.
        setAsCompleteGesture (*active, 1.0);
    }
    else
    {
        setAsCompleteGesture (*active, 0.0);
    }

    eq.flushParameterState();
    return true;
}

juce::Path bandPowerIcon()
{
    juce::Path arc, stem;
    // Angles run clockwise from 12 o'clock. The arc spans 0.55 to 5.733 rad, leaving a gap of
    // about ±0.55 rad at the top, and the stem from y 2.96 to 8.24 drops through that gap.
    arc.addCentredArc (8.0f, 8.96f, 4.8f, 4.8f, 0.0f, 0.55f, 5.733f, true);
    stem.startNewSubPath (8.0f, 2.96f);
    stem.lineTo (8.0f, 8.24f);
    auto icon = stroked (arc, 1.3f);
    icon.addPath (stroked (stem, 1.3f));
    return inIconBox (icon);
}

juce::Path bandHeadphoneIcon()
{
    juce::Path arc;
    // The arc runs over the top from -1.8064 to 1.8064 rad as the headband, and the two rounded
    // rectangles at its ends are the ear cups.
    arc.addCentredArc (8.0f, 9.04f, 4.16f, 4.16f, 0.0f, -1.8064f, 1.8064f, true);
    auto icon = stroked (arc, 1.05f);
    icon.addRoundedRectangle (2.94f, 8.832f, 1.8f, 3.2f, 0.7f);
    icon.addRoundedRectangle (11.26f, 8.832f, 1.8f, 3.2f, 0.7f);
    return inIconBox (icon);
}

} // namespace qn::ui
