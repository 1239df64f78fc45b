/*
 * Opens an editor's XML preferences file, writes single keys to it at once and reads its theme
 * number. The other two functions act on the PropertiesFile that openPreferencesFile returns.
 */
#include "ui/PreferencesFile.h"

namespace qn::ui
{

// The file is named explicitly, so the application name plays no part in finding it.
std::unique_ptr<juce::PropertiesFile> openPreferencesFile (const juce::File& folder,
                                                          const juce::String& fileName,
                                                          const juce::String& applicationName,
                                                          bool writable)
{
    juce::PropertiesFile::Options options;
    options.applicationName = applicationName;
    options.filenameSuffix = "xml";
    options.folderName = folder.getFullPathName();
    options.osxLibrarySubFolder = "Application Support";
    // With doNotSave set, saving a read-only file never writes to disk.
    options.doNotSave = ! writable;
    return std::make_unique<juce::PropertiesFile> (folder.getChildFile (fileName), options);
}

void storeAndSave (juce::PropertiesFile& file, const juce::String& key, const juce::var& value)
{
    file.setValue (key, value);
    [[maybe_unused]] const auto saved = file.saveIfNeeded();
}

int readThemeId (const juce::PropertiesFile& file)
{
    const auto id = file.getIntValue ("themeId", 1);
    // Example: a stored 7 or -2 reads as 1, and a missing key takes the default 1.
    return id < 0 || id > 4 ? 1 : id;
}

} // namespace qn::ui
