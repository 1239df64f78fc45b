#pragma once

#include "ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace qn::vorn::ui
{

/** A module's ON/OFF pill: a toggle drawn as a pill with a status dot; its owner sets the caption. With
    `warnWhenOff` the pill stays lit while off and its dot turns the clip colour.
*/
class ModulePowerButton final : public juce::ToggleButton
{
public:
    explicit ModulePowerButton (const qn::ui::Theme& theme);

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    bool warnWhenOff = false;
    const qn::ui::Theme* theme;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModulePowerButton)
};

} // namespace qn::vorn::ui
