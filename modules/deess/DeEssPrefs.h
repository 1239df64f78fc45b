#pragma once

#include "ui/ModulePrefs.h"

namespace deess::ui
{

/** The de-esser editor's per-user preferences: "deess.xml" in a folder, read when constructed (a missing
    or unreadable file gives the defaults). A writable store saves after every real change; a read-only
    one (an editor embedded in the chain) changes values in memory only. Message thread only.
    The stored size is the core size of the editor, without the drawer. */
class DeEssPrefs final : public qn::ui::ModulePrefs
{
public:
    DeEssPrefs (const juce::File& folder, bool allowWrite);

    [[nodiscard]] bool drawerOpen() const;
    void setDrawerOpen (bool open);
};

} // namespace deess::ui
