#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <utility>

namespace deess::ui
{

/** The de-esser editor's per-user preferences: "deess.xml" in a folder, read when constructed (a missing
    or unreadable file gives the defaults). A writable store saves after every real change; a read-only
    one (an editor embedded in the chain) changes values in memory only. Message thread only.
*/
class DeEssPrefs final
{
public:
    DeEssPrefs (const juce::File& folder, bool allowWrite);
    ~DeEssPrefs();

    /** The user's folder of every product's preference files: "Quarnel" in the application-data folder. */
    [[nodiscard]] static juce::File defaultFolder();

    /** Core size of the editor (without the drawer), as stored: width, height. */
    [[nodiscard]] std::pair<int, int> editorSize() const;
    void setEditorSize (int width, int height);

    [[nodiscard]] bool drawerOpen() const;
    void setDrawerOpen (bool open);

    /** A ThemeId; a stored value outside 0..4 reads as 1. */
    [[nodiscard]] int themeId() const;
    void setThemeId (int id);

    [[nodiscard]] bool tooltipsEnabled() const;
    void setTooltipsEnabled (bool enabled);

    [[nodiscard]] bool mutedColors() const;
    void setMutedColors (bool muted);

    [[nodiscard]] juce::File getFile() const { return properties->getFile(); }

private:
    void store (const juce::String& key, const juce::var& value);

    std::unique_ptr<juce::PropertiesFile> properties;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeEssPrefs)
};

} // namespace deess::ui
