/*
 * Paints the header lockup and runs its click menu. paint and preferredWidth both lay out from
 * metrics(h), so the drawn parts and the reported width stay in step at any height. mouseUp opens
 * an asynchronous popup whose callback reaches menuClosed, which clears menuShown and stamps
 * lastClose from clock; mouseUp reads both so that a click on an open or just-closed menu closes
 * it instead of reopening it. The Downloads item goes through urlOpener, a replaceable function
 * shared by the whole process.
 */
#include "ui/BrandLockup.h"

#include "ui/InterfaceFonts.h"

namespace qn::ui
{
namespace
{
// A click this soon after the menu closed is the same click that closed it: do not reopen.
constexpr juce::uint32 reclickGuardMs = 250;
// Any non-zero id works here, since PopupMenu reports 0 when the menu is dismissed without a
// choice, and 0 never opens the page.
constexpr int downloadsItemId = 1;
} // namespace

BrandLockup::BrandLockup (const Theme& t, juce::String productName)
    : clock ([] { return juce::Time::getMillisecondCounter(); }), theme (&t), product (std::move (productName))
{
    setInterceptsMouseClicks (true, false);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

// A function-local static, so one opener is built on first call and shared by every lockup;
// assigning through the returned reference swaps it for all of them.
std::function<void (const juce::URL&)>& BrandLockup::urlOpener()
{
    static std::function<void (const juce::URL&)> opener = [] (const juce::URL& url)
    { url.launchInDefaultBrowser(); };
    return opener;
}

void BrandLockup::setVersion (const juce::String& newVersion)
{
    version = newVersion;
}

BrandLockup::Metrics BrandLockup::metrics (float h) const
{
    Metrics m;
    m.height = h;
    // For example, h = 44 gives a 16 px gap and 29.04 px fonts.
    m.gap = h * 0.36363637f;
    // The 0.1 floor keeps the font height positive when h is zero or negative.
    const auto fontHeight = juce::jmax (h * 0.66f, 0.1f);
    m.wordmarkFont = juce::Font (juce::FontOptions().withHeight (fontHeight).withTypeface (archivoExtraBold()).withKerningFactor (-0.01f));
    m.productFont = juce::Font (juce::FontOptions().withHeight (fontHeight).withTypeface (archivoSemiBold()).withKerningFactor (-0.01f));
    m.wordmarkWidth = juce::GlyphArrangement::getStringWidth (m.wordmarkFont, "QUARNEL");
    // The leading space is measured here and drawn in paint, so the width includes the space
    // between wordmark and product.
    m.productWidth = juce::GlyphArrangement::getStringWidth (m.productFont, " " + product);
    return m;
}

int BrandLockup::preferredWidth (int height) const
{
    const auto m = metrics ((float) height);
    // The tile is h wide, then the gap and both text widths; rounding up keeps the last glyph from
    // being clipped.
    return (int) std::ceil (m.height + m.gap + m.wordmarkWidth + m.productWidth);
}

juce::String BrandLockup::headerText() const
{
    auto text = "QUARNEL " + product;

    if (version.isNotEmpty())
        text << "   v" << version;

    return text;
}

void BrandLockup::paint (juce::Graphics& g)
{
    const auto h = (float) getHeight();

    if (h <= 0.0f)
        return;

    const auto& t = *theme;
    // The glyph and dot coordinates below sit in a 72-unit square scaled by e, so at h = 72 they
    // are pixels.
    const auto e = h / 72.0f;
    const auto radius = h * 0.2638889f;

    g.setColour (t.panel);
    g.fillRoundedRectangle (0.0f, 0.0f, h, h, radius);
    g.setColour (juce::Colours::white.withAlpha (0.1f));
    // The half-pixel inset puts the 1 px outline on whole pixels inside the tile; jmax keeps its
    // size non-negative below h = 1.
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (h - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), radius, 1.0f);

    juce::Path glyph;
    glyph.startNewSubPath (10.0f * e, 51.0f * e);
    glyph.cubicTo (22.0f * e, 51.0f * e, 24.0f * e, 21.0f * e, 36.0f * e, 21.0f * e);
    glyph.cubicTo (48.0f * e, 21.0f * e, 50.0f * e, 51.0f * e, 62.0f * e, 51.0f * e);

    // Two wide translucent passes under one narrow opaque pass give the curve a soft glow; alpha 1
    // uses the accent unchanged.
    const std::pair<float, float> strokes[] { { 0.11f, 0.15277778f }, { 0.18f, 0.11111111f }, { 1.0f, 0.06944445f } };
    for (const auto& [alpha, width] : strokes)
    {
        g.setColour (alpha < 1.0f ? t.accent.withAlpha (alpha) : t.accent);
        g.strokePath (glyph, juce::PathStrokeType (h * width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    const juce::Point<float> peak (36.0f * e, 21.0f * e);
    g.setColour (t.panel);
    // A panel-coloured disc first cuts the curve away around its peak, so the smaller bright dot
    // sits in a gap.
    g.fillEllipse (juce::Rectangle<float> (14.4f * e, 14.4f * e).withCentre (peak));
    g.setColour (t.accentBright);
    g.fillEllipse (juce::Rectangle<float> (7.6f * e, 7.6f * e).withCentre (peak));

    const auto m = metrics (h);
    g.setColour (t.text);
    g.setFont (m.wordmarkFont);
    // These x positions repeat the sum in preferredWidth, so the product text starts exactly where
    // the wordmark's measured width ends.
    g.drawText ("QUARNEL", juce::Rectangle<float> (h + m.gap, 0.0f, m.wordmarkWidth, h), juce::Justification::centredLeft, false);

    g.setColour (t.accent);
    g.setFont (m.productFont);
    g.drawText (" " + product, juce::Rectangle<float> (h + m.gap + m.wordmarkWidth, 0.0f, m.productWidth, h), juce::Justification::centredLeft, false);
}

void BrandLockup::mouseUp (const juce::MouseEvent& e)
{
    if (e.mouseWasDraggedSinceMouseDown())
        return;

    const auto now = clock();

    // Unsigned subtraction stays correct when the counter wraps. A click while the menu is open,
    // or within the guard after it closed, dismisses the menu and restamps lastClose instead of
    // reopening it, so clicks toggle the menu.
    if (menuShown || now - lastClose < reclickGuardMs)
    {
        juce::PopupMenu::dismissAllActiveMenus();
        menuShown = false;
        lastClose = now;
        return;
    }

    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());
    menu.addSectionHeader (headerText());
    menu.addSeparator();
    menu.addItem (downloadsItemId, "Downloads");

    // Set before showing, because the callback that clears it runs later.
    menuShown = true;
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withMinimumWidth (190).withStandardItemHeight (24),
                        [safeThis = juce::Component::SafePointer<BrandLockup> (this)] (int result)
                        {
                            // The SafePointer detects a lockup deleted while its menu was open;
                            // the page still opens then, through the static opener, without
                            // touching the component.
                            if (safeThis != nullptr)
                                safeThis->menuClosed (result);
                            else if (result == downloadsItemId)
                                urlOpener() (juce::URL (downloadPageUrl));
                        });
}

void BrandLockup::menuClosed (int result)
{
    menuShown = false;
    lastClose = clock();

    if (result == downloadsItemId)
        urlOpener() (juce::URL (downloadPageUrl));
}

} // namespace qn::ui
