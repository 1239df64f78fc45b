/*
 * Draws rotary sliders as a machined knob and draws plain labels for the knob's look-and-feel.
 * drawRotarySlider reads the slider, its properties and the theme into a KnobDrawing, then chooses
 * drawSmallKnob or drawLargeKnob by size. The large path draws, in order, the track and value arc,
 * the ticks, the ring, the shadowed body, the rim light and the shadowed pointer, so each layer
 * covers the ones before it. Angles throughout are radians clockwise from twelve o'clock, the
 * convention pointAt and addCentredArc both use.
 */
#include "ui/KnobLookAndFeel.h"

#include "ui/InterfaceFonts.h"
#include "ui/StudioGlassLookAndFeel.h"

namespace qn::ui
{
namespace
{
// The knob body is the same machined part in every theme.
const juce::Colour ringColour { 0xff060809u };
const juce::Colour bodyTop { 0xff31383fu };
const juce::Colour bodyMiddle { 0xff1a2025u };
const juce::Colour bodyBottom { 0xff0c1013u };

// Rim-light arcs: a highlight centred on the top and a shade across the bottom, in the same angle
// convention.
constexpr float rimTopHalfAngle = 1.2217f;
constexpr float rimBottomFrom = 2.1817f;
constexpr float rimBottomTo = 4.1015f;

float nearest (float v) noexcept
{
    return std::round (v);
}

juce::Colour warmed (juce::Colour c)
{
    // Only red is scaled, clamped at 255, so a hovered body turns slightly warm; bodyTop's red of
    // 49 becomes 53.
    const auto red = juce::jmin (255, (int) std::lround ((float) c.getRed() * 1.08f));
    return juce::Colour ((juce::uint8) red, c.getGreen(), c.getBlue(), c.getAlpha());
}

juce::Path arc (float cx, float cy, float radius, float from, float to)
{
    juce::Path p;
    p.addCentredArc (cx, cy, radius, radius, 0.0f, from, to, true);
    return p;
}

juce::Point<float> pointAt (float cx, float cy, float radius, float angle) noexcept
{
    // Angle 0 points straight up and positive angles turn clockwise on screen, because y grows
    // downward.
    return { cx + radius * std::sin (angle), cy - radius * std::cos (angle) };
}

juce::Path line (juce::Point<float> from, juce::Point<float> to)
{
    juce::Path p;
    p.startNewSubPath (from);
    p.lineTo (to);
    return p;
}

juce::PathStrokeType roundStroke (float width)
{
    return { width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
}

void fillBody (juce::Graphics& g, float cx, float cy, float r, bool warm)
{
    const auto top = warm ? warmed (bodyTop) : bodyTop;
    const auto middle = warm ? warmed (bodyMiddle) : bodyMiddle;
    const auto bottom = warm ? warmed (bodyBottom) : bodyBottom;

    // The gradient runs from the top to the bottom of the disc, with the middle stop at 45 %.
    juce::ColourGradient gradient (top, cx, cy - r, bottom, cx, cy + r, false);
    gradient.addColour (0.45, middle);
    g.setGradientFill (gradient);
    g.fillEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r);
}

void strokeRimLight (juce::Graphics& g, float cx, float cy, float r, float width)
{
    g.setColour (juce::Colours::white.withAlpha (0.2f));
    g.strokePath (arc (cx, cy, r, -rimTopHalfAngle, rimTopHalfAngle), roundStroke (width));
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.strokePath (arc (cx, cy, r, rimBottomFrom, rimBottomTo), roundStroke (width));
}

/** What one knob draws: its geometry, angles and colours, read from the slider and the theme. */
struct KnobDrawing
{
    float size = 0.0f, cx = 0.0f, cy = 0.0f;
    float startAngle = 0.0f, endAngle = 0.0f, range = 0.0f, angle = 0.0f;
    float shown = 0.0f, arcAlpha = 1.0f;
    juce::Colour arcColour, pointerColour;
    bool hover = false;
};

void drawSmallKnob (juce::Graphics& g, const KnobDrawing& k)
{
    const auto size = k.size;

    // Small knobs snap to whole pixels so their thin strokes stay crisp.
    const auto cx = nearest (k.cx);
    const auto cy = nearest (k.cy);
    // For example, size 30 gives body radius 9, arc radius 13 (12.6 rounded) and arc width 2 (1.8
    // rounded).
    const auto r = nearest (size * 0.3f);
    const auto a = nearest (size * 0.42f);

    // A near-zero value skips the arc instead of stroking a zero-length path.
    if (k.shown > 0.001f)
    {
        g.setColour (k.arcColour.withAlpha (k.arcAlpha));
        g.strokePath (arc (cx, cy, a, k.startAngle, k.startAngle + k.shown * k.range), roundStroke (juce::jmax (1.0f, nearest (size * 0.06f))));
    }

    // Small knobs never warm on hover.
    fillBody (g, cx, cy, r, false);
    strokeRimLight (g, cx, cy, r, juce::jmax (1.0f, nearest (size * 0.012f)));

    g.setColour (k.pointerColour);
    g.strokePath (line (pointAt (cx, cy, nearest (r * 0.2f), k.angle), pointAt (cx, cy, nearest (r * 0.78f), k.angle)),
                  roundStroke (juce::jmax (1.0f, nearest (size * 0.022f))));
}

void drawTrackAndValue (juce::Graphics& g, const KnobDrawing& k)
{
    const auto size = k.size;
    // Track alpha is a tenth of the arc alpha plus 0.1 on hover, so an active hovered knob gets
    // 0.2 and an inactive idle one 0.055.
    const auto a = size * 0.42f;

    // Track.
    g.setColour (k.arcColour.withAlpha (juce::jlimit (0.0f, 1.0f, k.arcAlpha * 0.1f + (k.hover ? 0.1f : 0.0f))));
    g.strokePath (arc (k.cx, k.cy, a, k.startAngle, k.endAngle), roundStroke (size * 0.055f));

    // Value arc with its glow.
    if (k.shown > 0.001f)
    {
        // Same radius as the track, covering the shown fraction of the range.
        const auto valueArc = arc (k.cx, k.cy, a, k.startAngle, k.startAngle + k.shown * k.range);
        juce::Path glow;
        // The shadow follows the outline of a wider stroke, so the glow spreads around the thin
        // value stroke drawn over it.
        roundStroke (size * 0.06f).createStrokedPath (glow, valueArc);
        juce::DropShadow (k.arcColour.withAlpha (k.arcAlpha * 0.16f), (int) juce::jmax (1.0f, nearest (size * 0.028f)), {}).drawForPath (g, glow);

        g.setColour (k.arcColour.withAlpha (k.arcAlpha));
        g.strokePath (valueArc, roundStroke (size * 0.027f));
    }
}

void drawTicks (juce::Graphics& g, const KnobDrawing& k)
{
    const auto size = k.size;
    const auto tickWidth = juce::jmax (size * 0.011f, 1.0f);

    // Eleven ticks at tenths of the range, with the two end ticks brighter; they span 0.355 to 0.4
    // of size, between the ring edge at 0.345 and the arc at 0.42.
    for (int i = 0; i <= 10; ++i)
    {
        const auto tickAngle = k.startAngle + k.range * (float) i / 10.0f;
        g.setColour (juce::Colours::white.withAlpha (i == 0 || i == 10 ? 0.5f : 0.24f));
        g.strokePath (line (pointAt (k.cx, k.cy, size * 0.355f, tickAngle), pointAt (k.cx, k.cy, size * 0.4f, tickAngle)), roundStroke (tickWidth));
    }
}

void drawLargeKnob (juce::Graphics& g, const KnobDrawing& k)
{
    const auto size = k.size, cx = k.cx, cy = k.cy;
    const auto r = size * 0.3f;
    const auto ringRadius = r + size * 0.045f;

    drawTrackAndValue (g, k);
    drawTicks (g, k);

    // Ring, darkened towards its top.
    const auto ring = juce::Rectangle<float> (2.0f * ringRadius, 2.0f * ringRadius).withCentre ({ cx, cy });
    g.setColour (ringColour);
    g.fillEllipse (ring);
    // Black at 0.65 alpha at the ring's top, fading to clear 35 % of the way down its diameter.
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colours::black.withAlpha (0.65f), cy - ringRadius, juce::Colours::black.withAlpha (0.0f), cy - ringRadius + 0.35f * 2.0f * ringRadius));
    g.fillEllipse (ring);

    // Body with its shadow.
    const auto shadowOffset = (int) nearest (size * 0.028f);
    juce::Path body;
    body.addEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r);
    // Offset downward by the same amount as its blur radius, at least 1 px; it is drawn before the
    // body, so the body covers its centre.
    juce::DropShadow (juce::Colours::black.withAlpha (0.55f), juce::jmax (1, shadowOffset), { 0, shadowOffset }).drawForPath (g, body);
    fillBody (g, cx, cy, r, k.hover);

    strokeRimLight (g, cx, cy, r, size * 0.012f);

    // Pointer with its shadow.
    const auto pointerWidth = juce::jmax (size * 0.022f, 1.6f);
    const auto pointer = line (pointAt (cx, cy, r * 0.2f, k.angle), pointAt (cx, cy, r * 0.78f, k.angle));
    juce::Path pointerOutline;
    roundStroke (pointerWidth).createStrokedPath (pointerOutline, pointer);
    // The pointer's shadow falls 1 px down, with a radius of at least 1.
    juce::DropShadow (juce::Colours::black.withAlpha (0.55f), (int) juce::jmax (1.0f, nearest (juce::jmax (size * 0.009f, 0.8f))), { 0, 1 }).drawForPath (g, pointerOutline);

    g.setColour (k.pointerColour);
    g.strokePath (pointer, roundStroke (pointerWidth));
}
} // namespace

KnobLookAndFeel::KnobLookAndFeel (const Theme& t)
    : theme (&t)
{
}

juce::Font KnobLookAndFeel::getLabelFont (juce::Label&)
{
    return makeUiFont (11.5f);
}

void KnobLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // Disabled labels draw their text and outline at 0.72 alpha.
    const auto alpha = label.isEnabled() ? 1.0f : 0.72f;
    g.fillAll (label.findColour (juce::Label::backgroundColourId));

    // While editing, the label's editor shows the text, so only the background and outline are
    // drawn here.
    if (! label.isBeingEdited())
    {
        const auto font = getLabelFont (label);
        const auto area = label.getBorderSize().subtractedFrom (label.getLocalBounds());

        g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
        g.setFont (font);
        // The lines allowed are the area height over the font height, at least 1: a 30 px area
        // with the 11.5 font allows 2.
        g.drawFittedText (label.getText(),
                          area,
                          label.getJustificationType(),
                          juce::jmax (1, (int) ((float) area.getHeight() / font.getHeight())),
                          label.getMinimumHorizontalScale());
    }

    g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
    g.drawRect (label.getLocalBounds());
}

void KnobLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float startAngle, float endAngle, juce::Slider& slider)
{
    const auto& t = *theme;
    KnobDrawing k;
    k.size = (float) juce::jmin (width, height);
    k.cx = (float) x + (float) width * 0.5f;
    k.cy = (float) y + (float) height * 0.5f;
    k.startAngle = startAngle;
    k.endAngle = endAngle;
    k.range = endAngle - startAngle;
    // The pointer angle always follows sliderPos; 0.25 puts it a quarter of the way from
    // startAngle to endAngle.
    k.angle = startAngle + sliderPos * k.range;

    const auto enabled = slider.isEnabled();
    // A disabled slider, or one flagged inactiveKnob, draws in textDim with a dimmer arc.
    const auto active = enabled && ! hasTrueProperty (slider, styleFlags::inactiveKnob);
    k.arcColour = active ? t.accent : t.textDim;
    k.arcAlpha = active ? 1.0f : 0.55f;
    const auto pointerColourAtRest = active ? t.text : t.textDim.withAlpha (0.5f);
    k.hover = slider.isMouseOverOrDragging();

    const auto& properties = slider.getProperties();
    const auto hasDetection = properties.contains (detectionLevelNormProperty);
    const auto detection = hasDetection ? juce::jlimit (0.0f, 1.0f, (float) properties[detectionLevelNormProperty]) : 0.0f;
    // When a detection level is attached, the arc shows it instead of the value. With sliderPos
    // 0.5 and detection 0.6, the arc fills to 60 % of the range and an enabled knob's pointer
    // turns accent, because the level has reached the setting; detection 0.4 leaves the pointer at
    // its rest colour.
    k.shown = hasDetection ? detection : sliderPos;
    const auto reached = hasDetection && detection >= sliderPos;
    k.pointerColour = hasDetection && enabled && reached ? t.accent : pointerColourAtRest;

    // The smaller side of the slider area decides which knob is drawn.
    if (k.size < (float) largeKnobMinimumSize)
        drawSmallKnob (g, k);
    else
        drawLargeKnob (g, k);
}

} // namespace qn::ui
