#include "modules/eq/Prefs.h"

#include "ui/PreferencesFile.h"

namespace qn::ui
{

Prefs::Prefs (const juce::File& folder, bool writableToUse)
    : file (openPreferencesFile (folder, "eq.xml", "Quarnel EQ", writableToUse)),
      writable (writableToUse)
{
}

juce::File Prefs::defaultFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Quarnel");
}

void Prefs::store (const juce::String& key, const juce::var& value)
{
    storeAndSave (*file, key, value);
}

std::pair<int, int> Prefs::editorSize() const
{
    return { file->getIntValue ("editorWidth", 1100), file->getIntValue ("editorHeight", 600) };
}

void Prefs::setEditorSize (int width, int height)
{
    file->setValue ("editorWidth", width);
    store ("editorHeight", height);
}

int Prefs::themeId() const
{
    return readThemeId (*file);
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
    return file->getValue ("analyzerBackground", "dark") == "lighter" ? model::AnalyzerGround::lighter : model::AnalyzerGround::dark;
}

void Prefs::setAnalyzerBackground (model::AnalyzerGround ground)
{
    store ("analyzerBackground", ground == model::AnalyzerGround::lighter ? "lighter" : "dark");
}

} // namespace qn::ui
