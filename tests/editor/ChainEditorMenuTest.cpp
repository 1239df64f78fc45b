/*
 * Checks the chain editor's two menus, compared as text through describe(). The add menu enables
 * types by free room and unused instance numbers and lists removed modules to restore. The
 * settings menu's choices store the theme and muted colours in the prefs file and re-theme the
 * open window. handleAddChoice is called directly with a safe pointer and an instance id, to show
 * that mismatched or late results change nothing. The prefs file is deleted before and after each
 * test.
 */
#include "editor/VornPrefs.h"
#include "editor/VornV3Editor.h"
#include "editor/VornV3EditorCell.h"
#include "editor/VornV3EditorImpl.h"
#include "engine/VornV3Processor.h"

#include <gtest/gtest.h>

namespace qn::vorn::ui::test
{
namespace
{

juce::File prefsFile()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Quarnel").getChildFile ("vorn.xml");
}

/** A menu's items as "id text" with "-" for disabled and "*" for ticked; headers as "[text]". */
juce::StringArray describe (const juce::PopupMenu& menu)
{
    juce::StringArray lines;
    // Walks the items in menu order, including headers and separators.
    juce::PopupMenu::MenuItemIterator it (menu);

    while (it.next())
    {
        const auto& item = it.getItem();

        if (item.isSectionHeader)
            lines.add ("[" + item.text + "]");
        else if (item.isSeparator)
            lines.add ("---");
        else
            lines.add (juce::String (item.itemID) + " " + item.text + (item.isEnabled ? "" : " -") + (item.isTicked ? " *" : ""));
    }

    return lines;
}

class ChainEditorMenus : public ::testing::Test
{
protected:
    void SetUp() override { prefsFile().deleteFile(); }
    void TearDown() override { prefsFile().deleteFile(); }

    [[nodiscard]] juce::StringArray addMenu()
    {
        return describe (window->content().buildAddMenu (removed));
    }

    VornV3Processor processor;
    // Built after processor, since members are built in declaration order.
    std::unique_ptr<VornV3Editor> window = std::make_unique<VornV3Editor> (processor);
    std::vector<schema::Identity> removed;
};

TEST_F (ChainEditorMenus, AddMenuEnablesByRoomAndReservedNumbers)
{

    struct Case
    {
        const char* name;
        std::function<void (VornV3Processor&)> prepare;
        juce::StringArray expected;
    };

    const Case cases[] {
        { "factory chain",
          [] (VornV3Processor&) {},
          { "[Add module]", "1 EQ", "2 Comp", "3 De-Ess", "4 Gate", "5 Limit", "6 Color", "---", "-1 New modules start inactive -" } },
        { "eight live, one removed",
          [] (VornV3Processor& p)
          {
              // With EQ removed three stay, and five gates make eight: every add item is disabled,
              // and so is restoring EQ 1.
              p.removeModule ({ 0, 1 });
              for (int i = 0; i < 5; ++i)
                  p.addModule (3);
          },
          { "[Add module]", "1 EQ -", "2 Comp -", "3 De-Ess -", "4 Gate -", "5 Limit -", "6 Color -", "---",
            "-1 New modules start inactive -", "---", "[Restore removed]", "100 EQ 1 -" } },
        { "eight compressors reserved, fewer live",
          [] (VornV3Processor& p)
          {
              // Comp 2 to 5 are added and removed, then Comp 6 to 8. Removed numbers stay
              // reserved, so all eight Comp numbers are used and only Comp is disabled. The seven
              // removed entries get ids 100 to 106.
              for (int i = 0; i < 4; ++i)
                  p.addModule (1);
              for (int n = 2; n <= 5; ++n)
                  p.removeModule ({ 1, (uint8_t) n });
              for (int i = 0; i < 3; ++i)
                  p.addModule (1);
              for (int n = 6; n <= 8; ++n)
                  p.removeModule ({ 1, (uint8_t) n });
          },
          { "[Add module]", "1 EQ", "2 Comp -", "3 De-Ess", "4 Gate", "5 Limit", "6 Color", "---", "-1 New modules start inactive -", "---",
            "[Restore removed]", "100 Comp 2", "101 Comp 3", "102 Comp 4", "103 Comp 5", "104 Comp 6", "105 Comp 7", "106 Comp 8" } },
        { "a removed second gate",
          [] (VornV3Processor& p)
          {
              // The removed Gate 2 is offered back as item 100.
              p.addModule (3);
              p.addModule (3);
              p.removeModule ({ 3, 2 });
          },
          { "[Add module]", "1 EQ", "2 Comp", "3 De-Ess", "4 Gate", "5 Limit", "6 Color", "---", "-1 New modules start inactive -", "---",
            "[Restore removed]", "100 Gate 2" } },
    };

    for (const auto& c : cases)
    {
        // Each case builds its own processor and editor rather than using the fixture's.
        VornV3Processor chain;
        VornV3Editor editor (chain);
        c.prepare (chain);
        std::vector<schema::Identity> captured;
        EXPECT_EQ (describe (editor.content().buildAddMenu (captured)), c.expected) << c.name;
        // buildAddMenu fills its argument with the removed modules in menu order, which is how ids
        // from 100 map back to identities.
        EXPECT_EQ (captured, chain.removedModules()) << c.name;
    }
}

TEST_F (ChainEditorMenus, AddResultsActOnlyForTheSameOpenWindow)
{
    // Four factory modules plus two gates, minus one, leaves five live.
    processor.addModule (3);
    processor.addModule (3);
    processor.removeModule ({ 3, 2 });
    const auto lines = addMenu();
    ASSERT_TRUE (lines.contains ("100 Gate 2"));

    const juce::Component::SafePointer<VornV3Editor> safe (window.get());
    // A default Uuid is not this instance's id, 101 is past the single removed entry, 7 is past
    // the six types, and 0 is no item.
    const auto shown = processor.instanceId();

    // Another instance shown by now, or an id outside every range: nothing happens.
    VornV3Editor::Impl::handleAddChoice (safe, juce::Uuid(), removed, 100);
    VornV3Editor::Impl::handleAddChoice (safe, shown, removed, 101);
    VornV3Editor::Impl::handleAddChoice (safe, shown, removed, 7);
    VornV3Editor::Impl::handleAddChoice (safe, shown, removed, 0);
    EXPECT_EQ (processor.liveModules().size(), 5u);

    // 100 restores the first removed entry, Gate 2, which is appended and focused.
    VornV3Editor::Impl::handleAddChoice (safe, shown, removed, 100);
    EXPECT_EQ (processor.liveModules().back(), (schema::Identity { 3, 2 }));
    EXPECT_EQ (processor.focusedModule(), (schema::Identity { 3, 2 }));

    // Id 3 adds type 2 as instance 1, which starts unpowered.
    VornV3Editor::Impl::handleAddChoice (safe, shown, removed, 3);
    EXPECT_EQ (processor.liveModules().back(), (schema::Identity { 2, 1 }));
    EXPECT_FALSE (processor.isModulePowered ({ 2, 1 }));

    // The window is gone: a late result does nothing.
    window.reset();
    // Still seven: five, plus the restored gate, plus the added module.
    VornV3Editor::Impl::handleAddChoice (safe, shown, removed, 1);
    EXPECT_EQ (processor.liveModules().size(), 7u);
}

TEST_F (ChainEditorMenus, SettingsChoicesWriteBothKeysAndRetheme)
{
    auto& content = window->content();
    window->tick();

    // With no prefs stored, Aqua, item 2, is ticked.
    EXPECT_EQ (describe (window->buildSettingsMenu()),
               (juce::StringArray { "[Color theme]", "1 Verdant", "2 Aqua *", "3 Violet", "4 Amber", "5 Neutral", "---", "20 Muted colors" }));

    // Muted colours on, then Amber. Amber is item 4 but is stored as theme id 3.
    window->applySettingsChoice (20);
    window->applySettingsChoice (4);

    const VornPrefs prefs (prefsFile().getParentDirectory());
    EXPECT_EQ (prefs.themeId(), 3);
    EXPECT_TRUE (prefs.mutedColors());

    const auto amber = qn::ui::makeTheme (qn::ui::ThemeId::amber, true);
    EXPECT_EQ (content.theme.accent, amber.accent);
    // The bypass button, status label, popup look and card chips all take the Amber colours.
    EXPECT_EQ (content.bypassButton.findColour (juce::TextButton::buttonOnColourId), amber.clip.withAlpha (0.2f));
    EXPECT_EQ (content.statusLabel.findColour (juce::Label::textColourId), amber.textDim);
    qn::ui::StudioGlassLookAndFeel amberLook (amber);
    amberLook.applyThemeColours();
    EXPECT_EQ (content.lookAndFeel.findColour (juce::PopupMenu::backgroundColourId), amberLook.findColour (juce::PopupMenu::backgroundColourId));
    ASSERT_FALSE (content.cards.empty());
    EXPECT_EQ (content.cards.front()->chip.findColour (juce::Slider::backgroundColourId), amber.raised);
    EXPECT_EQ (describe (window->buildSettingsMenu())[4], "4 Amber *");
    EXPECT_EQ (describe (window->buildSettingsMenu())[7], "20 Muted colors *");

    // A new window starts in the stored theme.
    {
        VornV3Editor next (processor);
        EXPECT_EQ (next.content().theme.accent, amber.accent);
    }

    // Another window stored Verdant meanwhile: the ticked theme is stored again; an unknown id writes nothing.
    VornPrefs other (prefsFile().getParentDirectory());
    // A second prefs object overwrites the store, so reapplying the already ticked theme must
    // write it again.
    other.setThemeId (0);
    window->applySettingsChoice (4);
    EXPECT_EQ (VornPrefs (prefsFile().getParentDirectory()).themeId(), 3);
    other.setThemeId (0);
    // 6 and 0 are not menu items, so the stored Verdant stays.
    window->applySettingsChoice (6);
    window->applySettingsChoice (0);
    EXPECT_EQ (VornPrefs (prefsFile().getParentDirectory()).themeId(), 0);
}

} // namespace
} // namespace qn::vorn::ui::test
