/*
 * Tests the slot identity helpers. An Identity pairs a module type index, 0 to 5 here, with an
 * instance number from 1 to 8. Parsing accepts only canonical slot keys, where instance 1 uses the
 * bare type key and other instances add a dot and their number. Every accepted key must print back
 * unchanged. Slot indices round-trip through identities and keys, invalid identities yield -1 or
 * empty text from each helper, and a row belongs to a slot only when it carries exactly that
 * slot's prefix or power id.
 */
#include "engine/Identity.h"

#include <gtest/gtest.h>

namespace qn::vorn::schema
{
namespace
{
// A key string and the identity it must parse to, or nullopt when it must be rejected.
struct KeyCase
{
    const char* key;
    std::optional<Identity> id;
};

class SlotKeyParsing : public ::testing::TestWithParam<KeyCase>
{
};

TEST_P (SlotKeyParsing, ParsesOnlyCanonicalKeys)
{
    const auto [key, expected] = GetParam();
    EXPECT_EQ (parseSlotKey (key), expected) << key;

    // Only accepted keys must round-trip: printing the parsed identity has to give back the exact
    // input text.
    if (expected)
    {
        EXPECT_EQ (slotKey (*expected), juce::String (key)) << "the key must be the identity's canonical text";
    }
}

// The rejects cover several rules. "eq.1" fails because instance 1 is written bare, and "eq.9",
// "eq.0" and "limit.10" fall outside 1 to 8. The rest have extra segments, an empty part, the
// wrong case or an unknown type, or are the empty string.
INSTANTIATE_TEST_SUITE_P (Identity,
                          SlotKeyParsing,
                          ::testing::Values (KeyCase { "eq", Identity { 0, 1 } },
                                             KeyCase { "comp.2", Identity { 1, 2 } },
                                             KeyCase { "deess.5", Identity { 2, 5 } },
                                             KeyCase { "color", Identity { 5, 1 } },
                                             KeyCase { "limit.8", Identity { 4, 8 } },
                                             KeyCase { "eq.1", std::nullopt },
                                             KeyCase { "eq.9", std::nullopt },
                                             KeyCase { "eq.0", std::nullopt },
                                             KeyCase { "limit.10", std::nullopt },
                                             KeyCase { "comp.2.3", std::nullopt },
                                             KeyCase { "eq.2.x", std::nullopt },
                                             KeyCase { ".eq", std::nullopt },
                                             KeyCase { ".2", std::nullopt },
                                             KeyCase { "eq.", std::nullopt },
                                             KeyCase { "EQ", std::nullopt },
                                             KeyCase { "filter", std::nullopt },
                                             KeyCase { "", std::nullopt }));

TEST (Identity, SlotIndexRoundTripsOverAllSlots)
{
    // identityOfSlot and slotIndex must be inverses over every index below numSlots.
    for (int index = 0; index < numSlots; ++index)
    {
        const auto id = identityOfSlot (index);
        EXPECT_TRUE (isValid (id));
        EXPECT_EQ (slotIndex (id), index);
        EXPECT_EQ (parseSlotKey (slotKey (id)), id);
    }

    // Each case puts one field out of range: type 6 or -1, or instance 0 or 9.
    for (auto invalid : { Identity { 6, 1 }, Identity { -1, 1 }, Identity { 0, 0 }, Identity { 0, 9 } })
    {
        EXPECT_FALSE (isValid (invalid));
        EXPECT_EQ (slotIndex (invalid), -1);
        EXPECT_EQ (slotKey (invalid), "");
        EXPECT_EQ (rowId (invalid, "gain"), "");
        EXPECT_EQ (powerParameterId (invalid), "");
    }
}

TEST (Identity, RowAndPowerIds)
{
    EXPECT_EQ (rowId ({ 1, 2 }, "threshold_db"), "comp.2.threshold_db");
    EXPECT_EQ (rowId ({ 0, 1 }, "b03_gain"), "eq.b03_gain");
    // An empty row suffix yields an empty id rather than the bare slot key.
    EXPECT_EQ (rowId ({ 0, 1 }, ""), "");
    EXPECT_EQ (powerParameterId ({ 0, 1 }), "vorn.power.eq");
    EXPECT_EQ (powerParameterId ({ 4, 3 }), "vorn.power.limit.3");
    EXPECT_EQ (typeKey (2), "deess");
    EXPECT_EQ (typeKey (6), "");
    EXPECT_EQ (parseTypeKey ("gate"), 3);
    // Type keys are matched case-sensitively.
    EXPECT_EQ (parseTypeKey ("Gate"), std::nullopt);
}

TEST (Identity, TypeDisplayNamesAndNoneOutsideTheTypes)
{
    EXPECT_STREQ (typeDisplayName (0), "EQ");
    EXPECT_STREQ (typeDisplayName (2), "De-Ess");
    EXPECT_STREQ (typeDisplayName (5), "Color");
    // Indices outside 0 to numModuleTypes - 1 give an empty string, not a null pointer, which
    // EXPECT_STREQ would reject.
    EXPECT_STREQ (typeDisplayName (-1), "");
    EXPECT_STREQ (typeDisplayName (numModuleTypes), "");
}

// A slot, a row id, and whether rowBelongsToSlot must accept the pair.
struct MembershipCase
{
    Identity id;
    const char* row;
    bool belongs;
};

class RowMembership : public ::testing::TestWithParam<MembershipCase>
{
};

TEST_P (RowMembership, BelongsOnlyToItsOwnSlot)
{
    const auto [id, row, belongs] = GetParam();
    EXPECT_EQ (rowBelongsToSlot (id, row), belongs) << slotKey (id) << " / " << row;
}

// Instance 1 owns only unnumbered rows such as "eq.b01_gain" and "vorn.power.eq", while numbered
// rows and power ids belong only to their own instance. Other types, the global bypass, an invalid
// identity and the bare slot key belong to no slot here.
INSTANTIATE_TEST_SUITE_P (Identity,
                          RowMembership,
                          ::testing::Values (MembershipCase { { 0, 2 }, "eq.2.b01_gain", true },
                                             MembershipCase { { 0, 1 }, "eq.2.b01_gain", false },
                                             MembershipCase { { 0, 1 }, "eq.b01_gain", true },
                                             MembershipCase { { 0, 1 }, "vorn.power.eq", true },
                                             MembershipCase { { 0, 1 }, "vorn.power.eq.2", false },
                                             MembershipCase { { 0, 2 }, "vorn.power.eq.2", true },
                                             MembershipCase { { 1, 1 }, "comp.threshold_db", true },
                                             MembershipCase { { 1, 1 }, "comp.8.threshold_db", false },
                                             MembershipCase { { 1, 8 }, "comp.8.threshold_db", true },
                                             MembershipCase { { 1, 1 }, "color.mix", false },
                                             MembershipCase { { 0, 1 }, "vorn.bypass", false },
                                             MembershipCase { { 6, 1 }, "eq.b01_gain", false },
                                             MembershipCase { { 0, 1 }, "eq", false }));

} // namespace
} // namespace qn::vorn::schema
