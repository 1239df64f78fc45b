#pragma once

#include "modules/eq/dsp/EqParameterFrame.h"

#include <array>
#include <complex>
#include <functional>

namespace juce
{
class String;
}

namespace qn::plugin
{

class BandFilterSet;

/** One second-order section, a0 divided out: (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2). */
struct SectionCoeffs
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
};

/** A cascade of second-order sections; count 0 passes the signal unchanged. No design uses more than 16. */
struct BandSections
{
    static constexpr int maxSections = 32;

    std::array<SectionCoeffs, maxSections> sections {};
    int count = 0;
};

/** Band type choice indices. */
struct EqBandType
{
    enum : int
    {
        bell = 0,
        lowShelf = 1,
        highShelf = 2,
        highPass = 3,
        lowPass = 4,
        notch = 5,
        bandPass = 6,
        tiltShelf = 7
    };
};

//==============================================================================
/** Designs one band into out. Clamps the frequency to [10 Hz, 0.475 fs], Q to [0.025, 40], shape to
    [0, 1], slope to [12, 96] dB/oct, gain to ±30 dB and gainScale to [0, 2]; the designed gain is the
    clamped gain times the clamped gain scale. Only type, freq, gain, q, shape and slope are read.
*/
void designBandFilter (const EqBandRecord& band, double sampleRate, double gainScale, BandSections& out) noexcept;

/** Magnitude-matched second-order peak: impulse-invariant poles, gain 1 at DC and exactly the gain at f. */
[[nodiscard]] SectionCoeffs designMatchedPeak (double freqHz, double gainDb, double q, double sampleRate) noexcept;

/** Bell of prototype order N (band-pass transform of a Butterworth shelf): N sections, the gain at f,
    0 dB at DC and Nyquist, half the dB gain at the edges (sqrt(1 + 1/(4Q^2)) -/+ 1/(2Q)) f. No sections at 0 dB.
*/
void designHighOrderBell (double freqHz, double gainDb, double q, int order, double sampleRate, BandSections& out) noexcept;

/** Cookbook low shelf with its slope taken from the shape (see shelfSlopeFromShape). */
[[nodiscard]] SectionCoeffs designRbjLowShelf (double freqHz, double gainDb, double shape, double sampleRate) noexcept;

/** Cookbook high shelf with its slope taken from the shape (see shelfSlopeFromShape). */
[[nodiscard]] SectionCoeffs designRbjHighShelf (double freqHz, double gainDb, double shape, double sampleRate) noexcept;

/** The cookbook shelf slope S for a shape of 0..1 (0.3 .. 1 .. 4), limited so that the shelf stays real. */
[[nodiscard]] double shelfSlopeFromShape (double shape, double gainDb) noexcept;

/** Second-order shelf matching the analog shelf's magnitude at DC, Nyquist and two more frequencies.
    @param cornerNyquist  the corner in units of the Nyquist frequency (2 f / fs)
    @param gain           linear gain of the shelf
    @param mirror         true for a low shelf (gain at DC), false for a high shelf (gain toward Nyquist)
*/
[[nodiscard]] SectionCoeffs designMatchedShelf (double cornerNyquist, double gain, bool mirror) noexcept;

/** designMatchedShelf (2 f / fs, gain, false). */
[[nodiscard]] SectionCoeffs designMatchedHighShelf (double freqHz, double gainDb, double sampleRate) noexcept;

/** designMatchedShelf (2 f / fs, gain, true). */
[[nodiscard]] SectionCoeffs designMatchedLowShelf (double freqHz, double gainDb, double sampleRate) noexcept;

/** Butterworth high-pass of order round(slope / 6); the sharpest section's Q is scaled by q / (1/sqrt 2),
    so the magnitude at the corner equals q.
*/
void designButterworthHighPass (double freqHz, double slope, double q, double sampleRate, BandSections& out) noexcept;

/** The low-pass counterpart of designButterworthHighPass. */
void designButterworthLowPass (double freqHz, double slope, double q, double sampleRate, BandSections& out) noexcept;

/** The Qs of a Butterworth cascade of the given order (at most 17), the sharpest scaled by q / (1/sqrt 2).
    firstOrder tells whether an odd order adds a first-order section. Returns the number of second-order sections.
*/
int butterworthSectionQs (int order, double q, double qs[8], bool& firstOrder) noexcept;

/** Band-pass of 1/Q octaves around f: a high-pass and a low-pass of the given slope, unity gain at f. */
void designBandPass (double freqHz, double q, double slope, double sampleRate, BandSections& out) noexcept;

/** Designs the band and installs it into the set: coefficients into both channels, the section count
    and the placement; the state words are zeroed when clearState is set, else kept. A design that is not
    finite or not strictly stable is refused and leaves the set exactly as it was.
    @returns true when the design was installed
*/
bool installBandDesign (BandFilterSet& set, const EqBandRecord& band, double sampleRate, double gainScale, bool clearState) noexcept;

/** True when a section's coefficients are finite and its poles lie strictly inside the unit circle. */
[[nodiscard]] bool isSectionSound (const SectionCoeffs& section) noexcept;

/** The complex response of the sections in use at f; no sections give 1, a section with a zero or
    non-finite denominator gives NaN.
*/
[[nodiscard]] std::complex<double> cascadeResponseAt (const BandSections& sections, double freqHz, double sampleRate) noexcept;

/** Squared magnitude of one section at f. */
[[nodiscard]] double sectionPowerAt (double b0, double b1, double b2, double a1, double a2, double freqHz, double sampleRate) noexcept;

/** The Q of a bell with proportional Q: kept at a scaled gain of 6 dB, narrower above and wider below,
    q × 10^((6 − |gain × gainScale|) / 40) within [0.025, 40].
*/
[[nodiscard]] double proportionalBellQ (double q, double gainDb, double gainScale) noexcept;

/** Designs a band for a response display: false, with no sections left, when a coefficient is not
    finite (the audio path never installs such a design, and one NaN would poison a whole sum).
*/
bool designBandForResponse (const EqBandRecord& band, double sampleRate, double gainScale, BandSections& out) noexcept;

/** The magnitude of the sections at f in dB, floored at -240 dB. */
[[nodiscard]] double cascadeMagnitudeDb (const BandSections& sections, double freqHz, double sampleRate) noexcept;

/** The power response |H(f)|^2 of the whole EQ at count frequencies, from the values the reader returns
    by parameter id: active, unbypassed bands only; placement, dynamics and the output gain are ignored.
    A band whose design has a non-finite coefficient counts as flat. An empty reader throws std::bad_function_call.
*/
void sampleEqPowerResponse (const std::function<float (const juce::String&)>& reader,
                            double sampleRate,
                            const double* freqsHz,
                            int count,
                            double* power);

} // namespace qn::plugin
