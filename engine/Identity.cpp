/*
 * Maps module slots between their numeric identity, a dense slot index 0..47 and the text keys
 * used in catalogue row ids and power switch ids. Parsing is the strict inverse of slotKey, so
 * each valid identity has exactly one key.
 */
#include "engine/Identity.h"

#include <array>

namespace qn::vorn::schema
{
namespace
{
const std::array<const char*, numModuleTypes> typeKeys { "eq", "comp", "deess", "gate", "limit", "color" };
const std::array<const char*, numModuleTypes> typeDisplayNames { "EQ", "Comp", "De-Ess", "Gate", "Limit", "Color" };

// Only 2..8, because instance 1 takes no suffix in a slot key.
bool isInstanceDigit (juce::juce_wchar c) noexcept
{
    return c >= '2' && c <= '8';
}
} // namespace

bool isValid (Identity id) noexcept
{
    return id.type >= 0 && id.type < numModuleTypes && id.instance >= 1 && id.instance <= maxInstances;
}

int slotIndex (Identity id) noexcept
{
    // Type varies fastest: comp instance 2 (type 1) gives 1 + 6 × 1 = 7.
    return isValid (id) ? id.type + numModuleTypes * (id.instance - 1) : -1;
}

Identity identityOfSlot (int index) noexcept
{
    // Inverse of slotIndex: index 7 gives type 7 mod 6 = 1 and instance 7 div 6 + 1 = 2.
    return { index % numModuleTypes, static_cast<uint8_t> (index / numModuleTypes + 1) };
}

juce::String typeKey (int32_t type)
{
    if (type < 0 || type >= numModuleTypes)
        return {};

    return typeKeys[(size_t) type];
}

const char* typeDisplayName (int32_t type) noexcept
{
    return type >= 0 && type < numModuleTypes ? typeDisplayNames[(size_t) type] : "";
}

std::optional<int32_t> parseTypeKey (const juce::String& text)
{
    for (int32_t type = 0; type < numModuleTypes; ++type)
        if (text == typeKeys[(size_t) type])
            return type;

    return std::nullopt;
}

juce::String slotKey (Identity id)
{
    if (! isValid (id))
        return {};

    auto key = typeKey (id.type);
    return id.instance == 1 ? key : key + "." + juce::String ((int) id.instance);
}

std::optional<Identity> parseSlotKey (const juce::String& text)
{
    if (text.isEmpty())
        return std::nullopt;

    const auto dot = text.indexOfChar ('.');

    if (dot < 0)
    {
        if (auto type = parseTypeKey (text))
            return Identity { *type, 1 };

        return std::nullopt;
    }

    // Exactly one dot, not leading, followed by exactly one digit 2..8.
    if (dot == 0 || text.length() != dot + 2 || ! isInstanceDigit (text[dot + 1]))
        return std::nullopt;

    // The text before the dot must be a type key; "eq.3" yields type 0, instance 3.
    if (auto type = parseTypeKey (text.substring (0, dot)))
        return Identity { *type, static_cast<uint8_t> (text[dot + 1] - '0') };

    return std::nullopt;
}

juce::String rowId (Identity id, const juce::String& parameterId)
{
    if (! isValid (id) || parameterId.isEmpty())
        return {};

    return slotKey (id) + "." + parameterId;
}

juce::String powerParameterId (Identity id)
{
    if (! isValid (id))
        return {};

    return "vorn.power." + slotKey (id);
}

bool rowBelongsToSlot (Identity id, const juce::String& row)
{
    if (! isValid (id))
        return false;

    // The power row starts with "vorn.power.", not the slot key, so it is matched on its own.
    if (row == powerParameterId (id))
        return true;

    const auto prefix = slotKey (id) + ".";

    if (! row.startsWith (prefix))
        return false;

    if (id.instance != 1)
        return true;

    // "eq." also prefixes "eq.2.", which is another instance's row.
    const auto rest = row.substring (prefix.length());
    // A row under instance 1 is refused only when the rest starts with a digit 2..8 and a dot, so
    // "eq.2.b01_gain" fails here while "eq.b01_gain" passes.
    return ! (isInstanceDigit (rest[0]) && rest[1] == '.');
}

} // namespace qn::vorn::schema
