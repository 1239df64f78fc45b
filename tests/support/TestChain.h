#pragma once

#include "engine/InertAudioProcessor.h"
#include "engine/BankSource.h"
#include "engine/FramePin.h"
#include "engine/FrameReadGuard.h"
#include "engine/HostParameter.h"
#include "engine/Module.h"
#include "engine/ParameterAuthority.h"
#include "engine/ScalarValue.h"
#include "tests/support/StandInProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace qn::test
{

/** A module built for one slot: the source it was built with and its adapter. */
struct TestInstance
{
    std::shared_ptr<vorn::runtime::ParameterAuthority::BankSource> source;
    std::unique_ptr<vorn::Module> module;
};

/** The payload the test chain's plan builder attaches to every frame: one entry per live module, in chain
    order, reusing the previous plan's instance while the slot keeps its source (as the chain does).
*/
struct TestPlan final : vorn::runtime::ParameterAuthority::Frame::Payload
{
    struct Entry
    {
        vorn::schema::Identity id;
        std::shared_ptr<TestInstance> instance;
        vorn::runtime::ScalarValue* power = nullptr;
    };

    std::vector<Entry> entries;

    /** The entry of a slot, or null. */
    [[nodiscard]] const Entry* find (vorn::schema::Identity id) const;
};

/** A chain without audio for engine tests: the authority first (destroyed last), then the framework
    processor that owns the host parameters, the host parameters registered and a plan builder that makes
    modules through the module-type table.
*/
class TestChain final : public vorn::runtime::ParameterAuthority,
                        public vorn::runtime::InertAudioProcessor
{
public:
    enum class Setup
    {
        bare,            ///< the authority's first frame only: no host parameters, no plan builder
        withModules      ///< host parameters registered, plan builder installed, republished once
    };

    /** Builds a slot's module: the module-type table's by default. */
    using ModuleFactory = std::unique_ptr<vorn::Module> (*) (int type, parameters::ExternalParameterSource* source);

    explicit TestChain (Setup setup = Setup::withModules, ModuleFactory factory = nullptr);
    ~TestChain() override;

    /** Runs the chain's setup steps after a bare construction. */
    void installModules();

    /** The newest frame's plan, pinned. */
    struct PinnedPlan
    {
        vorn::runtime::FramePin pin;
        const TestPlan* plan = nullptr;
    };

    [[nodiscard]] PinnedPlan newestPlan() const;

    /** The newest frame's value object of a row; only for single-threaded tests. */
    [[nodiscard]] vorn::runtime::ScalarValue& newestValue (int row) const;

    /** The newest frame's source of a slot. */
    [[nodiscard]] std::shared_ptr<BankSource> newestSource (vorn::schema::Identity id) const;

    /** Row of a slot's module parameter, and of its power switch. */
    [[nodiscard]] int rowOf (vorn::schema::Identity id, const juce::String& parameterId) const;
    [[nodiscard]] int powerRowOf (vorn::schema::Identity id) const;

    const juce::String getName() const override { return "TestChain"; }

private:
    void buildPlan (Frame& frame);

    ModuleFactory makeModule;
};

/** Counts the value-changed notifications the host would receive. */
struct NotificationCounter final : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        ++changes;
        rows.push_back (index);
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestureBegins; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++gestureEnds; }

    int changes = 0;
    std::vector<int> rows; ///< the parameter index of every change, in order: the catalogue row
    int gestureBegins = 0;
    int gestureEnds = 0;
};

/** Sets stand-in faults of a module type for its scope. */
class ScopedStandInFaults
{
public:
    ScopedStandInFaults (int type, vorn::StandInProcessor::Faults faults);
    ~ScopedStandInFaults();

private:
    int type;
};

} // namespace qn::test
