// The curve view's drawing: grid, band curves, dynamic regions, sums, handles and overlays, in layers.

#include "modules/eq/view/CurveView.h"

#include "modules/eq/QuarnelEqAudioProcessor.h"
#include "modules/eq/view/EqBandText.h"
#include "modules/eq/view/ThinnedPolyline.h"
#include "ui/InterfaceFonts.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qn::ui
{

namespace
{
constexpr float handleRadius = 6.2f;

// Moves each RGB channel toward 255 by dividing its distance from 255 by 1 + b, keeping alpha; a
// channel of 100 with b = 0.5 becomes 255 − 155 / 1.5 ≈ 152, and b = 0 returns the colour
// unchanged.
juce::Colour brightenedBy (juce::Colour c, float b) noexcept
{
    const auto channel = [b] (juce::uint8 v) { return (juce::uint8) juce::roundToInt (255.0f - (255.0f - (float) v) / (1.0f + b)); };
    return juce::Colour (channel (c.getRed()), channel (c.getGreen()), channel (c.getBlue()), c.getAlpha());
}

// Divides each RGB channel by 1 + b, keeping alpha; a channel of 200 with b = 0.38 becomes 200 /
// 1.38 ≈ 145.
juce::Colour darkenedBy (juce::Colour c, float b) noexcept
{
    const auto channel = [b] (juce::uint8 v) { return (juce::uint8) juce::roundToInt ((float) v / (1.0f + b)); };
    return juce::Colour (channel (c.getRed()), channel (c.getGreen()), channel (c.getBlue()), c.getAlpha());
}

/** A bypassed band's colours: grey and darker. */
juce::Colour bypassedLook (juce::Colour c) noexcept
{
    return c.withSaturation (0.0f).withMultipliedBrightness (0.65f);
}

juce::Font extraBoldFont (float height)
{
    return juce::Font (juce::FontOptions().withTypeface (archivoExtraBold()).withHeight (height));
}

float textWidth (const juce::Font& font, const juce::String& text)
{
    return juce::GlyphArrangement::getStringWidth (font, text);
}

// Compares element by element over a's whole length with exact float equality, so b must hold at
// least as many values as a, and the smallest difference counts.
template <typename Array>
bool curvesDiffer (const Array& a, const Array& b) noexcept
{
    return ! std::equal (a.begin(), a.end(), b.begin());
}
} // namespace

// Picks the dB spacing of grid lines for a visible range: the four preset ranges get fixed steps,
// and any other range gets the largest listed step that fits inside it and divides it into a whole
// number of at least four parts. For 18 dB, 15, 12, 10, 8 and 5 give fractions, 6 gives only 3
// parts, and 3 gives 6 parts, so 3 is returned.
float CurveView::gridStep (float range) noexcept
{
    for (const auto& [option, step] : { std::pair { 3.0f, 1.0f }, std::pair { 6.0f, 1.0f }, std::pair { 12.0f, 3.0f }, std::pair { 30.0f, 10.0f } })
        if (std::abs (range - option) < 0.001f)
            return step;

    for (auto step : { 30.0f, 24.0f, 20.0f, 15.0f, 12.0f, 10.0f, 8.0f, 6.0f, 5.0f, 4.0f, 3.0f, 2.0f, 1.0f })
    {
        if (step > range)
            continue;

        const auto n = range / step;

        if (std::abs (n - std::round (n)) < 1.0e-4f && std::round (n) >= 4.0f)
            return step;
    }

    // Reached when no listed step divides the range, such as a fractional range, giving one line
    // per dB.
    return 1.0f;
}

juce::Path CurveView::curvePath (const std::array<float, numPoints>& db) const
{
    juce::Path path;
    addThinnedPolyline (path, numPoints, [this, &db] (int k) { return curvePoint (db, k); });
    return path;
}

// x spreads the sample index linearly across the plot, so k = 0 lands on the left edge and k =
// numPoints − 1 on the right; y is clamped only at the plot top, so boosts beyond the top run flat
// along it.
juce::Point<float> CurveView::curvePoint (const std::array<float, numPoints>& db, int k) const noexcept
{
    return { plotBounds.getX() + (float) k / (float) (numPoints - 1) * plotBounds.getWidth(),
             std::max (yOfDb (db[(size_t) k]), plotBounds.getY()) };
}

// Fills the area between a band's static curve and its range curve: the static curve runs left to
// right, the range curve is appended in reverse index order, and closing the path joins the two
// into one loop.
void CurveView::paintRegion (juce::Graphics& g, int band, float q, float flatAlpha) const
{
    const auto& staticDb = staticModel.bandDb[(size_t) band];
    const auto& rangeDb = rangeModel.bandDb[(size_t) band];
    auto region = curvePath (staticDb);
    // largest starts below zero so the first sample is always recorded, even when the two curves
    // coincide there.
    float largest = -1.0f, staticY = 0.0f, rangeY = 0.0f;

    addThinnedPolyline (region, numPoints, [this, &rangeDb] (int k) { return curvePoint (rangeDb, numPoints - 1 - k); }, true);

    // The strict comparison keeps the first maximum met; scanning from the right, ties go to the
    // rightmost sample.
    for (int k = numPoints - 1; k >= 0; --k)
    {
        const auto ys = std::max (yOfDb (staticDb[(size_t) k]), plotBounds.getY());
        const auto yr = std::max (yOfDb (rangeDb[(size_t) k]), plotBounds.getY());

        if (std::abs (ys - yr) > largest)
        {
            largest = std::abs (ys - yr);
            staticY = ys;
            rangeY = yr;
        }
    }

    region.closeSubPath();

    // A gap over one pixel gets a gradient from alpha q at the static curve to 0.28 q at the range
    // curve (q = 0.2 gives 0.2 down to 0.056); smaller gaps get the flat alpha.
    if (largest > 1.0f)
        g.setGradientFill (juce::ColourGradient::vertical (theme.accent.withAlpha (q), staticY, theme.accent.withAlpha (0.28f * q), rangeY));
    else
        g.setColour (theme.accent.withAlpha (flatAlpha));

    g.fillPath (region);
}

// Draws a blurred drop shadow under the pennant's outline, shifted 6 px down; the blurred image is
// cached and rebuilt only when the outline changes or the cache is empty.
void CurveView::paintPennantShadow (juce::Graphics& g) const
{
    constexpr int radius = 16;
    const juce::Point<int> offset { 0, 6 };
    auto outline = pennant.outlineInParent();

    if (outline != shadowOutline || ! shadowImage.isValid())
    {
        // The outline's bounds, shifted by the offset and grown by radius + 1 so the blur does not
        // reach the image edge; the cache is cleared first, so a too-small area leaves no shadow.
        const auto area = (outline.getBounds().getSmallestIntegerContainer() + offset).expanded (radius + 1);
        shadowOutline = std::move (outline);
        shadowImage = {};

        if (area.getWidth() <= 2 || area.getHeight() <= 2)
            return;

        juce::Image shape (juce::Image::SingleChannel, area.getWidth(), area.getHeight(), true);
        {
            juce::Graphics sg (shape);
            sg.setColour (juce::Colours::white);
            // Places the outline inside the padded image: it moves by the shadow offset and back
            // by the area's origin.
            sg.fillPath (shadowOutline, juce::AffineTransform::translation ((float) (offset.x - area.getX()), (float) (offset.y - area.getY())));
        }

        juce::Image blurred;
        juce::ImageEffects::applySingleChannelBoxBlurEffect (radius, shape, blurred);

        // Kept in its colour: drawing a mask with a colour at each paint clips to the mask, a slow path.
        shadowImage = juce::Image (juce::Image::ARGB, area.getWidth(), area.getHeight(), true, juce::SoftwareImageType());
        juce::Graphics cg (shadowImage);
        cg.setColour (juce::Colours::black.withAlpha (0.6f));
        // The single-channel blur acts as an alpha mask filled with the current 60% black.
        cg.drawImageAt (blurred, 0, 0, true);
        // Component position where the cached image is drawn on later paints.
        shadowOrigin = area.getPosition();
    }

    if (shadowImage.isValid())
    {
        // Resets the context's opacity so the cached image appears at its own alpha.
        g.setOpacity (1.0f);
        g.drawImageAt (shadowImage, shadowOrigin.x, shadowOrigin.y);
    }
}

//==============================================================================
void CurveView::fillCurveLayerKey (CurveLayerKey& key) const
{
    // Gathers every input the grid and band curve painters read; the cached curve layer is reused
    // only while this key compares equal, so any new input those painters read must be added here
    // too.
    key.width = getWidth();
    key.height = getHeight();
    key.labelTop = rangeBox.getBottom();
    key.plot = plotBounds;
    key.topDb = topDb;
    key.bottomDb = bottomDb;
    key.range = targetRange;
    key.grid = theme.grid;
    key.label = theme.textDim;
    key.accent = theme.accent;
    key.highlight = theme.highlight;
    key.selected = selectedBand;
    key.hover = hoverBand;
    key.delta = shownDeltaBand;
    key.solo = shownSoloBand;
    key.active = handleActive;
    key.modelActive = staticModel.active;
    key.bypassed = handleBypassed;
    key.dynamic = dynActive;
    key.placement = handlePlacement;
    key.staticBands = staticModel.bandDb;
    key.rangeBands = rangeModel.bandDb;
    key.staticSum = staticModel.sumDb;
    key.rangeSum = rangeModel.sumDb;
    key.liveSum = liveModel.sumDb;
}

// Renders grid and band curves into an offscreen image the size of the component, then scans it
// into curveLayerRuns, a path covering the painted pixels that clips later blits.
void CurveView::keepCurveLayer() const
{
    curveLayer = juce::Image (juce::Image::ARGB, getWidth(), getHeight(), true, juce::SoftwareImageType());
    curveLayerRuns.clear();
    {
        juce::Graphics lg (curveLayer);
        paintGrid (lg);
        paintBandCurves (lg);
    }

    // Runs of painted pixels, row by row, joined down the rows where they repeat; short gaps are
    // blended through rather than split. The runs become a clip path: a long rectangle list clip is
    // slow whenever the clip already is an edge table.
    constexpr int joinGap = 16;
    const juce::Image::BitmapData pixels (curveLayer, juce::Image::BitmapData::readOnly);
    // open holds rectangles that ended on the previous row and may grow; next holds those touched
    // by the current row; done holds finished ones.
    std::vector<juce::Rectangle<int>> open, next, done;

    // A run with the same x and width as an open rectangle grows it by one row and carries it into
    // next; any other run starts a new one-row rectangle. A run at x = 10, width 5 on rows 3 to 5
    // becomes one rectangle (10, 3, 5, 3).
    const auto addRun = [&open, &next] (int x, int y, int w)
    {
        const auto same = std::find_if (open.begin(), open.end(), [x, w] (const auto& r) { return r.getX() == x && r.getWidth() == w; });

        if (same == open.end())
        {
            next.push_back ({ x, y, w, 1 });
            return;
        }

        next.push_back (same->withHeight (same->getHeight() + 1));
        open.erase (same);
    };

    for (int y = 0; y < pixels.height; ++y)
    {
        int runStart = -1, runEnd = -1;

        for (int x = 0; x < pixels.width; ++x)
        {
            // Only alpha decides whether a pixel counts as painted.
            if (reinterpret_cast<const juce::PixelARGB*> (pixels.getPixelPointer (x, y))->getAlpha() == 0)
                continue;

            // A painted pixel more than joinGap past the last one closes the run: with pixels 0 to
            // 9 painted (runEnd 10), a pixel at 27 (gap 17) starts a new run, but one at 26 (gap
            // 16) extends it across the 16 clear pixels.
            if (runStart >= 0 && x - runEnd > joinGap)
            {
                addRun (runStart, y, runEnd - runStart);
                runStart = -1;
            }

            if (runStart < 0)
                runStart = x;

            runEnd = x + 1;
        }

        if (runStart >= 0)
            addRun (runStart, y, runEnd - runStart);

        // Open rectangles not continued on this row are finished, and this row's rectangles become
        // the open set for the next.
        done.insert (done.end(), open.begin(), open.end());
        open.swap (next);
        next.clear();
    }

    // Rectangles still open after the last row are finished as well.
    done.insert (done.end(), open.begin(), open.end());
    curveLayerRuns.clear();

    for (const auto& r : done)
        curveLayerRuns.addRectangle (r.toFloat());
}

// The keys are created lazily on first paint. The cached image is drawn only when the key is
// unchanged and the context maps one unit to one physical pixel, matching the image's resolution;
// after any change the curves are painted directly once, and the cache is rebuilt on the next
// unchanged paint.
void CurveView::paintCurveLayer (juce::Graphics& g) const
{
    if (curveLayerKey == nullptr)
    {
        curveLayerKey = std::make_unique<CurveLayerKey>();
        nextCurveLayerKey = std::make_unique<CurveLayerKey>();
    }

    fillCurveLayerKey (*nextCurveLayerKey);

    if (*nextCurveLayerKey == *curveLayerKey && g.getInternalContext().getPhysicalPixelScaleFactor() == 1.0f)
    {
        if (! curveLayer.isValid())
            keepCurveLayer();

        const juce::Graphics::ScopedSaveState saved (g);

        // Nothing is drawn when the clip comes out empty, as when the runs lie outside the
        // repainted area; the saved state restores the clip afterwards.
        if (! curveLayerRuns.isEmpty() && g.reduceClipRegion (curveLayerRuns))
            g.drawImageAt (curveLayer, 0, 0);

        return;
    }

    // The swap makes the new key current and reuses the old one as scratch for the next
    // comparison.
    std::swap (curveLayerKey, nextCurveLayerKey);
    curveLayer = {};
    paintGrid (g);
    paintBandCurves (g);
}

// Draws a line at each multiple of the step between bottomDb and topDb, across the full width; the
// 1e-4 tolerance admits end values that are multiples up to float error. With a 12 dB range (step
// 3, half 6), ±6 and ±12 are major, ±3 and ±9 minor, and 0 is strongest.
void CurveView::paintGrid (juce::Graphics& g) const
{
    const auto range = targetRange > 0.0f ? targetRange : topDb;
    const auto step = gridStep (range);
    const auto half = range * 0.5f;
    const auto labelTop = rangeBox.getBottom() + 2;
    const auto font = makeUiFont (9.5f);
    g.setFont (font);

    for (auto i = (int) std::ceil (bottomDb / step - 1.0e-4f); i <= (int) std::floor (topDb / step + 1.0e-4f); ++i)
    {
        const auto db = (float) i * step;
        const auto y = clampToPlot (yOfDb (db));
        const auto ratio = db / half;
        // A nonzero line is major when it sits on a multiple of half the range; ranges under 1 dB
        // have none.
        const auto major = db != 0.0f && half >= 0.5f && std::abs (ratio - std::round (ratio)) < 1.0e-3f;

        g.setColour (theme.grid.withAlpha (i == 0 ? 0.4f : (major ? 0.22f : 0.1f)));
        g.drawHorizontalLine (juce::roundToInt (y), 0.0f, (float) getWidth());

        // Centres the 14 px label on the line, kept inside the component; labels that would
        // overlap the range box above are skipped.
        const auto labelY = std::clamp ((int) std::floor (y) - 7, 0, std::max (0, getHeight() - 14));

        if (labelY < labelTop)
            continue;

        const auto rounded = juce::roundToInt (db);
        // Steps are whole dB, so rounding is exact; positives get a "+", negatives keep their
        // minus, and zero stays bare.
        const auto label = rounded == 0 ? juce::String ("0") : (rounded > 0 ? "+" : "") + juce::String (rounded);
        g.setColour (theme.textDim.withAlpha (i == 0 || major ? 0.8f : 0.55f));
        g.drawText (label, getWidth() - 44, labelY, 40, 14, juce::Justification::centredRight, false);
    }
}

// Finds the band's sample farthest from the 0 dB line (clamped at the plot top) to anchor a
// gradient fill between curve and zero line, skipped when the curve stays on zero, then strokes a
// wide faint glow beneath a thin strong line.
void CurveView::paintFocusedBand (juce::Graphics& g, size_t i, juce::Colour colour, const juce::Path& path, float zeroY) const
{
    float farY = zeroY;

    for (auto db : staticModel.bandDb[i])
    {
        const auto y = std::max (yOfDb (db), plotBounds.getY());

        if (std::abs (y - zeroY) > std::abs (farY - zeroY))
            farY = y;
    }

    if (std::abs (farY - zeroY) > 1.0e-3f)
    {
        // A copy of the curve closed back along the zero line from right to left.
        auto area = path;
        area.lineTo (plotBounds.getRight(), zeroY);
        area.lineTo (plotBounds.getX(), zeroY);
        area.closeSubPath();
        g.setGradientFill (juce::ColourGradient::vertical (colour.withAlpha (0.24f), farY, colour.withAlpha (0.0672f), zeroY));
        g.fillPath (area);
    }

    g.setColour (colour.withAlpha (0.18f));
    g.strokePath (path, juce::PathStrokeType (4.0f));
    g.setColour (colour.withAlpha (0.95f));
    g.strokePath (path, juce::PathStrokeType (1.8f));
}

// Skips inactive or bypassed bands. While listening, only the listened band is strong; otherwise
// the selected or hovered band gets the full focused look, others are drawn in placement colour
// (dimmer for stereo or stereo-grey colours) when something is focused, and all are stereo grey
// when nothing is.
void CurveView::paintBandLines (juce::Graphics& g, bool listening) const
{
    // A shown delta band takes precedence over a shown solo band.
    const auto listened = shownDeltaBand >= 0 ? shownDeltaBand : shownSoloBand;
    const auto someFocus = selectedBand >= 0 || hoverBand >= 0;
    const auto stereoGrey = placementColours (0);
    const auto zeroY = clampToPlot (yOfDb (0.0));

    for (int b = 0; b < numBands; ++b)
    {
        const auto i = (size_t) b;

        if (! handleActive[i] || ! staticModel.active[i] || handleBypassed[i])
            continue;

        const auto colour = placementColours (handlePlacement[i]);
        const auto path = curvePath (staticModel.bandDb[i]);

        if (listening)
        {
            g.setColour (colour.withAlpha (b == listened ? 1.0f : 0.1f));
            g.strokePath (path, juce::PathStrokeType (b == listened ? 1.5f : 1.0f));
        }
        else if (b == selectedBand || b == hoverBand)
        {
            paintFocusedBand (g, i, colour, path, zeroY);
        }
        else if (someFocus)
        {
            g.setColour (colour.withAlpha (handlePlacement[i] == 0 || colour == stereoGrey ? 0.22f : 0.45f));
            g.strokePath (path, juce::PathStrokeType (1.0f));
        }
        else
        {
            g.setColour (stereoGrey.withAlpha (0.3f));
            g.strokePath (path, juce::PathStrokeType (1.0f));
        }
    }
}

// Fills each drawn band's region where its range curve differs from its static curve, then strokes
// the summed range curve when it differs from the static sum; all fainter while listening.
void CurveView::paintDynamicRegions (juce::Graphics& g, bool listening) const
{
    // Dynamic regions of the bands drawn above.
    for (int b = 0; b < numBands; ++b)
    {
        const auto i = (size_t) b;

        if (handleActive[i] && staticModel.active[i] && ! handleBypassed[i] && curvesDiffer (rangeModel.bandDb[i], staticModel.bandDb[i]))
            paintRegion (g, b, listening ? 0.08f : 0.2f, listening ? 0.04f : 0.1f);
    }

    if (curvesDiffer (rangeModel.sumDb, staticModel.sumDb))
    {
        g.setColour (theme.accent.withAlpha (listening ? 0.12f : 0.3f));
        g.strokePath (curvePath (rangeModel.sumDb), juce::PathStrokeType (1.0f));
    }
}

// Emphasises the hovered band's dynamic region with a stronger fill and an outline of its range
// curve, only when the band has dynamics active and the curves differ.
void CurveView::paintHoverRange (juce::Graphics& g) const
{
    if (hoverBand < 0)
        return;

    const auto h = (size_t) hoverBand;

    if (staticModel.active[h] && dynActive[h] && curvesDiffer (rangeModel.bandDb[h], staticModel.bandDb[h]))
    {
        paintRegion (g, hoverBand, 0.32f, 0.32f);
        g.setColour (theme.accent.withAlpha (0.75f));
        g.strokePath (curvePath (rangeModel.bandDb[h]), juce::PathStrokeType (1.6f));
    }
}

// Draws the static sum faintly only where the live sum has moved away from it.
void CurveView::paintStaticSum (juce::Graphics& g) const
{
    if (curvesDiffer (liveModel.sumDb, staticModel.sumDb))
    {
        g.setColour (theme.highlight.withAlpha (0.25f));
        g.strokePath (curvePath (staticModel.sumDb), juce::PathStrokeType (1.0f));
    }
}

// A 4.4 px glow under a 1.7 px solid line normally; while listening, one faint line.
void CurveView::paintLiveSum (juce::Graphics& g, bool listening) const
{
    const auto main = curvePath (liveModel.sumDb);

    if (! listening)
    {
        g.setColour (theme.highlight.withAlpha (0.16f));
        g.strokePath (main, juce::PathStrokeType (4.4f));
        g.setColour (theme.highlight);
        g.strokePath (main, juce::PathStrokeType (1.7f));
    }
    else
    {
        g.setColour (theme.highlight.withAlpha (0.15f));
        g.strokePath (main, juce::PathStrokeType (1.7f));
    }
}

// Order sets stacking: band lines, then dynamic regions over them, then hover range and static sum
// outside listening, with the live sum always on top.
void CurveView::paintBandCurves (juce::Graphics& g) const
{
    const auto listening = isListening();
    paintBandLines (g, listening);
    paintDynamicRegions (g, listening);

    if (! listening)
    {
        paintHoverRange (g);
        paintStaticSum (g);
    }

    paintLiveSum (g, listening);
}

// For each active handle: a band colour greyed when bypassed, rings for the solo or delta band, a
// selection ring, then shadow, gradient body, highlight, outline, number and placement badge.
// Alpha a is 1 when hovered or selected, 0.85 otherwise, capped at 0.6 when bypassed, and forced
// to 0.15 while listening unless the band has rings.
void CurveView::paintHandles (juce::Graphics& g) const
{
    // Indexed by placement; 0 has no badge because only placements 1 to 4 draw one.
    static const char* const placementLetters[] = { "", "L", "R", "M", "S" };
    const auto listening = isListening();
    const auto numberFont = extraBoldFont (9.5f);
    constexpr auto d = 2.0f * handleRadius;

    for (int b = 0; b < numBands; ++b)
    {
        const auto i = (size_t) b;

        if (! handleActive[i])
            continue;

        const auto [x, y] = handlePos[i];
        const auto bypassed = handleBypassed[i];
        auto k = theme.bandColour (b);

        if (bypassed)
            k = bypassedLook (k);

        const auto rings = b == shownDeltaBand || b == shownSoloBand;
        const auto selected = b == selectedBand || controller.isMultiSelected (b);

        if (rings)
        {
            for (int r = 0; r < 3; ++r)
            {
                // Three rings at radii 10.2, 13.7 and 17.2 px fade from alpha 0.35 to 0.15.
                const auto radius = 10.2f + 3.5f * (float) r;
                g.setColour (k.withAlpha (0.35f - 0.1f * (float) r));
                g.drawEllipse (x - radius, y - radius, 2.0f * radius, 2.0f * radius, 2.0f);
            }
        }

        if (selected)
        {
            g.setColour (theme.accentBright);
            g.drawEllipse (x - 9.2f, y - 9.2f, 18.4f, 18.4f, 2.0f);
        }

        auto a = b == hoverBand || selected ? 1.0f : 0.85f;

        if (bypassed)
            a = std::min (a, 0.6f);

        if (listening && ! rings)
            a = 0.15f;

        g.setColour (juce::Colours::black.withAlpha (0.3f * a));
        g.fillEllipse (x - handleRadius + 1.0f, y - handleRadius + 2.2f, d, d);

        g.setGradientFill (juce::ColourGradient::vertical (brightenedBy (k, 0.5f).withAlpha (a), y - handleRadius,
                                                           darkenedBy (k, 0.38f).withMultipliedSaturation (1.15f).withAlpha (a), y + handleRadius));
        g.fillEllipse (x - handleRadius, y - handleRadius, d, d);

        g.setColour (juce::Colours::white.withAlpha (0.22f * a));
        // A small highlight the size of the radius, offset toward the upper left of the body.
        g.fillEllipse (x - 5.27f, y - 5.27f, handleRadius, handleRadius);

        g.setColour (darkenedBy (k, 0.3f).withAlpha (a));
        g.drawEllipse (x - handleRadius, y - handleRadius, d, d, 1.3f);

        g.setFont (numberFont);

        // The band number is drawn only on the pennant's band while the pennant is enabled, in a
        // 12 px box at the handle's top-left.
        if (pennantEnabled && b == pennantBand)
        {
            g.setColour (theme.background.withAlpha (a));
            g.drawText (juce::String (b + 1), juce::Rectangle<int> ((int) (x - handleRadius), (int) (y - handleRadius), 12, 12),
                        juce::Justification::centred, false);
        }

        if (const auto placement = handlePlacement[i]; placement >= 1 && placement <= 4)
        {
            auto badgeColour = placementColours (placement);

            if (bypassed)
                badgeColour = bypassedLook (badgeColour);

            juce::Rectangle<float> box (x + 10.2f, y - 6.0f, 13.0f, 12.0f);

            // The badge sits 10.2 px right of the handle and flips to the left side, ending 10.2
            // px short of the centre, when it would reach within 2 px of the plot's right edge.
            if (box.getRight() > plotBounds.getRight() - 2.0f)
                box.setX (x - 23.2f);

            g.setColour (badgeColour.withAlpha (a));
            g.fillRoundedRectangle (box, 3.5f);
            g.setColour (juce::Colours::black.withAlpha (0.4f * a));
            g.drawRoundedRectangle (box.reduced (0.35f), 3.5f, 0.7f);
            g.setColour (theme.background.withAlpha (a));
            g.drawText (placementLetters[placement], box, juce::Justification::centred, false);
        }
    }
}

// Draws the focused band's dynamic handle as a ring with up and down arrows; full alpha when its
// dynamics are active or it is being dragged, 0.7 otherwise.
void CurveView::paintRangeHandle (juce::Graphics& g) const
{
    const auto f = focusBand();

    if (! showsDynamicHandle (f))
        return;

    const auto [dx, dy] = dynHandlePos[(size_t) f];
    g.setColour (theme.accent.withAlpha (dynActive[(size_t) f] || f == rangeDragBand ? 1.0f : 0.7f));
    g.drawEllipse (dx - 5.0f, dy - 5.0f, 10.0f, 10.0f, 1.5f);
    juce::Path arrows;
    arrows.addTriangle (dx - 3.0f, dy - 8.0f, dx + 3.0f, dy - 8.0f, dx, dy - 12.0f);
    arrows.addTriangle (dx - 3.0f, dy + 8.0f, dx + 3.0f, dy + 8.0f, dx, dy + 12.0f);
    g.fillPath (arrows);
}

// Shows frequency, note name and one-decimal level at the mouse's x only when the mouse is inside
// and the provider returns a reading.
void CurveView::paintReadout (juce::Graphics& g) const
{
    if (! mouseInside || ! readoutProvider)
        return;

    const auto readout = readoutProvider (mousePos.x);

    if (! readout)
        return;

    const auto area = readoutArea();
    g.setColour (theme.background.withAlpha (0.72f));
    g.fillRoundedRectangle (area.toFloat(), 6.0f);
    const auto dot = juce::String::fromUTF8 ("  \xc2\xb7  ");
    g.setColour (theme.textDim);
    g.setFont (makeUiFont (11.5f));
    g.drawText (frequencyText (readout->frequencyHz) + dot + readout->noteName + dot + juce::String (readout->levelDb, 1) + " dB",
                juce::Rectangle<int> (16, getHeight() - 40, 214, 22), juce::Justification::centredLeft, false);
}

// Solo takes precedence over a band's delta, which takes precedence over delta on all bands; the
// badge is sized to its text plus 20 px, centred near the top, outlined in the band's colour or
// the accent for all bands.
void CurveView::paintListeningBadge (juce::Graphics& g) const
{
    if (shownSoloBand < 0 && shownDeltaBand < 0 && ! deltaAllShown)
        return;

    const auto mark = juce::String::fromUTF8 ("\xe2\x97\x89  ");
    const auto dot = juce::String::fromUTF8 (" \xc2\xb7 ");
    juce::String text;
    auto outline = theme.accent;

    if (shownSoloBand >= 0)
    {
        text = mark + "BAND SOLO" + dot + "BAND " + juce::String (shownSoloBand + 1);
        outline = theme.bandColour (shownSoloBand);
    }
    else if (shownDeltaBand >= 0)
    {
        text = mark + "TRUE DELTA" + dot + "BAND " + juce::String (shownDeltaBand + 1);
        outline = theme.bandColour (shownDeltaBand);
    }
    else
    {
        text = mark + "TRUE DELTA" + dot + "ALL BANDS";
    }

    const auto font = makeUiFont (12.5f);
    const auto w = (int) std::ceil (textWidth (font, text)) + 20;
    const juce::Rectangle<int> badge ((getWidth() - w) / 2, 8, w, 24);
    g.setColour (theme.background.withAlpha (0.88f));
    g.fillRoundedRectangle (badge.toFloat(), 5.0f);
    g.setColour (outline);
    g.drawRoundedRectangle (badge.toFloat(), 5.0f, 1.5f);
    g.setColour (theme.text);
    g.setFont (font);
    g.drawText (text, badge, juce::Justification::centred, false);
}

// Shows frequency and gain while a band handle is dragged, or the dyn_range value while a range
// handle is dragged, unless the pennant is enabled.
void CurveView::paintDragTag (juce::Graphics& g) const
{
    if (pennantEnabled || (dragBand < 0 && rangeDragBand < 0))
        return;

    juce::String text;
    juce::Point<float> anchor;

    if (dragBand >= 0)
    {
        const auto summary = bandSummary (dragBand);
        text = frequencyText (summary.frequencyHz) + "  " + gainText (summary.gainDb);
        anchor = handlePos[(size_t) dragBand];
    }
    else
    {
        text = "Range " + gainText (readBand (rangeDragBand, "dyn_range"));
        anchor = dynHandlePos[(size_t) rangeDragBand];
    }

    const auto font = makeUiFont (11.5f);
    const auto w = textWidth (font, text) + 20.0f, h = 22.0f;
    // The tag starts 10 px below-right of the anchor, flips left or up when it would pass within 2
    // px of the plot edge, then is clamped inside the plot; with the anchor 30 px from the right
    // edge and w = 80, it moves to 90 px left of the anchor.
    auto x = anchor.x + 10.0f, y = anchor.y + 10.0f;

    if (x + w > plotBounds.getRight() - 2.0f)
        x = anchor.x - 10.0f - w;

    if (y + h > plotBounds.getBottom() - 2.0f)
        y = anchor.y - 10.0f - h;

    x = std::max (plotBounds.getX() + 2.0f, std::min (x, plotBounds.getRight() - 2.0f - w));
    y = std::max (plotBounds.getY() + 2.0f, std::min (y, plotBounds.getBottom() - 2.0f - h));
    const juce::Rectangle<float> tag (x, y, w, h);
    g.setColour (theme.panel.withAlpha (0.95f));
    g.fillRoundedRectangle (tag, 5.0f);
    g.setColour (theme.hairline);
    g.drawRoundedRectangle (tag.reduced (0.5f), 5.0f, 1.0f);
    g.setColour (theme.text);
    g.setFont (font);
    g.drawText (text, tag, juce::Justification::centred, false);
}

void CurveView::paintMarquee (juce::Graphics& g) const
{
    if (! marqueeActive)
        return;

    g.setColour (theme.accent.withAlpha (0.12f));
    g.fillRect (marquee);
    g.setColour (theme.accent.withAlpha (0.8f));
    g.drawRect (marquee, 1.0f);
}

void CurveView::paintBypassVeil (juce::Graphics& g) const
{
    if (! bypassShown)
        return;

    g.fillAll (theme.background.withAlpha (0.65f));
    const auto font = makeUiFont (12.5f);
    const auto w = (int) std::ceil (textWidth (font, "BYPASSED")) + 32;
    const juce::Rectangle<int> box ((getWidth() - w) / 2, (getHeight() - 26) / 2, w, 26);
    g.setColour (theme.background.withAlpha (0.85f));
    g.fillRoundedRectangle (box.toFloat(), 13.0f);
    g.setColour (theme.clip);
    // Width shrunk by one pixel after the half-pixel inset, never below zero, for a narrow box.
    g.drawRoundedRectangle (box.toFloat().reduced (0.5f).withWidth (std::max (0.0f, (float) w - 1.0f)), 13.0f, 1.0f);
    g.setColour (brightenedBy (theme.clip, 0.2f));
    g.setFont (font);
    g.drawText ("BYPASSED", box, juce::Justification::centred, false);
}

// Later overlays draw on top; the bypass veil comes last and dims everything beneath it, other
// overlays included.
void CurveView::paintOverlays (juce::Graphics& g) const
{
    paintRangeHandle (g);
    paintReadout (g);
    paintListeningBadge (g);
    paintDragTag (g);
    paintMarquee (g);
    paintBypassVeil (g);
}

// Nothing is drawn while the plot is empty. The pennant shadow lies over the curves but under the
// handles, and only while the pennant is visible and not fully transparent.
void CurveView::paint (juce::Graphics& g)
{
    if (plotBounds.isEmpty())
        return;

    paintCurveLayer (g);

    if (pennant.isVisible() && pennant.getAlpha() > 0.0f)
        paintPennantShadow (g);

    paintHandles (g);
    paintOverlays (g);
}

} // namespace qn::ui
