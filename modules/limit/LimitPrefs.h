#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <utility>

namespace qn::limit::ui
{

/** The limiter editor's per-user preferences: "limit.xml" in a folder, read when constructed (a
    missing or unreadable file gives the defaults). A writable store saves after every change; a
    read-only one (an editor embedded in the chain) keeps changes in memory and never writes.
    Message thread only. */
class LimitPrefs final
{
public:
    LimitPrefs (const juce::File& folder, bool writable);

    /** Content size of the editor window (without the instance list): width, height. */
    [[nodiscard]] std::pair<int, int> editorSize() const;
    void setEditorSize (int width, int height);

    /** A theme id; a stored value outside 0..4 reads as 1. */
    [[nodiscard]] int themeId() const;
    void setThemeId (int id);

    [[nodiscard]] bool panelVisible() const;
    void setPanelVisible (bool visible);

    [[nodiscard]] bool tooltipsEnabled() const;
    void setTooltipsEnabled (bool enabled);

    [[nodiscard]] bool mutedColors() const;
    void setMutedColors (bool muted);

    [[nodiscard]] juce::File getFile() const { return file->getFile(); }

private:
    void store (const juce::String& key, const juce::var& value);

    std::unique_ptr<juce::PropertiesFile> file;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LimitPrefs)
};

} // namespace qn::limit::ui
