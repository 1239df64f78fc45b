#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>

namespace qn::vorn::schema
{

/** Number of module types: eq, comp, deess, gate, limit, color. */
inline constexpr int numModuleTypes = 6;

/** Instance numbers run from 1 to this. */
inline constexpr int maxInstances = 8;

/** Number of module slots (every type times every instance). */
inline constexpr int numSlots = numModuleTypes * maxInstances;

/** A module slot: a module type 0..5 (eq, comp, deess, gate, limit, color) and an instance 1..8. */
struct Identity
{
    int32_t type = 0;
    uint8_t instance = 1;

    bool operator== (const Identity&) const = default;
};

/** True when the type is 0..5 and the instance 1..8. */
[[nodiscard]] bool isValid (Identity id) noexcept;

/** The slot index type + 6 × (instance − 1), 0..47; −1 for an invalid identity. */
[[nodiscard]] int slotIndex (Identity id) noexcept;

/** The identity of slot index 0..47 ({index mod 6, index div 6 + 1}); the caller passes a valid index. */
[[nodiscard]] Identity identityOfSlot (int slotIndex) noexcept;

/** The text key of a module type ("eq", "comp", ...), or "" outside 0..5. */
[[nodiscard]] juce::String typeKey (int32_t type);

/** The name a module type shows to users and hosts ("EQ", "Comp", "De-Ess", "Gate", "Limit", "Color"), or ""
    outside 0..5. */
[[nodiscard]] const char* typeDisplayName (int32_t type) noexcept;

/** The type whose key equals the text exactly (case-sensitive). */
[[nodiscard]] std::optional<int32_t> parseTypeKey (const juce::String& text);

/** "eq" for instance 1, "comp.2" for the second compressor; "" for an invalid identity. */
[[nodiscard]] juce::String slotKey (Identity id);

/** The identity a slot key names; refuses "eq.1", "eq.9", "eq.10", "eq.2.x", a leading "." and "". */
[[nodiscard]] std::optional<Identity> parseSlotKey (const juce::String& text);

/** The catalogue id of a module parameter ("comp.2.threshold_db"); "" for an invalid identity or empty id. */
[[nodiscard]] juce::String rowId (Identity id, const juce::String& parameterId);

/** The catalogue id of a slot's power switch ("vorn.power.eq", "vorn.power.limit.3"); "" when invalid. */
[[nodiscard]] juce::String powerParameterId (Identity id);

/** Whether a catalogue row id belongs to a slot: its power row, or one of its module parameters.
    "eq.2.b01_gain" belongs to eq instance 2 and not to eq instance 1.
*/
[[nodiscard]] bool rowBelongsToSlot (Identity id, const juce::String& rowId);

} // namespace qn::vorn::schema
