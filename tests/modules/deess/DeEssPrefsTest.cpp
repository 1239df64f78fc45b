/*
 * Tests the de-esser's editor preference store against a temporary folder that may hold
 * "deess.xml". The tests cover the defaults when no file exists, how stored values are read back,
 * and when changes reach disk. A store built with true as its second argument writes each real
 * change to the file at once. One built with false changes only its memory and never creates the
 * file or the folder. Each test checks what was saved by reading a second store from the same
 * folder.
 */
#include "modules/deess/DeEssPrefs.h"
#include "tests/support/TempPrefsFolder.h"

#include <gtest/gtest.h>

namespace deess::ui
{
namespace
{
/** The temporary folder with "deess.xml" written on request. */
struct TempHome : qn::test::TempPrefsFolder
{
    // The path that the store reports through getFile() and the path it writes to.
    juce::File file() const { return folder.getChildFile ("deess.xml"); }
    void write (const juce::StringPairArray& values) const { TempPrefsFolder::write ("deess.xml", values); }
};

TEST (DeEssPrefs, DefaultsWithoutAFileAndNothingWrittenUntilAChange)
{
    TempHome home;
    {
        // This store may write, but it is destroyed at the end of the scope without any change,
        // and the folder check below shows that neither construction nor destruction creates
        // anything.
        const DeEssPrefs prefs (home.folder, true);
        EXPECT_EQ (prefs.editorSize(), std::make_pair (900, 588));
        EXPECT_FALSE (prefs.drawerOpen());
        EXPECT_EQ (prefs.themeId(), 1);
        EXPECT_TRUE (prefs.tooltipsEnabled());
        EXPECT_FALSE (prefs.mutedColors());
        EXPECT_EQ (prefs.getFile(), home.file());
    }
    EXPECT_FALSE (home.folder.exists());
}

TEST (DeEssPrefs, StoredValuesReadByTheirRules)
{
    // For these cases, "4" and "0" are kept while "7", "-1" and "5" fall back to the default theme
    // 1.
    for (const auto& [stored, expected] : { std::pair { "7", 1 }, { "-1", 1 }, { "5", 1 }, { "4", 4 }, { "0", 0 } })
    {
        TempHome home;
        juce::StringPairArray values;
        values.set ("themeId", stored);
        values.set ("editorWidth", "500");
        values.set ("drawerOpen", "1");
        home.write (values);

        const DeEssPrefs prefs (home.folder, false);
        EXPECT_EQ (prefs.themeId(), expected) << stored;
        // The stored width of 500 is kept as is, and the missing height falls back to its default
        // of 588.
        EXPECT_EQ (prefs.editorSize(), std::make_pair (500, 588)) << "the width is corrected only by the editor";
        EXPECT_TRUE (prefs.drawerOpen());
    }
}

TEST (DeEssPrefs, AWritableStoreSavesEveryRealChangeAtOnce)
{
    TempHome home;
    DeEssPrefs prefs (home.folder, true);

    prefs.setEditorSize (1100, 680);
    ASSERT_TRUE (home.file().existsAsFile()) << "saved at once, not three seconds later";
    EXPECT_EQ (DeEssPrefs (home.folder, false).editorSize(), std::make_pair (1100, 680));

    // The same value again leaves the file as it is.
    home.file().setLastModificationTime (juce::Time (2001, 0, 1, 0, 0));
    // The timestamp was pushed into the past just before this, so an unchanged value proves that
    // the file was not rewritten.
    const auto before = home.file().getLastModificationTime();
    prefs.setEditorSize (1100, 680);
    EXPECT_EQ (home.file().getLastModificationTime(), before);

    // The 9 goes to the file unchecked and is corrected to 1 only when it is read back, as the
    // rule for out-of-range themes shows above.
    prefs.setThemeId (9);
    prefs.setMutedColors (true);
    prefs.setTooltipsEnabled (false);
    prefs.setDrawerOpen (true);

    const DeEssPrefs reread (home.folder, false);
    EXPECT_EQ (reread.themeId(), 1) << "stored unchecked, corrected when read";
    EXPECT_TRUE (reread.mutedColors());
    EXPECT_FALSE (reread.tooltipsEnabled());
    EXPECT_TRUE (reread.drawerOpen());
}

TEST (DeEssPrefs, AStoreThatMayNotWriteChangesOnlyItsMemory)
{
    TempHome home;
    juce::StringPairArray values;
    values.set ("drawerOpen", "1");
    values.set ("themeId", "3");
    home.write (values);
    // This snapshot is compared after the read-only store has made its changes and been destroyed.
    const auto original = home.file().loadFileAsString();

    {
        DeEssPrefs prefs (home.folder, false);
        prefs.setDrawerOpen (false);
        prefs.setThemeId (2);
        prefs.setEditorSize (1000, 700);
        EXPECT_FALSE (prefs.drawerOpen());
        EXPECT_EQ (prefs.themeId(), 2);
    }

    EXPECT_EQ (home.file().loadFileAsString(), original);

    // Without a file, it creates neither the file nor the folder.
    TempHome empty;
    // A temporary store is enough here, because any write would have to happen inside the setter
    // itself.
    DeEssPrefs (empty.folder, false).setDrawerOpen (true);
    EXPECT_FALSE (empty.folder.exists());
}

} // namespace
} // namespace deess::ui
