/*
 * Checks how the older chain exposes its parameters to a host. The host-visible list must match
 * the first 471 rows of the built catalogue, in order and with their version hints. Proxy
 * parameters must forward names, values and text from the inner parameters of the modules. An edit
 * made on either side must reach the other side exactly once. A HostListener on the processor and
 * a ParameterWatch on an inner parameter count the notifications, so a proxy that echoed a value
 * back would show up as an extra change.
 */
#include "engine/ParameterCatalogue.h"
#include "legacy/VornProcessor.h"
#include "tests/legacy/LegacyFixtures.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{

using qn::vorn::VornProcessor;
using qn::test::HostListener;

// Searches the processor's parameters in order for one whose ID matches and returns its index.
// Parameters not derived from AudioProcessorParameterWithID are skipped, and -1 means no parameter
// matched.
int indexOf (juce::AudioProcessor& processor, const juce::String& id)
{
    for (auto* parameter : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter); withId != nullptr && withId->getParameterID() == id)
            return parameter->getParameterIndex();

    return -1;
}

/** Counts what a module parameter's own listeners (its editor controls) hear. */
struct ParameterWatch final : juce::AudioProcessorParameter::Listener
{
    // Registers on construction and unregisters in the destructor, so the watched parameter must
    // outlive this object. In these tests it belongs to the fixture's chain, which is destroyed
    // after the test body's locals.
    explicit ParameterWatch (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~ParameterWatch() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float value) override
    {
        // Counts every value notification, so a host edit that came back through the proxy would
        // make this 2 instead of 1.
        ++changes;
        last = value;
    }

    void parameterGestureChanged (int, bool) override {}

    juce::AudioProcessorParameter& parameter;
    int changes = 0;
    // -1 lies outside the normalised 0..1 range, so a watch that heard nothing can be told apart
    // from one that heard a value.
    float last = -1.0f;
};

class LegacyParameters : public testing::Test
{
protected:
    // Each test gets a freshly constructed chain, with real module processors and default values.
    VornProcessor chain;
};

TEST_F (LegacyParameters, HostSeesTheFirst471CatalogueRowsInOrderWithTheirVersionHints)
{
    qn::vorn::schema::Catalogue catalogue;
    ASSERT_TRUE (qn::vorn::schema::buildParameterCatalogue (catalogue));

    const auto& parameters = chain.getParameters();
    ASSERT_EQ (parameters.size(), 471);

    for (int row = 0; row < parameters.size(); ++row)
    {
        auto* parameter = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameters[row]);
        ASSERT_NE (parameter, nullptr) << row;
        // The order matters: host index `row` must carry the ID of catalogue row `row`. Inserting
        // a parameter in the middle would shift every later host index.
        EXPECT_EQ (parameter->getParameterID(), catalogue[(size_t) row].id) << row;
        EXPECT_EQ (parameter->getVersionHint(), catalogue[(size_t) row].tag) << parameter->getParameterID();
    }

    // The bypass parameter the host asks for is the one at index 448 of this same list, inside the
    // catalogue range.
    EXPECT_EQ (chain.getBypassParameter(), parameters[448]);
}

TEST_F (LegacyParameters, NamesDefaultsAndForwardedValues)
{
    EXPECT_EQ (chain.findProxyParameter ("limit.threshold")->getName (100), "Limit: Threshold");
    EXPECT_EQ (chain.bypassParameter->getName (100), "Vorn: Bypass");
    EXPECT_EQ (chain.powerParameters[0]->getName (100), "Vorn: EQ Power");
    EXPECT_EQ (chain.powerParameters[5]->getName (100), "Vorn: Color Power");

    // Only switch 0, the EQ, defaults on; the other five default off.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (chain.powerParameters[(size_t) i]->get(), i == 0) << i;

    EXPECT_FALSE (chain.bypassParameter->get());

    auto* ceiling = chain.findProxyParameter ("limit.out_ceiling");
    ASSERT_NE (ceiling, nullptr);
    // Looks up module 4's own parameter at the proxy's inner index and requires it to be the very
    // object the proxy wraps.
    auto* inner = chain.modules[4]->processor().getParameters()[ceiling->innerParameter().getParameterIndex()];
    EXPECT_EQ (inner, &ceiling->innerParameter());
    EXPECT_EQ (ceiling->getValue(), inner->getValue());
    // The converted default is -0.3 in the ceiling's real range, so the text checked below must
    // contain "0.3".
    EXPECT_NEAR (ceiling->convertFrom0to1 (ceiling->getValue()), -0.3f, 1.0e-5f);
    EXPECT_EQ (ceiling->getCurrentValueAsText(), inner->getCurrentValueAsText());
    EXPECT_TRUE (ceiling->getCurrentValueAsText().contains ("0.3")) << ceiling->getCurrentValueAsText();
    // Chain-level parameters such as bypass are not proxies, and neither is an unknown ID, so both
    // lookups return null.
    EXPECT_EQ (chain.findProxyParameter ("vorn.bypass"), nullptr);
    EXPECT_EQ (chain.findProxyParameter ("limit.nothing"), nullptr);
}

TEST_F (LegacyParameters, HostEditReachesTheModuleAndItsControlsWithoutAnEcho)
{
    auto* proxy = chain.findProxyParameter ("limit.threshold");
    const auto hostIndex = proxy->getParameterIndex();
    ParameterWatch control (proxy->innerParameter());
    HostListener host (chain);

    qn::test::hostSets (*proxy, 0.25f);

    EXPECT_FLOAT_EQ (proxy->innerParameter().getValue(), 0.25f);
    EXPECT_EQ (control.changes, 1);
    EXPECT_FLOAT_EQ (control.last, 0.25f);
    EXPECT_EQ (host.changes[(size_t) hostIndex].load(), 1); // the wrapper's own notification, no echo
    // A total of 1 across all host indices means no other parameter was notified either.
    EXPECT_EQ (host.total(), 1);
}

TEST_F (LegacyParameters, ModuleEditReachesTheHostOnceWithTheSameValueAndGesture)
{
    auto* proxy = chain.findProxyParameter ("comp.threshold_db");
    auto& inner = proxy->innerParameter();
    const auto hostIndex = proxy->getParameterIndex();
    HostListener host (chain);

    // The gesture pair around the edit must be forwarded as well, and reported under the proxy's
    // host index.
    inner.beginChangeGesture();
    inner.setValueNotifyingHost (0.6f);
    inner.endChangeGesture();

    EXPECT_EQ (host.changes[(size_t) hostIndex].load(), 1);
    EXPECT_EQ (host.total(), 1);
    EXPECT_FLOAT_EQ (host.lastValue[(size_t) hostIndex].load(), inner.getValue());
    EXPECT_EQ (host.gestureBegins.load(), 1);
    EXPECT_EQ (host.gestureEnds.load(), 1);
    EXPECT_EQ (host.lastGestureIndex.load(), hostIndex);
}

TEST_F (LegacyParameters, HostAndModuleEditsOnTwoThreadsAllArrive)
{
    auto* hostSide = chain.findProxyParameter ("gate.threshold_db");
    auto* moduleSide = chain.findProxyParameter ("deess.threshold_db");
    HostListener host (chain);
    constexpr int edits = 2000;

    // The two threads each write 2000 values to different parameters with no synchronisation
    // between them. The counts below require every notification to arrive, with none dropped or
    // merged.
    std::thread hostThread ([&] {
        for (int i = 0; i < edits; ++i)
            qn::test::hostSets (*hostSide, (float) (i % 100) / 100.0f);
    });
    std::thread editorThread ([&] {
        for (int i = 0; i < edits; ++i)
            moduleSide->innerParameter().setValueNotifyingHost ((float) (i % 100) / 100.0f);
    });
    hostThread.join();
    editorThread.join();

    EXPECT_EQ (host.changes[(size_t) hostSide->getParameterIndex()].load(), edits);
    EXPECT_EQ (host.changes[(size_t) moduleSide->getParameterIndex()].load(), edits);
}

TEST_F (LegacyParameters, ChainSwitchesAreTheIndicesTheHostKnows)
{
    // The EQ switch sits right after bypass at 449, and switch 4 is at 449 + 4 = 453. The Color
    // switch is the last host index, 470, not 454.
    EXPECT_EQ (indexOf (chain, "vorn.power.eq"), 449);
    EXPECT_EQ (indexOf (chain, "vorn.power.color"), 470);
    EXPECT_EQ (chain.powerParameters[4]->getParameterIndex(), 453);
}

} // namespace
