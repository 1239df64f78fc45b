#include "modules/eq/Prefs.h"

namespace qn::ui
{

Prefs::Prefs (const juce::File& folder, bool writable)
    : ModulePrefs (folder, writable, { "eq.xml", "Quarnel EQ", 1100, 600 })
{
}

bool Prefs::metersVisible() const { return properties().getBoolValue ("metersVisible", true); }
void Prefs::setMetersVisible (bool visible) { store ("metersVisible", visible); }

bool Prefs::panelVisible() const { return properties().getBoolValue ("panelVisible", false); }
void Prefs::setPanelVisible (bool visible) { store ("panelVisible", visible); }

bool Prefs::bandControlsDock() const { return properties().getBoolValue ("bandControlsDock", false); }
void Prefs::setBandControlsDock (bool docked) { store ("bandControlsDock", docked); }

model::AnalyzerGround Prefs::analyzerBackground() const
{
    return properties().getValue ("analyzerBackground", "dark") == "lighter" ? model::AnalyzerGround::lighter : model::AnalyzerGround::dark;
}

void Prefs::setAnalyzerBackground (model::AnalyzerGround ground)
{
    store ("analyzerBackground", ground == model::AnalyzerGround::lighter ? "lighter" : "dark");
}

} // namespace qn::ui
