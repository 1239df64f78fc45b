#pragma once

#include "modules/eq/view/AnalyzerGround.h"
#include "ui/ModulePrefs.h"

namespace qn::ui
{

/** The EQ editor's per-user preferences: "eq.xml" in a folder. Its editor size is the content size of
    the window (without instance panel and dock), 1100 x 600 by default. A writable store writes the
    file after every change and when it is destroyed, creating the folder; a read-only one (an editor
    embedded in the chain) changes values in memory only. Message thread only.
*/
class Prefs final : public ModulePrefs
{
public:
    Prefs (const juce::File& folder, bool writable);

    [[nodiscard]] bool metersVisible() const;
    void setMetersVisible (bool visible);

    [[nodiscard]] bool panelVisible() const;
    void setPanelVisible (bool visible);

    [[nodiscard]] bool bandControlsDock() const;
    void setBandControlsDock (bool docked);

    /** Only the exact text "lighter" reads as Lighter. */
    [[nodiscard]] model::AnalyzerGround analyzerBackground() const;
    void setAnalyzerBackground (model::AnalyzerGround ground);
};

} // namespace qn::ui
