#include "modules/color/ColorProcessor.h"
#include "modules/comp/QuarnelCompAudioProcessor.h"
#include "modules/deess/DeEssProcessor.h"
#include "modules/gate/GateProcessor.h"
#include "modules/limit/QuarnelLimitAudioProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace
{

using Shell = qn::parameters::ModuleProcessorShell;

template <typename Processor>
std::unique_ptr<Shell> makeOwn()
{
    if constexpr (std::is_constructible_v<Processor, bool>)
        return std::make_unique<Processor> (false);
    else
        return std::make_unique<Processor>();
}

/** Listens to a parameter of a module processor: the first change it hears (a state load's tree
    replacement, say) it answers by trying, from another thread as an editor would, the undo history and
    an A/B flip, and notes whether they ran. A try that waits on the load would hold the load up for good:
    after a generous while the probe notes it as blocked and lets the load go on; finish() then waits for
    the try to end. */
struct MidLoadProbe final : juce::AudioProcessorParameter::Listener
{
    explicit MidLoadProbe (Shell& p) : processor (p) {}
    ~MidLoadProbe() override { finish(); }

    void parameterValueChanged (int, float) override
    {
        if (probed.exchange (true))
            return;

        std::promise<void> done;
        auto finished = done.get_future();
        probe = std::thread ([this, done = std::move (done)]() mutable
        {
            usedDuringLoad = processor.tryUseUndoManager ([] (juce::UndoManager&) {});
            toggledDuringLoad = processor.toggleAB();
            done.set_value();
        });

        blocked = finished.wait_for (std::chrono::seconds (20)) != std::future_status::ready;
    }

    void parameterGestureChanged (int, bool) override {}

    void finish()
    {
        if (probe.joinable())
            probe.join();
    }

    Shell& processor;
    std::thread probe;
    std::atomic<bool> probed { false }, blocked { false };
    std::atomic<bool> usedDuringLoad { true }, toggledDuringLoad { true };
};

void setPlain (Shell& processor, const juce::String& id, float value)
{
    auto* parameter = processor.findParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

/** A host loads a state on its own thread: the load clears the undo history, and the editor's uses of it
    (the undo buttons' poll, undo, redo, A/B, named edit steps) are refused meanwhile rather than run
    against the clearing; once the load is done they run again. A value listener probes from inside the
    load's tree replacement. */
TEST (ModuleProcessorShell, TheUndoHistoryIsRefusedWhileAStateLoadsOnAnotherThread)
{
    struct Case
    {
        const char* name;
        std::unique_ptr<Shell> (*make)();
        const char* id;
        float saved, edited;
    };

    const Case cases[] = {
        { "comp", &makeOwn<qn::comp::QuarnelCompAudioProcessor>, "ratio", 8.0f, 2.0f },
        { "deess", &makeOwn<deess::DeEssProcessor>, "threshold_db", -41.0f, -20.0f },
        { "gate", &makeOwn<gate::GateProcessor>, "threshold_db", -52.0f, -30.0f },
        { "limit", &makeOwn<qn::limit::QuarnelLimitAudioProcessor>, "threshold", -7.0f, -3.0f },
        { "color", &makeOwn<qn::color::PluginProcessor>, "drive", 0.7f, 0.2f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto saved = c.make();
        setPlain (*saved, c.id, c.saved);
        juce::MemoryBlock state;
        saved->getStateInformation (state);

        const auto own = c.make();
        own->beginUndoTransaction ("Edit");
        setPlain (*own, c.id, c.edited);

        MidLoadProbe midLoad (*own);
        auto* parameter = own->findParameter (c.id);
        parameter->addListener (&midLoad);
        std::thread host ([&] { own->setStateInformation (state.getData(), (int) state.getSize()); });
        host.join();
        parameter->removeListener (&midLoad);
        midLoad.finish();

        ASSERT_TRUE (midLoad.probed.load());
        EXPECT_FALSE (midLoad.blocked.load()) << "an editor's use waited on the load";
        EXPECT_FALSE (midLoad.usedDuringLoad.load()) << "the history was offered while the load cleared it";
        EXPECT_FALSE (midLoad.toggledDuringLoad.load()) << "A/B ran against the load";
        EXPECT_TRUE (own->isAActive());
        EXPECT_FLOAT_EQ (own->rawParameter (c.id)(), c.saved);
        EXPECT_FALSE (own->undoManager()->canUndo());
        EXPECT_TRUE (own->tryUseUndoManager ([] (juce::UndoManager&) {})) << "free again once the load is done";
        EXPECT_TRUE (own->toggleAB());
    }
}

} // namespace
