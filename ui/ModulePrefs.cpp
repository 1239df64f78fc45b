/*
 * Wraps a PropertiesFile for a named file in a given folder and reads and writes the editor size,
 * theme, tooltip and muted-colour keys through it. Every setter goes through store, which saves at
 * once unless the store is read-only, in which case the options forbid saving.
 */
#include "ui/ModulePrefs.h"

namespace qn::ui
{

namespace
{
juce::PropertiesFile::Options optionsFor (const juce::File& folder, bool writable, const char* applicationName)
{
    juce::PropertiesFile::Options options;
    options.applicationName = applicationName;
    options.filenameSuffix = "xml";
    options.folderName = folder.getFullPathName();
    options.osxLibrarySubFolder = "Application Support";
    // With doNotSave set, saveIfNeeded writes nothing, so a read-only store keeps its changes in
    // memory only.
    options.doNotSave = ! writable;
    return options;
}
} // namespace

// The options-only constructor would name the file after the application; the file is given instead.
ModulePrefs::ModulePrefs (const juce::File& folder, bool writableToUse, const FileIdentity& identity)
    : file (std::make_unique<juce::PropertiesFile> (folder.getChildFile (identity.fileName), optionsFor (folder, writableToUse, identity.applicationName))),
      writable (writableToUse),
      defaultWidth (identity.defaultWidth),
      defaultHeight (identity.defaultHeight)
{
}

ModulePrefs::~ModulePrefs() = default;

juce::File ModulePrefs::defaultFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Quarnel");
}

void ModulePrefs::store (const juce::String& key, const juce::var& value)
{
    file->setValue (key, value);
    // Saving on every change keeps the file current without any later save call.
    file->saveIfNeeded();
}

std::pair<int, int> ModulePrefs::editorSize() const
{
    return { file->getIntValue ("editorWidth", defaultWidth), file->getIntValue ("editorHeight", defaultHeight) };
}

void ModulePrefs::setEditorSize (int width, int height)
{
    file->setValue ("editorWidth", width);
    // The width is set without saving, and storing the height then writes both in one save.
    store ("editorHeight", height);
}

int ModulePrefs::themeId() const
{
    const auto id = file->getIntValue ("themeId", 1);
    // Only the five ids 0..4 are valid; a missing key and a stored 7 both read as 1.
    return id < 0 || id > 4 ? 1 : id;
}

void ModulePrefs::setThemeId (int id) { store ("themeId", id); }

bool ModulePrefs::tooltipsEnabled() const { return file->getBoolValue ("tooltipsEnabled", true); }
void ModulePrefs::setTooltipsEnabled (bool enabled) { store ("tooltipsEnabled", enabled); }

bool ModulePrefs::mutedColors() const { return file->getBoolValue ("mutedColors", false); }
void ModulePrefs::setMutedColors (bool muted) { store ("mutedColors", muted); }

} // namespace qn::ui
