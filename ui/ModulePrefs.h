#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <utility>

namespace qn::ui
{

/** A module editor's per-user preferences file in a folder, read when constructed (a missing or
    unreadable file gives the defaults), with the keys every module editor keeps. A writable store saves
    after every change; a read-only one (an editor embedded in the chain) keeps changes in memory and
    never touches the disk. Module stores derive from it and add their own keys. Message thread only.
*/
class ModulePrefs
{
public:
    /** What tells one module's file from another's. */
    struct FileIdentity
    {
        const char* fileName;        ///< e.g. "eq.xml"
        const char* applicationName; ///< e.g. "Quarnel EQ"
        int defaultWidth;
        int defaultHeight;
    };

    ModulePrefs (const juce::File& folder, bool writable, const FileIdentity& identity);
    virtual ~ModulePrefs();

    /** The user's folder of every product's preference files: "Quarnel" in the application-data folder. */
    [[nodiscard]] static juce::File defaultFolder();

    /** The editor's stored width and height. */
    [[nodiscard]] std::pair<int, int> editorSize() const;
    void setEditorSize (int width, int height);

    /** A theme id; a stored value outside 0..4 reads as 1. */
    [[nodiscard]] int themeId() const;
    void setThemeId (int id);

    [[nodiscard]] bool tooltipsEnabled() const;
    void setTooltipsEnabled (bool enabled);

    [[nodiscard]] bool mutedColors() const;
    void setMutedColors (bool muted);

    [[nodiscard]] bool isWritable() const noexcept { return writable; }
    [[nodiscard]] juce::File getFile() const { return file->getFile(); }

protected:
    [[nodiscard]] juce::PropertiesFile& properties() const noexcept { return *file; }
    void store (const juce::String& key, const juce::var& value);

private:
    std::unique_ptr<juce::PropertiesFile> file;
    bool writable;
    int defaultWidth, defaultHeight;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModulePrefs)
};

} // namespace qn::ui
