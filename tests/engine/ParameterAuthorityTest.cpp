#include "tests/support/TestChain.h"

#include "engine/VornStateCodec.h"

#include <gtest/gtest.h>

namespace
{

using qn::test::NotificationCounter;
using qn::test::TestChain;
using qn::vorn::runtime::FramePin;
using qn::vorn::runtime::FrameReadGuard;
using qn::vorn::runtime::ParameterAuthority;
using qn::vorn::schema::Identity;

const auto* newestFrame (const ParameterAuthority& authority)
{
    const FrameReadGuard guard (authority);
    return guard.frame();
}

TEST (ParameterAuthority, StartsWithOneStoredFrameWithoutPlanOrHostParameters)
{
    TestChain chain (TestChain::Setup::bare);

    EXPECT_EQ (chain.generation(), 1);
    EXPECT_EQ (chain.retainedFrameCount(), 1);
    EXPECT_EQ (newestFrame (chain)->payload, nullptr);
    EXPECT_EQ (chain.hostParameterForId ("vorn.bypass"), nullptr);
    EXPECT_TRUE (chain.getParameters().isEmpty());
    EXPECT_FALSE (chain.valuesChanged());

    // The factory chain: color, eq, comp, limit with the EQ focused and the only one switched on.
    const auto state = chain.snapshotState();
    const std::vector<Identity> factory { { 5, 1 }, { 0, 1 }, { 1, 1 }, { 4, 1 } };
    EXPECT_EQ (state.live, factory);
    EXPECT_EQ (state.focus, "eq");
    EXPECT_EQ (state.value (chain.powerRowOf ({ 0, 1 })), 1.0f);
    EXPECT_EQ (state.value (chain.powerRowOf ({ 1, 1 })), 0.0f);
}

TEST (ParameterAuthority, RepublishSharesEveryBankAndSourceAndAnnouncesNothing)
{
    TestChain chain;
    NotificationCounter counter;
    chain.addListener (&counter);

    const auto generationBefore = chain.generation();
    const FramePin before (chain);

    ASSERT_TRUE (chain.republishAll());
    ASSERT_TRUE (chain.republishAll());

    const FramePin after (chain);
    EXPECT_NE (before.frame(), after.frame());
    EXPECT_EQ (chain.generation(), generationBefore + 2);
    EXPECT_EQ (counter.changes, 0) << "every activation republishes; hosts would record each row as an edit";
    EXPECT_EQ (after.frame()->banks, before.frame()->banks);
    EXPECT_EQ (after.frame()->sources, before.frame()->sources);
    EXPECT_EQ (after.frame()->bypass, before.frame()->bypass);
    EXPECT_FALSE (chain.valuesChanged());

    chain.removeListener (&counter);
}

TEST (ParameterAuthority, APublishAnnouncesExactlyTheRowsWhoseValueItChanged)
{
    TestChain chain;
    NotificationCounter counter;
    chain.addListener (&counter);

    // Reloading the chain's own state builds fresh banks with equal values: nothing to tell.
    juce::ValueTree own;
    ASSERT_TRUE (chain.writeState (own));
    ASSERT_TRUE (chain.readState (own));
    EXPECT_EQ (counter.rows, std::vector<int> {});

    // A state that differs in three rows (a module value, the chain bypass, a power switch).
    const std::vector<int> changed { chain.rowOfId ("eq.b00_gain"), ParameterAuthority::bypassRow, chain.powerRowOf ({ 1, 1 }) };
    auto state = chain.snapshotState();
    state.setValue (changed[0], 6.0f);
    state.setValue (changed[1], 1.0f);
    state.setValue (changed[2], 1.0f);

    juce::ValueTree tree;
    ASSERT_EQ (qn::vorn::schema::writeVornState (state, chain.catalogue(), tree), 0);
    ASSERT_TRUE (chain.readState (tree));
    EXPECT_EQ (counter.rows, changed);

    // A whole-chain A/B side that differs in one value announces that row alone.
    counter.rows.clear();
    auto side = chain.snapshotState();
    side.setValue (changed[0], -3.0f);
    ASSERT_TRUE (chain.applyChainSide (side));
    EXPECT_EQ (counter.rows, std::vector<int> { changed[0] });

    // Structure edits with unchanged values announce nothing.
    counter.rows.clear();
    ASSERT_TRUE (chain.addModule (2).has_value());
    EXPECT_EQ (counter.rows, std::vector<int> {});

    chain.removeListener (&counter);
}

TEST (ParameterAuthority, PinsAndReadersHoldRetiredFramesUntilReleased)
{
    TestChain chain;
    const std::lock_guard lock (chain.authorityMutex());
    chain.reclaimRetiredFrames();
    ASSERT_EQ (chain.retainedFrameCount(), 1);

    FramePin pin (chain);
    const auto* pinned = pin.frame();
    ASSERT_TRUE (chain.republishAll());
    EXPECT_EQ (chain.retainedFrameCount(), 2) << "the pinned frame survives the publish's reclaim";
    EXPECT_EQ (pin.frame(), pinned);

    pin.release();
    {
        const FrameReadGuard reader (chain);
        EXPECT_EQ (chain.reclaimRetiredFrames(), 0) << "a reader inside blocks every reclaim";
        EXPECT_EQ (chain.retainedFrameCount(), 2);
    }

    EXPECT_EQ (chain.reclaimRetiredFrames(), 1);
    EXPECT_EQ (chain.retainedFrameCount(), 1);
    EXPECT_EQ (chain.reclaimRetiredFrames(), 0) << "the current frame is never freed";
}

TEST (ParameterAuthority, StateFromFrameTurnsFocusAndUiTreesBackIntoState)
{
    TestChain chain;
    const Identity eq { 0, 1 };

    // A focus key that does not parse gives no focus; no focus gives the empty key back.
    auto state = chain.snapshotState();
    state.focus = "eq.9";
    const auto frame = chain.buildFrame (state, nullptr, {}, false);
    EXPECT_EQ (frame->focusedSlot.load(), -1);

    ParameterAuthority::VornState out;
    chain.stateFromFrame (*frame, out);
    EXPECT_EQ (out.focus, "");

    // An EQ whose UI tree was set keeps it in the saved state while it is removed but restorable; an EQ
    // slot whose tree was never set contributes nothing.
    chain.newestSource (eq)->setUiState (juce::ValueTree ("UI", { { "zoom", 2 } }));
    ASSERT_TRUE (chain.removeModule (eq));
    ASSERT_TRUE (chain.addModule (0).has_value());

    const auto saved = chain.snapshotState();
    ASSERT_EQ (saved.eqUi.size(), 1u);
    EXPECT_EQ (saved.eqUi[0].id, eq);
    EXPECT_EQ ((int) saved.eqUi[0].tree["zoom"], 2);
}

TEST (ParameterAuthority, WritesTheNewestStateAsChainTree)
{
    TestChain chain;
    chain.hostParameterForId ("comp.ratio")->setValueNotifyingHost (0.5f);

    juce::ValueTree tree;
    ASSERT_TRUE (chain.writeState (tree));

    qn::vorn::schema::VornState read;
    ASSERT_EQ (qn::vorn::schema::readVornState (tree, chain.catalogue(), read), qn::vorn::schema::stateOk);
    EXPECT_EQ (read, chain.snapshotState());
    EXPECT_FLOAT_EQ (read.value (chain.rowOfId ("comp.ratio")), 11.0f);
}

} // namespace
