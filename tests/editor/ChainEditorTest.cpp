/*
 * Tests the chain editor window against a processor in its factory state: the opening size and
 * layout, header and status text following the chain, header switches and their stored choices,
 * stored sizes read back with their limits, size presets with the Instances panel and the resize
 * grip, the delayed size save, and card-row snapping. The fixture deletes the preferences file
 * before and after each test and reads it back through a new VornPrefs. open() hands the window a
 * clock that reads the fixture's now, so each test decides when the 500 ms save delay has passed
 * by advancing now and ticking.
 */
#include "editor/VornPrefs.h"
#include "editor/VornV3Editor.h"
#include "editor/VornV3EditorCell.h"
#include "editor/VornV3EditorImpl.h"
#include "engine/VornV3Processor.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

namespace qn::vorn::ui::test
{
namespace
{

juce::File prefsFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Quarnel");
}

/** Each test starts without a preferences file and reads what the editor stored through a fresh object. */
class ChainEditor : public ::testing::Test
{
protected:
    // StoredSizesAndPanel also calls SetUp by hand for each case, so every case starts from an
    // empty file.
    void SetUp() override { prefsFolder().getChildFile ("vorn.xml").deleteFile(); }
    void TearDown() override { prefsFolder().getChildFile ("vorn.xml").deleteFile(); }

    // Each call builds a new object from the folder, so it sees whatever has been written since
    // the last call.
    static VornPrefs stored() { return VornPrefs (prefsFolder()); }

    /** A window whose size-save clock the test drives. */
    std::unique_ptr<VornV3Editor> open()
    {
        auto window = std::make_unique<VornV3Editor> (processor);
        // The lambda captures this, so a window from open() must not outlive the fixture; a local
        // in the test body never does.
        window->clock = [this] { return now; };
        window->resized(); // re-arms the opening's size save on the test's clock
        return window;
    }

    // Windows from open() are locals of the test body, so they are destroyed before this
    // processor.
    VornV3Processor processor;
    juce::int64 now = 1000;
};

juce::Point<int> sizeOf (const juce::Component& c)
{
    return { c.getWidth(), c.getHeight() };
}

juce::Rectangle<int> limitsOf (VornV3Editor& window)
{
    // The rectangle only carries four numbers: x and y are the minimum width and height, width and
    // height the maximums.
    auto* c = window.getConstrainer();
    return { c->getMinimumWidth(), c->getMinimumHeight(), c->getMaximumWidth(), c->getMaximumHeight() };
}

TEST_F (ChainEditor, FreshOpenIsSmallWithTheGivenGeometry)
{
    auto window = open();
    auto& content = window->content();

    EXPECT_EQ (sizeOf (*window), juce::Point<int> (820, 710));
    // The fresh size is also the minimum: 820 by 710 up to 1600 by 1100.
    EXPECT_EQ (limitsOf (*window), juce::Rectangle<int> (820, 710, 1600, 1100));
    EXPECT_EQ (content.sizeBox.getSelectedId(), 1);
    EXPECT_EQ (content.sizeBox.getText(), "Small");
    EXPECT_FALSE (window->areInstancesVisible());

    // The bands stack down the window: the editor area ends at 48 + 492 = 540, the card row runs
    // from 540 to 687, and the status line fills 687 to 710.
    EXPECT_EQ (window->editorAreaBounds(), juce::Rectangle<int> (0, 48, 820, 492));
    EXPECT_EQ (window->addButtonBounds(), juce::Rectangle<int> (736, 542, 80, 126));
    EXPECT_EQ (content.sizeBox.getBounds(), juce::Rectangle<int> (711, 688, 85, 20));
    EXPECT_EQ (window->gripBounds(), juce::Rectangle<int> (802, 692, 18, 18));
    // Starts 12 in and is 691 wide, so it ends at 703, 8 before the size box at 711.
    EXPECT_EQ (window->statusBounds(), juce::Rectangle<int> (12, 687, 820 - 24 - 85 - 8 - 12, 23));
    EXPECT_TRUE (window->headerFits());

    // Header controls from the right: settings ends 12 before the edge, each with its gap.
    const auto controls = window->headerControls();
    // Indexes are not in screen order: index 2 is the leftmost control.
    ASSERT_EQ (controls.size(), 5u);
    // 782 + 26 = 808, 12 from 820; going left the gaps alternate 6 and 8 (776 to 782, 742 to 750,
    // 666 to 672, 590 to 598).
    EXPECT_EQ (controls[4]->getBounds(), juce::Rectangle<int> (782, 11, 26, 26));
    EXPECT_EQ (controls[3]->getBounds(), juce::Rectangle<int> (750, 11, 26, 26));
    EXPECT_EQ (controls[1]->getBounds(), juce::Rectangle<int> (672, 11, 70, 26));
    EXPECT_EQ (controls[0]->getBounds(), juce::Rectangle<int> (598, 11, 68, 26));
    EXPECT_EQ (controls[2]->getBounds(), juce::Rectangle<int> (444, 11, 146, 26));

    // The factory chain: four cards of 183 in a 732-wide strip that does not scroll.
    ASSERT_EQ (window->numCards(), 4);
    EXPECT_TRUE (window->cardRowIsViewed());
    // 4 × 183 = 732, the viewport's own width, so nothing is left to scroll; the add button starts
    // 4 px after it at 736.
    EXPECT_EQ (content.cardViewport.getBounds(), juce::Rectangle<int> (0, 540, 732, 147));
    // Identities are {type, instance}; by the type numbers used elsewhere in these tests this is
    // Color, EQ, Comp, Limit.
    const schema::Identity order[] { { 5, 1 }, { 0, 1 }, { 1, 1 }, { 4, 1 } };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (window->cardBounds (i), juce::Rectangle<int> (i * 183, 0, 183, 130)) << i;
        EXPECT_EQ (window->cardSlotBounds (i), window->cardBounds (i)) << i;
        EXPECT_EQ (window->cardIdentity (i), order[i]) << i;
    }
    // Both ends of the range throw rather than clamp.
    EXPECT_THROW ((void) window->cardBounds (4), std::out_of_range);
    EXPECT_THROW ((void) window->cardIdentity (-1), std::out_of_range);
    // The focus starts on the EQ, the only module on in the factory chain.
    EXPECT_EQ (window->focusedIdentity(), (schema::Identity { 0, 1 }));
    EXPECT_EQ (window->publishGenerationSeen(), processor.publishGeneration());
    EXPECT_FALSE (window->isCardDragActive());
}

TEST_F (ChainEditor, HeaderAndStatusFollowTheChain)
{
    auto window = open();
    auto& content = window->content();

    // Factory chain: one module on and three off.
    EXPECT_EQ (window->statusText(), juce::String::fromUTF8 ("EQ on \xc2\xb7 3 off \xc2\xb7 no added latency"));
    EXPECT_TRUE (content.powerButton.isVisible());
    EXPECT_EQ (content.powerButton.getButtonText(), "EQ  ON");
    EXPECT_EQ (content.powerButton.getTitle(), "EQ on");
    EXPECT_EQ (window->bypassLabelText(), "");

    // The host bypasses the chain: the header note, its tooltip and the status line say so.
    auto* bypass = processor.hostParameterForId ("vorn.bypass");
    bypass->setValueNotifyingHost (1.0f);
    // Each processor change is followed by a tick before the window is checked.
    window->tick();
    EXPECT_TRUE (content.bypassButton.getToggleState());
    EXPECT_EQ (window->statusText(), juce::String::fromUTF8 ("Vorn bypassed \xc2\xb7 audio passes through unchanged"));
    EXPECT_EQ (window->bypassLabelText(), "Vorn bypassed");
    EXPECT_EQ (window->bypassLabelTooltip(), "The whole Vorn is bypassed: audio passes through unchanged.");
    EXPECT_TRUE (window->isBypassLabelVisible());

    // Too narrow for its text the note hides, and shows again once it fits.
    content.bypassLabel.setBounds (content.bypassLabel.getBounds().withWidth (20));
    // Called by hand because only the label's bounds changed.
    content.updateBypassLabelVisibility();
    EXPECT_FALSE (window->isBypassLabelVisible());
    window->tick();
    // Layout gives the label its width back, so the check in updateBypassLabelVisibility passes
    // again.
    content.layout();
    EXPECT_TRUE (window->isBypassLabelVisible());

    bypass->setValueNotifyingHost (0.0f);
    window->tick();
    EXPECT_EQ (window->bypassLabelTooltip(), "");

    // Focusing a second compressor renames the header switch; switching it on shows ON.
    processor.addModule (1);
    // A second compressor gets instance 2, so its identity is {1, 2}; it takes the focus and
    // starts off.
    window->tick();
    EXPECT_EQ (content.powerButton.getButtonText(), "Comp 2  OFF");
    processor.hostParameterForId (schema::powerParameterId ({ 1, 2 }))->setValueNotifyingHost (1.0f);
    window->tick();
    EXPECT_EQ (content.powerButton.getButtonText(), "Comp 2  ON");

    // An empty chain: no power switch, no cards.
    for (const auto& id : processor.liveModules())
        processor.removeModule (id);
    window->tick();
    EXPECT_EQ (window->numCards(), 0);
    EXPECT_FALSE (content.powerButton.isVisible());
    EXPECT_EQ (window->statusText(), juce::String::fromUTF8 ("No modules \xc2\xb7 audio passes through unchanged"));
}

TEST_F (ChainEditor, HeaderSwitchesActAndAreRemembered)
{
    auto window = open();
    auto& content = window->content();

    EXPECT_EQ (content.abStrip.getFlipButton().getButtonText(), "Vorn A / B");
    EXPECT_TRUE (content.tooltipsButton.getToggleState());

    // The tooltip switch is stored.
    content.tooltipsButton.triggerClick();
    // The predicate never holds, so the loop runs until its limit of 50 and the click's queued
    // work and the store get to run.
    qn::test::runMessageLoopUntil ([] { return false; }, 50);
    EXPECT_FALSE (stored().tooltipsEnabled());

    // Flip works on the whole chain; the Instances button opens the panel and the choice is stored.
    const auto wasA = processor.isA();
    content.abStrip.getFlipButton().triggerClick();
    qn::test::runMessageLoopUntil ([] { return false; }, 50);
    EXPECT_NE (processor.isA(), wasA);

    // Action 2 is the Instances toggle here; the panel adds 220, so 820 becomes 1040.
    window->performHeaderAction (2);
    EXPECT_TRUE (window->areInstancesVisible());
    EXPECT_TRUE (stored().instancesVisible());
    EXPECT_EQ (sizeOf (*window), juce::Point<int> (1040, 710));

    // A later window starts with both choices.
    window.reset();
    auto next = open();
    EXPECT_FALSE (next->content().tooltipsButton.getToggleState());
    EXPECT_TRUE (next->areInstancesVisible());
}

TEST_F (ChainEditor, StoredSizesAndPanel)
{
    struct Case
    {
        const char* name;
        int width, height, preset;
        bool panel;
        juce::Point<int> expected;
        bool custom;
    };

    const Case cases[] {
        { "custom size", 1000, 750, 0, false, { 1000, 750 }, true },
        { "too wide", 1601, 800, 0, false, { 820, 710 }, false },
        { "too low", 900, 709, 0, false, { 820, 710 }, false },
        { "preset above the table", -1, -1, 5, false, { 1320, 950 }, false },
        { "negative preset", -1, -1, -3, false, { 820, 710 }, false },
        { "panel with a stored size", 900, 800, 0, true, { 1120, 800 }, true },
    };

    for (const auto& c : cases)
    {
        // Clears the previous case's stored values.
        SetUp();
        {
            // Scoped so this writer is gone before the window opens.
            auto prefs = stored();
            prefs.setEditorWidth (c.width);
            prefs.setEditorHeight (c.height);
            prefs.setSizePreset (c.preset);
            prefs.setInstancesVisible (c.panel);
        }

        auto window = open();
        EXPECT_EQ (sizeOf (*window), c.expected) << c.name;
        // Selected id 0 means no preset matches the size, shown as Custom.
        EXPECT_EQ (window->content().sizeBox.getSelectedId() == 0, c.custom) << c.name;
        if (c.custom)
        {
            EXPECT_EQ (window->content().sizeBox.getText(), "Custom") << c.name;
        }
        // The panel moves both limits by 220: 820 to 1040 and 1600 to 1820.
        EXPECT_EQ (limitsOf (*window).getX(), c.panel ? 1040 : 820) << c.name;
        EXPECT_EQ (limitsOf (*window).getWidth(), c.panel ? 1820 : 1600) << c.name;

        // The size saved later never counts the panel.
        now += 500;
        window->tick();
        EXPECT_EQ (stored().editorWidth(), c.expected.x - (c.panel ? 220 : 0)) << c.name;
        EXPECT_EQ (stored().editorHeight(), c.expected.y) << c.name;
    }
}

TEST_F (ChainEditor, PresetsPanelAndGripKeepTheLimits)
{
    auto window = open();
    auto& box = window->content().sizeBox;

    box.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (sizeOf (*window), juce::Point<int> (1320, 950));
    // Box ids are one above the stored preset: id 3 stores 2.
    EXPECT_EQ (stored().sizePreset(), 2);

    window->setInstancesVisible (true);
    EXPECT_EQ (sizeOf (*window), juce::Point<int> (1540, 950));
    EXPECT_EQ (box.getSelectedId(), 3);
    EXPECT_TRUE (window->content().instancesButton.getToggleState());
    box.setSelectedId (1, juce::sendNotificationSync);
    box.setSelectedId (3, juce::sendNotificationSync);
    // Reselecting a preset with the panel shown keeps the panel's 220 on top.
    EXPECT_EQ (sizeOf (*window), juce::Point<int> (1540, 950));

    window->setSize (1820, 900);
    window->setInstancesVisible (false);
    // 1820 − 220 = 1600; the reverse below lands exactly on the panel's maximum of 1820.
    EXPECT_EQ (sizeOf (*window), juce::Point<int> (1600, 900));
    window->setSize (1600, 900);
    window->setInstancesVisible (true);
    EXPECT_EQ (sizeOf (*window), juce::Point<int> (1820, 900));

    // Escape hides the panel; with it hidden Escape is not handled.
    EXPECT_TRUE (window->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (window->areInstancesVisible());
    EXPECT_FALSE (window->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));

    // Grip drags far out stop at the limits, with and without the panel.
    for (const bool panel : { false, true })
    {
        window->setInstancesVisible (panel);
        const auto extra = panel ? 220 : 0;
        // A start point and far-off drag points test clamping at both limits.
        window->beginWindowResize ({ 500.0f, 500.0f });
        window->dragWindowResize ({ -5000.0f, -5000.0f });
        EXPECT_EQ (sizeOf (*window), juce::Point<int> (820 + extra, 710)) << panel;
        window->dragWindowResize ({ 9000.0f, 9000.0f });
        EXPECT_EQ (sizeOf (*window), juce::Point<int> (1600 + extra, 1100)) << panel;
        window->endWindowResize();
        // After endWindowResize, further drags leave the size as it is.
        window->dragWindowResize ({ 500.0f, 500.0f });
        EXPECT_EQ (sizeOf (*window), juce::Point<int> (1600 + extra, 1100)) << panel;
    }
}

TEST_F (ChainEditor, ABurstOfResizesIsSavedOnce)
{
    auto window = open();
    const auto file = stored().file();

    // Opening counts as a change: saved at the first tick 500 ms later, not before.
    now += 499;
    window->tick();
    EXPECT_FALSE (file.existsAsFile());
    now += 1;
    window->tick();
    EXPECT_EQ (stored().editorWidth(), 820);

    file.deleteFile();
    // Each resize comes 100 ms after the last and restarts the 500 ms wait, so none of the ten is
    // saved.
    for (int i = 0; i < 10; ++i)
    {
        window->setSize (900 + i * 10, 800);
        now += 100;
        window->tick();
    }
    EXPECT_FALSE (file.existsAsFile());

    // 500 ms after the last resize, whose width is 900 + 9 × 10 = 990.
    now += 400;
    window->tick();
    EXPECT_EQ (stored().editorWidth(), 990);
    EXPECT_EQ (stored().editorHeight(), 800);

    file.deleteFile();
    // Nothing is pending, so no later tick writes again.
    now += 5000;
    window->tick();
    EXPECT_FALSE (file.existsAsFile());
}

TEST_F (ChainEditor, AFifthCardScrollsAndTheRowSnapsToWholeCards)
{
    struct Case
    {
        int extraCards, alignedAt, restAt, expected;
    };

    // From an aligned 0, a rest further right goes to the next card edge; from an aligned 366, a rest to the
    // left goes to the edge below it. Five cards scroll by at most 183, so they rest at 100.
    const Case cases[] { { 1, 0, 100, 183 }, { 2, 0, 200, 366 }, { 2, 366, 300, 183 }, { 2, 366, 100, 0 } };

    for (const auto& c : cases)
    {
        VornV3Processor chain;
        // Made directly rather than through open(), so the window keeps its own clock.
        VornV3Editor window (chain);
        auto& content = window.content();

        for (int i = 0; i < c.extraCards; ++i)
            chain.addModule (3);
        window.tick();

        ASSERT_EQ (window.numCards(), 4 + c.extraCards);
        EXPECT_EQ (content.cardPitch, 183);
        EXPECT_EQ (content.cardViewport.getWidth(), 732);
        EXPECT_EQ (content.cardRow.getWidth(), (4 + c.extraCards) * 183);

        content.cardViewport.setViewPosition (c.alignedAt, 0);
        // This tick takes the aligned position as the starting point of the later rest.
        window.tick();
        content.cardViewport.setViewPosition (c.restAt, 0);

        // A rest stays where the user left it for four ticks.
        for (int tick = 0; tick < 4; ++tick)
        {
            window.tick();
            EXPECT_EQ (content.cardViewport.getViewPositionX(), c.restAt) << tick;
        }

        // On the fifth tick it snaps to a card edge: from 0 a rest at 100 goes right to 183, from
        // 366 a rest at 300 goes left to 183 and one at 100 goes to 0.
        window.tick();
        EXPECT_EQ (content.cardViewport.getViewPositionX(), c.expected) << c.extraCards << " " << c.restAt;
    }
}

} // namespace
} // namespace qn::vorn::ui::test
