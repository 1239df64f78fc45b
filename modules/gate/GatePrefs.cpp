#include "modules/gate/GatePrefs.h"

namespace gate::ui
{

namespace
{
juce::PropertiesFile::Options optionsFor (const juce::File& folder, bool writable)
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Quarnel Gate";
    options.filenameSuffix = "xml";
    options.folderName = folder.getFullPathName();
    options.osxLibrarySubFolder = "Application Support";
    options.doNotSave = ! writable;
    return options;
}
} // namespace

GatePrefs::GatePrefs (const juce::File& folder, bool writableToUse)
    : file (std::make_unique<juce::PropertiesFile> (folder.getChildFile ("gate.xml"), optionsFor (folder, writableToUse))),
      writable (writableToUse)
{
}

void GatePrefs::store (const juce::String& key, const juce::var& value)
{
    file->setValue (key, value);
    file->saveIfNeeded();
}

std::pair<int, int> GatePrefs::editorSize() const
{
    return { file->getIntValue ("editorWidth", 900), file->getIntValue ("editorHeight", 588) };
}

void GatePrefs::setEditorSize (int width, int height)
{
    file->setValue ("editorWidth", width);
    store ("editorHeight", height);
}

bool GatePrefs::drawerOpen() const { return file->getBoolValue ("drawerOpen", false); }
void GatePrefs::setDrawerOpen (bool open) { store ("drawerOpen", open); }

int GatePrefs::themeId() const
{
    const auto id = file->getIntValue ("themeId", 1);
    return id < 0 || id > 4 ? 1 : id;
}

void GatePrefs::setThemeId (int id) { store ("themeId", id); }

bool GatePrefs::tooltipsEnabled() const { return file->getBoolValue ("tooltipsEnabled", true); }
void GatePrefs::setTooltipsEnabled (bool enabled) { store ("tooltipsEnabled", enabled); }

bool GatePrefs::mutedColors() const { return file->getBoolValue ("mutedColors", false); }
void GatePrefs::setMutedColors (bool muted) { store ("mutedColors", muted); }

} // namespace gate::ui
