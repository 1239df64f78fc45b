/*
 * Paints buttons, pill toggles, combo boxes, popup menus, horizontal sliders, scrollbars and
 * tooltips from a Theme read through a pointer at each draw call, and exposes the pill and focus
 * helpers for other components. Properties from styleFlags pick variants: toggle sends a button to
 * the pill helpers, while round, quiet and segment adjust the standard button. Colours looked up
 * by framework id, such as the scrollbar thumb, slider track and combo text, follow the theme only
 * once applyThemeColours has copied it in. Tooltip sizing and drawing share layoutTooltipText, so
 * the bounds fit the painted text.
 */
#include "ui/StudioGlassLookAndFeel.h"

#include "ui/InterfaceFonts.h"
#include "ui/LayoutHelpers.h"

namespace qn::ui
{
namespace
{
// Shared by standard buttons and combo boxes.
constexpr float buttonCornerRadius = 6.0f;
constexpr float tooltipWrapWidth = 260.0f;

// The inset rectangle keeps one-pixel outlines on pixel centres.
juce::Rectangle<float> insetRectangle (int width, int height) noexcept
{
    // Example: a 40 x 20 button gives { 0.5, 0.5, 39, 19 }; jmax keeps a zero-sized component from
    // giving a negative size.
    return { 0.5f, 0.5f, (float) juce::jmax (width - 1, 0), (float) juce::jmax (height - 1, 0) };
}

float pillDotInset (float height) noexcept
{
    // Distance from the pill's left edge to its dot. Example: height 20 gives 7.2; height 14 gives
    // 5.04, raised to the 7 pixel floor.
    return juce::jmax (0.36f * height, 7.0f);
}

juce::Colour offFill (const Theme& theme, bool highlighted, bool down)
{
    // Pressed wins over hovered.
    if (down)
        return theme.surface.darker (0.2f);

    return highlighted ? theme.surface.brighter (0.18f) : theme.surface;
}

juce::Path roundedButtonPath (juce::Rectangle<float> r, float radius, const juce::Button& button)
{
    // A corner stays rounded only when neither edge that meets there is connected to a neighbour,
    // so grouped buttons join with square edges.
    const auto left = button.isConnectedOnLeft();
    const auto right = button.isConnectedOnRight();
    const auto top = button.isConnectedOnTop();
    const auto bottom = button.isConnectedOnBottom();

    juce::Path path;
    path.addRoundedRectangle (r.getX(), r.getY(), r.getWidth(), r.getHeight(), radius, radius,
                              ! (top || left), ! (top || right), ! (bottom || left), ! (bottom || right));
    return path;
}
} // namespace

bool hasTrueProperty (const juce::Component& component, const juce::Identifier& property)
{
    const auto& properties = component.getProperties();
    return properties.contains (property) && static_cast<bool> (properties[property]);
}

void paintFocusOutline (juce::Graphics& g, juce::Component& owner, const Theme& theme)
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();

    // Nothing is drawn when no component has focus, when owner itself has it, or when the focus
    // lies outside owner's descendants.
    if (focused == nullptr || focused == &owner || ! owner.isParentOf (focused))
        return;

    g.setColour (theme.accentBright);
    // getLocalArea converts the focused component's bounds into owner's coordinates, so a deeply
    // nested descendant is outlined where it really sits.
    g.drawRoundedRectangle (owner.getLocalArea (focused, focused->getLocalBounds()).toFloat().expanded (2.0f), 3.0f, 1.5f);
}

bool pillFitsCaption (juce::Rectangle<float> r, const juce::String& text)
{
    // r is the inset rectangle, so these are the button's own width plus 0.5 and its height.
    const auto width = r.getWidth() + 1.5f;
    const auto height = r.getHeight() + 1.0f;
    // When toggleButtonWidth asks for more than the button's width, callers draw the pill without
    // its dot and centre the caption.
    return width >= toggleButtonWidth (text, height);
}

void paintPillBackground (juce::Graphics& g,
                          juce::Rectangle<float> r,
                          const Theme& theme,
                          bool on,
                          bool highlighted,
                          bool down,
                          juce::Colour accent,
                          bool showDot)
{
    // Half the height as corner radius turns the ends into semicircles.
    const auto radius = r.getHeight() * 0.5f;

    // On: the accent at alpha 0.22, or 0.3 when hovered; off uses the theme surface via offFill.
    g.setColour (on ? accent.withAlpha (highlighted ? 0.3f : 0.22f) : offFill (theme, highlighted, down));
    g.fillRoundedRectangle (r, radius);

    if (on)
        g.setColour (accent.withAlpha (0.8f));
    else
        g.setColour (highlighted ? theme.text.withAlpha (0.2f) : theme.hairline);

    g.drawRoundedRectangle (r, radius, 1.0f);

    if (showDot)
    {
        g.setColour (on ? accent : theme.textDim.withAlpha (0.45f));
        // A 6 pixel dot, vertically centred. Example: r = { 0.5, 0.5, 39, 19 } puts its left edge
        // at 0.5 + 7 = 7.5, since 0.36 x 19 = 6.84 rises to 7.
        g.fillEllipse (r.getX() + pillDotInset (r.getHeight()), r.getY() + r.getHeight() * 0.5f - 3.0f, 6.0f, 6.0f);
    }
}

void paintPillText (juce::Graphics& g,
                    juce::Rectangle<float> r,
                    const Theme& theme,
                    bool on,
                    bool highlighted,
                    bool enabled,
                    const juce::String& text,
                    bool showDot)
{
    // Example: height 19 gives 5.7, raised to 6.
    const auto pad = juce::jmax (0.3f * r.getHeight(), 6.0f);
    juce::Rectangle<float> area;

    if (showDot)
    {
        // Text begins after the dot inset, the 6 pixel dot and a 4 pixel gap; for r.x 0.5 and
        // height 19 that is 17.5, and only the right side keeps the pad.
        const auto left = r.getX() + pillDotInset (r.getHeight()) + 6.0f + 4.0f;
        const auto width = juce::jmax (juce::jmax (r.getRight() - left, 0.0f) - pad, 0.0f);
        area = { left, r.getY(), width, r.getHeight() };
    }
    else
    {
        // Without a dot, equal padding on both sides keeps the caption centred.
        area = { r.getX() + pad, r.getY(), juce::jmax (r.getWidth() - 2.0f * pad, 0.0f), r.getHeight() };
    }

    // Disabled overrides the on and hover colours.
    if (! enabled)
        g.setColour (theme.textDim.withAlpha (0.45f));
    else
        g.setColour (on || highlighted ? theme.text : theme.textDim);

    g.setFont (makeCaptionFont());
    // One line, squeezed horizontally to no less than 0.9 of its width before it is shortened.
    g.drawFittedText (text.toUpperCase(), area.toNearestInt(), juce::Justification::centred, 1, 0.9f);
}

//==============================================================================
StudioGlassLookAndFeel::StudioGlassLookAndFeel (const Theme& t)
    : theme (&t)
{
}

void StudioGlassLookAndFeel::applyThemeColours()
{
    // Only these ids change; every other colour keeps its LookAndFeel_V4 value.
    const auto& t = *theme;
    setColour (juce::ComboBox::textColourId, t.text);
    setColour (juce::ComboBox::arrowColourId, t.textDim);
    setColour (juce::PopupMenu::backgroundColourId, t.raised.withAlpha (0.99f));
    setColour (juce::PopupMenu::textColourId, t.text);
    setColour (juce::PopupMenu::headerTextColourId, t.textDim);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, t.accent.withAlpha (0.16f));
    setColour (juce::PopupMenu::highlightedTextColourId, t.text);
    setColour (juce::Label::textColourId, t.text);
    setColour (captionTextColourId, t.textDim);
    setColour (juce::Slider::trackColourId, t.accent);
    setColour (juce::TooltipWindow::backgroundColourId, t.raised);
    setColour (juce::TooltipWindow::textColourId, t.text);
    setColour (juce::TooltipWindow::outlineColourId, t.text.withAlpha (0.14f));
    setColour (juce::ScrollBar::thumbColourId, t.textDim.withAlpha (0.32f));
}

//==============================================================================
void StudioGlassLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar& scrollbar, int x, int y, int width, int height, bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool isMouseOver, bool isMouseDown)
{
    // A zero or negative thumb size means no thumb to draw.
    if (thumbSize <= 0)
        return;

    constexpr float thickness = 4.0f;
    juce::Rectangle<float> thumb;

    if (isScrollbarVertical)
        thumb = { (float) x + ((float) width - thickness) * 0.5f, (float) thumbStartPosition + 1.0f, thickness, (float) thumbSize - 2.0f };
    else
        thumb = { (float) thumbStartPosition + 1.0f, (float) y + ((float) height - thickness) * 0.5f, (float) thumbSize - 2.0f, thickness };

    auto colour = scrollbar.findColour (juce::ScrollBar::thumbColourId);

    // Hover or press nearly doubles the alpha: the applied 0.32 becomes about 0.61.
    if (isMouseOver || isMouseDown)
        colour = colour.withMultipliedAlpha (1.9f);

    g.setColour (colour);
    g.fillRoundedRectangle (thumb, 2.0f);
}

int StudioGlassLookAndFeel::getDefaultScrollbarWidth()
{
    // Leaves 2 pixels either side of the 4 pixel thumb.
    return 8;
}

//==============================================================================
void StudioGlassLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool highlighted, bool down)
{
    const auto& t = *theme;
    const auto r = insetRectangle (button.getWidth(), button.getHeight());
    const auto on = button.getToggleState();
    const auto hasOwnOnColour = button.isColourSpecified (juce::TextButton::buttonOnColourId);
    const auto ownOnColour = button.findColour (juce::TextButton::buttonOnColourId);
    // isColourSpecified tells a colour set on this button apart from the look-and-feel fallback
    // that findColour would also return; its alpha is forced to 1 for the accent.
    const auto accent = hasOwnOnColour ? ownOnColour.withAlpha (1.0f) : t.accent;

    // Pill toggles return here, so round and quiet have no effect on them.
    if (hasTrueProperty (button, styleFlags::toggle))
    {
        paintPillBackground (g, r, t, on, highlighted, down, accent, pillFitsCaption (r, button.getButtonText()));
        return;
    }

    const auto radius = hasTrueProperty (button, styleFlags::round) ? r.getHeight() * 0.5f : buttonCornerRadius;
    const auto path = roundedButtonPath (r, radius, button);

    juce::Colour fill;

    if (on)
    {
        // A button's own on colour is used with its alpha as set, and hover multiplies that alpha
        // by 1.3.
        if (hasOwnOnColour)
            fill = highlighted ? ownOnColour.withMultipliedAlpha (1.3f) : ownOnColour;
        else
            fill = accent.withAlpha (highlighted ? 0.3f : 0.22f);
    }
    else if (hasTrueProperty (button, styleFlags::quiet) && ! highlighted && ! down)
    {
        // Quiet buttons are transparent only while idle; hover or press falls through to the
        // normal off fill.
        fill = juce::Colours::transparentBlack;
    }
    else
    {
        fill = offFill (t, highlighted, down);
    }

    // Applied after the fill is chosen, so it halves every variant, including the on colours.
    if (! button.isEnabled())
        fill = fill.withMultipliedAlpha (0.5f);

    // A slight vertical gradient, 5% brighter at the top and 5% darker at the bottom of the chosen
    // fill.
    g.setGradientFill (juce::ColourGradient::vertical (fill.brighter (0.05f), r.getY(), fill.darker (0.05f), r.getBottom()));
    g.fillPath (path);

    if (on)
        g.setColour (accent.withAlpha (0.7f));
    else
        g.setColour (highlighted ? t.text.withAlpha (0.2f) : t.hairline);

    g.strokePath (path, juce::PathStrokeType (1.0f));
}

void StudioGlassLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool)
{
    const auto& t = *theme;
    const auto on = button.getToggleState();
    const auto text = button.getButtonText();

    if (hasTrueProperty (button, styleFlags::toggle))
    {
        const auto r = insetRectangle (button.getWidth(), button.getHeight());
        // Uses the same pillFitsCaption test as drawButtonBackground, so the caption is placed
        // beside a dot only when one was painted.
        paintPillText (g, r, t, on, highlighted, button.isEnabled(), text, pillFitsCaption (r, text));
        return;
    }

    auto colour = t.text;

    // Precedence: disabled first, then the button's own on text colour while on, then dimming of
    // off segments; anything else uses the theme text.
    if (! button.isEnabled())
        colour = t.textDim.withAlpha (0.45f);
    else if (on && button.isColourSpecified (juce::TextButton::textColourOnId))
        colour = button.findColour (juce::TextButton::textColourOnId);
    else if (! on && hasTrueProperty (button, styleFlags::segment))
        colour = highlighted ? t.text : t.textDim;

    g.setColour (colour);
    g.setFont (makeUiFont (12.5f));
    // 2 pixels are kept clear at each side; the text squeezes to no less than 0.85 of its width.
    g.drawFittedText (text,
                      { 2, 0, juce::jmax (button.getWidth() - 4, 0), button.getHeight() },
                      juce::Justification::centred,
                      1,
                      0.85f);
}

//==============================================================================
void StudioGlassLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    const auto r = insetRectangle (width, height);
    g.setColour (theme->raised);
    // Drawn on the inset rectangle so the 1 pixel outline lands on pixel centres.
    g.fillRoundedRectangle (r, 8.0f);
    g.setColour (theme->text.withAlpha (0.14f));
    g.drawRoundedRectangle (r, 8.0f, 1.0f);
}

void StudioGlassLookAndFeel::drawPopupMenuItem (juce::Graphics& g,
                                                const juce::Rectangle<int>& area,
                                                bool isSeparator,
                                                bool isActive,
                                                bool isHighlighted,
                                                bool isTicked,
                                                bool hasSubMenu,
                                                const juce::String& text,
                                                const juce::String& shortcutKeyText,
                                                const juce::Drawable* icon,
                                                const juce::Colour* textColour)
{
    const auto& t = *theme;
    const auto x = area.getX();
    const auto y = area.getY();
    const auto w = area.getWidth();
    const auto h = area.getHeight();

    if (isSeparator)
    {
        g.setColour (t.text.withAlpha (0.1f));
        // A 1 pixel line centred vertically and inset 10 pixels at each end; a 9 pixel high
        // separator at y 0 draws it from 3.5 to 4.5.
        g.fillRect (juce::Rectangle<float> ((float) x + 10.0f, (float) (y + h / 2) - 0.5f, (float) w - 20.0f, 1.0f));
        return;
    }

    // Inactive items get no highlight under the pointer.
    if (isHighlighted && isActive)
    {
        const juce::Rectangle<float> highlight ((float) x + 3.0f, (float) y + 1.5f, (float) juce::jmax (w - 6, 0), (float) juce::jmax (h - 3, 0));
        g.setColour (t.accent.withAlpha (0.16f));
        g.fillRoundedRectangle (highlight, 5.0f);
        g.setColour (t.accent.withAlpha (0.35f));
        g.drawRoundedRectangle (highlight, 5.0f, 1.0f);
    }

    // A 10 pixel margin on each side, then an 18 pixel leading column for the icon or tick; jmin
    // keeps a narrow item from going negative.
    auto inner = juce::Rectangle<int> (x + 10, y, juce::jmax (w - 20, 0), h);
    const auto leading = inner.removeFromLeft (juce::jmin (18, inner.getWidth()));
    auto textArea = inner;

    // When an item has both, only the icon is drawn.
    if (icon != nullptr)
    {
        icon->drawWithin (g, leading.reduced (2).toFloat(), juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
    }
    else if (isTicked)
    {
        // The tick's points are offsets from the centre of the leading column.
        const auto c = leading.toFloat().getCentre();
        juce::Path tick;
        tick.startNewSubPath (c.x - 4.0f, c.y);
        tick.lineTo (c.x - 1.0f, c.y + 3.0f);
        tick.lineTo (c.x + 5.0f, c.y - 4.0f);
        g.setColour (isActive ? t.accent : t.textDim.withAlpha (0.55f));
        g.strokePath (tick, juce::PathStrokeType (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    if (hasSubMenu)
    {
        // The chevron takes its 12 pixels first, so a shortcut column lands to its left.
        const auto column = textArea.removeFromRight (juce::jmin (12, textArea.getWidth())).toFloat();
        const auto mx = column.getCentreX();
        const auto cy = column.getCentreY();
        juce::Path chevron;
        chevron.startNewSubPath (mx - 2.0f, cy - 4.0f);
        chevron.lineTo (mx + 2.0f, cy);
        chevron.lineTo (mx - 2.0f, cy + 4.0f);
        g.setColour (isActive ? t.textDim : t.textDim.withAlpha (0.4f));
        g.strokePath (chevron, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    if (shortcutKeyText.isNotEmpty())
    {
        // A third of the remaining width, at most 76: a 150 pixel text area gives 50, a 300 pixel
        // one gives 76.
        const auto width = juce::jmin (textArea.getWidth() / 3, 76, textArea.getWidth());
        const auto column = textArea.removeFromRight (width);
        g.setFont (makeUiFont (9.5f));
        g.setColour (t.textDim.withAlpha (isActive ? 0.8f : 0.4f));
        g.drawText (shortcutKeyText, column, juce::Justification::centredRight, true);
    }

    if (! isActive)
        g.setColour (t.textDim.withAlpha (0.55f));
    else
        g.setColour (textColour != nullptr ? *textColour : t.text);

    g.setFont (getPopupMenuFont());
    // The label starts 4 pixels after the leading column and is cut to one line.
    g.drawFittedText (text,
                      textArea.withTrimmedLeft (juce::jmin (4, textArea.getWidth())),
                      juce::Justification::centredLeft,
                      1);
}

void StudioGlassLookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area, const juce::String& sectionName)
{
    g.setFont (makeCaptionFont());
    g.setColour (theme->textDim);
    // Indented 13 pixels on both sides and upper-cased, matching how its width is measured below.
    g.drawFittedText (sectionName.toUpperCase(),
                      area.withX (area.getX() + 13).withWidth (juce::jmax (area.getWidth() - 26, 0)),
                      juce::Justification::centredLeft,
                      1);
}

juce::Font StudioGlassLookAndFeel::getPopupMenuFont()
{
    return makeUiFont (12.5f);
}

void StudioGlassLookAndFeel::getIdealPopupMenuItemSizeWithOptions (const juce::String& text, bool isSeparator, int standardMenuItemHeight, int& idealWidth, int& idealHeight, const juce::PopupMenu::Options&)
{
    if (isSeparator)
    {
        // Matches the separator drawing, whose line sits at half this height.
        idealWidth = 40;
        idealHeight = 9;
        return;
    }

    // A standard height below 1 gives 26, anything else at least 24: 20 becomes 24 and 30 stays
    // 30.
    idealHeight = standardMenuItemHeight < 1 ? 26 : juce::jmax (standardMenuItemHeight, 24);
    // The 58 pixels added to the text width cover the 10 pixel margins, the 18 pixel leading
    // column and the 4 pixel gap used in drawPopupMenuItem, with some to spare.
    idealWidth = (int) std::ceil (juce::GlyphArrangement::getStringWidth (getPopupMenuFont(), text)) + 58;
}

void StudioGlassLookAndFeel::getIdealPopupMenuSectionHeaderSizeWithOptions (const juce::String& text, int, int& idealWidth, int& idealHeight, const juce::PopupMenu::Options&)
{
    idealHeight = 22;
    // Measured upper-cased, as it is drawn; the 30 pixels exceed the 26 pixels of indent.
    idealWidth = (int) std::ceil (juce::GlyphArrangement::getStringWidth (makeCaptionFont(), text.toUpperCase())) + 30;
}

int StudioGlassLookAndFeel::getPopupMenuBorderSizeWithOptions (const juce::PopupMenu::Options&)
{
    return 5;
}

//==============================================================================
void StudioGlassLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    const auto& t = *theme;
    // Passing true counts the pointer over the box's child label as hovering, so the box lights up
    // over its text as well.
    const auto hover = box.isEnabled() && box.isMouseOver (true);
    const auto r = insetRectangle (width, height);

    // A disabled box never counts as hovered, so a quiet one stays transparent.
    auto fill = hasTrueProperty (box, styleFlags::quiet) && ! hover ? juce::Colours::transparentBlack
                                                                    : (hover ? t.surface.brighter (0.18f) : t.surface);

    if (! box.isEnabled())
        fill = fill.withMultipliedAlpha (0.5f);

    g.setColour (fill);
    g.fillRoundedRectangle (r, buttonCornerRadius);
    g.setColour (hover ? t.text.withAlpha (0.2f) : t.hairline);
    g.drawRoundedRectangle (r, buttonCornerRadius, 1.0f);

    // The arrow is centred 13 pixels from the right edge and spans 3.5 pixels each way, from width
    // minus 16.5 to width minus 9.5.
    const auto cx = (float) width - 13.0f;
    const auto cy = (float) height * 0.5f;
    juce::Path arrow;
    arrow.startNewSubPath (cx - 3.5f, cy - 1.75f);
    arrow.lineTo (cx, cy + 2.0f);
    arrow.lineTo (cx + 3.5f, cy - 1.75f);
    g.setColour (hover ? t.text : t.textDim);
    g.strokePath (arrow, juce::PathStrokeType (1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

juce::Font StudioGlassLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return makeUiFont (12.5f);
}

void StudioGlassLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The label runs from x 8 to width minus 18, which keeps it clear of the arrow drawn in
    // drawComboBox.
    label.setBounds (8, 1, box.getWidth() - 26, box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
}

void StudioGlassLookAndFeel::drawComboBoxTextWhenNothingSelected (juce::Graphics& g, juce::ComboBox& box, juce::Label& label)
{
    // The framework draws this at the label's local origin, which sits above and left of where the
    // label shows a chosen item; draw it where the label is, in the same font.
    g.setColour (box.findColour (juce::ComboBox::textColourId).withMultipliedAlpha (0.5f));
    g.setFont (getComboBoxFont (box));
    g.drawFittedText (box.getTextWhenNothingSelected(),
                      label.getBorderSize().subtractedFrom (label.getBounds()),
                      label.getJustificationType(),
                      1,
                      label.getMinimumHorizontalScale());
}

//==============================================================================
juce::Font StudioGlassLookAndFeel::getLabelFont (juce::Label& label)
{
    // Only a label owned by a slider, such as its value box, gets the smaller font; other labels
    // keep the font they were given.
    if (dynamic_cast<juce::Slider*> (label.getParentComponent()) != nullptr)
        return makeUiFont (11.5f);

    return label.getFont();
}

//==============================================================================
void StudioGlassLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // Only horizontal linear sliders are custom drawn; every other style uses the base class
    // drawing.
    if (style != juce::Slider::LinearHorizontal)
    {
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    const auto& t = *theme;
    const auto enabled = slider.isEnabled();
    // The track colour comes from the slider, so one set on a single slider overrides the theme
    // accent that applyThemeColours writes; its alpha is forced to 1.
    const auto accent = enabled ? slider.findColour (juce::Slider::trackColourId).withAlpha (1.0f) : t.textDim;
    const auto cy = (float) y + (float) height * 0.5f;

    // A 5 pixel track centred vertically across the slider's full width.
    const juce::Rectangle<float> track ((float) x, cy - 2.5f, (float) width, 5.0f);
    g.setColour (t.surface);
    g.fillRoundedRectangle (track, 2.5f);
    g.setColour (t.hairline);
    g.drawRoundedRectangle (track, 2.5f, 1.0f);

    // The bar runs from the left end to the thumb; jmin and jmax keep start before end if
    // sliderPos lies left of x.
    const auto barStart = juce::jmin (sliderPos, (float) x);
    const auto barEnd = juce::jmax (sliderPos, (float) x);

    // Skips the fill when the thumb sits at, or within half a pixel of, the left end.
    if (barEnd - barStart > 0.5f)
    {
        g.setColour (accent.withAlpha (enabled ? 0.9f : 0.4f));
        g.fillRoundedRectangle ({ barStart, cy - 2.5f, barEnd - barStart, 5.0f }, 2.5f);
    }

    // At most 7, and never more than half the height less 0.5: height 20 gives 7, height 10 gives
    // 4.5.
    const auto radius = juce::jmin ((float) height * 0.5f - 0.5f, 7.0f);
    const auto thumb = juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre ({ sliderPos, cy });

    juce::Path circle;
    circle.addEllipse (thumb);
    // A soft shadow, radius 3 and offset 1 pixel down, drawn before the thumb so it sits beneath
    // it.
    juce::DropShadow (juce::Colours::black.withAlpha (0.6f), 3, { 0, 1 }).drawForPath (g, circle);

    // The thumb is the same dark bead in every theme.
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff3a424au), thumb.getY(), juce::Colour (0xff111518u), thumb.getBottom()));
    g.fillEllipse (thumb);

    // The ring is fully opaque while hovered or dragged.
    g.setColour (slider.isMouseOverOrDragging() ? accent : accent.withAlpha (enabled ? 0.7f : 0.3f));
    g.drawEllipse (thumb.reduced (0.5f), 1.2f);
}

//==============================================================================
juce::TextLayout StudioGlassLookAndFeel::layoutTooltipText (const juce::String& text) const
{
    juce::AttributedString s;
    s.setWordWrap (juce::AttributedString::byWord);
    s.setJustification (juce::Justification::centredLeft);
    s.append (text, makeUiFont (12.5f), theme->text);

    juce::TextLayout layout;
    // The same layout serves both sizing and drawing, so the measured box always fits the text
    // drawn in it.
    layout.createLayout (s, tooltipWrapWidth);
    return layout;
}

juce::Rectangle<int> StudioGlassLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos, juce::Rectangle<int> parentArea)
{
    const auto layout = layoutTooltipText (tipText);
    // 12 pixels of padding left and right and 8 above and below, the same margins drawTooltip
    // leaves.
    const auto w = (int) std::ceil (layout.getWidth() + 24.0f);
    const auto h = (int) std::ceil (layout.getHeight() + 16.0f);

    const auto centreX = parentArea.getX() + parentArea.getWidth() / 2;
    const auto centreY = parentArea.getY() + parentArea.getHeight() / 2;

    // Open away from the nearer screen edges so the tip never covers the pointer.
    const auto x = screenPos.x > centreX ? screenPos.x - w - 12 : screenPos.x + 24;
    const auto y = screenPos.y > centreY ? screenPos.y - h - 6 : screenPos.y + 6;

    // A tip that would run past the parent area is moved back inside it.
    return juce::Rectangle<int> (x, y, w, h).constrainedWithin (parentArea);
}

void StudioGlassLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.fillAll (theme->raised);
    g.setColour (theme->text.withAlpha (0.14f));
    g.drawRect (0, 0, width, height, 1);

    // Text is drawn inside the same 12 and 8 pixel margins used by getTooltipBounds.
    layoutTooltipText (text).draw (g, { 12.0f, 8.0f, (float) juce::jmax (width - 24, 0), (float) juce::jmax (height - 16, 0) });
}

} // namespace qn::ui
