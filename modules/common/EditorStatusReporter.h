#pragma once

#include "engine/EditorStatus.h"
#include "ui/Theme.h"

namespace qn::ui
{

/** What a module editor tells the chain about its display; each module adapter reads the chain's
    EditorStatus from it (editorStatusOf). Message thread only.
*/
class EditorStatusReporter
{
public:
    virtual ~EditorStatusReporter() = default;

    /** At least one live display runs its timer. */
    [[nodiscard]] virtual bool liveDisplayRunning() const = 0;

    /** The editor has its own tooltip window (only when it runs outside the chain). */
    [[nodiscard]] virtual bool ownsTooltipWindow() const = 0;

    /** Milliseconds before a tooltip shows; the largest int while tooltips are off. */
    [[nodiscard]] virtual int tooltipDelay() const = 0;

    [[nodiscard]] virtual const Theme& currentTheme() const = 0;

    /** None of the controls of an editor on its own (size, theme, tooltips) is visible, as when embedded. */
    [[nodiscard]] virtual bool standaloneControlsHidden() const = 0;

    [[nodiscard]] virtual bool isLockupVisible() const = 0;

    /** Editors with a drawer, a second panel or bands override these. */
    [[nodiscard]] virtual bool hasDrawer() const { return false; }
    [[nodiscard]] virtual bool isDrawerOpen() const { return false; }
    [[nodiscard]] virtual bool secondaryPanelVisible() const { return false; }
    [[nodiscard]] virtual int selectedBand() const { return -1; }
};

} // namespace qn::ui

namespace qn::vorn
{

/** The status the chain shows for a module editor; the theme is reported as the first theme id whose
    accent it shows (else 1). */
[[nodiscard]] EditorStatus editorStatusOf (const qn::ui::EditorStatusReporter& editor);

} // namespace qn::vorn
