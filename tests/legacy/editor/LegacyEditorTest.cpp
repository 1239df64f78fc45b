/*
 * Unit tests for the legacy editor window. They cover its default layout and latency text, and how
 * stored sizes, size presets and a fixed-size host interact with the preferences file. They also
 * check that theme, tooltips and mute are saved and reloaded, and cover the Color and bypass
 * buttons, callback hand-over between two windows, header layout, a header without callbacks, and
 * forwarding to module editors. The LegacyEditor fixture deletes vorn.xml before and after each
 * test and gives each test its own processor. stored() builds a new VornPrefs on the folder at
 * each call, so checks read what the window wrote.
 */
#include "editor/VornPrefs.h"
#include "legacy/VornEditor.h"
#include "tests/support/ForwardingModule.h"
#include "tests/support/MessageLoop.h"
#include "tests/ui/UiTestSupport.h"

#include <gtest/gtest.h>

namespace qn::vorn::ui::test
{
namespace
{

juce::File prefsFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Quarnel");
}

/** Each test starts without "vorn.xml" (the test home is a temporary folder) and reads back through a fresh store. */
class LegacyEditor : public ::testing::Test
{
protected:
    // Deleting before each test gives every window the default preferences; deleting after keeps a
    // test's writes from reaching the next.
    void SetUp() override { prefsFolder().getChildFile ("vorn.xml").deleteFile(); }
    void TearDown() override { prefsFolder().getChildFile ("vorn.xml").deleteFile(); }

    // Returned by value and built at each call, so every check opens the store afresh instead of
    // holding one across the window's writes.
    static VornPrefs stored() { return VornPrefs (prefsFolder()); }

    VornProcessor processor;
};

juce::Point<int> sizeOf (const juce::Component& c)
{
    return { c.getWidth(), c.getHeight() };
}

// Collects the zero-based positions of ticked top-level items, counted in the order the iterator
// yields them. For example, {1} means only the second item is ticked. Submenus are not searched.
std::vector<int> tickedItems (const juce::PopupMenu& menu)
{
    std::vector<int> ticked;
    int index = 0;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next(); ++index)
        if (it.getItem().isTicked)
            ticked.push_back (index);

    return ticked;
}

TEST_F (LegacyEditor, OpensSmallWithTheEqFocusedAndTheLatencyInTheFooter)
{
    // At 48 kHz, 64 samples of latency is 64 / 48000 = 1.33 ms, which the footer rounds to 1.3 ms.
    processor.setPlayConfigDetails (2, 2, 48000.0, 64);
    processor.setLatencySamples (64);
    VornEditor window (processor, std::nullopt);

    EXPECT_FALSE (window.fixedSize);
    EXPECT_EQ (sizeOf (window), juce::Point<int> (800, 692));
    EXPECT_EQ (window.focusedModule, 0);
    EXPECT_EQ (window.getSlot().shownModule(), 0);
    EXPECT_EQ (window.getFooter().name(), "EQ");
    EXPECT_EQ (window.getFooter().latency(), juce::String::fromUTF8 ("64 smp \xc2\xb7 1.3 ms"));
    // The small preset stacks a 48-pixel header, the module slot, a 136-pixel dock starting at y
    // 528 and a 28-pixel footer starting at 664, for 692 in total.
    EXPECT_EQ (window.headerArea, juce::Rectangle<int> (0, 0, 800, 48));
    EXPECT_EQ (window.dockArea, juce::Rectangle<int> (0, 528, 800, 136));
    EXPECT_EQ (window.footerArea, juce::Rectangle<int> (0, 664, 800, 28));
    EXPECT_EQ (tickedItems (window.getHeader().sizeMenu()), std::vector<int> { 0 });

    // The rectangle packs minimum width and height, then maximum width and height: the small
    // preset's size at one end, the large preset's 1300 x 932 at the other.
    auto* limits = window.getConstrainer();
    EXPECT_EQ (juce::Rectangle<int> (limits->getMinimumWidth(), limits->getMinimumHeight(), limits->getMaximumWidth(), limits->getMaximumHeight()),
               juce::Rectangle<int> (800, 692, 1300, 932));

    // With a sample rate of 0 no duration can be worked out, so after a refresh the footer shows
    // samples alone.
    processor.setPlayConfigDetails (2, 2, 0.0, 64);
    window.getFooter().refreshLatency();
    EXPECT_EQ (window.getFooter().latency(), "64 smp");
}

TEST_F (LegacyEditor, SizesFollowTheSavedSizeThePresetsAndTheDebouncedSave)
{
    {
        auto prefs = stored();
        prefs.setEditorWidth (1000);
        prefs.setEditorHeight (700);
    }

    VornEditor window (processor, std::nullopt);
    // A stored 1000 x 700 matches no preset, so the size menu shows no tick.
    EXPECT_EQ (sizeOf (window), juce::Point<int> (1000, 700));
    EXPECT_TRUE (tickedItems (window.getHeader().sizeMenu()).empty());

    int reported = -1;
    window.onSizePresetChanged = [&] (int p) { reported = p; };
    // A preset change is stored at once, unlike a free resize, and is reported through
    // onSizePresetChanged.
    window.applySizePreset (2);
    EXPECT_EQ (sizeOf (window), juce::Point<int> (1300, 932));
    EXPECT_EQ (reported, 2);
    EXPECT_EQ (stored().editorWidth(), 1300);
    EXPECT_EQ (stored().editorHeight(), 932);
    EXPECT_EQ (stored().sizePreset(), 2);

    // A corner drag writes once, 500 ms after the last change.
    window.setSize (1100, 800);
    window.setSize (1200, 900);
    // Right after both setSize calls the store still holds the preset's 1300; the write waits for
    // the debounce.
    EXPECT_EQ (stored().editorWidth(), 1300);
    // Polls for up to 3000 ms until the last size, 1200, is stored; the intermediate 1100 is never
    // the final write.
    EXPECT_TRUE (qn::test::runMessageLoopUntil ([] { return stored().editorWidth() == 1200; }, 3000));
    EXPECT_EQ (stored().editorHeight(), 900);
    // A free resize stores width and height but leaves the stored preset at 2.
    EXPECT_EQ (stored().sizePreset(), 2);
}

TEST_F (LegacyEditor, AFixedSizeWindowTakesOnlyPresetsAndNeverWritesItsSize)
{
    {
        auto prefs = stored();
        prefs.setEditorWidth (1000);
        prefs.setEditorHeight (700);
        prefs.setSizePreset (7);
    }

    {
        // true as the second argument makes the window fixed-size; tests passing std::nullopt get
        // a resizable window.
        VornEditor window (processor, true);
        EXPECT_TRUE (window.fixedSize);
        EXPECT_EQ (sizeOf (window), juce::Point<int> (1300, 932)); // a stored preset of 7 clamps to Large
        window.applySizePreset (1);
        EXPECT_EQ (sizeOf (window), juce::Point<int> (1100, 812));
        // Equal minimum and maximum width pin the window to the chosen preset's width.
        EXPECT_EQ (window.getConstrainer()->getMinimumWidth(), 1100);
        EXPECT_EQ (window.getConstrainer()->getMaximumWidth(), 1100);
        EXPECT_EQ (tickedItems (window.getHeader().sizeMenu()), std::vector<int> { 1 });
        // Waits 700 ms, longer than the 500 ms debounce, so any pending size write would already
        // have run.
        qn::test::runMessageLoopUntil ([] { return false; }, 700);
    }

    // Width and height keep the values stored before the window opened, while the preset chosen in
    // the window is stored.
    EXPECT_EQ (stored().editorWidth(), 1000);
    EXPECT_EQ (stored().editorHeight(), 700);
    EXPECT_EQ (stored().sizePreset(), 1);
}

TEST_F (LegacyEditor, ThemeTooltipsAndMutedReachThePreferences)
{
    {
        VornEditor window (processor, std::nullopt);
        window.setTooltipsEnabled (false);
        // A delay equal to the largest int means tooltips never appear.
        EXPECT_EQ (window.tooltipDelayMs, 2147483647);
        EXPECT_FALSE (window.getHeader().helpButton.getToggleState());

        window.setThemeId (qn::ui::ThemeId::violet);
        window.setMutedColors (true);
        // The settings menu's first item is the theme submenu and its second the mute item, so {1}
        // means mute is ticked.
        EXPECT_EQ (tickedItems (window.getHeader().settingsMenu()), std::vector<int> { 1 });
        EXPECT_EQ (window.getHeader().settingsMenu().containsAnyActiveItems(), true);
    }

    auto prefs = stored();
    EXPECT_FALSE (prefs.tooltipsEnabled());
    EXPECT_EQ (prefs.themeId(), 2);
    EXPECT_TRUE (prefs.mutedColors());

    // A new window starts from what was stored.
    VornEditor again (processor, std::nullopt);
    EXPECT_EQ (again.currentThemeId(), 2);
    EXPECT_TRUE (again.isMuted());
    EXPECT_EQ (again.tooltipDelayMs, 2147483647);
}

TEST_F (LegacyEditor, ColorButtonAddsFocusesAndRemoves)
{
    VornEditor window (processor, std::nullopt);
    auto& header = window.getHeader();
    EXPECT_EQ (header.colorButton.getButtonText(), "Add Color");

    // triggerClick delivers the click through the message loop, so the loop runs until the button
    // text changes.
    header.colorButton.triggerClick();
    qn::test::runMessageLoopUntil ([&] { return header.colorButton.getButtonText() == "Remove Color"; }, 2000);
    EXPECT_TRUE (processor.isInOrder (VornProcessor::colorIndex));
    EXPECT_EQ (header.colorButton.getButtonText(), "Remove Color");
    EXPECT_EQ (header.colorButton.getTooltip(), "Remove Color from this vorn.");
    EXPECT_EQ (window.focusedModule, VornProcessor::colorIndex);
    EXPECT_EQ (window.getSlot().shownModule(), VornProcessor::colorIndex);
    EXPECT_TRUE (window.getDock().cell (VornProcessor::colorIndex).isVisible());

    // toggleColor acts at once, so these checks need no message loop.
    window.toggleColor();
    EXPECT_FALSE (processor.isInOrder (VornProcessor::colorIndex));
    // With Color gone, focus moves to the first module of the order.
    EXPECT_EQ (window.focusedModule, processor.orderSnapshot().front());
    EXPECT_EQ (header.colorButton.getButtonText(), "Add Color");
    EXPECT_FALSE (window.getDock().cell (VornProcessor::colorIndex).isVisible());
}

/** Records what reaches a parameter: gestures and values. */
struct ParameterLog final : juce::AudioProcessorParameter::Listener
{
    // Every value change is recorded, including echoes from the button.
    void parameterValueChanged (int, float v) override { values.push_back (v); }
    // Only gesture starts are counted, so a begin and end pair adds 1.
    void parameterGestureChanged (int, bool starting) override { gestures += starting ? 1 : 0; }
    std::vector<float> values;
    int gestures = 0;
};

TEST_F (LegacyEditor, BypassFollowsAutomationWithoutEchoAndAClickIsOneGesture)
{
    VornEditor window (processor, std::nullopt);
    auto& button = window.getHeader().bypassButton;
    ParameterLog log;
    processor.bypassParameter->addListener (&log);

    // Automation must reach the button without the button echoing back a second value or starting
    // a gesture.
    processor.bypassParameter->setValueNotifyingHost (1.0f);
    EXPECT_TRUE (qn::test::runMessageLoopUntil ([&] { return button.getToggleState(); }, 2000));
    EXPECT_EQ (log.values, std::vector<float> { 1.0f });
    EXPECT_EQ (log.gestures, 0);

    log.values.clear();
    button.triggerClick();
    qn::test::runMessageLoopUntil ([&] { return ! log.values.empty(); }, 2000);
    // An extra 100 ms gives any late echo time to arrive before the checks.
    qn::test::runMessageLoopUntil ([] { return false; }, 100);
    EXPECT_EQ (log.values, std::vector<float> { 0.0f });
    EXPECT_EQ (log.gestures, 1);
    // The log lives on the stack and is destroyed before the processor, so it is removed before
    // later automation would call it.
    processor.bypassParameter->removeListener (&log);

    // The state callback tells the window; the veil covers the module editor and the dock only.
    processor.bypassParameter->setValueNotifyingHost (1.0f);
    // refreshBypass reads the parameter directly, so bypassed is set without waiting for the
    // message loop.
    window.refreshBypass();
    EXPECT_TRUE (window.bypassed);
    // The veil spans from the header's bottom at y 48 to the footer's top at 664, a height of 616.
    EXPECT_EQ (window.veilArea(), juce::Rectangle<int> (0, 48, 800, 616));
    EXPECT_TRUE (button.getTooltip().endsWith ("Currently ON."));
}

TEST_F (LegacyEditor, AnOlderWindowDestroyedLastLeavesTheNewerOnesCallbacks)
{
    // The older window is destroyed while the newer one is alive; the processor's callbacks must
    // still reach the newer window.
    auto older = std::make_unique<VornEditor> (processor, std::nullopt);
    VornEditor newer (processor, std::nullopt);
    older.reset();

    ASSERT_TRUE (processor.onStateChanged != nullptr);
    ASSERT_TRUE (processor.onLatencyChanged != nullptr);
    processor.bypassParameter->setValueNotifyingHost (1.0f);
    // Calls the callback directly, as the processor would, to check that it updates the newer
    // window.
    processor.onStateChanged();
    EXPECT_TRUE (newer.bypassed);
}

TEST_F (LegacyEditor, HeaderButtonsKeepTheirSizesFromTheRight)
{
    VornEditor window (processor, std::nullopt);
    auto& header = window.getHeader();
    // 800 wide minus a 12-pixel margin and the 28-pixel button puts the settings button at x 760.
    EXPECT_EQ (header.settingsButton.getBounds(), juce::Rectangle<int> (760, 10, 28, 28));
    // Worked out: 760 - 72 - 92 - 112 = 484 for the Color button's left edge.
    EXPECT_EQ (header.colorButton.getBounds(), juce::Rectangle<int> (760 - 36 * 2 - 92 - 112, 10, 104, 28));

    // Even at 200 pixels wide the buttons keep their sizes: 28, 84 for bypass and 104 for Color.
    header.setSize (200, 48);
    for (auto* b : { (juce::Component*) &header.settingsButton, (juce::Component*) &header.bypassButton, (juce::Component*) &header.colorButton })
        EXPECT_EQ (sizeOf (*b), juce::Point<int> (b == &header.bypassButton ? 84 : b == &header.colorButton ? 104 : 28, 28));
}

TEST (LegacyHeaderCallbacks, EmptyCallbacksReadAsDefaults)
{
    VornProcessor processor;
    auto theme = qn::ui::makeTheme (qn::ui::ThemeId::aqua, false);
    // A header built without a window has no callbacks set, so its menus must fall back to
    // defaults.
    VornHeader header (processor, theme);

    // Defaults: the first size preset, theme item 1 ticked in the submenu, and mute off.
    EXPECT_EQ (tickedItems (header.sizeMenu()), std::vector<int> { 0 });
    const auto settings = header.settingsMenu();
    juce::PopupMenu::MenuItemIterator it (settings);
    ASSERT_TRUE (it.next());
    ASSERT_NE (it.getItem().subMenu, nullptr);
    EXPECT_EQ (tickedItems (*it.getItem().subMenu), std::vector<int> { 1 });
    ASSERT_TRUE (it.next());
    EXPECT_EQ (it.getItem().text, "Muted colours (off)");
    EXPECT_FALSE (it.getItem().isTicked);

    header.colorButton.triggerClick(); // nothing happens without a callback
    header.refreshColorButton();
    EXPECT_EQ (header.colorButton.getButtonText(), "Add Color");
}

} // namespace
} // namespace qn::vorn::ui::test

namespace qn::vorn::ui::test
{
namespace
{

/** Records what the window tells a module's editor. */
struct RecordingModule final : qn::vorn::test::ForwardingModule
{
    using ForwardingModule::ForwardingModule;

    // Records the theme id and mute flag, then forwards so the wrapped module still themes its
    // editor.
    void applyTheme (juce::AudioProcessorEditor& editor, int32_t id, bool muted) override
    {
        theme = { id, muted };
        ForwardingModule::applyTheme (editor, id, muted);
    }

    // Records the flag, then forwards it.
    void setEditorTooltips (juce::AudioProcessorEditor& editor, bool enabled) override
    {
        tooltips = enabled;
        ForwardingModule::setEditorTooltips (editor, enabled);
    }

    // -1 marks a theme that was never applied; an empty optional marks tooltips that were never
    // set.
    std::pair<int, bool> theme { -1, false };
    std::optional<bool> tooltips;
};

TEST_F (LegacyEditor, ThemeAndTooltipsReachEveryModuleEditor)
{
    auto factories = VornProcessor::defaultFactories();

    // Each default factory is wrapped so every module is a RecordingModule around the real one;
    // inner is captured by value so the lambda does not call itself.
    for (auto& factory : factories)
        factory = [inner = factory] (parameters::ExternalParameterSource* source) -> std::unique_ptr<Module>
        { return std::make_unique<RecordingModule> (inner (source)); };

    VornProcessor recorded (factories);
    VornEditor window (recorded, std::nullopt);
    window.setTooltipsEnabled (false);
    window.setThemeId (qn::ui::ThemeId::amber);
    window.setMutedColors (true);

    for (auto& module : recorded.modules)
    {
        auto& spy = dynamic_cast<RecordingModule&> (*module);
        // Amber with mute must reach every module as id 3 with muted true.
        EXPECT_EQ (spy.theme, std::make_pair (3, true)) << module->displayName();
        EXPECT_EQ (spy.tooltips, std::optional<bool> (false)) << module->displayName();
    }
}

} // namespace
} // namespace qn::vorn::ui::test

namespace qn::vorn::ui::test
{
namespace
{

TEST_F (LegacyEditor, AnOpenDrawerKeepsItsHeightAcrossSizesAndStaysCentred)
{
    VornEditor window (processor, std::nullopt);

    // Tests only the first module whose editor gains height when its drawer opens, then returns;
    // without one the test is skipped.
    for (int m = 0; m < VornProcessor::numModules; ++m)
    {
        auto& module = *processor.modules[(size_t) m];
        auto& editor = *window.getSlot().editor (m);
        module.setDrawerOpen (editor, true);
        const auto extra = module.drawerExtraHeight (editor);

        if (extra <= 0)
            continue;

        window.applySizePreset (2);
        // At the large preset the editor's height is its base height plus the drawer's extra
        // height.
        EXPECT_EQ (editor.getHeight(), window.getSlot().baseSizes[(size_t) m].y + extra) << module.displayName();
        // Centred: the left margin times two plus the width equals the slot's width.
        EXPECT_EQ (editor.getX() * 2 + editor.getWidth(), window.getSlot().getWidth()) << module.displayName();

        window.applySizePreset (0);
        EXPECT_EQ (editor.getHeight(), window.getSlot().baseSizes[(size_t) m].y + extra) << module.displayName();
        EXPECT_EQ (editor.getX() * 2 + editor.getWidth(), window.getSlot().getWidth()) << module.displayName();
        module.setDrawerOpen (editor, false);
        // Closing the drawer returns the editor to its base height.
        EXPECT_EQ (editor.getHeight(), window.getSlot().baseSizes[(size_t) m].y) << module.displayName();
        return;
    }

    GTEST_SKIP() << "no module editor has a drawer";
}

} // namespace
} // namespace qn::vorn::ui::test
