/*
 * Checks CompPrefs, which keeps the editor's settings in "comp.xml" inside the folder passed to
 * it. The second constructor argument decides whether setters may write the file. TempHome gives
 * each test its own empty folder and can seed the file through a juce::PropertiesFile before a
 * store is built on it. The tests cover the defaults, reading stored values back, writing only on
 * changed text, and a store that keeps changes in memory without touching the disk.
 */
#include "modules/comp/CompPrefs.h"

#include <gtest/gtest.h>

namespace qn::comp::ui
{
namespace
{
/** A temporary home folder holding "Quarnel", removed afterwards. */
struct TempHome
{
    // The Uuid makes the parent unique, so runs never share a file. Only the path is built here
    // and nothing is created, which lets DefaultsWithoutAFile check that reading leaves the folder
    // absent.
    TempHome() : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("qn-comp-prefs-" + juce::Uuid().toString()).getChildFile ("Quarnel")) {}
    // Deleting the Uuid parent rather than "Quarnel" also removes the folder itself whenever a
    // save created it.
    ~TempHome() { folder.getParentDirectory().deleteRecursively(); }

    [[nodiscard]] juce::File file() const { return folder.getChildFile ("comp.xml"); }

    // Seeds one key the way the store will read it. The ASSERT stops only this helper, so a failed
    // save shows up as a test failure rather than as a later misleading mismatch.
    void write (const juce::String& key, const juce::String& value) const
    {
        juce::PropertiesFile::Options options;
        options.applicationName = "test";
        juce::PropertiesFile properties (file(), options);
        properties.setValue (key, value);
        ASSERT_TRUE (properties.save());
    }

    juce::File folder;
};

TEST (CompPrefs, DefaultsWithoutAFile)
{
    TempHome home;
    {
        const CompPrefs prefs (home.folder, true);
        // With no file present, every getter returns its default.
        EXPECT_EQ (prefs.editorSize(), std::make_pair (900, 588));
        EXPECT_EQ (prefs.themeId(), 1);
        EXPECT_FALSE (prefs.mutedColors());
        EXPECT_FALSE (prefs.panelVisible());
        EXPECT_FALSE (prefs.drawerOpen());
        EXPECT_TRUE (prefs.tooltipsEnabled());
        EXPECT_EQ (prefs.getFile(), home.file());
    }
    // The destructor of the read-only store has run by now, so this also covers saving on
    // destruction.
    EXPECT_FALSE (home.folder.exists()) << "reading writes nothing";
}

TEST (CompPrefs, StoredThemeIdsOutsideTheFiveThemesReadAsAqua)
{
    struct Case
    {
        const char* stored;
        int read;
    };

    // Both 7 and -1 lie outside the five themes and read as 1. The values 4 and 0 are kept, and
    // the non-numeric "blue" is expected to read as 0, which is in range, rather than as 1.
    for (const auto& c : { Case { "7", 1 }, Case { "-1", 1 }, Case { "4", 4 }, Case { "0", 0 }, Case { "blue", 0 } })
    {
        TempHome home;
        home.write ("themeId", c.stored);
        // Built without write permission, so only the reading path is exercised.
        EXPECT_EQ (CompPrefs (home.folder, false).themeId(), c.read) << c.stored;
    }
}

TEST (CompPrefs, EverySetterSavesAtOnceAndOnlyWhenItsTextChanged)
{
    TempHome home;
    {
        CompPrefs prefs (home.folder, true);
        prefs.setEditorSize (1100, 600);
        ASSERT_TRUE (home.file().existsAsFile()) << "the folder is created at the first save";
        // Pushing the stamp far into the past makes any rewrite move it, whatever the file
        // system's timestamp resolution.
        home.file().setLastModificationTime (juce::Time (2000, 0, 1, 0, 0));
        const auto stamp = home.file().getLastModificationTime();

        prefs.setEditorSize (1100, 600); // the same preset again
        EXPECT_EQ (home.file().getLastModificationTime(), stamp) << "no text changed, nothing written";

        prefs.setThemeId (3);
        EXPECT_NE (home.file().getLastModificationTime(), stamp);
        prefs.setMutedColors (true);
        prefs.setPanelVisible (true);
        prefs.setDrawerOpen (true);
        prefs.setTooltipsEnabled (false);
    }

    // Built after the first store is gone, so only what reached the file can be read back here.
    const CompPrefs reread (home.folder, true);
    EXPECT_EQ (reread.editorSize(), std::make_pair (1100, 600));
    EXPECT_EQ (reread.themeId(), 3);
    EXPECT_TRUE (reread.mutedColors());
    EXPECT_TRUE (reread.panelVisible());
    EXPECT_TRUE (reread.drawerOpen());
    EXPECT_FALSE (reread.tooltipsEnabled());
    // Booleans are stored as the text 1 or 0 in the XML attribute.
    EXPECT_TRUE (home.file().loadFileAsString().contains ("\"drawerOpen\" val=\"1\"")) << "booleans as 1 and 0";
}

TEST (CompPrefs, AStoreThatMayNotWriteLeavesTheFileUntouched)
{
    TempHome home;
    home.write ("drawerOpen", "0");
    const auto before = home.file().loadFileAsString();
    {
        // A store with an existing file may not write it, yet its getters still return the values
        // just set.
        CompPrefs prefs (home.folder, false);
        prefs.setDrawerOpen (true);
        prefs.setThemeId (4);
        EXPECT_TRUE (prefs.drawerOpen()) << "kept in memory for the editor's life";
        EXPECT_EQ (prefs.themeId(), 4);
    }
    // Compared byte for byte: no setter and no destructor rewrote the seeded file.
    EXPECT_EQ (home.file().loadFileAsString(), before);

    TempHome fresh;
    // A temporary store on a folder that does not exist must not create it.
    CompPrefs (fresh.folder, false).setPanelVisible (true);
    EXPECT_FALSE (fresh.folder.exists());
}

} // namespace
} // namespace qn::comp::ui
