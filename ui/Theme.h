#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace qn::ui
{

/** The five built-in themes, in the order the theme menu lists them. */
enum class ThemeId : int
{
    verdant = 0,
    aqua = 1,
    violet = 2,
    amber = 3,
    neutral = 4
};

/** The theme every editor starts with. */
inline constexpr ThemeId defaultThemeId = ThemeId::aqua;

/** A theme and its muted switch, as the theme menu offers them. */
struct ThemeChoice
{
    ThemeId id = defaultThemeId;
    bool muted = false;
};

/** The colours an editor and its widgets draw with. Widgets keep a reference to their editor's
    Theme and read it at each paint; an editor replaces the whole value on a theme change. */
struct Theme
{
    juce::Colour background;
    juce::Colour panel;
    juce::Colour raised;
    juce::Colour text;
    juce::Colour textDim;
    juce::Colour accent;
    juce::Colour accentDeep;
    juce::Colour accentBright;
    juce::Colour grid;
    juce::Colour meter;
    juce::Colour clip;
    juce::Colour highlight;
    juce::Colour hairline;
    juce::Colour surface;
    bool muted = false;

    /** Colour of EQ band `band` (0-based, wrapping every eight bands; negative counts as 0),
        desaturated while the theme is muted. */
    [[nodiscard]] juce::Colour bandColour (int band) const noexcept;

    bool operator== (const Theme&) const = default;
};

/** The base palette of a theme, never muted; an id outside 0..4 gives Verdant. */
[[nodiscard]] Theme themePalette (ThemeId id) noexcept;

/** The palette of a theme with the muted rule applied when `muted` is set. */
[[nodiscard]] Theme makeTheme (ThemeId id, bool muted) noexcept;

/** The ThemeId a theme made by makeTheme was made from, told by its accent; 1 (Aqua) when none matches. */
[[nodiscard]] int themeIdOf (const Theme& theme) noexcept;

/** The five theme names in ThemeId order. */
extern const std::array<juce::String, 5> themeNames;

/** The eight EQ band colours. */
extern const std::array<juce::Colour, 8> bandPalette;

/** Colour of an EQ band placement value (1 Left, 2 Right, 3 Mid, 4 Side; anything else is Stereo grey). */
[[nodiscard]] juce::Colour placementColours (int placement) noexcept;

} // namespace qn::ui
