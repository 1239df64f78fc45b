#pragma once

#include "ui/ModulePrefs.h"

namespace gate::ui
{

/** The gate editor's per-user preferences: "gate.xml" in a folder. The stored editor size never
    includes the drawer; 900 x 588 by default. Message thread only.
*/
class GatePrefs final : public qn::ui::ModulePrefs
{
public:
    GatePrefs (const juce::File& folder, bool writable);

    /** Written whenever the drawer opens or closes; the editor never reads it back. */
    [[nodiscard]] bool drawerOpen() const;
    void setDrawerOpen (bool open);
};

} // namespace gate::ui
