#include "tests/support/TestChain.h"

#include "engine/ModuleTypeTable.h"

namespace qn::test
{

using vorn::schema::Identity;
using vorn::runtime::FramePin;
using vorn::runtime::FrameReadGuard;

const TestPlan::Entry* TestPlan::find (Identity id) const
{
    for (const auto& entry : entries)
        if (entry.id == id)
            return &entry;

    return nullptr;
}

TestChain::TestChain (Setup setup, ModuleFactory factory)
    : InertAudioProcessor (BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo()).withOutput ("Output", juce::AudioChannelSet::stereo()))
    , makeModule (factory != nullptr ? factory : &vorn::ModuleTypeTable::create)
{
    if (setup == Setup::withModules)
        installModules();
}

TestChain::~TestChain()
{
    frameCallback = nullptr;
}

void TestChain::installModules()
{
    registerHostParameters (*this);
    frameCallback = [this] (Frame& frame) { buildPlan (frame); };

    if (! republishAll())
        throw std::runtime_error ("Cannot create test modules");
}

void TestChain::buildPlan (Frame& frame)
{
    const ScopedThreadFrame building (&frame);
    const FrameReadGuard guard (*this);
    const auto* previous = guard.frame() != nullptr ? dynamic_cast<const TestPlan*> (guard.frame()->payload.get()) : nullptr;
    auto plan = std::make_unique<TestPlan>();

    for (const auto& id : frame.state.live)
    {
        const auto& source = frame.sources[(size_t) vorn::schema::slotIndex (id)];
        std::shared_ptr<TestInstance> instance;

        if (previous != nullptr)
            if (const auto* entry = previous->find (id); entry != nullptr && entry->instance->source == source)
                instance = entry->instance;

        if (instance == nullptr)
        {
            instance = std::make_shared<TestInstance>();
            instance->source = source;
            instance->module = makeModule (id.type, source.get());
        }

        plan->entries.push_back ({ id, std::move (instance), frame.rowValues[(size_t) powerRowOf (id)] });
    }

    frame.payload = std::move (plan);
}

TestChain::PinnedPlan TestChain::newestPlan() const
{
    PinnedPlan result { FramePin (*this), nullptr };

    if (const auto* frame = result.pin.frame())
        result.plan = dynamic_cast<const TestPlan*> (frame->payload.get());

    return result;
}

vorn::runtime::ScalarValue& TestChain::newestValue (int row) const
{
    const FrameReadGuard guard (*this);
    return *guard.frame()->rowValues[(size_t) row];
}

std::shared_ptr<TestChain::BankSource> TestChain::newestSource (Identity id) const
{
    const FrameReadGuard guard (*this);
    return guard.frame()->sources[(size_t) vorn::schema::slotIndex (id)];
}

int TestChain::rowOf (Identity id, const juce::String& parameterId) const
{
    return rowOfId (vorn::schema::rowId (id, parameterId));
}

int TestChain::powerRowOf (Identity id) const
{
    return rowOfId (vorn::schema::powerParameterId (id));
}

ScopedStandInFaults::ScopedStandInFaults (int t, vorn::StandInProcessor::Faults faults)
    : type (t)
{
    vorn::StandInProcessor::setFaults (type, faults);
}

ScopedStandInFaults::~ScopedStandInFaults()
{
    vorn::StandInProcessor::setFaults (type, {});
}

} // namespace qn::test

// ThreadSanitizer reads this in a thread-sanitizer build of the tests that use the test chain.
//
// An editor parameter object forwards gestures to its host parameter from inside the framework's gesture
// callback (its own listener lock held), and the host parameter re-announces values to it from inside its
// own listener lock. The two orders meet only if a gesture began on a thread other than the message
// thread, which no editor does; the lock-order graph records both orders all the same.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions()
{
    return "deadlock:UiParameter\n";
}
#endif
