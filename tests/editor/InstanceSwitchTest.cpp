#include "editor/VornV3Editor.h"
#include "editor/VornV3EditorImpl.h"
#include "engine/InstanceDirectory.h"
#include "engine/VornV3Processor.h"
#include "tests/modules/eq/EqWidgetFixtures.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/WorkerThread.h"
#include "tests/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>

namespace qn::vorn::ui::test
{
namespace
{

juce::File prefsFile()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Quarnel").getChildFile ("vorn.xml");
}

directory::InstanceDirectory& instances()
{
    return vornInstanceDirectory();
}

/** The label an instance starts with: "#" and its registration number. */
juce::String numberLabel (const VornV3Processor& chain)
{
    for (const auto& entry : instances().snapshot())
        if (entry.id == chain.instanceId())
            return "#" + juce::String (entry.sequence);

    return {};
}

std::vector<juce::String> panelLabels (VornV3Editor& window)
{
    std::vector<juce::String> labels;
    auto& panel = window.instanceList();
    for (int i = 0; i < panel.getNumRows(); ++i)
        labels.push_back (panel.getRow (i)->getLabel());
    return labels;
}

/** Two chains in one process: the window belongs to the first; the second holds a fifth module (a gate),
    so that its cards tell it apart.
*/
class InstanceSwitch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        prefsFile().deleteFile();
        other->addModule (3);
        window = std::make_unique<VornV3Editor> (own);
        window->setInstancesVisible (true);
        window->tick();
    }

    void TearDown() override
    {
        window.reset();
        prefsFile().deleteFile();
    }

    /** Clicks the panel's row for the other instance and lets the posted switch arrive. */
    void selectOther()
    {
        auto& panel = window->instanceList();
        ASSERT_EQ (panel.getNumRows(), 2);
        panel.getRow (1)->mouseDown (qn::ui::test::mouseAt (*panel.getRow (1), { 10, 5 }));
        EXPECT_EQ (&window->shownProcessor(), &own) << "the switch waits for the click to return";
        ASSERT_TRUE (qn::test::runMessageLoopUntil ([this] { return &window->shownProcessor() == other.get(); }, 2000));
        window->tick();
    }

    VornV3Processor own;
    std::unique_ptr<VornV3Processor> other = std::make_unique<VornV3Processor>();
    std::unique_ptr<VornV3Editor> window;
};

TEST_F (InstanceSwitch, RowsLabelThisInstanceAndPreferLabelThenTrackName)
{
    const auto rows = window->collectInstanceRows();
    ASSERT_EQ (rows.size(), 2u);
    EXPECT_TRUE (rows[0].isThisInstance);
    EXPECT_FALSE (rows[1].isThisInstance);
    EXPECT_EQ (rows[0].id, own.instanceId());
    EXPECT_EQ (panelLabels (*window), (std::vector<juce::String> { numberLabel (own), numberLabel (*other) }));

    // The panel's rename goes to the directory, whose notice refreshes the rows.
    const auto otherId = other->instanceId();
    struct Step
    {
        std::function<void()> act;
        juce::String shown;
    };
    const Step steps[] {
        { [&] { instances().updateTrackProperties (otherId, juce::String ("Bass"), std::nullopt); }, "Bass" },
        { [&] { window->instanceList().onRename (otherId, "Lead"); }, "Lead" },
        { [&] { window->instanceList().onRename (otherId, ""); }, "Bass" },
        { [&] { window->instanceList().onRename (juce::Uuid(), "Ghost"); }, "Bass" },
    };

    for (const auto& step : steps)
    {
        step.act();
        EXPECT_EQ (panelLabels (*window), (std::vector<juce::String> { numberLabel (own), step.shown }));
    }
}

TEST_F (InstanceSwitch, SelectingAnotherRowShowsThatChainInTheSameWindow)
{
    const auto size = window->getBounds();
    const auto background = window->content().theme.background;
    const auto accent = window->content().theme.accent;
    ASSERT_EQ (window->numCards(), 4);
    EXPECT_FALSE (window->statusText().startsWith ("Editing"));

    selectOther();

    EXPECT_EQ (window->shownInstanceId(), other->instanceId());
    EXPECT_EQ (window->numCards(), 5);
    EXPECT_EQ (window->cardIdentity (4), (schema::Identity { 3, 1 }));
    EXPECT_TRUE (window->statusText().startsWith ("Editing: " + numberLabel (*other) + juce::String::fromUTF8 (" \xc2\xb7 ")))
        << window->statusText();
    EXPECT_EQ (window->content().statusLabel.findColour (juce::Label::textColourId), accent);
    EXPECT_EQ (window->getBounds(), size);
    EXPECT_EQ (window->content().theme.background, background);
    EXPECT_TRUE (window->areInstancesVisible());
    EXPECT_TRUE (window->instanceList().getRow (1)->isCurrentInstance());

    // The content now edits the other chain: a module added from the window lands there.
    const auto ownModules = own.liveModules().size();
    window->content().processor.addModule (2);
    EXPECT_EQ (other->liveModules().size(), 6u);
    EXPECT_EQ (own.liveModules().size(), ownModules);

    // A label follows into the status line; selecting the shown row or an unknown id changes nothing.
    instances().rename (other->instanceId(), "Drums");
    window->tick();
    EXPECT_TRUE (window->statusText().startsWith (juce::String::fromUTF8 ("Editing: Drums \xc2\xb7 "))) << window->statusText();

    auto* content = &window->content();
    EXPECT_TRUE (window->switchToInstance (other->instanceId()));
    EXPECT_FALSE (window->switchToInstance (juce::Uuid()));
    window->instanceList().onSelect (juce::Uuid());
    qn::ui::test::pump (100);
    EXPECT_EQ (&window->content(), content);
    EXPECT_EQ (&window->shownProcessor(), other.get());

    // Back to the own chain: the prefix goes.
    EXPECT_TRUE (window->switchToInstance (own.instanceId()));
    window->tick();
    EXPECT_FALSE (window->statusText().startsWith ("Editing")) << window->statusText();
    EXPECT_EQ (window->content().statusLabel.findColour (juce::Label::textColourId), window->content().theme.textDim);
}

TEST_F (InstanceSwitch, DestroyingTheShownChainSwitchesBackBeforeItIsFreed)
{
    for (const bool onWorker : { false, true })
    {
        SCOPED_TRACE (onWorker ? "destroyed on a worker" : "destroyed on the message thread");

        if (other == nullptr)
        {
            other = std::make_unique<VornV3Processor>();
            window->refreshInstancePanel();
        }

        selectOther();
        ASSERT_EQ (&window->shownProcessor(), other.get());

        // A listener that runs after the window's sees the window back on its own chain while the other
        // chain's destruction is still waiting for the directory.
        std::atomic<bool> destroyed { false };
        std::vector<bool> seen; // shown own chain, destruction finished
        const auto listener = instances().addListener ([&] {
            juce::Thread::sleep (30);
            seen.push_back (&window->shownProcessor() == &own);
            seen.push_back (destroyed.load());
        });

        const auto destroy = [&] {
            other.reset();
            destroyed = true;
        };

        if (onWorker)
            qn::test::runOnWorker (destroy);
        else
            destroy();

        instances().removeListener (listener);
        EXPECT_EQ (seen, (std::vector<bool> { true, false }));
        EXPECT_EQ (&window->shownProcessor(), &own);
        EXPECT_EQ (window->shownInstanceId(), own.instanceId());
        EXPECT_EQ (window->instanceList().getNumRows(), 1);

        window->tick();
        EXPECT_EQ (window->numCards(), 4);
        EXPECT_FALSE (window->statusText().startsWith ("Editing"));
    }
}

TEST_F (InstanceSwitch, AClosedWindowLeavesNoListenerAndIgnoresLateSwitches)
{
    const auto listeners = instances().numListeners();
    auto& panel = window->instanceList();
    panel.getRow (1)->mouseDown (qn::ui::test::mouseAt (*panel.getRow (1), { 10, 5 }));
    window.reset();
    EXPECT_EQ (instances().numListeners(), listeners - 1);

    // The switch posted by the click arrives after the window has gone.
    qn::ui::test::pump (100);
    instances().notifyListeners();
}

TEST (InstanceSwitchPicture, AnotherInstanceEditedWithThePanelShown)
{
    prefsFile().deleteFile();
    VornV3Processor own;
    VornV3Processor other;
    other.addModule (3);
    instances().updateTrackProperties (other.instanceId(), juce::String ("Vocals"), juce::Colours::orange);

    VornV3Editor window (own);
    window.setInstancesVisible (true);
    ASSERT_TRUE (window.switchToInstance (other.instanceId()));

    for (int i = 0; i < 3; ++i)
        window.tick();

    const auto image = qn::ui::test::renderComponent (window);
    const auto& theme = window.content().theme;

    // The status line carries accent-coloured text; the panel marks the shown row.
    EXPECT_GT (qn::ui::test::countPixelsNear (image, window.statusBounds(), theme.accent, 60), 30);
    EXPECT_TRUE (window.instanceList().getRow (1)->isCurrentInstance());
    qn::ui::test::writeAndReportPicture (image, "instances-editing-other.png", "another instance edited");
    prefsFile().deleteFile();
}

} // namespace
} // namespace qn::vorn::ui::test
