#pragma once

#include "modules/eq/AnalyzerGround.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <utility>

namespace qn::ui
{

/** Opens a module editor's preference file `fileName` in `folder` (read at once when it exists); one
    that may not write keeps every change in memory. */
[[nodiscard]] std::unique_ptr<juce::PropertiesFile> openPreferenceFile (const juce::File& folder,
                                                                      const juce::String& fileName,
                                                                      const juce::String& applicationName,
                                                                      bool writable);

/** The EQ editor's per-user preferences: "eq.xml" in a folder, read when constructed (a missing or
    unreadable file gives the defaults). A writable store writes the file after every change and when it
    is destroyed, creating the folder; a read-only one (an editor embedded in the chain) changes values in
    memory only. Message thread only.
*/
class Prefs
{
public:
    Prefs (const juce::File& folder, bool writable);

    /** The user's folder of every product's preference files: "Quarnel" in the application-data folder. */
    [[nodiscard]] static juce::File defaultFolder();

    /** Content size of the editor window (without instance panel and dock): width, height. */
    [[nodiscard]] std::pair<int, int> editorSize() const;
    void setEditorSize (int width, int height);

    /** A ThemeId; a stored value outside 0..4 reads as 1. */
    [[nodiscard]] int themeId() const;
    void setThemeId (int id);

    [[nodiscard]] bool metersVisible() const;
    void setMetersVisible (bool visible);

    [[nodiscard]] bool panelVisible() const;
    void setPanelVisible (bool visible);

    [[nodiscard]] bool bandControlsDock() const;
    void setBandControlsDock (bool docked);

    [[nodiscard]] bool tooltipsEnabled() const;
    void setTooltipsEnabled (bool enabled);

    [[nodiscard]] bool mutedColors() const;
    void setMutedColors (bool muted);

    /** Only the exact text "lighter" reads as Lighter. */
    [[nodiscard]] model::AnalyzerGround analyzerBackground() const;
    void setAnalyzerBackground (model::AnalyzerGround ground);

    [[nodiscard]] bool isWritable() const noexcept { return writable; }
    [[nodiscard]] juce::File getFile() const { return file->getFile(); }

private:
    void store (const juce::String& key, const juce::var& value);

    std::unique_ptr<juce::PropertiesFile> file;
    bool writable;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Prefs)
};

} // namespace qn::ui
