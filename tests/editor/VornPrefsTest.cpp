/*
 * Tests VornPrefs, which keeps editor preferences as key/value pairs in vorn.xml inside a given
 * folder. Each test gets a fresh temporary folder that does not exist yet and is deleted
 * afterwards. Snapshot gathers every getter into one comparable value. storedValues parses the
 * file to check the framework's PROPERTIES/VALUE layout and exactly which keys were written.
 * Together they cover defaults, the theme-id fallback, immediate per-key writes, a corrupt file, a
 * folder that cannot be created, and two instances writing to one folder.
 */
#include "editor/VornPrefs.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace qn::vorn::ui
{
namespace
{

/** A folder under the temporary directory that does not exist yet and is removed afterwards. */
struct PrefsFolder : ::testing::Test
{
    // The random UUID keeps repeated runs apart, and getNonexistentChildFile only picks a path
    // without creating anything.
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vorn-prefs-" + juce::Uuid().toString(), {}, false);

    ~PrefsFolder() override { folder.deleteRecursively(); }

    juce::File prefsFile() const { return folder.getChildFile ("vorn.xml"); }

    void writeFile (const juce::String& text) const
    {
        // An ASSERT in a void helper returns only from the helper, so the calling test goes on
        // after a failure.
        ASSERT_TRUE (folder.createDirectory());
        ASSERT_TRUE (prefsFile().replaceWithText (text));
    }

    /** The stored pairs, after checking the framework's layout: "PROPERTIES" with one "VALUE" per key. */
    std::map<juce::String, juce::String> storedValues() const
    {
        std::map<juce::String, juce::String> values;
        // A missing or unparsable file records a failure and yields an empty map.
        const auto xml = juce::parseXML (prefsFile());
        EXPECT_NE (xml, nullptr);
        if (xml == nullptr)
            return values;

        EXPECT_TRUE (xml->hasTagName ("PROPERTIES"));
        for (auto* child : xml->getChildIterator())
        {
            EXPECT_TRUE (child->hasTagName ("VALUE"));
            const auto name = child->getStringAttribute ("name");
            // The map keeps only the last val for a name, so a key written twice would otherwise
            // go unseen.
            EXPECT_EQ (values.count (name), 0u) << "one VALUE per key: " << name;
            values[name] = child->getStringAttribute ("val");
        }
        return values;
    }
};

struct Snapshot
{
    int themeId;
    bool mutedColors;
    bool tooltipsEnabled;
    juce::String analyzerBackground;
    bool instancesVisible;
    bool eqBandControlsDock;
    int sizePreset;
    int editorWidth;
    int editorHeight;

    // Reads through the getters only, so the snapshot shows what a caller sees after any fallback
    // to defaults.
    static Snapshot of (const VornPrefs& p)
    {
        return { p.themeId(), p.mutedColors(), p.tooltipsEnabled(), p.analyzerBackground(), p.instancesVisible(),
                 p.eqBandControlsDock(), p.sizePreset(), p.editorWidth(), p.editorHeight() };
    }

    bool operator== (const Snapshot&) const = default;
};

// gtest finds this PrintTo by argument-dependent lookup and uses it to print Snapshots in failure
// messages.
void PrintTo (const Snapshot& s, std::ostream* os)
{
    *os << "{theme " << s.themeId << ", muted " << s.mutedColors << ", tooltips " << s.tooltipsEnabled << ", analyzer "
        << s.analyzerBackground << ", instances " << s.instancesVisible << ", dock " << s.eqBandControlsDock << ", preset "
        << s.sizePreset << ", size " << s.editorWidth << "x" << s.editorHeight << "}";
}

// Defaults in field order: theme 1, colours not muted, tooltips on, "dark" analyzer, instances
// hidden, dock off, size preset 0, and -1 for both editor dimensions.
const Snapshot defaults { 1, false, true, "dark", false, false, 0, -1, -1 };

TEST_F (PrefsFolder, AFreshFolderReadsEveryDefaultAndIsNotCreatedByReading)
{
    const VornPrefs prefs (folder);
    EXPECT_EQ (Snapshot::of (prefs), defaults);
    EXPECT_EQ (prefs.file(), prefsFile());
    // Reading alone must not create the folder.
    EXPECT_FALSE (folder.exists());
}

TEST_F (PrefsFolder, AThemeIdOutsideTheFiveThemesReadsAsAqua)
{
    // -1, 5 and 7 fall outside 0..4 and read as 1, while 0, 3 and 4 read back unchanged.
    for (const auto& [stored, expected] : std::vector<std::pair<juce::String, int>> { { "-1", 1 }, { "5", 1 }, { "7", 1 }, { "0", 0 }, { "4", 4 }, { "3", 3 } })
    {
        writeFile ("<PROPERTIES><VALUE name=\"themeId\" val=\"" + stored + "\"/></PROPERTIES>");
        EXPECT_EQ (VornPrefs (folder).themeId(), expected) << stored;
    }
}

TEST_F (PrefsFolder, EverySetterWritesAtOnceAndOnlyItsKey)
{
    struct Case
    {
        const char* key;
        const char* storedText;
        std::function<void (VornPrefs&)> set;
        std::function<void (Snapshot&)> expect;
    };

    const std::vector<Case> cases {
        { "themeId", "3", [] (VornPrefs& p) { p.setThemeId (3); }, [] (Snapshot& s) { s.themeId = 3; } },
        { "mutedColors", "1", [] (VornPrefs& p) { p.setMutedColors (true); }, [] (Snapshot& s) { s.mutedColors = true; } },
        { "tooltipsEnabled", "0", [] (VornPrefs& p) { p.setTooltipsEnabled (false); }, [] (Snapshot& s) { s.tooltipsEnabled = false; } },
        { "analyzerBackground", "light", [] (VornPrefs& p) { p.setAnalyzerBackground ("light"); }, [] (Snapshot& s) { s.analyzerBackground = "light"; } },
        { "instancesVisible", "1", [] (VornPrefs& p) { p.setInstancesVisible (true); }, [] (Snapshot& s) { s.instancesVisible = true; } },
        { "eqBandControlsDock", "1", [] (VornPrefs& p) { p.setEqBandControlsDock (true); }, [] (Snapshot& s) { s.eqBandControlsDock = true; } },
        { "sizePreset", "9", [] (VornPrefs& p) { p.setSizePreset (9); }, [] (Snapshot& s) { s.sizePreset = 9; } },
        { "editorWidth", "5000", [] (VornPrefs& p) { p.setEditorWidth (5000); }, [] (Snapshot& s) { s.editorWidth = 5000; } },
        { "editorHeight", "-40", [] (VornPrefs& p) { p.setEditorHeight (-40); }, [] (Snapshot& s) { s.editorHeight = -40; } },
    };

    VornPrefs writer (folder);
    // Both expectations accumulate, so after case n the file must hold exactly the first n keys,
    // with booleans stored as 1 or 0.
    auto expected = defaults;
    std::map<juce::String, juce::String> expectedFile;

    for (const auto& c : cases)
    {
        c.set (writer);
        c.expect (expected);
        expectedFile[c.key] = c.storedText;

        // Read back by a new instance while the writer is still alive: the value reached the disk.
        EXPECT_EQ (Snapshot::of (VornPrefs (folder)), expected) << c.key;
        // The writer's own cached values must agree with what a fresh reader loads.
        EXPECT_EQ (Snapshot::of (writer), expected) << c.key;
        EXPECT_EQ (storedValues(), expectedFile) << c.key;
    }
}

TEST_F (PrefsFolder, AFileOfRandomBytesReadsAsDefaultsAndIsReplacedByTheNextSetter)
{
    // 4096 bytes from a fixed seed, so the corrupt file is identical in every run.
    juce::MemoryBlock noise (4096);
    juce::Random random (25);
    random.fillBitsRandomly (noise.getData(), noise.getSize());
    static_cast<char*> (noise.getData())[0] = 'x'; // not the framework's binary magic
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (prefsFile().replaceWithData (noise.getData(), noise.getSize()));

    VornPrefs prefs (folder);
    EXPECT_EQ (Snapshot::of (prefs), defaults);

    // The setter replaces the unreadable file with a valid one holding only its own key.
    prefs.setThemeId (2);
    EXPECT_EQ (VornPrefs (folder).themeId(), 2);
    EXPECT_EQ (storedValues(), (std::map<juce::String, juce::String> { { "themeId", "2" } }));
}

TEST_F (PrefsFolder, AFolderThatCannotBeCreatedKeepsTheValueInMemoryWithoutThrowing)
{
    // A plain file at the folder's path makes creating the folder fail.
    ASSERT_TRUE (folder.replaceWithText ("a file where the folder should be"));

    VornPrefs prefs (folder);
    EXPECT_NO_THROW (prefs.setThemeId (4));
    EXPECT_EQ (prefs.themeId(), 4);
    EXPECT_TRUE (folder.existsAsFile());
    // Nothing reached the disk, so a fresh instance reads the default theme 1.
    EXPECT_EQ (VornPrefs (folder).themeId(), 1);
}

TEST_F (PrefsFolder, TwoWindowsOpenedTogetherKeepEachOthersWrites)
{
    VornPrefs first (folder);
    VornPrefs second (folder);

    // Writes alternate between the two instances, so each setter must merge with what the other
    // saved or one window's key would be lost.
    first.setThemeId (3);
    second.setTooltipsEnabled (false);
    first.setEditorWidth (900);

    auto expected = defaults;
    expected.themeId = 3;
    expected.tooltipsEnabled = false;
    expected.editorWidth = 900;
    EXPECT_EQ (Snapshot::of (VornPrefs (folder)), expected);

    // A setter takes over what the other window saved before it writes.
    EXPECT_EQ (second.themeId(), 3);
    EXPECT_FALSE (first.tooltipsEnabled());
}

} // namespace
} // namespace qn::vorn::ui
