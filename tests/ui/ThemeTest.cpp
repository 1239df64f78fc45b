/*
 * Checks each theme against a fixed table of ARGB values per colour role, reading roles through
 * pointers to Theme's colour members so one loop covers every role. It also checks how muting
 * changes themes: muted Amber takes fixed accent shades, while the other themes scale only the
 * accent family's saturation and keep every other role. Further tests pin the fallback for
 * out-of-range ids, the name order and default id, band colours repeating every eight bands, and
 * placement colours that do not depend on the theme.
 */
#include "ui/Theme.h"

#include <gtest/gtest.h>

namespace qn::ui
{
namespace
{
using Role = juce::Colour Theme::*;

// One row of expected colours: a name for failure messages, the Theme member to read, and that
// role's ARGB value in each theme, indexed by ThemeId value.
struct RoleColumn
{
    const char* name;
    Role role;
    std::array<juce::uint32, 5> argb; // Verdant, Aqua, Violet, Amber, Neutral
};

// clip, highlight and hairline hold the same value in every theme, and hairline's 0x16 alpha makes
// it the only translucent role here; accent and meter share values in every theme.
const std::vector<RoleColumn> paletteTable {
    { "background", &Theme::background, { 0xff060807, 0xff060708, 0xff070609, 0xff080706, 0xff070707 } },
    { "panel", &Theme::panel, { 0xff0a0d0c, 0xff0a0c0e, 0xff0b0a0e, 0xff0d0b08, 0xff0b0b0c } },
    { "raised", &Theme::raised, { 0xff0f1311, 0xff0e1214, 0xff100e14, 0xff12100b, 0xff101012 } },
    { "text", &Theme::text, { 0xffeaefec, 0xffe9f1f4, 0xffeeeaf4, 0xfff3eee6, 0xffededee } },
    { "textDim", &Theme::textDim, { 0xff9ca6a1, 0xff9aa7ac, 0xffa59eac, 0xffaba294, 0xffa2a2a5 } },
    { "accent", &Theme::accent, { 0xff3ddc84, 0xff38bdf8, 0xffa78bfa, 0xfffaac27, 0xffd8dadc } },
    { "accentDeep", &Theme::accentDeep, { 0xff2a9d63, 0xff278fc0, 0xff7c5cd4, 0xffc48300, 0xffa4a7aa } },
    { "accentBright", &Theme::accentBright, { 0xff6af0a6, 0xff6cd8ff, 0xffc3b0ff, 0xffffc576, 0xfff2f3f4 } },
    { "grid", &Theme::grid, { 0xff545957, 0xff52595d, 0xff56515d, 0xff5a544b, 0xff565658 } },
    { "meter", &Theme::meter, { 0xff3ddc84, 0xff38bdf8, 0xffa78bfa, 0xfffaac27, 0xffd8dadc } },
    { "clip", &Theme::clip, { 0xffff6b6b, 0xffff6b6b, 0xffff6b6b, 0xffff6b6b, 0xffff6b6b } },
    { "highlight", &Theme::highlight, { 0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff } },
    { "hairline", &Theme::hairline, { 0x16ffffff, 0x16ffffff, 0x16ffffff, 0x16ffffff, 0x16ffffff } },
    { "surface", &Theme::surface, { 0xff151a18, 0xff15191d, 0xff17141c, 0xff1a1713, 0xff161619 } },
};

// The only roles muting may change; every other role must come out of a muted theme unchanged.
const std::array<Role, 4> accentFamily { &Theme::accent, &Theme::accentDeep, &Theme::accentBright, &Theme::meter };

bool isAccentFamily (Role role)
{
    return std::find (accentFamily.begin(), accentFamily.end(), role) != accentFamily.end();
}

TEST (Theme, EveryPaletteEntryMatchesTheTable)
{
    // Ids 0 to 4 are cast straight to ThemeId, which assumes the enumerators follow the table's
    // column order, the order that NamesFollowTheMenuOrder pins through themeNames.
    for (int id = 0; id < 5; ++id)
    {
        const auto theme = themePalette (static_cast<ThemeId> (id));
        EXPECT_FALSE (theme.muted);

        for (const auto& column : paletteTable)
        {
            EXPECT_EQ ((theme.*column.role).getARGB(), column.argb[(size_t) id])
                << themeNames[(size_t) id] << " " << column.name;
        }

        // themePalette must equal the unmuted makeTheme, so either one gives the base colours.
        EXPECT_EQ (makeTheme (static_cast<ThemeId> (id), false), theme);
    }
}

TEST (Theme, MutedAmberUsesFixedShadesAndKeepsTheRest)
{
    const auto plain = makeTheme (ThemeId::amber, false);
    const auto muted = makeTheme (ThemeId::amber, true);

    EXPECT_TRUE (muted.muted);
    // Muted Amber uses fixed shades rather than the 0.55 desaturation, and meter again matches
    // accent.
    EXPECT_EQ (muted.accent.getARGB(), 0xffe4b474u);
    EXPECT_EQ (muted.accentDeep.getARGB(), 0xffb28a54u);
    EXPECT_EQ (muted.accentBright.getARGB(), 0xffeeca9cu);
    EXPECT_EQ (muted.meter.getARGB(), 0xffe4b474u);

    for (const auto& column : paletteTable)
    {
        if (! isAccentFamily (column.role))
        {
            EXPECT_EQ (muted.*column.role, plain.*column.role) << column.name;
        }
    }
}

TEST (Theme, MutedOtherThemesDesaturateExactlyTheAccentFamily)
{
    // Amber is left out because the fixed-shade test covers it.
    for (auto id : { ThemeId::verdant, ThemeId::aqua, ThemeId::violet, ThemeId::neutral })
    {
        const auto plain = makeTheme (id, false);
        const auto muted = makeTheme (id, true);
        EXPECT_TRUE (muted.muted);

        for (const auto& column : paletteTable)
        {
            const auto before = plain.*column.role;
            const auto after = muted.*column.role;
            const auto label = themeNames[(size_t) id] + " " + column.name;

            if (! isAccentFamily (column.role))
            {
                EXPECT_EQ (after, before) << label;
                continue;
            }

            // Muting keeps brightness and scales saturation by 0.55; for example, a saturation of
            // 0.6 should come out near 0.33.
            EXPECT_NEAR (after.getSaturation(), before.getSaturation() * 0.55f, 0.01f) << label;
            EXPECT_NEAR (after.getBrightness(), before.getBrightness(), 0.01f) << label;
            EXPECT_EQ (after.getAlpha(), 0xff) << label;

            // Hue is only meaningful, and the change only visible, for clearly coloured roles.
            if (before.getSaturation() > 0.1f)
            {
                EXPECT_NEAR (after.getHue(), before.getHue(), 0.01f) << label;
                EXPECT_NE (after, before) << label;
            }
        }
    }
}

TEST (Theme, OutOfRangeIdsBuildVerdant)
{
    const auto verdant = makeTheme (ThemeId::verdant, false);

    // 7 and -1 lie well outside the ids, and 5 is one past the last id, Neutral at 4.
    for (int id : { 7, -1, 5 })
    {
        EXPECT_EQ (makeTheme (static_cast<ThemeId> (id), false), verdant) << id;
        EXPECT_EQ (themePalette (static_cast<ThemeId> (id)), verdant) << id;
    }

    // The fallback also holds with muting on, so a muted out-of-range id builds muted Verdant.
    EXPECT_EQ (makeTheme (static_cast<ThemeId> (7), true), makeTheme (ThemeId::verdant, true));
}

TEST (Theme, NamesFollowTheMenuOrder)
{
    const std::array<juce::String, 5> expected { "Verdant", "Aqua", "Violet", "Amber", "Neutral" };
    EXPECT_EQ (themeNames, expected);
    EXPECT_EQ (defaultThemeId, ThemeId::aqua);
}

TEST (Theme, BandColoursWrapEveryEightBands)
{
    const auto theme = makeTheme (ThemeId::aqua, false);
    // Bands 0, 8 and 16 share a colour, as do 7 and 23, so the index repeats every eight; a
    // negative band such as -3 is expected to give band 0's colour.
    const std::vector<std::pair<int, juce::uint32>> cases { { 0, 0xffff5252 }, { 8, 0xffff5252 }, { 16, 0xffff5252 }, { -3, 0xffff5252 }, { 1, 0xffff9d33 }, { 2, 0xffffcc29 }, { 3, 0xff4ade68 }, { 4, 0xff22d3ee }, { 5, 0xff3b9eff }, { 6, 0xffa374fc }, { 7, 0xfff9548f }, { 23, 0xfff9548f } };

    for (const auto& [band, argb] : cases)
        EXPECT_EQ (theme.bandColour (band).getARGB(), argb) << "band " << band;
}

TEST (Theme, MutedBandColoursAreDesaturatedButThePaletteIsNot)
{
    // Violet's muted theme desaturates band 5 like an accent, while the shared bandPalette and the
    // unmuted palette must keep the raw value.
    const auto muted = makeTheme (ThemeId::violet, true);
    const auto base = juce::Colour (0xff3b9eff);
    const auto band = muted.bandColour (5);

    EXPECT_NEAR (band.getSaturation(), base.getSaturation() * 0.55f, 0.01f);
    EXPECT_NEAR (band.getHue(), base.getHue(), 0.01f);
    EXPECT_NEAR (band.getBrightness(), base.getBrightness(), 0.01f);
    EXPECT_EQ (bandPalette[5], base);
    EXPECT_EQ (themePalette (ThemeId::violet).bandColour (5), base);
}

TEST (Theme, PlacementColoursIgnoreTheTheme)
{
    // Placements 0, 5 and -1 give the same grey, so any value outside 1 to 4 is expected to give
    // placement 0's colour.
    const std::vector<std::pair<int, juce::uint32>> cases { { 0, 0xff7d848c }, { 1, 0xffff9838 }, { 2, 0xff29b6ff }, { 3, 0xff4ddb84 }, { 4, 0xfff07aab }, { 5, 0xff7d848c }, { -1, 0xff7d848c } };

    for (const auto& [placement, argb] : cases)
        EXPECT_EQ (placementColours (placement).getARGB(), argb) << "placement " << placement;
}

} // namespace
} // namespace qn::ui
