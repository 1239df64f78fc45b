/*
 * Stores the drawer flag under "drawerOpen" in the base's "deess.xml" properties; it reads false
 * until first set.
 */
#include "modules/deess/DeEssPrefs.h"

namespace deess::ui
{

DeEssPrefs::DeEssPrefs (const juce::File& folder, bool allowWrite)
    : ModulePrefs (folder, allowWrite, { "deess.xml", "Quarnel De-Ess", 900, 588 })
{
}

bool DeEssPrefs::drawerOpen() const { return properties().getBoolValue ("drawerOpen", false); }
void DeEssPrefs::setDrawerOpen (bool open) { store ("drawerOpen", open); }

} // namespace deess::ui
