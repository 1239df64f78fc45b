#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <vector>

namespace qn::plugin
{

/** Spectrum-weighted loudness correction of the EQ.

    The message thread measures: it smooths the input's mid power spectrum, weights it with the
    K-weighting and compares the weighted power with and without the EQ's curve; the opposite change,
    clamped to ±24 dB, becomes the target gain. The audio thread glides towards the target with a
    400 ms one-pole and multiplies the processed signal by the current gain.

    The two sides share only the target (a relaxed atomic); everything else belongs to one side.
*/
class EqAutoGain final
{
public:
    /** Reads one EQ parameter's raw value by id, as the audio path does. */
    using ParameterReader = std::function<float (const juce::String&)>;

    static constexpr int maxPoints = 16385;
    static constexpr double maxCorrectionDb = 24.0;

    /** Allocates nothing: the spectrum arrays come with the first measurement, on the message thread. */
    EqAutoGain() = default;

    /** Not on the audio thread while it runs: sets the glide coefficient for the rate, puts target and
        current gain back to unity and forgets the smoothed spectrum.
    */
    void prepare (double sampleRate) noexcept;

    /** Message thread: one measurement from a power spectrum at count points (frequencies in Hz);
        updates the target. A count outside 1..maxPoints, a non-positive rate or a non-finite result
        leaves the target and the smoothed spectrum as they were. The first one allocates.
    */
    void measure (const double* frequenciesHz, const double* powers, int count, const ParameterReader& reader);

    /** Message thread: auto-gain was switched off; the target returns to unity and the next measurement
        starts from an unsmoothed spectrum.
    */
    void switchOff() noexcept;

    /** Audio thread: the target as read once at the start of a block. */
    [[nodiscard]] float targetForBlock() const noexcept { return target.load (std::memory_order_relaxed); }

    /** Audio thread: advances the glide one sample towards blockTarget and returns the gain to apply. */
    float nextGain (float blockTarget) noexcept
    {
        // At high rates the step near the target drops below the float's resolution; landing on the
        // target there keeps the glide from stalling a few hundredths of a dB short.
        const auto next = current + (blockTarget - current) * (float) coefficient;
        current = next == current ? blockTarget : next;
        return current;
    }

    /** Audio thread: true when the glide has arrived at blockTarget, so every nextGain() returns it. */
    [[nodiscard]] bool hasSettledAt (float blockTarget) const noexcept { return current == blockTarget; }

    /** Audio thread, after each block: refreshes the displayed gain from the current gain. */
    void publishDisplayedGain() noexcept;

    /** The gain applied now, in dB (any thread). */
    [[nodiscard]] float displayedGainDb() const noexcept { return displayedDb.load (std::memory_order_relaxed); }

    /** The last measured target in dB (any thread). */
    [[nodiscard]] float targetDb() const noexcept;

private:
    std::atomic<double> sampleRate { 0.0 }; // prepare may run on a host thread while a measurement does
    double coefficient = 0.0;
    std::atomic<float> target { 1.0f };
    float current = 1.0f;
    std::atomic<float> displayedDb { 0.0f };

    std::vector<double> smoothed, frequencies, latest, weighting, response;
    std::atomic<bool> smoothedValid { false };
};

} // namespace qn::plugin
