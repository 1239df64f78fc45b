/*
 * Keeps per-user EQ preferences in an XML properties file named "eq.xml" inside a given folder.
 * Each setter writes and saves at once through store, and each getter supplies its own default.
 * When the file is opened read-only, doNotSave keeps changes in memory only.
 */
#include "modules/eq/Prefs.h"

namespace qn::ui
{

// The options alone would name the file after the application; the file is given instead.
std::unique_ptr<juce::PropertiesFile> openPreferenceFile (const juce::File& folder,
                                                          const juce::String& fileName,
                                                          const juce::String& applicationName,
                                                          bool writable)
{
    juce::PropertiesFile::Options options;
    options.applicationName = applicationName;
    options.filenameSuffix = "xml";
    options.folderName = folder.getFullPathName();
    options.osxLibrarySubFolder = "Application Support";
    // With doNotSave set, saving writes nothing to disk.
    options.doNotSave = ! writable;
    return std::make_unique<juce::PropertiesFile> (folder.getChildFile (fileName), options);
}

Prefs::Prefs (const juce::File& folder, bool writableToUse)
    : file (openPreferenceFile (folder, "eq.xml", "Quarnel EQ", writableToUse)),
      writable (writableToUse)
{
}

juce::File Prefs::defaultFolder()
{
    // The default folder is "Quarnel" under the user's application data directory.
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Quarnel");
}

void Prefs::store (const juce::String& key, const juce::var& value)
{
    file->setValue (key, value);
    file->saveIfNeeded();
}

std::pair<int, int> Prefs::editorSize() const
{
    return { file->getIntValue ("editorWidth", 1100), file->getIntValue ("editorHeight", 600) };
}

void Prefs::setEditorSize (int width, int height)
{
    // Width is set without saving; storing the height then saves both values in one write.
    file->setValue ("editorWidth", width);
    store ("editorHeight", height);
}

int Prefs::themeId() const
{
    const auto id = file->getIntValue ("themeId", 1);
    // A stored id outside 0..4 falls back to 1, the default.
    return id < 0 || id > 4 ? 1 : id;
}

void Prefs::setThemeId (int id) { store ("themeId", id); }

bool Prefs::metersVisible() const { return file->getBoolValue ("metersVisible", true); }
void Prefs::setMetersVisible (bool visible) { store ("metersVisible", visible); }

bool Prefs::panelVisible() const { return file->getBoolValue ("panelVisible", false); }
void Prefs::setPanelVisible (bool visible) { store ("panelVisible", visible); }

bool Prefs::bandControlsDock() const { return file->getBoolValue ("bandControlsDock", false); }
void Prefs::setBandControlsDock (bool docked) { store ("bandControlsDock", docked); }

bool Prefs::tooltipsEnabled() const { return file->getBoolValue ("tooltipsEnabled", true); }
void Prefs::setTooltipsEnabled (bool enabled) { store ("tooltipsEnabled", enabled); }

bool Prefs::mutedColors() const { return file->getBoolValue ("mutedColors", false); }
void Prefs::setMutedColors (bool muted) { store ("mutedColors", muted); }

model::AnalyzerGround Prefs::analyzerBackground() const
{
    // Any stored value other than "lighter", including unknown strings, reads as dark.
    return file->getValue ("analyzerBackground", "dark") == "lighter" ? model::AnalyzerGround::lighter : model::AnalyzerGround::dark;
}

void Prefs::setAnalyzerBackground (model::AnalyzerGround ground)
{
    store ("analyzerBackground", ground == model::AnalyzerGround::lighter ? "lighter" : "dark");
}

} // namespace qn::ui
