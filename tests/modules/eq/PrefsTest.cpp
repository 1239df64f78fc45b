/*
 * Tests the EQ's preference store, which keeps its values in "eq.xml" inside a given folder. The
 * second constructor argument decides whether changes reach the disk or stay in memory, as
 * isWritable reports. The tests cover: defaults when no file exists, how stored texts are read
 * back, a read-only store that never touches the disk, and a writable store whose values a fresh
 * store reads back.
 */
#include "modules/eq/Prefs.h"
#include "tests/support/TempPrefsFolder.h"

#include <gtest/gtest.h>

namespace qn::ui
{
namespace
{
using model::AnalyzerGround;

/** The temporary folder with "eq.xml" written on request. */
struct TempFolder : qn::test::TempPrefsFolder
{
    // Writes the given key/value pairs as "eq.xml", so each test starts from a known file without
    // going through Prefs.
    void write (const juce::StringPairArray& values) const { TempPrefsFolder::write ("eq.xml", values); }
};

TEST (EqPrefs, DefaultsWithoutAFile)
{
    // Each test gets its own temporary folder, so no test sees another's file.
    TempFolder temp;
    {
        // A writable store with no file must still give every default. Because nothing is set, it
        // must also leave the folder uncreated, as checked after the scope closes.
        const Prefs prefs (temp.folder, true);
        EXPECT_EQ (prefs.editorSize(), std::make_pair (1100, 600));
        EXPECT_EQ (prefs.themeId(), 1);
        EXPECT_TRUE (prefs.metersVisible());
        EXPECT_FALSE (prefs.panelVisible());
        EXPECT_FALSE (prefs.bandControlsDock());
        EXPECT_TRUE (prefs.tooltipsEnabled());
        EXPECT_FALSE (prefs.mutedColors());
        EXPECT_EQ (prefs.analyzerBackground(), AnalyzerGround::dark);
        EXPECT_EQ (prefs.getFile(), temp.folder.getChildFile ("eq.xml"));
    }
    // The inner scope ends the Prefs first, so this checks what remains on disk after the store is
    // gone.
    EXPECT_FALSE (temp.folder.exists()) << "nothing changed, nothing written";
}

TEST (EqPrefs, StoredTextsReadAsTheirRules)
{
    struct Case
    {
        const char* theme;
        const char* ground;
        int themeId;
        AnalyzerGround expectedGround;
    };

    // Only theme ids from 0 to 4 are kept, and 7, 5 and -1 all fall back to 1. The background
    // reads as lighter only for the exact lowercase text "lighter". "Lighter", "LIGHTER", "light"
    // and an empty text all read as dark.
    for (const auto& c : { Case { "7", "Lighter", 1, AnalyzerGround::dark },
                           Case { "-1", "lighter", 1, AnalyzerGround::lighter },
                           Case { "5", "LIGHTER", 1, AnalyzerGround::dark },
                           Case { "0", "dark", 0, AnalyzerGround::dark },
                           Case { "4", "light", 4, AnalyzerGround::dark },
                           Case { "3", "", 3, AnalyzerGround::dark } })
    {
        TempFolder temp;
        juce::StringPairArray values;
        values.set ("themeId", c.theme);
        values.set ("analyzerBackground", c.ground);
        temp.write (values);

        // Read-only (false), so reading these cases never rewrites the file being tested.
        const Prefs prefs (temp.folder, false);
        EXPECT_EQ (prefs.themeId(), c.themeId) << c.theme;
        EXPECT_EQ (prefs.analyzerBackground(), c.expectedGround) << c.ground;
    }
}

TEST (EqPrefs, ReadOnlyChangesValuesInMemoryAndLeavesTheDiskAsItWas)
{
    TempFolder temp;
    juce::StringPairArray values;
    values.set ("metersVisible", "1");
    values.set ("themeId", "2");
    temp.write (values);
    const auto file = temp.folder.getChildFile ("eq.xml");
    // The file's exact text is taken before the store is made, so any rewrite, even of equal
    // values, would show as a difference.
    const auto before = file.loadFileAsString();
    {
        Prefs prefs (temp.folder, false);
        prefs.setMetersVisible (false);
        prefs.setThemeId (4);
        prefs.setEditorSize (1300, 700);
        // Setters still take effect in memory, so the store's getters return the new values for
        // its whole lifetime.
        EXPECT_FALSE (prefs.metersVisible()) << "the embedded editor's toggle works for its lifetime";
        EXPECT_EQ (prefs.themeId(), 4);
        EXPECT_EQ (prefs.editorSize(), std::make_pair (1300, 700));
        EXPECT_FALSE (prefs.isWritable());
    }
    // After the read-only store is destroyed, the file text must be byte for byte as before.
    EXPECT_EQ (file.loadFileAsString(), before);

    TempFolder fresh;
    {
        Prefs prefs (fresh.folder, false);
        prefs.setTooltipsEnabled (false);
    }
    // A read-only store given a folder that does not exist must not create it, even when a value
    // is set.
    EXPECT_FALSE (fresh.folder.exists()) << "a read-only store creates no folder";
}

TEST (EqPrefs, WritableCreatesTheFolderAndAFreshStoreReadsTheValuesBack)
{
    TempFolder temp;
    {
        // A writable store creates the folder and writes the file as soon as the first setter
        // runs, not only when it is destroyed.
        Prefs prefs (temp.folder, true);
        prefs.setEditorSize (1320, 640);
        EXPECT_TRUE (temp.folder.getChildFile ("eq.xml").existsAsFile()) << "written at the first change";
        prefs.setThemeId (3);
        prefs.setMetersVisible (false);
        prefs.setPanelVisible (true);
        prefs.setBandControlsDock (true);
        prefs.setTooltipsEnabled (false);
        prefs.setMutedColors (true);
        prefs.setAnalyzerBackground (AnalyzerGround::lighter);
    }

    // A separate read-only store reads the file fresh, so each value below proves it was written
    // to disk.
    const Prefs prefs (temp.folder, false);
    EXPECT_EQ (prefs.editorSize(), std::make_pair (1320, 640));
    EXPECT_EQ (prefs.themeId(), 3);
    EXPECT_FALSE (prefs.metersVisible());
    EXPECT_TRUE (prefs.panelVisible());
    EXPECT_TRUE (prefs.bandControlsDock());
    EXPECT_FALSE (prefs.tooltipsEnabled());
    EXPECT_TRUE (prefs.mutedColors());
    EXPECT_EQ (prefs.analyzerBackground(), AnalyzerGround::lighter);
    // The background is stored as the quoted word "lighter", the same text the reader requires.
    EXPECT_TRUE (temp.folder.getChildFile ("eq.xml").loadFileAsString().contains ("\"lighter\""));
}

} // namespace
} // namespace qn::ui
