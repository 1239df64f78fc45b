/*
 * A pennant-shaped panel that edits one band of an EQ; band below zero means unbound and hidden.
 * setBand and setTarget change the band or EQ through rebind, which drops and recreates the button
 * attachments and points every value row at the band. rebind then runs refreshLayout.
 * refreshLayout picks the visible rows from bandRowsWithSnap and the band's dynamics state, then
 * lays them out through resized. shape draws the pennant with its point at anchorY, mirrored when
 * flipped, and hitTest uses the same outline so clicks outside it fall through. dynExpanded keeps
 * the dynamics fold per band.
 */
#include "modules/eq/view/PennantHud.h"

#include "modules/eq/EqParameterLayout.h"
#include "modules/eq/QuarnelEqAudioProcessor.h"
#include "modules/eq/view/BandControls.h"
#include "modules/eq/view/EqBandText.h"
#include "ui/InterfaceFonts.h"
#include "ui/StudioGlassLookAndFeel.h"

namespace qn::ui
{

namespace
{
using K = DraggableValueRow;

constexpr int slot = 24;
constexpr int headerHeight = 15;
constexpr int buttonSize = 20;
// Width kept free on the point side in resized, and also the width of the fold arrow at the right
// of the dynamics header; paint and mouseUp must use the same value so the drawn arrow and its
// click area match.
constexpr int foldZone = 14;
constexpr float dimmedAlpha = 0.4f;

/** Hides a control, handing its keyboard focus away first. */
void show (juce::Component& c, bool shouldShow)
{
    // Focus moves away before hiding so it never stays on an invisible control.
    if (! shouldShow && c.hasKeyboardFocus (true))
        c.giveAwayKeyboardFocus();

    c.setVisible (shouldShow);
}
} // namespace

PennantHud::PennantHud (qn::plugin::QuarnelEqAudioProcessor& eq, const Theme& themeToUse)
    : processor (&eq),
      theme (themeToUse),
      typeField (bandTypeDisplayNames()),
      placementField (placementDisplayNames()),
      mainRows { { { "freq", K::Freq, nullptr }, { "gain", K::Gain, nullptr }, { "q", K::Q, nullptr }, { "shape", K::Shape, nullptr }, { "slope", K::Slope, nullptr } } },
      dynRows { { { "dyn_range", nullptr }, { "dyn_threshold", nullptr }, { "dyn_attack", nullptr }, { "dyn_release", nullptr } } },
      thresholdSlider (themeToUse)
{
    static constexpr const char* mainLabels[] { "Freq", "Gain", "Q", "Shape", "Slope" };
    static constexpr const char* dynLabels[] { "Range", "Thresh", "Attack", "Release" };

    for (size_t i = 0; i < mainRows.size(); ++i)
    {
        auto& r = mainRows[i];
        r.row = std::make_unique<DraggableValueRow> (eq, theme, r.key, mainLabels[i], r.kind, K::RightAligned);
        // gain is captured per row at construction, so only the Gain row recolours on change;
        // every row reports onEdited.
        r.row->onChange = [this, gain = r.kind == K::Gain]
        {
            if (gain)
                recolourGain();

            if (onEdited)
                onEdited();
        };
    }

    for (size_t i = 0; i < dynRows.size(); ++i)
    {
        auto& r = dynRows[i];
        // Row kinds are Range plus the index, so dynRows and dynLabels must stay in the order of
        // the consecutive ValueKind values that start at Range (index 2 is Range + 2).
        r.row = std::make_unique<DraggableValueRow> (eq, theme, r.key, dynLabels[i], (K::ValueKind) (K::Range + (int) i), K::RightAligned);
        r.row->onChange = [this]
        {
            if (onEdited)
                onEdited();
        };
    }

    thresholdSlider.processor = &eq;
    removeButton.setButtonText (juce::String::fromUTF8 ("\xc3\x97"));

    bypassButton.setShape (bandPowerIcon(), false, true, false);
    bypassButton.setClickingTogglesState (true);
    bypassButton.shouldUseOnColours (true);
    bypassButton.setTooltip ("Enable or bypass this band");

    setUpDeltaSoloButton (deltaSoloButton, band, onDeltaSolo);

    propQButton.setClickingTogglesState (true);
    propQButton.setTooltip ("Proportional Q: auto-narrows this band's Q on cuts (off = manual Q). Invert gain: press i");

    removeButton.setTooltip ("Remove this band");
    removeButton.onClick = [this]
    {
        if (onRemove)
            onRemove();
    };

    dynButton.setClickingTogglesState (true);
    dynButton.setTooltip ("Enable dynamic EQ for this band");
    autoButton.setClickingTogglesState (true);
    autoButton.getProperties().set ("qnToggle", true);
    autoButton.setTooltip (dynamicsAutoTooltip (false));

    // Clicking these buttons leaves keyboard focus where it was.
    for (juce::Button* b : { (juce::Button*) &bypassButton, (juce::Button*) &deltaSoloButton, (juce::Button*) &propQButton,
                             (juce::Button*) &removeButton, (juce::Button*) &dynButton, (juce::Button*) &autoButton })
    {
        b->setMouseClickGrabsKeyboardFocus (false);
        addAndMakeVisible (*b);
    }

    for (auto& r : mainRows)
        addAndMakeVisible (*r.row);

    for (auto& r : dynRows)
        addAndMakeVisible (*r.row);

    addAndMakeVisible (typeField);
    addAndMakeVisible (placementField);
    addAndMakeVisible (thresholdSlider);

    // Both this and its children take clicks; hitTest then narrows this to the pennant outline.
    setInterceptsMouseClicks (true, true);
    applyTheme();
    rebind();
    // Stays hidden until setBand gives it a band.
    setVisible (false);
}

PennantHud::~PennantHud()
{
    // Ends an open threshold drag so its gesture is not left without an end.
    thresholdSlider.endDrag();
}

DraggableValueRow& PennantHud::row (DraggableValueRow::ValueKind kind) noexcept
{
    return rowOfKind (mainRows, dynRows, kind);
}

float PennantHud::readBand (const char* key) const
{
    return readBandValue (*processor, band, key);
}

bool PennantHud::isDynamicsOpen() const noexcept
{
    // The band check comes first because dynExpanded is indexed by band and band may be -1.
    return dynAvailable && band >= 0 && dynExpanded[(size_t) band];
}

//==============================================================================
void PennantHud::setBand (int newBand)
{
    // Reselecting the current band only refreshes values; attachments and any open drags stay as
    // they are.
    if (newBand == band)
    {
        if (band >= 0)
            refresh();

        return;
    }

    band = newBand;

    if (band >= 0)
    {
        // Colours and tooltips change only for a real band; an unbound HUD keeps the old ones
        // while hidden.
        const auto colour = theme.bandColour (band);
        deltaSoloButton.setOnColours (colour, colour, colour);
        const auto name = "Band " + juce::String (band + 1);
        bypassButton.setTooltip ("Bypass " + name);
        deltaSoloButton.setTooltip ("Delta solo " + name);
        removeButton.setTooltip ("Remove " + name);
    }

    rebind();

    if (band < 0 && hasKeyboardFocus (true))
        giveAwayKeyboardFocus();

    setVisible (band >= 0);
    repaint();
}

void PennantHud::refresh()
{
    if (band < 0)
        return;

    for (auto& r : mainRows)
        r.row->refresh();

    for (auto& r : dynRows)
        r.row->refresh();

    refreshLayout();
}

// Rows are retargeted and the threshold drag ended before the processor pointer changes. A bound
// band is then dropped, so no attachment stays on the old EQ's parameters. An unbound HUD needs no
// rebind.
void PennantHud::setTarget (qn::plugin::QuarnelEqAudioProcessor& eq, bool remote)
{
    for (auto& r : mainRows)
        r.row->setTarget (eq, remote);

    for (auto& r : dynRows)
        r.row->setTarget (eq, remote);

    thresholdSlider.endDrag();
    thresholdSlider.processor = &eq;
    processor = &eq;

    if (band >= 0)
    {
        band = -1;
        rebind();

        if (hasKeyboardFocus (true))
            giveAwayKeyboardFocus();

        setVisible (false);
        repaint();
    }
}

void PennantHud::rebind()
{
    // Every attachment and the threshold drag end before anything is rebound, so none stays tied
    // to the previous band's parameters.
    bypassAttachment.reset();
    propQAttachment.reset();
    dynActiveAttachment.reset();
    dynAutoAttachment.reset();
    thresholdSlider.endDrag();

    if (band < 0)
    {
        typeField.bind (nullptr, nullptr);
        placementField.bind (nullptr, nullptr);

        for (auto& r : mainRows)
            r.row->setBand (-1);

        for (auto& r : dynRows)
            r.row->setBand (-1);

        thresholdSlider.band = -1;
    }
    else
    {
        auto* undo = processor->undoManager();
        // find looks up the band's parameter by key; when it returns null, attach leaves that
        // attachment empty and the button stays unbound.
        const auto find = [this] (const char* key) { return processor->findParameter (qn::plugin::bandParameterId (band, key)); };
        const auto attach = [&] (std::unique_ptr<juce::ButtonParameterAttachment>& attachment, const char* key, juce::Button& button)
        {
            if (auto* parameter = find (key))
                attachment = std::make_unique<juce::ButtonParameterAttachment> (*parameter, button, undo);
        };

        typeField.bind (find ("type"), undo);
        placementField.bind (find ("placement"), undo);
        attach (bypassAttachment, "bypass", bypassButton);
        attach (propQAttachment, "prop_q", propQButton);
        attach (dynActiveAttachment, "dyn_active", dynButton);
        attach (dynAutoAttachment, "dyn_auto", autoButton);

        for (auto& r : mainRows)
            r.row->setBand (band);

        for (auto& r : dynRows)
            r.row->setBand (band);

        thresholdSlider.band = band;
    }

    refreshLayout();
}

void PennantHud::recolourGain()
{
    // Indexing by the Gain value requires mainRows to follow the ValueKind order from Freq to
    // Slope; the Slope lookup in refreshLayout relies on it too.
    auto& gain = *mainRows[(size_t) K::Gain].row;
    const auto value = gain.getValue();
    // Colour only for a bound, visible, non-zero gain: -3 takes theme.clip, +3 positiveGainColour,
    // 0 none.
    gain.hasValueColour = band >= 0 && mainRows[(size_t) K::Gain].visible && value != 0.0;
    gain.valueColour = value < 0.0 ? theme.clip : positiveGainColour;
    gain.repaint();
}

void PennantHud::refreshLayout()
{
    const auto bound = band >= 0;
    const auto rows = bandRowsWithSnap (*processor, band, *mainRows[(size_t) K::Slope].row);

    for (juce::Component* c : { (juce::Component*) &typeField, (juce::Component*) &placementField, (juce::Component*) &bypassButton,
                                (juce::Component*) &deltaSoloButton, (juce::Component*) &removeButton, (juce::Component*) &propQButton })
        show (*c, bound);

    propQButton.setEnabled (bound);
    propQButton.setTooltip ("Proportional Q (Classic law): Q tightens for small moves near 6 dB and loosens for deep cuts/boosts. Off = fixed Q. Invert gain: press i");

    placementField.textColour = bound ? placementColours ((int) readBand ("placement")) : theme.textDim;
    typeField.textColour = theme.text;

    for (auto* field : { &typeField, &placementField })
    {
        field->arrowColour = theme.textDim;
        field->arrowHoverColour = theme.text;
        field->repaint();
    }

    // Same order as mainRows: freq, gain, q, shape, slope.
    const bool shown[] { rows.freq, rows.gain, rows.q, rows.shape, rows.slope };

    for (size_t i = 0; i < mainRows.size(); ++i)
    {
        mainRows[i].visible = shown[i];
        show (*mainRows[i].row, shown[i]);
    }

    recolourGain();

    // Set before isDynamicsOpen, which reads it.
    dynAvailable = rows.dynamics;
    const auto open = isDynamicsOpen();
    show (dynButton, open);
    show (autoButton, open);

    // Parameter values at or above 0.5 count as on, here and in the other readBand checks.
    const auto automatic = bound && readBand ("dyn_auto") >= 0.5f;
    autoButton.setTooltip (dynamicsAutoTooltip (automatic));

    for (size_t i = 0; i < dynRows.size(); ++i)
    {
        auto& r = dynRows[i];
        r.visible = open;
        show (*r.row, open);

        // Attack and release are not in force in automatic mode; range and threshold stay editable.
        const auto dimmed = i >= 2 && automatic;
        // Indices 2 and 3 are Attack and Release in dynLabels order.
        r.row->setEnabled (! dimmed);
        r.row->setAlpha (dimmed ? dimmedAlpha : 1.0f);
    }

    show (thresholdSlider, open);
    thresholdSlider.setEnabled (open);

    // Called directly because visibility may change while the size does not, so no resize would
    // follow.
    resized();
    repaint();
}

void PennantHud::toggleDynamics()
{
    // Nothing is relaid or reported when there is no band or the toggle reports no change.
    if (band < 0 || ! qn::ui::toggleDynamics (*processor, band))
        return;

    refreshLayout();

    if (onEdited)
        onEdited();
}

//==============================================================================
juce::Rectangle<int> PennantHud::preferredSize() const
{
    int mainCount = 0, dynCount = 0;

    for (const auto& r : mainRows)
        mainCount += r.visible ? 1 : 0;

    for (const auto& r : dynRows)
        dynCount += r.visible ? 1 : 0;

    // Three visible main rows with four open dynamics rows give 56 + 72 + (30 + 96) = 254; closed,
    // 56 + 72 + 15 = 143; without dynamics, 128.
    const auto dynamics = ! dynAvailable ? 0 : (isDynamicsOpen() ? 2 * headerHeight + slot * dynCount : headerHeight);
    return { width, 56 + slot * mainCount + dynamics };
}

void PennantHud::resized()
{
    const auto w = getWidth(), h = getHeight();
    const auto p = juce::jmin (w, (int) foldZone);
    // The first p pixels are kept free on the point side: left normally, right when flipped. At
    // width 200, inner starts at 18 normally or at 4 flipped, and is 178 wide.
    const juce::Rectangle<int> inner (4 + (flipped ? 0 : p), 4, juce::jmax (0, w - p - 8), juce::jmax (0, h - 8));

    // A button column up to 20 wide plus a gap up to 4; both shrink so content never gets a
    // negative width.
    const auto columnWidth = juce::jmin (buttonSize, inner.getWidth());
    const auto gap = juce::jmin (4, inner.getWidth() - columnWidth);
    auto content = inner.withTrimmedLeft (columnWidth + gap);

    int mainCount = 0;

    for (const auto& r : mainRows)
        mainCount += r.visible ? 1 : 0;

    // Centres the four-button stack on the rows and the two menu fields.
    const auto stackTop = inner.getY() + juce::jmax (0, (slot * mainCount - 44) / 2);
    int index = 0;

    for (juce::Component* b : { (juce::Component*) &bypassButton, (juce::Component*) &deltaSoloButton, (juce::Component*) &propQButton, (juce::Component*) &removeButton })
        b->setBounds (inner.getX(), stackTop + slot * index++, buttonSize, buttonSize);

    auto area = content;
    // Clamped to the remaining height, so rows past the bottom get zero height instead of a
    // negative one.
    const auto nextSlot = [&area] (int height) { return area.removeFromTop (juce::jmin (height, area.getHeight())); };

    for (auto& r : mainRows)
        if (r.visible)
            r.row->setBounds (nextSlot (slot));

    typeField.setBounds (nextSlot (slot));
    placementField.setBounds (nextSlot (slot));

    if (! dynAvailable)
    {
        // An empty header tells paint and mouseUp there is nothing to draw or click.
        dynHeader = {};
        return;
    }

    dynHeader = nextSlot (headerHeight);

    if (! isDynamicsOpen())
        return;

    const auto strip = nextSlot (headerHeight);
    const auto half = content.getWidth() / 2;
    const auto buttonHeight = juce::jmax (0, strip.getHeight() - 2);
    // The strip splits into halves with a one-pixel inset: content 150 wide gives Dyn at x + 1 and
    // Auto at x + 76, each 73 wide.
    dynButton.setBounds (content.getX() + 1, strip.getY() + 1, juce::jmax (0, half - 2), buttonHeight);
    autoButton.setBounds (content.getX() + half + 1, strip.getY() + 1, juce::jmax (0, content.getWidth() - half - 2), buttonHeight);

    for (size_t i = 0; i < dynRows.size(); ++i)
    {
        if (! dynRows[i].visible)
            continue;

        auto rowArea = nextSlot (slot);

        // The threshold row, index 1, gives its left 8 pixels to the threshold slider, inset 3
        // pixels top and bottom.
        if (i == 1)
        {
            const auto sliderWidth = juce::jmin (8, content.getWidth());
            thresholdSlider.setBounds (rowArea.getX(), rowArea.getY() + 3, sliderWidth, juce::jmax (0, rowArea.getHeight() - 6));
            rowArea.removeFromLeft (sliderWidth);
        }

        dynRows[i].row->setBounds (rowArea);
    }
}

//==============================================================================
juce::Path PennantHud::shape (float cornerSize) const
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    // Clamped so the tip stays on the panel's height: an anchorY of 150 in a 100-high panel puts
    // the tip at the bottom edge.
    const auto a = juce::jlimit (0.0f, h, anchorY);
    juce::Path path;

    if (flipped)
    {
        path.startNewSubPath (w, a);
        path.lineTo (w - pointDepth, 0.0f);
        path.lineTo (0.0f, 0.0f);
        path.lineTo (0.0f, h);
        path.lineTo (w - pointDepth, h);
    }
    else
    {
        path.startNewSubPath (0.0f, a);
        path.lineTo (pointDepth, 0.0f);
        path.lineTo (w, 0.0f);
        path.lineTo (w, h);
        path.lineTo (pointDepth, h);
    }

    path.closeSubPath();
    // A corner size of 0 gives the sharp outline that hitTest uses.
    return cornerSize > 0.0f ? path.createPathWithRoundedCorners (cornerSize) : path;
}

juce::Path PennantHud::outlineInParent() const
{
    auto path = shape (4.0f);
    // Moved by the HUD's position so the parent can use the outline in its own coordinates.
    path.applyTransform (juce::AffineTransform::translation ((float) getX(), (float) getY()));
    return path;
}

juce::String PennantHud::dynamicsHeaderText() const
{
    if (band < 0 || readBand ("dyn_active") < 0.5f)
        return "Dyn";

    return readBand ("dyn_auto") >= 0.5f ? juce::String::fromUTF8 ("Dyn On \xc2\xb7 Auto") : juce::String ("Dyn On");
}

void PennantHud::paint (juce::Graphics& g)
{
    if (band < 0)
        return;

    const auto path = shape (4.0f);
    const auto bounds = path.getBounds();
    // Ground 1 gets the brighter gradient; any other value the darker one.
    const auto lighter = analyzerGround == 1;
    const auto top = theme.surface.brighter (lighter ? 0.2f : 0.07f).withAlpha (0.97f);
    const auto bottom = theme.surface.brighter (lighter ? 0.14f : 0.02f).withAlpha (0.97f);
    g.setGradientFill (juce::ColourGradient (top, 0.0f, bounds.getY(), bottom, 0.0f, bounds.getBottom(), false));
    g.fillPath (path);

    // Delta solo draws a 2-pixel outline in the band's colour; otherwise a faint 1-pixel one.
    if (deltaSolo)
    {
        g.setColour (theme.bandColour (band));
        g.strokePath (path, juce::PathStrokeType (2.0f));
    }
    else
    {
        g.setColour (theme.text.withAlpha (0.13f));
        g.strokePath (path, juce::PathStrokeType (1.0f));
    }

    if (! dynAvailable || dynHeader.isEmpty())
        return;

    auto header = dynHeader;
    // Uses the same right-hand width that mouseUp tests for a fold click.
    const auto fold = header.removeFromRight (juce::jmin (header.getWidth(), foldZone));
    g.setFont (makeCaptionFont());
    g.setColour (readBand ("dyn_active") >= 0.5f ? theme.accent : theme.textDim);
    g.drawText (dynamicsHeaderText().toUpperCase(), header, juce::Justification::centredLeft, false);
    g.drawText (juce::String::fromUTF8 (isDynamicsOpen() ? "\xe2\x96\xbe" : "\xe2\x96\xb8"), fold, juce::Justification::centred, false);
}

void PennantHud::paintOverChildren (juce::Graphics& g)
{
    paintFocusOutline (g, *this, theme);
}

bool PennantHud::hitTest (int x, int y)
{
    // Outside the pennant outline, or with no band, the click goes to what lies beneath;
    // passThroughAt can exempt further points inside.
    if (band < 0 || ! shape (0.0f).contains ((float) x, (float) y))
        return false;

    return ! (passThroughAt && passThroughAt ({ x, y }));
}

void PennantHud::repaintParentAround (juce::Rectangle<int> area)
{
    // Repaints a 22-pixel margin around the given area in the parent.
    if (auto* parent = getParentComponent())
        parent->repaint (area.expanded (22));
}

void PennantHud::place (const Placement& placement)
{
    flipped = placement.flipped;
    // Both the old and the new bounds are repainted, so nothing is left drawn at the previous
    // place.
    repaintParentAround (getBounds());
    setBounds (juce::Rectangle<float> (placement.x, placement.y, placement.width, placement.height).toNearestInt());
    // Anchors are kept relative to the HUD: placement y 200 and anchorY 250 store 50.
    anchorX = placement.anchorX - placement.x;
    anchorY = placement.anchorY - placement.y;
    repaintParentAround (getBounds());
    resized();
    repaint();
}

void PennantHud::visibilityChanged()
{
    repaintParentAround (getBounds());
}

void PennantHud::setAnalyzerGround (int ground)
{
    // The same ground again causes no repaint.
    if (ground == analyzerGround)
        return;

    analyzerGround = ground;
    repaint();
}

void PennantHud::setDeltaSolo (bool soloed)
{
    // Repaints only when latchDeltaSolo returns true.
    if (latchDeltaSolo (deltaSoloButton, deltaSolo, soloed))
        repaint();
}

void PennantHud::applyTheme()
{
    bypassButton.setColours (theme.textDim, theme.clip, theme.clip);
    bypassButton.setOnColours (theme.clip, theme.clip, theme.clip);
    deltaSoloButton.setColours (theme.textDim, theme.accent, theme.accent);

    if (band >= 0)
    {
        // The band colour is set only when a band is bound.
        const auto colour = theme.bandColour (band);
        deltaSoloButton.setOnColours (colour, colour, colour);
    }

    typeField.textColour = theme.text;

    for (auto* field : { &typeField, &placementField })
    {
        field->arrowColour = theme.textDim;
        field->arrowHoverColour = theme.text;
        field->repaint();
    }

    repaint();
}

//==============================================================================
void PennantHud::mouseEnter (const juce::MouseEvent&) { hovered = true; }
void PennantHud::mouseExit (const juce::MouseEvent&) { hovered = false; }

void PennantHud::mouseUp (const juce::MouseEvent& e)
{
    // Only clicks inside the dynamics header of a bound band do anything here.
    if (! dynAvailable || band < 0 || ! dynHeader.contains (e.getPosition()))
        return;

    // With the header's right edge at 200, x from 186 up toggles this band's fold; the rest of the
    // header toggles dynamics on or off.
    if (e.getPosition().x >= dynHeader.getRight() - juce::jmin (dynHeader.getWidth(), foldZone))
    {
        dynExpanded[(size_t) band] = ! dynExpanded[(size_t) band];
        refreshLayout();

        if (onEdited)
            onEdited();

        return;
    }

    toggleDynamics();
}

} // namespace qn::ui
