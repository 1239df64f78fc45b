/*
 * Paints a toggle as a pill whose fill and caption follow its state. With warnWhenOff set, an off
 * button stays lit in the theme's clip colour instead of the accent.
 */
#include "editor/ModulePowerButton.h"

#include "ui/StudioGlassLookAndFeel.h"

namespace qn::vorn::ui
{

ModulePowerButton::ModulePowerButton (const qn::ui::Theme& themeToUse)
    : theme (&themeToUse)
{
    // The caption reads OFF until the owner sets its own.
    setButtonText ("OFF");
}

void ModulePowerButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto bounds = getLocalBounds().toFloat().reduced (0.5f);

    const auto on = getToggleState();
    const auto warn = warnWhenOff && ! on;
    const auto lit = on || warn;

    qn::ui::paintPillBackground (g, bounds, *theme, lit, highlighted, down, warn ? theme->clip : theme->accent, true);
    qn::ui::paintPillText (g, bounds, *theme, lit, highlighted, isEnabled(), getButtonText(), true);
}

} // namespace qn::vorn::ui
