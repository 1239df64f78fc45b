/*
 * Tests that a module's own parameter list is checked against an external parameter source and
 * that the check reports the first kind of mismatch it finds. The throwing form,
 * requireMatchingSource, turns that mismatch into a message naming the module. FlawedSource wraps
 * a real chain source with one injected flaw, so each case differs from a working source in
 * exactly one way. The second test counts how often a layout factory runs. A source that fails is
 * checked again on every call, while one that has matched a layout is not rebuilt against that
 * layout afterwards.
 */
#include "engine/LayoutHost.h"
#include "engine/ParameterCatalogue.h"
#include "engine/ParameterSourceCheck.h"
#include "tests/support/FlawedSource.h"
#include "tests/support/TestChain.h"

#include <gtest/gtest.h>

namespace
{

using qn::parameters::SourceMismatch;
using qn::test::FlawedSource;

/** A parameter that is not a ranged one: no module layout may hold it. */
struct PlainParameter final : juce::AudioProcessorParameter
{
    // The returned values never matter here; the test only needs a parameter that is not a ranged
    // one.
    float getValue() const override { return 0.0f; }
    void setValue (float) override {}
    float getDefaultValue() const override { return 0.0f; }
    juce::String getName (int) const override { return "Plain"; }
    juce::String getLabel() const override { return {}; }
    float getValueForText (const juce::String&) const override { return 0.0f; }
};

// Counts each run of countedCompLayout, so the second test can tell whether a check built the
// layout or skipped it.
int compLayoutsMade = 0;

juce::AudioProcessorValueTreeState::ParameterLayout countedCompLayout()
{
    ++compLayoutsMade;
    return qn::vorn::schema::createModuleParameterLayout (1);
}

// A layout built from argument 0 rather than 1, so a match already recorded against the counted
// layout does not carry over to it.
juce::AudioProcessorValueTreeState::ParameterLayout eqLayout()
{
    return qn::vorn::schema::createModuleParameterLayout (0);
}

TEST (ParameterSourceCheck, NamesTheFirstWayASourceFailsAModule)
{
    qn::test::TestChain chain;
    // With no flaw applied, this source must match the layout that comp is built from below.
    const auto real = chain.newestSource ({ 1, 2 });
    // LayoutHost holds the layout so that its parameters can be read as a parameter array, the
    // form findSourceMismatch takes here.
    const auto comp = qn::vorn::runtime::LayoutHost::make (qn::vorn::schema::createModuleParameterLayout (1));
    const auto& own = comp->getParameters();

    // Each row pairs one flaw with the mismatch the finder must return and the text the thrower
    // must use. The empty message belongs to the one row that must not throw: if it threw anyway,
    // comparing e.what() with "" would fail.
    const struct
    {
        FlawedSource::Flaw flaw;
        SourceMismatch expected;
        const char* message;
    } cases[] {
        { FlawedSource::Flaw::none, SourceMismatch::none, "" },
        { FlawedSource::Flaw::missingParameter, SourceMismatch::incomplete, "Incomplete external Comp parameter source" },
        { FlawedSource::Flaw::noReader, SourceMismatch::incomplete, "Incomplete external Comp parameter source" },
        { FlawedSource::Flaw::sameObjectAsAnother, SourceMismatch::incompatible, "Incompatible external Comp parameter source" },
        { FlawedSource::Flaw::otherRange, SourceMismatch::incompatible, "Incompatible external Comp parameter source" },
        { FlawedSource::Flaw::notAutomatable, SourceMismatch::incompatible, "Incompatible external Comp parameter source" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.flaw);
        // The two names tell FlawedSource which parameters of the real source the flaw touches.
        FlawedSource source (*real, c.flaw, "knee_db", "ratio");
        EXPECT_EQ (qn::parameters::findSourceMismatch (own, source), c.expected);

        // Either requireMatchingSource returns, and then only the clean row may have reached this
        // point, or it throws and the message must match the row.
        try
        {
            qn::parameters::requireMatchingSource (own, source, "Comp");
            EXPECT_EQ (c.expected, SourceMismatch::none);
        }
        catch (const std::invalid_argument& e)
        {
            EXPECT_STREQ (e.what(), c.message);
        }
    }

    // Another module's source fails at its first parameter; an own parameter that is not ranged fails first.
    EXPECT_EQ (qn::parameters::findSourceMismatch (own, *chain.newestSource ({ 4, 1 })), SourceMismatch::incomplete);

    PlainParameter plain;
    // The plain parameter is placed first, so it is the first one checked, and the result is
    // unsupportedNative even though every parameter after it matches.
    juce::Array<juce::AudioProcessorParameter*> withPlain { &plain };
    withPlain.addArray (own);
    EXPECT_EQ (qn::parameters::findSourceMismatch (withPlain, *real), SourceMismatch::unsupportedNative);
}

TEST (ParameterSourceCheck, ALayoutIsBuiltOnlyUntilTheSourceHasMatchedIt)
{
    qn::test::TestChain chain;
    const auto real = chain.newestSource ({ 1, 2 });

    // A source that fails is checked afresh every time.
    FlawedSource flawed (*real, FlawedSource::Flaw::otherRange, "knee_db", "ratio");
    // The counter lives at file scope, so it is reset here so that the counts below come from this
    // test alone.
    compLayoutsMade = 0;

    for (int i = 0; i < 2; ++i)
        EXPECT_THROW (qn::parameters::requireMatchingSource (&countedCompLayout, flawed, "Comp"), std::invalid_argument);

    // Two failing calls built the layout twice, so nothing from a failed check was remembered.
    EXPECT_EQ (compLayoutsMade, 2);

    // One that matched is not checked against that layout again, as the chain rebuilding its modules asks.
    EXPECT_EQ (qn::parameters::findSourceMismatch (&countedCompLayout, *real), SourceMismatch::none);
    EXPECT_NO_THROW (qn::parameters::requireMatchingSource (&countedCompLayout, *real, "Comp"));
    // The count rose by one only: findSourceMismatch built the layout and matched, and
    // requireMatchingSource then did not build it again.
    EXPECT_EQ (compLayoutsMade, 3);

    // Another layout is still checked.
    EXPECT_EQ (qn::parameters::findSourceMismatch (&eqLayout, *real), SourceMismatch::incomplete);
}

} // namespace
