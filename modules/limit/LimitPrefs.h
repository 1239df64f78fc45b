#pragma once

#include "ui/ModulePrefs.h"

namespace qn::limit::ui
{

/** The limiter editor's per-user preferences: "limit.xml" in a folder, read when constructed (a
    missing or unreadable file gives the defaults). A writable store saves after every change; a
    read-only one (an editor embedded in the chain) keeps changes in memory and never writes.
    The stored size is the content size, without the instance list. Message thread only. */
class LimitPrefs final : public qn::ui::ModulePrefs
{
public:
    LimitPrefs (const juce::File& folder, bool writable);

    [[nodiscard]] bool panelVisible() const;
    void setPanelVisible (bool visible);
};

} // namespace qn::limit::ui
