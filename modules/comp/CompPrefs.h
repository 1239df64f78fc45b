#pragma once

#include "ui/ModulePrefs.h"

namespace qn::comp::ui
{

/** The compressor editor's per-user settings: "comp.xml" in a folder, read when constructed (a missing or
    unreadable file gives the defaults). Every setter saves at once; a store that may not write (an
    editor embedded in the chain) keeps its changes in memory only. Message thread only.
    The stored size is the core size of the editor, without instance panel and drawer. */
class CompPrefs final : public qn::ui::ModulePrefs
{
public:
    CompPrefs (const juce::File& folder, bool writable);

    [[nodiscard]] bool panelVisible() const;
    void setPanelVisible (bool visible);

    [[nodiscard]] bool drawerOpen() const;
    void setDrawerOpen (bool open);
};

} // namespace qn::comp::ui
