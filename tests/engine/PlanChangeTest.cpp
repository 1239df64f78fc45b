/*
 * Drives the PlanChange state machine one sub-block at a time. After each sub-block it checks the
 * adoption asked for, the stage, whether the chain may sound and the wait that remains. Each step
 * calls begin with that sub-block's inputs. When the step says an afterFade adoption happened, it
 * reports the wait through adoptedAfterFade, and then end counts a 64-sample sub-block off that
 * wait. Scenarios are gtest parameters, so each sequence runs and reports on its own. A final test
 * checks that reset abandons a change in progress.
 */
#include "engine/PlanChange.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <vector>

namespace
{
using qn::vorn::PlanChange;
using Stage = PlanChange::Stage;
using Adoption = PlanChange::Adoption;

// end subtracts this length from the remaining wait. A wait of length + 100 therefore leaves 100
// after the adopting sub-block, then 36, then 0, because the count stops at zero rather than going
// negative.
constexpr int32_t length = 64;

/** One sub-block: what the audio path sees, the wait it reports after an afterFade, and what the
    machine must answer. */
struct Step
{
    PlanChange::Inputs inputs;
    Adoption adoption;
    // Empty when no afterFade adoption happens in this sub-block; otherwise it holds the wait, in
    // samples, that is reported through adoptedAfterFade.
    std::optional<int32_t> waitAfterAdopting;
    Stage stageAfter;
    bool chainSounds;
    // Compared with samplesToWait after end has taken this sub-block's length off.
    int32_t waitLeftAfterBlock;
};

// Each input set raises only the named flags; every other field keeps its default of false.
constexpr PlanChange::Inputs quiet {};
constexpr PlanChange::Inputs same { .newerFrame = true, .soundsSame = true };
constexpr PlanChange::Inputs different { .newerFrame = true };
constexpr PlanChange::Inputs differentWhileDry { .newerFrame = true, .chainFullyDry = true };
constexpr PlanChange::Inputs dry { .chainFullyDry = true };
constexpr PlanChange::Inputs wet { .chainFullyWet = true };
constexpr PlanChange::Inputs bypassed { .forceDry = true };

struct Scenario
{
    const char* name;
    std::vector<Step> steps;
};

// Lets gtest print a scenario by its name in failure output.
void PrintTo (const Scenario& scenario, std::ostream* os)
{
    *os << scenario.name;
}

class PlanChangeSequence : public ::testing::TestWithParam<Scenario>
{
};

TEST_P (PlanChangeSequence, StagesWaitsAndWhatTheChainIsAsked)
{
    PlanChange change;
    auto index = 0;

    for (const auto& step : GetParam().steps)
    {
        SCOPED_TRACE (testing::Message() << GetParam().name << ", sub-block " << index++);

        // begin goes first and its answer is checked before adoptedAfterFade can move the stage
        // on.
        EXPECT_EQ (change.begin (step.inputs), step.adoption);

        // The wait is reported only after an afterFade adoption, as it would be after the audio
        // path adopts the new plan.
        if (step.waitAfterAdopting)
            change.adoptedAfterFade (*step.waitAfterAdopting);

        EXPECT_EQ (change.currentStage(), step.stageAfter);
        EXPECT_EQ (change.letsChainSound(), step.chainSounds);
        // end runs after the stage checks, so stageAfter describes the sub-block before its length
        // is counted off the wait.
        change.end (length);
        EXPECT_EQ (change.samplesToWait(), step.waitLeftAfterBlock);
    }
}

// In the different-plan scenario, a wait of 164 falls to 100, 36 and then 0 across three dry
// sub-blocks. The next sub-block moves to fadingIn, and a wet chain then returns to steady. A wait
// of exactly one length leaves 0 in the adopting sub-block itself. Test names are built from the
// index because the scenario names contain spaces.
INSTANTIATE_TEST_SUITE_P (
    PlanChange,
    PlanChangeSequence,
    ::testing::Values (
        Scenario { "nothing new stays steady", { { quiet, Adoption::none, {}, Stage::steady, true, 0 } } },
        Scenario { "a plan that sounds the same is taken at once",
                   { { same, Adoption::atOnce, {}, Stage::steady, true, 0 },
                     { quiet, Adoption::none, {}, Stage::steady, true, 0 } } },
        Scenario { "a different plan: fade out, adopt, wait a sub-block plus its latency, fade in",
                   { { different, Adoption::none, {}, Stage::fadingOut, false, 0 },
                     { quiet, Adoption::none, {}, Stage::fadingOut, false, 0 },
                     { dry, Adoption::afterFade, length + 100, Stage::waiting, false, 100 },
                     { dry, Adoption::none, {}, Stage::waiting, false, 36 },
                     { dry, Adoption::none, {}, Stage::waiting, false, 0 },
                     { dry, Adoption::none, {}, Stage::fadingIn, true, 0 },
                     { quiet, Adoption::none, {}, Stage::fadingIn, true, 0 },
                     { wet, Adoption::none, {}, Stage::steady, true, 0 } } },
        Scenario { "a chain already dry adopts in the sub-block the change arrives",
                   { { differentWhileDry, Adoption::afterFade, length, Stage::waiting, false, 0 },
                     { dry, Adoption::none, {}, Stage::fadingIn, true, 0 } } },
        Scenario { "a sounds-the-same plan mid-change restarts the fade out",
                   { { differentWhileDry, Adoption::afterFade, length + 500, Stage::waiting, false, 500 },
                     { same, Adoption::none, {}, Stage::fadingOut, false, 500 },
                     { dry, Adoption::afterFade, length, Stage::waiting, false, 0 } } },
        Scenario { "a newer frame during the fade in starts over",
                   { { differentWhileDry, Adoption::afterFade, length, Stage::waiting, false, 0 },
                     { quiet, Adoption::none, {}, Stage::fadingIn, true, 0 },
                     { differentWhileDry, Adoption::afterFade, length + 10, Stage::waiting, false, 10 } } },
        Scenario { "the chain bypass ends the fade in without reaching the processed signal",
                   { { differentWhileDry, Adoption::afterFade, length, Stage::waiting, false, 0 },
                     { quiet, Adoption::none, {}, Stage::fadingIn, true, 0 },
                     { bypassed, Adoption::none, {}, Stage::steady, true, 0 } } }),
    [] (const auto& info) { return "Scenario" + std::to_string (info.index); });

TEST (PlanChange, ResetReturnsToSteadyWithoutAWait)
{
    PlanChange change;
    (void) change.begin (differentWhileDry);
    // begin with a dry chain adopts at once, and reporting a 1000-sample wait leaves the change in
    // waiting.
    change.adoptedAfterFade (1000);
    ASSERT_EQ (change.currentStage(), Stage::waiting);

    // reset drops the 1000-sample wait at once instead of letting it run down block by block.
    change.reset();
    EXPECT_EQ (change.currentStage(), Stage::steady);
    EXPECT_EQ (change.samplesToWait(), 0);
    // Back in steady, a new plan would be taken at once again.
    EXPECT_TRUE (change.takesPlansAtOnce());
}

} // namespace
