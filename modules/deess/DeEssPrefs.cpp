#include "modules/deess/DeEssPrefs.h"

#include "modules/eq/Prefs.h"

namespace deess::ui
{

DeEssPrefs::DeEssPrefs (const juce::File& folder, bool allowWrite)
    : properties (qn::ui::openPreferenceFile (folder, "deess.xml", "Quarnel De-Ess", allowWrite))
{
}

DeEssPrefs::~DeEssPrefs() = default;

juce::File DeEssPrefs::defaultFolder() { return qn::ui::Prefs::defaultFolder(); }

void DeEssPrefs::store (const juce::String& key, const juce::var& value)
{
    properties->setValue (key, value);
    [[maybe_unused]] const auto saved = properties->saveIfNeeded();
}

std::pair<int, int> DeEssPrefs::editorSize() const
{
    return { properties->getIntValue ("editorWidth", 900), properties->getIntValue ("editorHeight", 588) };
}

void DeEssPrefs::setEditorSize (int width, int height)
{
    properties->setValue ("editorWidth", width);
    store ("editorHeight", height);
}

bool DeEssPrefs::drawerOpen() const { return properties->getBoolValue ("drawerOpen", false); }
void DeEssPrefs::setDrawerOpen (bool open) { store ("drawerOpen", open); }

int DeEssPrefs::themeId() const
{
    const auto id = properties->getIntValue ("themeId", 1);
    return id >= 0 && id <= 4 ? id : 1;
}

void DeEssPrefs::setThemeId (int id) { store ("themeId", id); }

bool DeEssPrefs::tooltipsEnabled() const { return properties->getBoolValue ("tooltipsEnabled", true); }
void DeEssPrefs::setTooltipsEnabled (bool enabled) { store ("tooltipsEnabled", enabled); }

bool DeEssPrefs::mutedColors() const { return properties->getBoolValue ("mutedColors", false); }
void DeEssPrefs::setMutedColors (bool muted) { store ("mutedColors", muted); }

} // namespace deess::ui
