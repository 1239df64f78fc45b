#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <utility>

namespace gate::ui
{

/** The gate editor's per-user preferences: "gate.xml" in a folder, read when constructed (a missing or
    unreadable file gives the defaults). A writable store saves after every change; a read-only one (an
    editor embedded in the chain) keeps changes in memory and never touches the disk. Message thread only.
*/
class GatePrefs final
{
public:
    GatePrefs (const juce::File& folder, bool writable);

    /** Width and height of the editor without its drawer. */
    [[nodiscard]] std::pair<int, int> editorSize() const;
    void setEditorSize (int width, int height);

    /** Written whenever the drawer opens or closes; the editor never reads it back. */
    [[nodiscard]] bool drawerOpen() const;
    void setDrawerOpen (bool open);

    /** A theme id; a stored value outside 0..4 reads as 1. */
    [[nodiscard]] int themeId() const;
    void setThemeId (int id);

    [[nodiscard]] bool tooltipsEnabled() const;
    void setTooltipsEnabled (bool enabled);

    [[nodiscard]] bool mutedColors() const;
    void setMutedColors (bool muted);

    [[nodiscard]] bool isWritable() const noexcept { return writable; }
    [[nodiscard]] juce::File getFile() const { return file->getFile(); }

private:
    void store (const juce::String& key, const juce::var& value);

    std::unique_ptr<juce::PropertiesFile> file;
    bool writable;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GatePrefs)
};

} // namespace gate::ui
