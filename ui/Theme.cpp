/*
 * Builds the colour sets that editors draw with. themePalette picks one of five fixed palettes by
 * ThemeId through the local palette helper, which makes the 24-bit values opaque and fills the
 * fields every palette shares, starting meter equal to accent. makeTheme starts from that base
 * and, when muted, lowers the saturation of the accent family, or swaps in fixed shades for amber.
 * themeIdOf works backwards by rebuilding each theme with the same muted flag and comparing
 * accents. Band and placement colours come from fixed tables, and band colours are muted by the
 * same factor.
 */
#include "ui/Theme.h"

namespace qn::ui
{
namespace
{
// Saturation factor of the muted variant, for the accent family and the band colours alike.
constexpr float mutedSaturation = 0.55f;

juce::Colour rgb (juce::uint32 value) noexcept
{
    // ORs in a full alpha byte so the tables can list plain RGB, e.g. 0x38BDF8 becomes 0xFF38BDF8.
    return juce::Colour (0xff000000u | value);
}

Theme palette (juce::uint32 background,
               juce::uint32 panel,
               juce::uint32 raised,
               juce::uint32 text,
               juce::uint32 textDim,
               juce::uint32 accent,
               juce::uint32 accentDeep,
               juce::uint32 accentBright,
               juce::uint32 grid,
               juce::uint32 surface) noexcept
{
    Theme t;
    t.background = rgb (background);
    t.panel = rgb (panel);
    t.raised = rgb (raised);
    t.text = rgb (text);
    t.textDim = rgb (textDim);
    t.accent = rgb (accent);
    t.accentDeep = rgb (accentDeep);
    t.accentBright = rgb (accentBright);
    t.grid = rgb (grid);
    // Both branches of makeTheme change meter exactly as they change accent, so the two stay equal
    // in every theme.
    t.meter = rgb (accent);
    t.clip = rgb (0xFF6B6B);
    t.highlight = juce::Colour (0xffffffffu);
    t.hairline = juce::Colour (0x16ffffffu);
    t.surface = rgb (surface);
    t.muted = false;
    return t;
}
} // namespace

const std::array<juce::String, 5> themeNames { "Verdant", "Aqua", "Violet", "Amber", "Neutral" };

const std::array<juce::Colour, 8> bandPalette { rgb (0xFF5252), rgb (0xFF9D33), rgb (0xFFCC29), rgb (0x4ADE68),
                                                rgb (0x22D3EE), rgb (0x3B9EFF), rgb (0xA374FC), rgb (0xF9548F) };

Theme themePalette (ThemeId id) noexcept
{
    switch (id)
    {
        case ThemeId::aqua:
            return palette (0x060708, 0x0A0C0E, 0x0E1214, 0xE9F1F4, 0x9AA7AC, 0x38BDF8, 0x278FC0, 0x6CD8FF, 0x52595D, 0x15191D);
        case ThemeId::violet:
            return palette (0x070609, 0x0B0A0E, 0x100E14, 0xEEEAF4, 0xA59EAC, 0xA78BFA, 0x7C5CD4, 0xC3B0FF, 0x56515D, 0x17141C);
        case ThemeId::amber:
            return palette (0x080706, 0x0D0B08, 0x12100B, 0xF3EEE6, 0xABA294, 0xFAAC27, 0xC48300, 0xFFC576, 0x5A544B, 0x1A1713);
        case ThemeId::neutral:
            return palette (0x070707, 0x0B0B0C, 0x101012, 0xEDEDEE, 0xA2A2A5, 0xD8DADC, 0xA4A7AA, 0xF2F3F4, 0x565658, 0x161619);
        case ThemeId::verdant:
        // Any id outside the five enumerators falls through to Verdant.
        default:
            return palette (0x060807, 0x0A0D0C, 0x0F1311, 0xEAEFEC, 0x9CA6A1, 0x3DDC84, 0x2A9D63, 0x6AF0A6, 0x545957, 0x151A18);
    }
}

Theme makeTheme (ThemeId id, bool muted) noexcept
{
    auto t = themePalette (id);

    // The base palette already has muted false, so it is returned unchanged.
    if (! muted)
        return t;

    t.muted = true;

    if (id == ThemeId::amber)
    {
        // Desaturated amber turns muddy; it has hand-picked muted shades instead.
        t.accent = rgb (0xE4B474);
        t.accentDeep = rgb (0xB28A54);
        t.accentBright = rgb (0xEECA9C);
        t.meter = rgb (0xE4B474);
        return t;
    }

    // Multiplies the saturation by 0.55, so a colour at saturation 0.8 ends at 0.44.
    t.accent = t.accent.withMultipliedSaturation (mutedSaturation);
    t.accentDeep = t.accentDeep.withMultipliedSaturation (mutedSaturation);
    t.accentBright = t.accentBright.withMultipliedSaturation (mutedSaturation);
    t.meter = t.meter.withMultipliedSaturation (mutedSaturation);
    return t;
}

int themeIdOf (const Theme& theme) noexcept
{
    // Only the accent is compared, against themes built with the same muted flag, and the first
    // match in ThemeId order wins.
    for (int id = 0; id < 5; ++id)
        if (makeTheme (static_cast<ThemeId> (id), theme.muted).accent == theme.accent)
            return id;

    return 1;
}

juce::Colour Theme::bandColour (int band) const noexcept
{
    // jmax turns negatives into 0 and & 7 wraps the index, so band 9 gives entry 1 and band -3
    // gives entry 0.
    const auto colour = bandPalette[(size_t) (juce::jmax (band, 0) & 7)];
    return muted ? colour.withMultipliedSaturation (mutedSaturation) : colour;
}

juce::Colour placementColours (int placement) noexcept
{
    switch (placement)
    {
        case 1: return rgb (0xFF9838);
        case 2: return rgb (0x29B6FF);
        case 3: return rgb (0x4DDB84);
        case 4: return rgb (0xF07AAB);
        // Covers 0 and every value outside 1..4.
        default: return rgb (0x7D848C);
    }
}

} // namespace qn::ui
