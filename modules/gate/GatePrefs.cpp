/*
 * Gate editor preferences, kept in gate.xml with a 900 by 588 default size, plus a drawer flag.
 */
#include "modules/gate/GatePrefs.h"

namespace gate::ui
{

GatePrefs::GatePrefs (const juce::File& folder, bool writable)
    : ModulePrefs (folder, writable, { "gate.xml", "Quarnel Gate", 900, 588 })
{
}

// Reads as closed when the key was never stored.
bool GatePrefs::drawerOpen() const { return properties().getBoolValue ("drawerOpen", false); }
void GatePrefs::setDrawerOpen (bool open) { store ("drawerOpen", open); }

} // namespace gate::ui
