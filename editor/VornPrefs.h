#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace qn::vorn::ui
{

/** The chain editor's per-user settings in the properties file "vorn.xml" of a given folder. Getters read
    what was loaded at construction (or last written through this object); every setter saves at once.

    A setter first reloads the file, so that what another window of the process wrote since this one was
    opened survives: each setter changes only its own key. Message thread only.
*/
class VornPrefs final
{
public:
    /** Opens (or prepares to create) the folder's "vorn.xml"; a missing or unreadable file reads as empty. */
    explicit VornPrefs (const juce::File& folder);
    ~VornPrefs();

    /** Theme id 0..4; a stored value outside that range reads as 1. */
    [[nodiscard]] int themeId() const;
    [[nodiscard]] bool mutedColors() const;
    [[nodiscard]] bool tooltipsEnabled() const;
    [[nodiscard]] juce::String analyzerBackground() const;
    [[nodiscard]] bool instancesVisible() const;
    [[nodiscard]] bool eqBandControlsDock() const;
    /** The stored size-combo index, unclamped; callers limit it. */
    [[nodiscard]] int sizePreset() const;
    /** Saved window width in pixels, unclamped; −1 when no size was saved. */
    [[nodiscard]] int editorWidth() const;
    /** Saved window height in pixels, unclamped; −1 when no size was saved. */
    [[nodiscard]] int editorHeight() const;

    void setThemeId (int id);
    void setMutedColors (bool muted);
    void setTooltipsEnabled (bool enabled);
    void setAnalyzerBackground (const juce::String& background);
    void setInstancesVisible (bool visible);
    void setEqBandControlsDock (bool docked);
    void setSizePreset (int index);
    void setEditorWidth (int width);
    void setEditorHeight (int height);

    /** The file this object reads and writes. */
    [[nodiscard]] juce::File file() const;

private:
    void store (const juce::String& key, const juce::var& value);

    std::unique_ptr<juce::PropertiesFile> properties;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VornPrefs)
};

} // namespace qn::vorn::ui
