#include "modules/comp/CompPrefs.h"

#include "ui/PreferencesFile.h"

namespace qn::comp::ui
{

CompPrefs::CompPrefs (const juce::File& folder, bool writable)
    : file (qn::ui::openPreferencesFile (folder, "comp.xml", "Quarnel Comp", writable))
{
}

void CompPrefs::store (const juce::String& key, const juce::var& value)
{
    qn::ui::storeAndSave (*file, key, value);
}

std::pair<int, int> CompPrefs::editorSize() const
{
    return { file->getIntValue ("editorWidth", 900), file->getIntValue ("editorHeight", 588) };
}

void CompPrefs::setEditorSize (int width, int height)
{
    file->setValue ("editorWidth", width);
    store ("editorHeight", height);
}

int CompPrefs::themeId() const
{
    return qn::ui::readThemeId (*file);
}

void CompPrefs::setThemeId (int id) { store ("themeId", id); }

bool CompPrefs::mutedColors() const { return file->getBoolValue ("mutedColors", false); }
void CompPrefs::setMutedColors (bool muted) { store ("mutedColors", muted); }

bool CompPrefs::panelVisible() const { return file->getBoolValue ("panelVisible", false); }
void CompPrefs::setPanelVisible (bool visible) { store ("panelVisible", visible); }

bool CompPrefs::drawerOpen() const { return file->getBoolValue ("drawerOpen", false); }
void CompPrefs::setDrawerOpen (bool open) { store ("drawerOpen", open); }

bool CompPrefs::tooltipsEnabled() const { return file->getBoolValue ("tooltipsEnabled", true); }
void CompPrefs::setTooltipsEnabled (bool enabled) { store ("tooltipsEnabled", enabled); }

} // namespace qn::comp::ui
