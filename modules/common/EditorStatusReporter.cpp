/*
 * Copies what a module editor reports about its display, tooltips, theme, header, drawer, band and
 * panel into the chain's EditorStatus value, through the EditorStatusReporter interface alone.
 * Editors that do not override the drawer, panel and band queries report false and -1.
 */
#include "modules/common/EditorStatusReporter.h"

namespace qn::vorn
{

EditorStatus editorStatusOf (const qn::ui::EditorStatusReporter& editor)
{
    // Fetched once so that the theme index and the muted colours describe the same theme object.
    const auto& theme = editor.currentTheme();
    EditorStatus status;
    status.liveDisplayRunning = editor.liveDisplayRunning();
    status.ownsTooltipWindow = editor.ownsTooltipWindow();
    status.tooltipDelayMs = editor.tooltipDelay();
    status.themeIndex = qn::ui::themeIdOf (theme);
    status.mutedColors = theme.muted;
    status.standaloneControlsHidden = editor.standaloneControlsHidden();
    status.headerVisible = editor.isLockupVisible();
    status.selectedBand = editor.selectedBand();
    status.hasDrawer = editor.hasDrawer();
    status.drawerOpen = editor.isDrawerOpen();
    status.secondaryPanelVisible = editor.secondaryPanelVisible();
    return status;
}

} // namespace qn::vorn
