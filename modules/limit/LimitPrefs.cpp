/*
 * Limiter editor preferences in "limit.xml" with 560 and 466, the Medium preset's size, plus a
 * panel flag that is off when unset.
 */
#include "modules/limit/LimitPrefs.h"

namespace qn::limit::ui
{

LimitPrefs::LimitPrefs (const juce::File& folder, bool writable)
    : ModulePrefs (folder, writable, { "limit.xml", "Quarnel Limit", 560, 466 })
{
}

bool LimitPrefs::panelVisible() const { return properties().getBoolValue ("panelVisible", false); }
void LimitPrefs::setPanelVisible (bool visible) { store ("panelVisible", visible); }

} // namespace qn::limit::ui
