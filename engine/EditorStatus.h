#pragma once

#include <cstdint>

namespace qn::vorn
{

/** A module editor's display state, as its adapter reports it. */
struct EditorStatus
{
    bool liveDisplayRunning = false;   ///< at least one live display runs its timer
    bool ownsTooltipWindow = false;    ///< only when the editor runs outside the chain
    int32_t tooltipDelayMs = 0;
    int32_t themeIndex = 0;            ///< first theme id whose accent the editor shows, else 1
    bool mutedColors = false;
    bool standaloneControlsHidden = false;
    bool headerVisible = false;
    int32_t selectedBand = -1;         ///< −1 for modules without bands
    bool hasDrawer = false;
    bool drawerOpen = false;
    bool secondaryPanelVisible = false;
};

} // namespace qn::vorn
