#pragma once

#include "ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace qn::ui
{

/** Component properties with which an editor asks for a variant look without subclassing a widget. */
namespace styleFlags
{
/** A button drawn as a pill with a status dot and an upper-cased caption. */
inline const juce::Identifier toggle { "qnToggle" };
/** A button whose corners are rounded by half its height. */
inline const juce::Identifier round { "qnRound" };
/** A button or combo box that stays transparent while idle. */
inline const juce::Identifier quiet { "qnQuiet" };
/** A segment button whose text is dim while off and not hovered. */
inline const juce::Identifier segment { "qnSegment" };
/** A knob drawn in its inactive colours while it still responds to the mouse. */
inline const juce::Identifier inactiveKnob { "qnInactiveKnob" };
/** Set on an embedded editor; live displays below it rest while it holds false. */
inline const juce::Identifier processingDisplayEnabled { "qnProcessingDisplayEnabled" };
} // namespace styleFlags

/** Look-and-feel colour id of caption text (CaptionLabel), written by applyThemeColours. */
inline constexpr int captionTextColourId = 0x514ECA01;

/** True when the component carries the property and it converts to true. */
[[nodiscard]] bool hasTrueProperty (const juce::Component& component, const juce::Identifier& property);

/** Outlines the child (or deeper descendant) of `owner` that holds the keyboard focus, 2 pixels outside
    its bounds, in the theme's accentBright; nothing when the focus is elsewhere or on `owner` itself. */
void paintFocusOutline (juce::Graphics& g, juce::Component& owner, const Theme& theme);

/** True when a pill of bounds `r` is wide enough for the upper-cased caption and its status dot. */
[[nodiscard]] bool pillFitsCaption (juce::Rectangle<float> r, const juce::String& text);

/** Draws a pill toggle's body: fill, outline and (when showDot) the status dot. */
void paintPillBackground (juce::Graphics& g,
                          juce::Rectangle<float> r,
                          const Theme& theme,
                          bool on,
                          bool highlighted,
                          bool down,
                          juce::Colour accent,
                          bool showDot);

/** Draws a pill toggle's upper-cased caption, beside the dot or centred when there is none. */
void paintPillText (juce::Graphics& g,
                    juce::Rectangle<float> r,
                    const Theme& theme,
                    bool on,
                    bool highlighted,
                    bool enabled,
                    const juce::String& text,
                    bool showDot);

/** The look-and-feel every editor owns: buttons, combo boxes, popup menus, horizontal sliders,
    scrollbars and tooltips drawn from the editor's Theme in the interface font.
    It keeps a pointer to the owner's Theme, so it must not outlive it. */
class StudioGlassLookAndFeel : public juce::LookAndFeel_V4
{
public:
    explicit StudioGlassLookAndFeel (const Theme& theme);
    ~StudioGlassLookAndFeel() override = default;

    /** Writes the current theme into the framework colour ids; call after every theme change, then repaint. */
    void applyThemeColours();

    /** Tooltip text in the interface font and theme text colour, word-wrapped at 260 pixels. */
    [[nodiscard]] juce::TextLayout layoutTooltipText (const juce::String& text) const;

    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool isMouseOver, bool isMouseDown) override;
    int getDefaultScrollbarWidth() override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text, const juce::String& shortcutKeyText, const juce::Drawable* icon, const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area, const juce::String& sectionName) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSizeWithOptions (const juce::String& text, bool isSeparator, int standardMenuItemHeight, int& idealWidth, int& idealHeight, const juce::PopupMenu::Options&) override;
    void getIdealPopupMenuSectionHeaderSizeWithOptions (const juce::String& text, int standardMenuItemHeight, int& idealWidth, int& idealHeight, const juce::PopupMenu::Options&) override;
    int getPopupMenuBorderSizeWithOptions (const juce::PopupMenu::Options&) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    void drawComboBoxTextWhenNothingSelected (juce::Graphics&, juce::ComboBox&, juce::Label&) override;

    juce::Font getLabelFont (juce::Label&) override;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;

    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos, juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

protected:
    /** The owning editor's theme, read at every draw call; never null. */
    const Theme* theme;

private:

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StudioGlassLookAndFeel)
};

} // namespace qn::ui
