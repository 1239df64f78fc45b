#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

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

/** The band bypass (power) icon in a 16-unit box, for a shape button that keeps its proportions. */
[[nodiscard]] juce::Path bandPowerIcon();

/** The band delta-solo (headphone) icon in a 16-unit box. */
[[nodiscard]] juce::Path bandHeadphoneIcon();

} // namespace qn::ui
