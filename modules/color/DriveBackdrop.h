#pragma once

#include "ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace qn::color
{

/** The disc behind the Drive knob, in the theme's panel colour. Keeps a pointer to the owner's Theme. */
class DriveBackdrop final : public juce::Component
{
public:
    explicit DriveBackdrop (const qn::ui::Theme& themeToUse) : theme (&themeToUse) {}

    void paint (juce::Graphics& g) override
    {
        g.setColour (theme->panel);
        g.fillEllipse (getLocalBounds().toFloat());
    }

private:
    const qn::ui::Theme* theme;
};

} // namespace qn::color
