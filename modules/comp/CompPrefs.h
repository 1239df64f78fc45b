#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <utility>

namespace qn::comp::ui
{

/** The compressor editor's per-user settings: "comp.xml" in a folder, read when constructed (a missing or
    unreadable file gives the defaults). Every setter saves at once when its text changed; a store that
    may not write (an editor embedded in the chain) keeps its changes in memory only. Message thread only.
*/
class CompPrefs final
{
public:
    CompPrefs (const juce::File& folder, bool writable);

    /** Core size of the editor (without instance panel and drawer): width, height. */
    [[nodiscard]] std::pair<int, int> editorSize() const;
    void setEditorSize (int width, int height);

    /** A ThemeId; a stored value outside 0..4 reads as 1. */
    [[nodiscard]] int themeId() const;
    void setThemeId (int id);

    [[nodiscard]] bool mutedColors() const;
    void setMutedColors (bool muted);

    [[nodiscard]] bool panelVisible() const;
    void setPanelVisible (bool visible);

    [[nodiscard]] bool drawerOpen() const;
    void setDrawerOpen (bool open);

    [[nodiscard]] bool tooltipsEnabled() const;
    void setTooltipsEnabled (bool enabled);

    [[nodiscard]] juce::File getFile() const { return file->getFile(); }

private:
    void store (const juce::String& key, const juce::var& value);

    std::unique_ptr<juce::PropertiesFile> file;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CompPrefs)
};

} // namespace qn::comp::ui
