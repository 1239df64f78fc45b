/*
 * Tests the parameters a host sees on a TestChain. There is one parameter per catalogue row, in
 * catalogue order, each with its display name, version hint and the VST3 id a host derives from
 * its id text. Writes outside 0 to 1, and writes that are not finite, are dropped without flagging
 * a change. Each value keeps the plain number as written beside a snapped one for the audio
 * thread, and keeps its old snapped value when a new write is within rounding tolerance. An
 * unassigned ScalarValue reads its prototype's default.
 */
#include "tests/support/TestChain.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

namespace
{

using qn::test::TestChain;
using qn::vorn::runtime::ParameterAuthority;
using qn::vorn::runtime::ScalarValue;

// The VST3 parameter id a host sees: the 31-multiplier hash of the id text with the top bit cleared.
uint32_t vst3ParameterId (const juce::String& id)
{
    // Worked example for "ab": 31 * 0 + 97 = 97, then 31 * 97 + 98 = 3105; on longer ids the
    // unsigned arithmetic wraps modulo 2^32.
    uint32_t hash = 0;

    for (auto character : id)
        hash = 31u * hash + (uint32_t) character;

    // The mask keeps the id non-negative when read as a signed 32-bit value.
    return hash & 0x7fffffffu;
}

TEST (HostParameters, AreNamedAndIdentifiedByTheirCatalogueRow)
{
    TestChain chain;
    const auto& parameters = chain.getParameters();
    ASSERT_EQ (parameters.size(), ParameterAuthority::numRows);

    // One expected row: its id text, display name, version hint and the host id it must hash to.
    struct Case
    {
        const char* id;
        const char* name;
        int versionHint;
        uint32_t hostId;
    };

    const Case cases[] = {
        { "eq.b00_active", "EQ 1: Band 0 Active", 1, 1476244101u },
        { "vorn.bypass", "Vorn: Bypass", 1, 1710504513u },
        { "vorn.power.comp.2", "Comp 2: Power", 3, 1442951349u },
        { "vorn.power.color.8", "Color 8: Power", 3, 1780930827u },
        { "comp.2.threshold_db", "Comp 2: Threshold", 3, 384353741u },
        { "color.outputDb", "Color 1: Output", 2, 48187274u },
    };

    for (const auto& c : cases)
    {
        // A negative row would mean the id is missing from the catalogue, so the loop stops before
        // dereferencing anything.
        const auto row = chain.rowOfId (c.id);
        ASSERT_GE (row, 0) << c.id;
        auto* host = chain.hostParameterForId (c.id);
        ASSERT_NE (host, nullptr) << c.id;
        EXPECT_EQ (parameters[row], host) << "the host sees the rows in catalogue order";
        EXPECT_EQ (host->getName (1024), c.name);
        EXPECT_EQ (host->getVersionHint(), c.versionHint) << c.id;
        EXPECT_EQ (vst3ParameterId (host->getParameterID()), c.hostId) << c.id;
    }

    EXPECT_EQ (chain.hostParameterForId ("vorn.bypass"), parameters[ParameterAuthority::bypassRow]);
    EXPECT_EQ (chain.hostParameterForId ("eq.nonsense"), nullptr);
    // Registering the parameters a second time must throw std::logic_error and leave the count
    // unchanged.
    EXPECT_THROW (chain.registerHostParameters (chain), std::logic_error);
    EXPECT_EQ (parameters.size(), ParameterAuthority::numRows);
}

TEST (HostParameters, IgnoreWritesOutsideTheUnitRange)
{
    TestChain chain;
    auto* host = chain.hostParameterForId ("comp.ratio");
    const auto word = chain.newestValue (chain.rowOfId ("comp.ratio")).word();

    // Each of these is above 1, below 0 or not finite, so the stored word and the changed flag
    // must both stay as they were.
    for (const auto x : { 1.5f, -0.1f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() })
    {
        host->setValue (x);
        EXPECT_EQ (chain.newestValue (chain.rowOfId ("comp.ratio")).word(), word) << x;
        EXPECT_FALSE (chain.valuesChanged()) << x;
    }

    // A write of exactly 1 is accepted and maps the ratio to its top value, 21.
    host->setValue (1.0f);
    EXPECT_TRUE (chain.valuesChanged());
    EXPECT_FLOAT_EQ (chain.newestValue (chain.rowOfId ("comp.ratio")).plainValue(), 21.0f);
}

TEST (HostParameters, KeepThePlainValueAsSetAndSnapItForTheAudioThread)
{
    TestChain chain;
    const auto row = chain.rowOfId ("eq.b00_active");
    auto* host = chain.hostParameterForId ("eq.b00_active");

    // On this on/off row, 0.3 snaps down to 0 and 0.7 up to 1, while the plain value and the saved
    // state keep 0.3.
    host->setValue (0.3f);
    EXPECT_FLOAT_EQ (host->getValue(), 0.3f) << "the host reads back what it set";
    EXPECT_FLOAT_EQ (chain.newestValue (row).plainValue(), 0.3f);
    EXPECT_EQ (chain.newestValue (row).snappedValue(), 0.0f) << "the audio thread reads a legal value";
    EXPECT_FLOAT_EQ (chain.snapshotState().value (row), 0.3f) << "the state saves the value as set";

    host->setValue (0.7f);
    EXPECT_EQ (chain.newestValue (row).snappedValue(), 1.0f);

    // A choice snaps to whole steps.
    auto* type = chain.hostParameterForId ("eq.b00_type");
    // convertTo0to1 turns the choice index 2.4 into a unit-range write, and the snapped value
    // lands on whole step 2.
    type->setValue (type->convertTo0to1 (2.4f));
    EXPECT_EQ (chain.newestValue (chain.rowOfId ("eq.b00_type")).snappedValue(), 2.0f);
}

TEST (HostParameters, KeepTheOldSnappedValueWhenANewOneDiffersOnlyByRounding)
{
    TestChain chain;
    auto* host = chain.hostParameterForId ("eq.b00_shape");
    auto& value = chain.newestValue (chain.rowOfId ("eq.b00_shape"));

    // One ulp apart: a different legal value, but within the tolerance of the one already held.
    const auto first = 0.75f;
    const auto next = std::nextafter (first, 1.0f);
    // If the two values snapped alike, the kept-bits check below would pass without testing
    // anything.
    ASSERT_NE (value.snapped (next), value.snapped (first));

    host->setValue (first);
    // The word's high bits carry the snapped part, while the plain value is checked on its own
    // below.
    const auto kept = ScalarValue::highBits (value.word());
    host->setValue (next);
    EXPECT_EQ (ScalarValue::highBits (value.word()), kept);
    EXPECT_EQ (value.plainValue(), next) << "the plain value still follows the write";

    // 0.76 is far outside the tolerance, so the snapped bits must change.
    host->setValue (0.76f);
    EXPECT_NE (ScalarValue::highBits (value.word()), kept);
}

TEST (HostParameters, ReadTheDefaultUntilAValueIsAssigned)
{
    TestChain chain;
    const auto row = chain.rowOfId ("comp.attack_ms");
    const auto& prototype = *chain.rowBinding (row).prototype;
    // A ScalarValue built straight from the row's prototype has had no value assigned.
    ScalarValue fresh ("comp.attack_ms", "comp.attack_ms", prototype);

    EXPECT_EQ (ScalarValue::highBits (fresh.word()), ScalarValue::unassignedMarker);
    EXPECT_FLOAT_EQ (fresh.getValue(), prototype.getDefaultValue());
    // The attack default snaps to about 10, checked to within 1e-4.
    EXPECT_NEAR (fresh.snappedValue(), 10.0f, 1.0e-4f);
    EXPECT_EQ (fresh.getCurrentValueAsText(), prototype.getCurrentValueAsText());
}

} // namespace
