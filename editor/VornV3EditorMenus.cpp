/*
 * Builds and handles the chain editor's two popup menus and the size preset box: the add menu adds
 * a module by type or restores a removed one, and the settings menu picks a colour theme or muted
 * colours. Both menus open asynchronously and reach the window through a SafePointer, so a result
 * that arrives after the window is deleted does nothing. The add menu also captures the shown
 * instance and its list of removed modules, so a result that arrives after the window has switched
 * instance is dropped. Settings choices are saved to the preferences, then reapplyTheme spreads
 * the new theme to the look-and-feel, the cards and every cached module editor.
 */
#include "editor/VornV3EditorCell.h"
#include "editor/VornV3EditorImpl.h"
#include "engine/VornV3Processor.h"

#include <algorithm>

namespace qn::vorn::ui
{
namespace
{
    constexpr size_t maxLiveModules = 8;
    // Restore items use ids restoreBaseId + i for removed[i], which keeps them clear of the type
    // ids 1..6.
    constexpr int restoreBaseId = 100;
    constexpr int mutedColorsId = 20;
    const char* const themeNames[] { "Verdant", "Aqua", "Violet", "Amber", "Neutral" };
} // namespace

juce::PopupMenu VornV3Editor::Impl::buildAddMenu (std::vector<schema::Identity>& removed)
{
    const auto live = processor.liveModules();
    const auto reserved = processor.snapshotState().reserved;
    // When the chain already holds maxLiveModules, every add and restore item is disabled.
    const auto roomLeft = live.size() < maxLiveModules;

    juce::PopupMenu menu;
    menu.setLookAndFeel (&lookAndFeel);
    menu.addSectionHeader ("Add module");

    for (int type = 0; type < 6; ++type)
    {
        // A type is also disabled once maxLiveModules identities of it are reserved, even if the
        // chain still has room.
        const auto taken = std::count_if (reserved.begin(), reserved.end(), [type] (const auto& id) { return id.type == type; });
        menu.addItem (type + 1, moduleTypeName (type), roomLeft && taken < (long) maxLiveModules, false);
    }

    menu.addSeparator();
    // This is an informational line only; its id -1 falls outside every range the handler accepts.
    menu.addItem (-1, "New modules start inactive", false, false);

    // The caller captures this same list, so result 102 restores removed[2] even if the
    // processor's list changes while the menu is open.
    removed = processor.removedModules();

    if (! removed.empty())
    {
        menu.addSeparator();
        menu.addSectionHeader ("Restore removed");

        for (size_t i = 0; i < removed.size(); ++i)
            menu.addItem (restoreBaseId + (int) i, moduleTypeName (removed[i].type) + " " + juce::String (removed[i].instance), roomLeft, false);
    }

    return menu;
}

void VornV3Editor::Impl::addMenu()
{
    std::vector<schema::Identity> removed;
    auto menu = buildAddMenu (removed);
    const auto openedFor = owner.shownInstance;

    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&addButton).withMinimumWidth (250),
                        [window = juce::Component::SafePointer<VornV3Editor> (&owner), openedFor, removed] (int result)
                        { handleAddChoice (window, openedFor, removed, result); });
}

void VornV3Editor::Impl::handleAddChoice (juce::Component::SafePointer<VornV3Editor> window,
                                          const juce::Uuid& openedFor,
                                          const std::vector<schema::Identity>& removed,
                                          int result)
{
    if (window == nullptr || window->shownInstance != openedFor)
        return;

    auto& chain = window->impl->processor;

    // Ids 1..6 map to types 0..5. A dismissed menu returns 0 and fails both range checks.
    if (result >= 1 && result <= 6)
        chain.addModule (result - 1);
    else if (result >= restoreBaseId && result < restoreBaseId + (int) removed.size())
        chain.restoreModule (removed[(size_t) (result - restoreBaseId)]);
}

juce::PopupMenu VornV3Editor::Impl::buildSettingsMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&lookAndFeel);
    menu.addSectionHeader ("Color theme");

    for (int i = 0; i < 5; ++i)
        menu.addItem (i + 1, themeNames[i], true, themeId == i);

    menu.addSeparator();
    menu.addItem (mutedColorsId, "Muted colors", true, mutedColors);
    return menu;
}

void VornV3Editor::Impl::settingsMenu()
{
    buildSettingsMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&settingsButton).withMinimumWidth (230),
                                       [window = juce::Component::SafePointer<VornV3Editor> (&owner)] (int result)
                                       {
                                           if (window != nullptr)
                                               window->impl->handleSettingsChoice (result);
                                       });
}

void VornV3Editor::Impl::handleSettingsChoice (int id)
{
    // Any other id, including 0 from a dismissed menu, returns before anything is saved.
    if (id == mutedColorsId)
        mutedColors = ! mutedColors;
    else if (id >= 1 && id <= 5)
        themeId = id - 1;
    else
        return;

    prefs.setThemeId (themeId);
    prefs.setMutedColors (mutedColors);
    reapplyTheme();
}

void VornV3Editor::Impl::reapplyTheme()
{
    // The theme is replaced in place, so components that keep a pointer to it draw the new colours
    // on their next repaint.
    theme = qn::ui::makeTheme ((qn::ui::ThemeId) themeId, mutedColors);
    lookAndFeel.applyThemeColours();
    bypassButton.setColour (juce::TextButton::buttonOnColourId, theme.clip.withAlpha (0.2f));

    owner.theme = theme;
    owner.instancePanel.repaintAll();

    for (auto& card : cards)
    {
        card->applyColours();
        card->repaint();
    }

    // Editors that are cached but hidden are re-themed too, so a later focus change already shows
    // the current theme.
    for (auto& [slot, entry] : editors)
        if (entry.lease.editor != nullptr)
            entry.lease.module->applyTheme (*entry.lease.editor, themeId, mutedColors);

    statusLabel.setColour (juce::Label::textColourId, theme.textDim);
    owner.repaint();
}

void VornV3Editor::Impl::sizeBoxChanged()
{
    const auto id = sizeBox.getSelectedId();

    // An id of 0 means nothing is selected. Preset ids are the preset index plus one.
    if (id <= 0)
        return;

    prefs.setSizePreset (id - 1);
    const auto size = presetWindowSize (id - 1);
    // While the instance panel is visible, its width is added to the preset width.
    owner.setSize (size.x + (owner.instancesVisible ? VornV3Editor::panelWidth : 0), size.y);
}

} // namespace qn::vorn::ui
