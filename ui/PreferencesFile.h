#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace qn::ui
{

/** A module editor's XML properties file `fileName` in `folder`, read at once (missing or unreadable:
    empty). One that is not writable never touches the disk. */
[[nodiscard]] std::unique_ptr<juce::PropertiesFile> openPreferencesFile (const juce::File& folder,
                                                                        const juce::String& fileName,
                                                                        const juce::String& applicationName,
                                                                        bool writable);

/** Stores one key and saves at once when its text changed, instead of after the file's own delay. */
void storeAndSave (juce::PropertiesFile& file, const juce::String& key, const juce::var& value);

/** "themeId" as a ThemeId 0..4; a stored value outside that range reads as 1. */
[[nodiscard]] int readThemeId (const juce::PropertiesFile& file);

} // namespace qn::ui
