#pragma once

#include "engine/PrototypedParameter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>

namespace qn::vorn::runtime
{

/** The value object of one catalogue row in one frame. It owns one 64-bit word: the plain value as it was
    set (low half), which the host, the editors and the saved state see, and that value snapped to the
    parameter's legal values (high half), which the audio thread reads. Range, steps and texts come from
    the prototype, a parameter of the module type's own layout (or a switch prototype).
*/
class ScalarValue final : public PrototypedParameter
{
public:
    /** High half of a value word that was never assigned: readers take the default plain value. */
    static constexpr uint32_t unassignedMarker = 0x7FC00000u;

    /** Starts at the prototype's snapped default with the high half unassigned. The prototype, and the
        change count when given (advanced after every write), must outlive this object.
    */
    ScalarValue (const juce::String& id, const juce::String& name, const juce::RangedAudioParameter& prototype,
                 std::atomic<uint64_t>* changeCount = nullptr);

    /** Stores a plain value and its snapped form in one store; returns the snapped value. */
    float assignPlain (float plainValue) noexcept;

    /** The prototype's legal value nearest to a plain value. */
    [[nodiscard]] float snapped (float plainValue) const noexcept;

    /** A plain value as 0..1: itself for a switch, else through the prototype's range. */
    [[nodiscard]] float normalised (float plainValue) const noexcept;

    /** The plain value as last set (low half). */
    [[nodiscard]] float plainValue() const noexcept;

    /** The snapped value (high half), or the default plain value while unassigned. Lock-free. */
    [[nodiscard]] float snappedValue() const noexcept;

    /** The whole word, loaded once. */
    [[nodiscard]] uint64_t word() const noexcept { return valueWord.load (std::memory_order_relaxed); }

    static uint64_t makeWord (float plainValue, uint32_t snappedBits) noexcept;
    static float lowHalf (uint64_t word) noexcept;
    static uint32_t highBits (uint64_t word) noexcept { return static_cast<uint32_t> (word >> 32); }

    //==============================================================================
    float getValue() const override;
    void setValue (float newValue) override;

private:
    void noteChange() noexcept;

    const float defaultPlain;
    std::atomic<uint64_t> valueWord;
    std::atomic<uint64_t>* const changes;

    static_assert (std::atomic<uint64_t>::is_always_lock_free);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScalarValue)
};

} // namespace qn::vorn::runtime
