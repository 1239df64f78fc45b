#pragma once

#include "modules/eq/view/DraggableValueRow.h"

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace qn::plugin
{
class QuarnelEqAudioProcessor;
}

namespace qn::ui
{

/** Which band controls a band type shows; shared by the pennant and the band dock. */
struct BandRowSet
{
    bool freq = false, gain = false, q = false, shape = false, slope = false;
    bool dynamics = false;
};

/** The rows of a band type (0..7); any other value, and no band (bound false), shows nothing. */
[[nodiscard]] BandRowSet bandRowsFor (int type, bool bound = true) noexcept;

/** A band parameter's plain value as the audio path reads it; 0 for a band or key the EQ does not have. */
[[nodiscard]] float readBandValue (qn::plugin::QuarnelEqAudioProcessor& eq, int band, const char* key);

/** A bell's slopes: the nearest of 12, 24, 36, 48, 72, 96 dB/oct, the upper one from the midpoint up. */
[[nodiscard]] double snapBellSlope (double slope) noexcept;

/** Other types: the nearest multiple of 6 (halves away from zero), clamped to 12..96. */
[[nodiscard]] double snapSlopeToSixes (double slope) noexcept;

using SlopeSnap = double (*) (double) noexcept;

/** The Slope row's snapping: the bell steps for a bound Bell (type 0), multiples of 6 otherwise. */
[[nodiscard]] SlopeSnap slopeSnapFor (int type, bool bound) noexcept;

/** Switches a band's dynamics on or off as one undo step "Toggle Dynamics" (where there is an undo
    manager). Switching on a band whose range is 0 dB first sets the range to -1.5 dB and automatic mode
    on, so that it does something at once. False when the band has no "dyn_active" parameter.
*/
bool toggleDynamics (qn::plugin::QuarnelEqAudioProcessor& eq, int band);

/** The rows a band shows (none for band -1); sets the Slope row's snapping for the band's type. */
BandRowSet bandRowsWithSnap (qn::plugin::QuarnelEqAudioProcessor& eq, int band, DraggableValueRow& slopeRow);

/** The row of a value kind among an owner's main rows (Freq .. Slope) and dynamics rows (Range .. Release). */
template <typename MainRows, typename DynRows>
[[nodiscard]] DraggableValueRow& rowOfKind (MainRows& mainRows, DynRows& dynRows, DraggableValueRow::ValueKind kind) noexcept
{
    return kind < DraggableValueRow::Range ? *mainRows[(size_t) kind].row : *dynRows[(size_t) (kind - DraggableValueRow::Range)].row;
}

/** The dynamics Auto button's tooltip; in automatic mode it also explains the greyed rows. */
[[nodiscard]] juce::String dynamicsAutoTooltip (bool automatic);

/** The delta-solo latch button: the headphone icon, its on colours while latched, and a click that reports
    the band shown (nothing while band is -1). band and onDeltaSolo belong to the button's owner. */
void setUpDeltaSoloButton (juce::ShapeButton& button, const int& band, const std::function<void (int)>& onDeltaSolo);

/** Latches the delta-solo state and the button's toggle (without notification); false when unchanged. */
bool latchDeltaSolo (juce::ShapeButton& button, bool& latched, bool soloed);

/** The band bypass (power) icon in a 16-unit box, for a shape button that keeps its proportions. */
[[nodiscard]] juce::Path bandPowerIcon();

/** The band delta-solo (headphone) icon in a 16-unit box. */
[[nodiscard]] juce::Path bandHeadphoneIcon();

} // namespace qn::ui
