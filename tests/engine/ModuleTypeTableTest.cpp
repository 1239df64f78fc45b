#include "tests/support/FlawedSource.h"
#include "tests/support/TestChain.h"

#include "engine/EditorLease.h"
#include "engine/ModuleTypeTable.h"
#include "tests/support/StandInModule.h"

#include <gtest/gtest.h>

namespace
{

using qn::test::ScopedStandInFaults;
using qn::test::TestChain;
using qn::vorn::EditorLease;
using qn::vorn::ModuleTypeTable;
using qn::vorn::StandInProcessor;
using qn::vorn::runtime::FramePin;
using qn::vorn::schema::Identity;

TEST (ModuleTypeTable, BuildsOneModuleOfEachTypeFromItsSlotsSource)
{
    TestChain chain;

    struct Case
    {
        int type;
        const char* name;
        bool wantsSidechain;
        float maxLatencyMs;
        const char* ownId;
        const char* foreignId;
    };

    // ownId is a parameter of that type and foreignId one of another type, so findParameter must
    // find the first and not the second.
    const Case cases[] = {
        { 0, "EQ", false, 1.0f, "b03_gain", "ratio" },
        { 1, "Comp", true, 25.0f, "ratio", "b03_gain" },
        { 2, "De-Ess", false, 20.0f, "band_lo_hz", "ratio" },
        { 3, "Gate", true, 15.0f, "hold_ms", "out_ceiling" },
        { 4, "Limit", false, 10.0f, "out_ceiling", "hold_ms" },
        { 5, "Color", false, 1.0f, "outputDb", "out_ceiling" },
    };

    for (const auto& c : cases)
    {
        const auto source = chain.newestSource ({ c.type, 2 });
        const auto module = ModuleTypeTable::create (c.type, source.get());
        EXPECT_EQ (module->typeIndex(), c.type);
        EXPECT_EQ (module->displayName(), c.name);
        EXPECT_EQ (module->wantsSidechain(), c.wantsSidechain) << c.name;
        EXPECT_EQ (module->maxLatencyMs(), c.maxLatencyMs) << c.name;
        // Compares pointers: the module must hand out the source's own parameter object.
        EXPECT_EQ (module->findParameter (c.ownId), source->parameterForId (c.ownId)) << c.name;
        EXPECT_NE (module->findParameter (c.ownId), nullptr) << c.name;
        EXPECT_EQ (module->findParameter (c.foreignId), nullptr) << c.name;
        // Inside the chain a module's parameters are the source's: its processor carries none of its own.
        EXPECT_TRUE (module->processor().getParameters().isEmpty()) << c.name;
    }

    const auto source = chain.newestSource ({ 0, 1 });
    // -1 and 6 sit just outside the six types 0 to 5.
    for (const auto type : { -1, 6 })
        EXPECT_THROW ((void) ModuleTypeTable::create (type, source.get()), std::invalid_argument);
}

TEST (StandInProcessor, RefusesASourceThatDoesNotMatchItsLayout)
{
    TestChain chain;
    const auto gateSource = chain.newestSource ({ 3, 2 });

    EXPECT_NO_THROW ((void) qn::vorn::makeStandInModule (3, gateSource.get()));
    // A gate needs a gate source: building an EQ on it, or building on a null source, throws
    // invalid_argument.
    EXPECT_THROW ((void) qn::vorn::makeStandInModule (0, gateSource.get()), std::invalid_argument) << "another type's source";
    EXPECT_THROW ((void) qn::vorn::makeStandInModule (3, nullptr), std::invalid_argument);

    using Flaw = qn::test::FlawedSource::Flaw;

    for (const auto flaw : { Flaw::otherRange, Flaw::sameObjectAsAnother, Flaw::noReader, Flaw::missingParameter })
    {
        // Each FlawedSource wraps the valid gate source with one kind of flaw naming knee_db and
        // ratio, and every kind must be refused.
        qn::test::FlawedSource flawed (*gateSource, flaw, "knee_db", "ratio");
        EXPECT_THROW ((void) qn::vorn::makeStandInModule (3, &flawed), std::invalid_argument) << (int) flaw;
    }
}

TEST (StandInProcessor, DelaysItsAudioByTheLatencyItReports)
{
    TestChain chain;
    const auto module = qn::vorn::makeStandInModule (4, chain.newestSource ({ 4, 1 }).get());
    auto& processor = dynamic_cast<StandInProcessor&> (module->processor());

    // 300 spans several 64-sample blocks, so the delay has to carry across block boundaries.
    for (const auto delay : { 0, 1, 37, 300 })
    {
        processor.setDelaySamples (delay);
        // The delay is set before prepareToPlay, and the reported latency is read after it.
        processor.prepareToPlay (48000.0, 64);
        EXPECT_EQ (processor.getLatencySamples(), delay);
        EXPECT_EQ (module->latencySamples (48000.0, processor.getLatencySamples()), delay);

        // An impulse rendered in blocks of 64 comes out delay samples later, on both channels.
        juce::AudioBuffer<float> signal (2, 512);
        signal.clear();
        signal.setSample (0, 5, 1.0f);
        // The two channels have opposite signs, so the checks below use the magnitude.
        signal.setSample (1, 5, -1.0f);
        juce::MidiBuffer midi;

        for (int start = 0; start < signal.getNumSamples(); start += 64)
        {
            // Wraps the signal's own memory at offset start, so processing rewrites signal in
            // place.
            juce::AudioBuffer<float> block (signal.getArrayOfWritePointers(), 2, start, 64);
            processor.processBlock (block, midi);
        }

        for (int channel = 0; channel < 2; ++channel)
        {
            // A peak of exactly 1 plus a magnitude of 1 at 5 + delay means the impulse arrives
            // unscaled; the largest case, 305, still fits in 512.
            const auto peak = signal.getMagnitude (channel, 0, signal.getNumSamples());
            EXPECT_EQ (peak, 1.0f);
            EXPECT_EQ (std::abs (signal.getSample (channel, 5 + delay)), 1.0f) << "delay " << delay;
        }
    }
}

TEST (StandInProcessor, ListensAndRefusesLayoutsOrConstructionOnRequest)
{
    TestChain chain;
    auto module = qn::vorn::makeStandInModule (3, chain.newestSource ({ 3, 1 }).get());
    EXPECT_FALSE (module->isListening());
    module->setListen (1);
    EXPECT_TRUE (module->isListening());
    module->setListen (0);
    EXPECT_FALSE (module->isListening());

    auto layout = module->processor().getBusesLayout();
    ASSERT_EQ (layout.inputBuses.size(), 2) << "the gate takes a sidechain bus";
    // Sets the main input and output to mono and leaves the sidechain bus as it was.
    layout.inputBuses.getReference (0) = layout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
    EXPECT_TRUE (module->processor().checkBusesLayoutSupported (layout));

    {
        // { false, true } lets construction succeed but makes the layout change fail; { true,
        // false } below makes construction itself throw.
        const ScopedStandInFaults faults (3, { false, true });
        auto refusing = qn::vorn::makeStandInModule (3, chain.newestSource ({ 3, 1 }).get());
        EXPECT_FALSE (refusing->processor().setBusesLayout (layout));
    }

    {
        const ScopedStandInFaults faults (3, { true, false });
        EXPECT_THROW ((void) qn::vorn::makeStandInModule (3, chain.newestSource ({ 3, 1 }).get()), std::runtime_error);
    }

    // Building works again once both scopes have ended.
    EXPECT_NO_THROW ((void) qn::vorn::makeStandInModule (3, chain.newestSource ({ 3, 1 }).get()));
}

/** An editor that notes whether its module's frame was still pinned when it died. */
class PinCheckingEditor final : public juce::AudioProcessorEditor
{
public:
    // Copies the frame box's pin count into pinsAtDeath when it is destroyed, so the test can tell
    // whether the pin was still held at that moment.
    PinCheckingEditor (juce::AudioProcessor& p, qn::vorn::runtime::FrameBox& b, int64_t& pinsAtDeath)
        : juce::AudioProcessorEditor (p), box (b), pins (pinsAtDeath)
    {
    }

    ~PinCheckingEditor() override { pins = box.pins.load(); }

private:
    qn::vorn::runtime::FrameBox& box;
    int64_t& pins;
};

TEST (EditorLease, DeletesTheEditorBeforeDroppingItsPin)
{
    TestChain chain;
    auto pinned = chain.newestPlan();
    auto* box = pinned.pin.box();
    auto* module = pinned.plan->find ({ 0, 1 })->instance->module.get();
    // Drops the plan's own pin so that the lease's pin is the only one, as the ASSERT below
    // confirms.
    pinned.pin.release();

    int64_t pinsAtDeath = -1;
    EditorLease lease (FramePin (chain), module);
    lease.editor.reset (new PinCheckingEditor (module->processor(), *box, pinsAtDeath));
    ASSERT_EQ (box->pins.load(), 1);

    // Moving empties the source lease and keeps the editor alive, so pinsAtDeath stays -1.
    auto moved = std::move (lease);
    EXPECT_FALSE (lease);
    EXPECT_EQ (pinsAtDeath, -1);

    // Assigning an empty lease tears the editor down. The editor must see one pin still held, and
    // only afterwards does the count fall to 0.
    moved = EditorLease();
    EXPECT_EQ (pinsAtDeath, 1) << "the editor died while the frame was still pinned";
    EXPECT_EQ (box->pins.load(), 0);
}

} // namespace
