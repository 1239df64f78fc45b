/*
 * Checks the ordering rules of a probe-built VornProcessor: the default order and key lookups,
 * where the Color extension enters and leaves, and which reorders are refused. It also checks that
 * every order writer is refused while a state loads, and that the reported latency follows a
 * powered limiter. A reorder may carry a layout revision: a current one is accepted and bumps the
 * revision, and a stale one is refused.
 */
#include "legacy/VornProcessor.h"
#include "tests/legacy/LegacyFixtures.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

namespace
{

using qn::vorn::VornProcessor;
using Order = std::vector<int>;

constexpr int eq = 0, comp = 1, deess = 2, gate = 3, limit = 4, color = 5;

class LegacyOrder : public testing::Test
{
protected:
    VornProcessor chain { qn::test::probeFactories() };
};

TEST_F (LegacyOrder, NewChainRunsGateFirstWithoutColorAndFocusesTheEq)
{
    EXPECT_EQ (chain.orderSnapshot(), (Order { gate, eq, comp, deess, limit }));
    EXPECT_FALSE (chain.isInOrder (color));
    EXPECT_TRUE (chain.isInOrder (limit));
    EXPECT_EQ (chain.focusedModule.load(), eq);
    EXPECT_EQ (chain.moduleIndexForKey ("deess"), deess);
    EXPECT_EQ (chain.moduleIndexForKey ("reverb"), -1);
    EXPECT_EQ (chain.indexOfModuleType (5), color);
    EXPECT_EQ (qn::vorn::moduleKeyForType (5), "color");
    // Types outside 0 to 5, in either direction, map to "?".
    EXPECT_EQ (qn::vorn::moduleKeyForType (6), "?");
    EXPECT_EQ (qn::vorn::moduleKeyForType (-1), "?");
}

TEST_F (LegacyOrder, ColorEntersSwitchedOffBeforeLimitAndOnlyOnce)
{
    // Color is switched on before it enters, to show that entering forces it off and tells the
    // host.
    chain.powerParameters[color]->setValueNotifyingHost (1.0f);
    qn::test::HostListener host (chain);
    const auto before = chain.orderState().layoutRevision;

    ASSERT_TRUE (chain.addColorExtension());
    EXPECT_EQ (chain.orderSnapshot(), (Order { gate, eq, comp, deess, color, limit }));
    EXPECT_FALSE (chain.powerParameters[color]->get());
    const auto colorPower = (size_t) chain.powerParameters[color]->getParameterIndex();
    EXPECT_EQ (host.changes[colorPower].load(), 1); // the host learns the switch went off
    EXPECT_FLOAT_EQ (host.lastValue[colorPower].load(), 0.0f);
    EXPECT_GT (chain.orderState().layoutRevision, before);

    // With Color already in the order, adding it again succeeds without moving or duplicating it.
    ASSERT_TRUE (chain.reorder ({ gate, eq, comp, deess, limit, color }, std::nullopt));
    EXPECT_TRUE (chain.addColorExtension());
    EXPECT_EQ (chain.orderSnapshot(), (Order { gate, eq, comp, deess, limit, color }));
}

TEST_F (LegacyOrder, ColorIsAppendedWhenLimitIsLast)
{
    // Color is placed immediately before the limiter, which here puts it at the front.
    ASSERT_TRUE (chain.reorder ({ limit, gate, eq, comp, deess }, std::nullopt));
    ASSERT_TRUE (chain.addColorExtension());
    EXPECT_EQ (chain.orderSnapshot(), (Order { color, limit, gate, eq, comp, deess }));
}

TEST_F (LegacyOrder, RefusedReordersChangeNothing)
{
    const auto revision = chain.orderState().layoutRevision;
    ASSERT_TRUE (chain.reorder ({ eq, gate, comp, deess, limit }, revision));
    const auto now = chain.orderState();
    EXPECT_EQ (now.order, (Order { eq, gate, comp, deess, limit }));
    EXPECT_EQ (now.layoutRevision, revision + 1);

    // A reorder must name exactly the modules now in the order, each once; Color isn't in the
    // order and 7 names no module.
    const std::vector<std::pair<const char*, Order>> refused {
        { "drops a module", { eq, gate, comp, deess } },
        { "repeats one", { eq, eq, comp, deess, limit } },
        { "names one outside the order", { eq, gate, comp, deess, color } },
        { "names no module", { eq, gate, comp, deess, 7 } },
        { "is too long", { eq, gate, comp, deess, limit, color } },
    };

    for (const auto& [what, order] : refused)
        EXPECT_FALSE (chain.reorder (order, std::nullopt)) << what;

    // The revision from before the accepted reorder is now stale.
    EXPECT_FALSE (chain.reorder ({ limit, eq, gate, comp, deess }, revision)) << "a stale revision";
    EXPECT_EQ (chain.orderState().order, now.order);
    EXPECT_EQ (chain.orderState().layoutRevision, now.layoutRevision);
}

TEST_F (LegacyOrder, RemovingTheFocusedColorFocusesTheEq)
{
    ASSERT_TRUE (chain.addColorExtension());
    chain.focusedModule.store (color);

    ASSERT_TRUE (chain.removeColorExtension());
    EXPECT_EQ (chain.orderSnapshot(), (Order { gate, eq, comp, deess, limit }));
    EXPECT_EQ (chain.focusedModule.load(), eq);
    // Removing an absent Color still reports success.
    EXPECT_TRUE (chain.removeColorExtension()); // nothing left to remove
}

TEST_F (LegacyOrder, AllWritersAreRefusedWhileAStateLoads)
{
    juce::MemoryBlock saved;
    chain.getStateInformation (saved);

    std::vector<bool> answers;
    // onLoad runs inside setStateInformation, so these calls happen mid-load. The three writers
    // must answer false, and orderState must report loading.
    qn::test::probeOf (chain, deess).onLoad = [&] {
        answers.push_back (chain.addColorExtension());
        answers.push_back (chain.removeColorExtension());
        answers.push_back (chain.reorder ({ eq, gate, comp, deess, limit }, std::nullopt));
        answers.push_back (chain.orderState().loading);
    };

    chain.setStateInformation (saved.getData(), (int) saved.getSize());

    EXPECT_EQ (answers, (std::vector<bool> { false, false, false, true }));
    EXPECT_FALSE (chain.orderState().loading);
    EXPECT_TRUE (chain.addColorExtension());
}

TEST_F (LegacyOrder, ReportedLatencyFollowsAPoweredLimitOnly)
{
    chain.prepareToPlay (48000.0, 256);
    auto& limiter = qn::test::probeOf (chain, limit);
    // Runs the message loop until the reported latency equals expected, giving up after 2000 ms.
    const auto settled = [&] (int expected) { return qn::test::runMessageLoopUntil ([&] { return chain.getLatencySamples() == expected; }, 2000); };

    int heard = 0;
    chain.onLatencyChanged = [&] { ++heard; };

    limiter.setDelay (40);
    // Expected to time out, because an unpowered limiter's delay isn't reported.
    EXPECT_FALSE (settled (40)) << "an unpowered limiter adds no latency";

    chain.setModulePower (limit, true);
    EXPECT_TRUE (settled (40));

    limiter.setDelay (64);
    EXPECT_TRUE (settled (64));
    EXPECT_GT (heard, 0);

    // Switching the limiter off brings the reported latency back to 0, since no other probe has a
    // delay.
    chain.setModulePower (limit, false);
    EXPECT_TRUE (settled (0));
}

} // namespace
