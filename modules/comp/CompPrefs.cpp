/*
 * Reads and stores the compressor editor's two boolean preferences through the shared module
 * preferences store.
 */
#include "modules/comp/CompPrefs.h"

namespace qn::comp::ui
{

// Passes the file name, the window title and the default core size of 900 × 588 to the base store.
CompPrefs::CompPrefs (const juce::File& folder, bool writable)
    : ModulePrefs (folder, writable, { "comp.xml", "Quarnel Comp", 900, 588 })
{
}

// Both flags read as false when the key is absent.
bool CompPrefs::panelVisible() const { return properties().getBoolValue ("panelVisible", false); }
void CompPrefs::setPanelVisible (bool visible) { store ("panelVisible", visible); }

bool CompPrefs::drawerOpen() const { return properties().getBoolValue ("drawerOpen", false); }
void CompPrefs::setDrawerOpen (bool open) { store ("drawerOpen", open); }

} // namespace qn::comp::ui
