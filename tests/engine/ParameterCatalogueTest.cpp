/*
 * Pins the parameter catalogue the host sees. A golden TSV file holds every row's id, host name,
 * flags, step count, range, default and tag, and setting VORN_WRITE_GOLDEN rewrites it. Other
 * tests recompute where each type's rows and power row fall, and check that the 31-bit id hashes
 * are distinct and that checkParameterCatalogue refuses any altered row. They also check that
 * isValidValue accepts only values a row can hold and that findModuleIndexByKey picks the first
 * module of a type. The catalogue is built once and shared by all tests.
 */
#include "engine/LayoutHost.h"
#include "engine/ParameterCatalogue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <unordered_set>

namespace qn::vorn::schema
{
namespace
{
const char* const displayNames[] = { "EQ", "Comp", "De-Ess", "Gate", "Limit", "Color" };
// Rows per module type, power row excluded, in type order: EQ 388, Comp 21, De-Ess 14, Gate 16,
// Limit 9, Color 16.
constexpr int expectedCounts[] = { 388, 21, 14, 16, 9, 16 };
// First rows of instance 1. Types 0 to 4 run back to back (388, 388 + 21 = 409, and so on up to
// 439 + 9 = 448). Row 448 is the chain bypass and row 453 is Limit's power row. Color's rows start
// at 454, and its power row is 470.
constexpr int expectedInstanceOneRows[] = { 0, 388, 409, 423, 439, 454 };

juce::File goldenFile()
{
    return juce::File (VORN_SOURCE_DIR).getChildFile ("tests/engine/data/catalogue.golden.tsv");
}

// Built on first use and kept for the whole run; a failed build is reported as a failure of
// whichever test asks first.
const Catalogue& builtCatalogue()
{
    static const Catalogue catalogue = []
    {
        Catalogue rows;
        EXPECT_TRUE (buildParameterCatalogue (rows));
        return rows;
    }();
    return catalogue;
}

// The host shows "<module> <instance>: <parameter name>"; the golden file pins the layout names that way.
juce::StringArray hostNames (const Catalogue& catalogue)
{
    // One LayoutHost per type, indexed by type, used only to look up the display names of layout
    // parameters.
    std::vector<runtime::MessageThreadPtr<runtime::LayoutHost>> hosts;

    for (int type = 0; type < numModuleTypes; ++type)
        hosts.push_back (runtime::LayoutHost::make (createModuleParameterLayout (type)));

    juce::StringArray names;

    for (const auto& row : catalogue)
    {
        if (row.id == "vorn.bypass")
        {
            names.add ("Vorn: Bypass");
            continue;
        }

        // Takes the first slot whose key owns the row and stops there. A row owned by no slot gets
        // no name, which the size check in the golden test catches.
        for (int slot = 0; slot < numSlots; ++slot)
        {
            const auto id = identityOfSlot (slot);

            if (! rowBelongsToSlot (id, row.id))
                continue;

            // A slot's power row has no layout parameter and is named Power.
            auto parameterName = juce::String ("Power");

            if (row.id != powerParameterId (id))
            {
                // Strips the slot key and its dot: for the row comp.ratio under the key comp, five
                // characters go and ratio remains.
                const auto parameterId = row.id.substring (slotKey (id).length() + 1);
                auto* parameter = hosts[(size_t) id.type]->parameterTree().getParameter (parameterId);
                // A row missing from its type's layout shows as ?, so the golden file exposes it.
                parameterName = parameter != nullptr ? parameter->getName (128) : juce::String ("?");
            }

            names.add (juce::String (displayNames[id.type]) + " " + juce::String ((int) id.instance) + ": " + parameterName);
            break;
        }
    }

    return names;
}

juce::String formatFloat (float value)
{
    // Nine significant digits parse back to the same float through strtof, which lets the golden
    // comparison below use exact equality.
    return juce::String::formatted ("%.9g", (double) value);
}

juce::String formatRow (int index, const CatalogueRow& row, const juce::String& name)
{
    return juce::StringArray { juce::String (index),
                               row.id,
                               name,
                               row.isBoolean ? "1" : "0",
                               row.isDiscrete ? "1" : "0",
                               juce::String (row.numSteps),
                               formatFloat (row.min),
                               formatFloat (row.max),
                               formatFloat (row.defaultValue),
                               juce::String (row.tag) }
        .joinIntoString ("\t");
}

TEST (ParameterCatalogue, MatchesTheGoldenFileFieldByField)
{
    const auto& catalogue = builtCatalogue();
    ASSERT_EQ ((int) catalogue.size(), catalogueSize);
    const auto names = hostNames (catalogue);
    ASSERT_EQ (names.size(), catalogueSize);

    // With the variable set, the test writes the header and one line per row, then skips instead
    // of comparing.
    if (juce::SystemStats::getEnvironmentVariable ("VORN_WRITE_GOLDEN", {}).isNotEmpty())
    {
        juce::StringArray lines { "index\tid\tname\tboolean\tdiscrete\tsteps\tmin\tmax\tdefault\ttag" };

        for (int i = 0; i < catalogueSize; ++i)
            lines.add (formatRow (i, catalogue[(size_t) i], names[i]));

        ASSERT_TRUE (goldenFile().replaceWithText (lines.joinIntoString ("\n") + "\n"));
        GTEST_SKIP() << "golden file written";
    }

    juce::StringArray lines;
    lines.addLines (goldenFile().loadFileAsString());
    // Drops the blank line left by the trailing newline, leaving the header plus one line per row.
    lines.removeEmptyStrings();
    ASSERT_EQ (lines.size(), catalogueSize + 1) << goldenFile().getFullPathName();

    for (int i = 0; i < catalogueSize; ++i)
    {
        const auto fields = juce::StringArray::fromTokens (lines[i + 1], "\t", {});
        ASSERT_EQ (fields.size(), 10) << "golden line " << i + 1;
        const auto& row = catalogue[(size_t) i];
        const auto where = "row " + std::to_string (i) + " " + row.id.toStdString();

        EXPECT_EQ (fields[0].getIntValue(), i) << where;
        EXPECT_EQ (fields[1], row.id) << where;
        EXPECT_EQ (fields[2], names[i]) << where;
        EXPECT_EQ (fields[3] == "1", row.isBoolean) << where;
        EXPECT_EQ (fields[4] == "1", row.isDiscrete) << where;
        EXPECT_EQ (fields[5].getIntValue(), row.numSteps) << where;
        EXPECT_EQ (std::strtof (fields[6].toRawUTF8(), nullptr), row.min) << where;
        EXPECT_EQ (std::strtof (fields[7].toRawUTF8(), nullptr), row.max) << where;
        EXPECT_EQ (std::strtof (fields[8].toRawUTF8(), nullptr), row.defaultValue) << where;
        EXPECT_EQ (fields[9].getIntValue(), row.tag) << where;
    }
}

TEST (ParameterCatalogue, PlacesEveryTypeAndPowerRowWhereTheHostExpectsIt)
{
    const auto& catalogue = builtCatalogue();
    ASSERT_EQ ((int) catalogue.size(), catalogueSize);

    for (int type = 0; type < numModuleTypes; ++type)
    {
        for (int instance = 1; instance <= maxInstances; ++instance)
        {
            const Identity id { type, static_cast<uint8_t> (instance) };
            int count = 0;
            int firstRow = -1;

            for (int row = 0; row < catalogueSize; ++row)
            {
                // Counts the slot's rows but leaves out its power row, to match expectedCounts.
                if (rowBelongsToSlot (id, catalogue[(size_t) row].id) && catalogue[(size_t) row].id != powerParameterId (id))
                {
                    firstRow = firstRow < 0 ? row : firstRow;
                    ++count;
                }
            }

            EXPECT_EQ (count, expectedCounts[type]) << slotKey (id);

            // Instance 1 sits in the fixed head; later instances in blocks of 470, each type followed by its power row.
            int expectedFirst = expectedInstanceOneRows[type];
            if (instance > 1)
            {
                // Each later instance takes 470 rows: 464 module rows plus six power rows. For
                // Comp instance 2 the first row is 471 + 0 + 388 + 1 = 860, and its power row is
                // 860 + 21 = 881.
                expectedFirst = 471 + 470 * (instance - 2);
                for (int earlier = 0; earlier < type; ++earlier)
                    expectedFirst += expectedCounts[earlier] + 1;

                EXPECT_EQ (rowOfId (catalogue, powerParameterId (id)), expectedFirst + expectedCounts[type]) << slotKey (id);
            }

            EXPECT_EQ (firstRow, expectedFirst) << slotKey (id);
            // Only EQ's power rows default to on.
            EXPECT_EQ (catalogue[(size_t) rowOfId (catalogue, powerParameterId (id))].defaultValue, type == 0 ? 1.0f : 0.0f) << slotKey (id);
        }
    }

    EXPECT_EQ (rowOfId (catalogue, "vorn.bypass"), 448);
    EXPECT_EQ (rowOfId (catalogue, "vorn.power.limit"), 453);
    EXPECT_EQ (rowOfId (catalogue, "vorn.power.color"), 470);
    EXPECT_EQ (catalogue.back().id, "vorn.power.color.8");
    // No row exists for a ninth EQ instance, and the last row belongs to Color instance 8.
    EXPECT_EQ (rowOfId (catalogue, "eq.9.b00_active"), -1);
}

TEST (ParameterCatalogue, HostIdHashesNeverCollide)
{
    std::unordered_set<uint32_t> hashes;

    for (const auto& row : builtCatalogue())
        EXPECT_TRUE (hashes.insert ((uint32_t) row.id.hashCode() & 0x7fffffffu).second) << row.id;

    EXPECT_EQ ((int) hashes.size(), catalogueSize);
}

TEST (ParameterCatalogue, CheckRefusesAnyDifferingRow)
{
    const auto& catalogue = builtCatalogue();
    EXPECT_TRUE (checkParameterCatalogue (catalogue));

    auto shorter = catalogue;
    shorter.pop_back();
    EXPECT_FALSE (checkParameterCatalogue (shorter));
    // An empty catalogue is refused, as is one that is short by a row.
    EXPECT_FALSE (checkParameterCatalogue ({}));

    const std::function<void (CatalogueRow&)> changes[] = {
        [] (CatalogueRow& r) { r.id = "eq.b00_activ"; },
        [] (CatalogueRow& r) { r.isBoolean = ! r.isBoolean; },
        [] (CatalogueRow& r) { r.numSteps += 1; },
        [] (CatalogueRow& r) { r.max += 0.5f; },
        [] (CatalogueRow& r) { r.defaultValue = std::nextafter (r.defaultValue, 2.0f); },
        [] (CatalogueRow& r) { r.tag = 2; },
    };

    for (const auto& change : changes)
    {
        auto altered = catalogue;
        // Each change touches one field of row 1000 and must on its own make the check fail.
        change (altered[1000]);
        EXPECT_FALSE (checkParameterCatalogue (altered));
    }
}

struct ValueCase
{
    CatalogueRow row;
    float value;
    bool valid;
};

class ValueRule : public ::testing::TestWithParam<ValueCase>
{
};

TEST_P (ValueRule, AcceptsOnlyValuesTheRowCanHold)
{
    const auto& [row, value, valid] = GetParam();
    EXPECT_EQ (isValidValue (value, row), valid) << row.id << " " << value;
}

const CatalogueRow switchRow { "switch", true, true, 2, 0.0f, 1.0f, 0.0f, 1 };
const CatalogueRow choiceRow { "choice", false, true, 4, 0.0f, 3.0f, 0.0f, 1 };
const CatalogueRow floatRow { "float", false, false, 0x7fffffff, -30.0f, 30.0f, 0.0f, 1 };
constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
constexpr auto inf = std::numeric_limits<float>::infinity();

// switchRow accepts 0.5 inside its range while choiceRow refuses 2.5, so only the choice row
// demands whole values here. NaN and infinity fail on every row, and floatRow's bounds of -30 and
// 30 are inclusive.
INSTANTIATE_TEST_SUITE_P (ParameterCatalogue,
                          ValueRule,
                          ::testing::Values (ValueCase { switchRow, nan, false },
                                             ValueCase { choiceRow, nan, false },
                                             ValueCase { floatRow, nan, false },
                                             ValueCase { floatRow, inf, false },
                                             ValueCase { switchRow, 1.5f, false },
                                             ValueCase { switchRow, 1.0f, true },
                                             ValueCase { switchRow, 0.5f, true },
                                             ValueCase { switchRow, -0.1f, false },
                                             ValueCase { choiceRow, 2.5f, false },
                                             ValueCase { choiceRow, -1.0f, false },
                                             ValueCase { choiceRow, 4.0f, false },
                                             ValueCase { choiceRow, 3.0f, true },
                                             ValueCase { choiceRow, 0.0f, true },
                                             ValueCase { floatRow, -30.0f, true },
                                             ValueCase { floatRow, 30.0f, true },
                                             ValueCase { floatRow, 30.01f, false }));

// Stands in for a module; findModuleIndexByKey is given nothing but typeIndex().
struct FakeModule
{
    int type;
    int typeIndex() const { return type; }
};

TEST (ParameterCatalogue, FindsTheFirstModuleOfAType)
{
    FakeModule comp { 1 }, eq { 0 }, otherEq { 0 }, unknown { 9 };
    const std::vector<FakeModule*> modules { &comp, &unknown, &eq, &otherEq };

    EXPECT_EQ (findModuleIndexByKey (modules, "eq"), 2);
    EXPECT_EQ (findModuleIndexByKey (modules, "comp"), 0);
    // The key ? resolves to index 1, the module of type 9.
    EXPECT_EQ (findModuleIndexByKey (modules, "?"), 1);
    // There is no Gate in the list, so the result is -1.
    EXPECT_EQ (findModuleIndexByKey (modules, "gate"), -1);
}

} // namespace
} // namespace qn::vorn::schema
