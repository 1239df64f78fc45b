#include "modules/limit/LimitPrefs.h"

namespace qn::limit::ui
{
namespace
{
    juce::PropertiesFile::Options optionsFor (const juce::File& folder, bool writable)
    {
        juce::PropertiesFile::Options options;
        options.applicationName = "Quarnel Limit";
        options.filenameSuffix = "xml";
        options.folderName = folder.getFullPathName();
        options.osxLibrarySubFolder = "Application Support";
        options.doNotSave = ! writable;
        return options;
    }
} // namespace

LimitPrefs::LimitPrefs (const juce::File& folder, bool writable)
    : file (std::make_unique<juce::PropertiesFile> (folder.getChildFile ("limit.xml"), optionsFor (folder, writable)))
{
}

void LimitPrefs::store (const juce::String& key, const juce::var& value)
{
    file->setValue (key, value);
    [[maybe_unused]] const auto saved = file->saveIfNeeded();
}

std::pair<int, int> LimitPrefs::editorSize() const
{
    return { file->getIntValue ("editorWidth", 560), file->getIntValue ("editorHeight", 466) };
}

void LimitPrefs::setEditorSize (int width, int height)
{
    file->setValue ("editorWidth", width);
    store ("editorHeight", height);
}

int LimitPrefs::themeId() const
{
    const auto id = file->getIntValue ("themeId", 1);
    return id < 0 || id > 4 ? 1 : id;
}

void LimitPrefs::setThemeId (int id) { store ("themeId", id); }

bool LimitPrefs::panelVisible() const { return file->getBoolValue ("panelVisible", false); }
void LimitPrefs::setPanelVisible (bool visible) { store ("panelVisible", visible); }

bool LimitPrefs::tooltipsEnabled() const { return file->getBoolValue ("tooltipsEnabled", true); }
void LimitPrefs::setTooltipsEnabled (bool enabled) { store ("tooltipsEnabled", enabled); }

bool LimitPrefs::mutedColors() const { return file->getBoolValue ("mutedColors", false); }
void LimitPrefs::setMutedColors (bool muted) { store ("mutedColors", muted); }

} // namespace qn::limit::ui
