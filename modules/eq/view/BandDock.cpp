/*
 * Edits one selected band in a horizontal strip: number, type and placement, the main value rows,
 * the dynamics switch and rows with a threshold slider, and remove, delta-solo and on buttons.
 * setBand and setTarget lead to rebind, which recreates the parameter attachments for the current
 * band and re-points the rows; refreshLayout then shows, hides, enables or dims controls according
 * to the band's type. Band -1 means no band: band controls are hidden and paint shows a prompt.
 * Removing, stepping, inverting gain and delta solo are only reported through callbacks the owner
 * sets.
 */
#include "modules/eq/view/BandDock.h"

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

// Alpha for dynamics rows that are present but not in force.
constexpr float dimmedAlpha = 0.4f;

void fillItems (juce::ComboBox& box, const juce::StringArray& names)
{
    // JUCE ComboBox item IDs must be nonzero, so each name gets its index plus one.
    for (int i = 0; i < names.size(); ++i)
        box.addItem (names[i], i + 1);
}

/** Shown, enabled and at full or dimmed alpha. */
void setActive (juce::Component& c, bool active)
{
    c.setEnabled (active);
    c.setAlpha (active ? 1.0f : dimmedAlpha);
}
} // namespace

template <typename Function>
void BandDock::forEachRow (Function&& f)
{
    for (auto& r : mainRows)
        f (r);

    for (auto& r : dynRows)
        f (r);
}

BandDock::BandDock (qn::plugin::QuarnelEqAudioProcessor& eq, const Theme& themeToUse)
    : processor (&eq),
      theme (themeToUse),
      thresholdSlider (themeToUse),
      mainRows { { { "freq", "Freq", K::Freq, nullptr }, { "gain", "Gain", K::Gain, nullptr }, { "q", "Q", K::Q, nullptr },
                   { "shape", "Shape", K::Shape, nullptr }, { "slope", "Slope", K::Slope, nullptr } } },
      dynRows { { { "dyn_range", "Range", K::Range, nullptr }, { "dyn_threshold", "Thresh", K::Thresh, nullptr },
                  { "dyn_attack", "Attack", K::Attack, nullptr }, { "dyn_release", "Release", K::Release, nullptr } } }
{
    fillItems (typeBox, bandTypeDisplayNames());
    fillItems (placementBox, placementDisplayNames());

    // The dock's own band and onDeltaSolo members are passed by reference, so the button follows
    // later setBand calls.
    setUpDeltaSoloButton (deltaSoloButton, band, onDeltaSolo);

    onButton.setClickingTogglesState (true);
    onButton.setTooltip ("Enable or bypass this band");
    // The attachment has set the bypass by the time the click arrives.
    onButton.onClick = [this] { refreshLayout(); };

    removeButton.setButtonText (juce::String::fromUTF8 ("\xc3\x97"));
    removeButton.setTooltip ("Remove this band");
    removeButton.onClick = [this]
    {
        if (band >= 0 && onRemoveBand)
            onRemoveBand (band);
    };

    previousButton.setButtonText (juce::String::fromUTF8 ("\xe2\x80\xb9"));
    previousButton.setTooltip ("Previous band");
    previousButton.onClick = [this]
    {
        if (onStepBand)
            onStepBand (-1);
    };

    nextButton.setButtonText (juce::String::fromUTF8 ("\xe2\x80\xba"));
    nextButton.setTooltip ("Next band");
    nextButton.onClick = [this]
    {
        if (onStepBand)
            onStepBand (1);
    };

    propQButton.setClickingTogglesState (true);
    propQButton.setTooltip ("Proportional Q: auto-narrows this band's Q on cuts (off = manual Q)");

    invertGainButton.setButtonText (juce::String::fromUTF8 ("\xc2\xb1"));
    invertGainButton.setTooltip ("Invert gain (i)");
    invertGainButton.onClick = [this]
    {
        if (band >= 0 && onInvertGain)
            onInvertGain (band);
    };

    dynButton.setTooltip ("Enable dynamic EQ for this band");
    dynButton.onClick = [this]
    {
        // toggleDynamics returns false when the band has no dyn_active parameter; in that case
        // nothing is re-laid out or reported.
        if (band < 0 || ! toggleDynamics (*processor, band))
            return;

        // The dynamics state and possibly the range and auto values have changed, so the toggle
        // and the dimmed rows must be redone.
        refreshLayout();

        if (onEdited)
            onEdited();
    };

    autoButton.setClickingTogglesState (true);
    autoButton.getProperties().set (styleFlags::toggle, true);
    autoButton.setTooltip (dynamicsAutoTooltip (false));

    forEachRow ([this, &eq] (Row& r)
    {
        // Every row gets the same onChange, which forwards any value edit to the owner.
        r.row = std::make_unique<DraggableValueRow> (eq, theme, r.key, r.label, r.kind, K::Captioned);
        r.row->onChange = [this]
        {
            if (onEdited)
                onEdited();
        };
        addAndMakeVisible (*r.row);
    });

    // Only the processor is set here; rebind sets the slider's band.
    thresholdSlider.processor = &eq;

    for (juce::Component* c : { (juce::Component*) &typeBox, (juce::Component*) &placementBox, (juce::Component*) &deltaSoloButton,
                                (juce::Component*) &onButton, (juce::Component*) &removeButton, (juce::Component*) &previousButton,
                                (juce::Component*) &nextButton, (juce::Component*) &propQButton, (juce::Component*) &invertGainButton,
                                (juce::Component*) &dynButton, (juce::Component*) &autoButton, (juce::Component*) &thresholdSlider })
        addAndMakeVisible (*c);

    setInterceptsMouseClicks (true, true);
    applyColours();
    // Builds the attachments and the layout for whatever band the dock starts with.
    rebind();
}

BandDock::~BandDock()
{
    thresholdSlider.endDrag();
}

DraggableValueRow& BandDock::row (DraggableValueRow::ValueKind kind) noexcept
{
    return rowOfKind (mainRows, dynRows, kind);
}

float BandDock::readBand (const char* key) const
{
    return readBandValue (*processor, band, key);
}

// Set at construction and again whenever the editor re-themes its children.
void BandDock::applyColours()
{
    deltaSoloButton.setColours (theme.textDim, theme.accent, theme.accent);

    // On colours follow the band's colour only while a band is bound; with no band the last on
    // colours stay as they were.
    if (band >= 0)
    {
        const auto colour = theme.bandColour (band);
        deltaSoloButton.setOnColours (colour, colour, colour);
    }
}

void BandDock::lookAndFeelChanged()
{
    applyColours();
    repaint();
}

//==============================================================================
void BandDock::setBand (int newBand)
{
    // Selecting the same bound band again keeps the attachments and only re-reads the layout and
    // row values. Selecting -1 again changes nothing but the repaint.
    if (newBand == band && band >= 0)
    {
        refreshLayout();
        forEachRow ([] (Row& r) { r.row->refresh(); });
    }
    else if (newBand != band)
    {
        band = newBand;

        applyColours();

        if (band >= 0)
        {
            const auto name = "Band " + juce::String (band + 1);
            deltaSoloButton.setTooltip ("Delta solo " + name);
            removeButton.setTooltip ("Remove " + name);
        }

        rebind();
    }

    repaint();
}

void BandDock::setTarget (qn::plugin::QuarnelEqAudioProcessor& eq, bool remote)
{
    // Rows and the slider are moved to the new processor before the band is dropped to -1, so
    // rebind creates no attachment to the old processor's parameters.
    forEachRow ([&eq, remote] (Row& r) { r.row->setTarget (eq, remote); });

    thresholdSlider.endDrag();
    thresholdSlider.processor = &eq;
    processor = &eq;
    band = -1;
    rebind();
    repaint();
}

void BandDock::setDeltaSolo (bool soloed)
{
    if (latchDeltaSolo (deltaSoloButton, deltaSolo, soloed))
        repaint();
}

void BandDock::rebind()
{
    // Every attachment is dropped first, so none stays tied to the previous band; with band -1
    // they all stay empty.
    typeAttachment.reset();
    placementAttachment.reset();
    bypassAttachment.reset();
    propQAttachment.reset();
    dynAutoAttachment.reset();

    if (band >= 0)
    {
        auto* undo = processor->undoManager();
        const auto find = [this] (const char* key) { return processor->findParameter (qn::plugin::bandParameterId (band, key)); };

        if (auto* p = find ("type"))
            typeAttachment = std::make_unique<juce::ComboBoxParameterAttachment> (*p, typeBox, undo);
        if (auto* p = find ("placement"))
            placementAttachment = std::make_unique<juce::ComboBoxParameterAttachment> (*p, placementBox, undo);

        // Each tuple is the attachment slot, its parameter key and its button; a key the band
        // lacks leaves that slot empty.
        for (auto [attachment, key, button] : { std::tuple { &bypassAttachment, "bypass", &onButton },
                                                std::tuple { &propQAttachment, "prop_q", &propQButton },
                                                std::tuple { &dynAutoAttachment, "dyn_auto", &autoButton } })
            if (auto* p = find (key))
                *attachment = std::make_unique<juce::ButtonParameterAttachment> (*p, *button, undo);
    }

    // Rows are re-bound even for -1, so they let go of the previous band as well.
    forEachRow ([this] (Row& r) { r.row->setBand (band); });

    thresholdSlider.endDrag();
    thresholdSlider.band = band;
    refreshLayout();
}

void BandDock::refreshLayout()
{
    const auto bound = band >= 0;
    const auto rows = bandRowsWithSnap (*processor, band, *mainRows[(size_t) K::Slope].row);

    for (juce::Component* c : { (juce::Component*) &typeBox, (juce::Component*) &placementBox, (juce::Component*) &deltaSoloButton,
                                (juce::Component*) &onButton, (juce::Component*) &removeButton, (juce::Component*) &propQButton,
                                (juce::Component*) &invertGainButton, (juce::Component*) &dynButton, (juce::Component*) &autoButton })
        c->setVisible (bound);

    propQButton.setEnabled (bound);
    propQButton.setTooltip ("Proportional Q (Classic law): Q tightens for small moves near 6 dB and loosens for deep cuts/boosts. Off = fixed Q.");
    previousButton.setEnabled (bound);
    nextButton.setEnabled (bound);
    invertGainButton.setEnabled (rows.gain);
    // A bypass value of 0.5 or more reads as bypassed, so the button says Off.
    onButton.setButtonText (bound && readBand ("bypass") >= 0.5f ? "Off" : "On");

    // This order matches mainRows (Freq, Gain, Q, Shape, Slope).
    const bool shown[] { rows.freq, rows.gain, rows.q, rows.shape, rows.slope };

    for (size_t i = 0; i < mainRows.size(); ++i)
        mainRows[i].row->setVisible (shown[i]);

    const auto available = rows.dynamics;
    // Auto counts only when the type has dynamics at all.
    const auto automatic = available && readBand ("dyn_auto") >= 0.5f;
    dynButton.setEnabled (available);
    autoButton.setEnabled (available);
    dynButton.setToggleState (bound && readBand ("dyn_active") >= 0.5f, juce::dontSendNotification);
    autoButton.setTooltip (dynamicsAutoTooltip (automatic));

    for (size_t i = 0; i < dynRows.size(); ++i)
    {
        // Dynamics rows stay visible for any bound band, but for types without dynamics all four
        // are disabled and dimmed.
        dynRows[i].row->setVisible (bound);
        // Attack and release are not in force in automatic mode; range and threshold stay editable.
        setActive (*dynRows[i].row, available && (i < 2 || ! automatic));
    }

    thresholdSlider.setVisible (available);
    thresholdSlider.setEnabled (available);
    repaint();
}

//==============================================================================
void BandDock::resized()
{
    // After the 6-pixel margin, the right block takes up to 138 px: 26 for remove, a 10 gap, 48
    // for delta solo, a 6 gap, and the remaining 48 for On.
    auto content = getLocalBounds().reduced (6);
    const auto x0 = content.getX(), y0 = content.getY(), h = content.getHeight();
    const auto at = [] (int x, int y, int w, int hh) { return juce::Rectangle<int> (x, y, juce::jmax (0, w), juce::jmax (0, hh)); };

    // Right block: remove, delta solo, on.
    auto block = content.removeFromRight (juce::jmin (content.getWidth(), 138));
    auto slot = block.removeFromLeft (26);
    removeButton.setBounds (at (slot.getX() + 1, y0 + 10, slot.getWidth() - 2, h - 20));
    block.removeFromLeft (10);
    slot = block.removeFromLeft (48);
    deltaSoloButton.setBounds (at (slot.getX() + 11, y0 + 11, slot.getWidth() - 22, h - 22));
    block.removeFromLeft (6);
    onButton.setBounds (at (block.getX() + 10, y0 + 10, block.getWidth() - 20, h - 20));

    // The left part keeps 10 free pixels before the right block.
    auto left = content.withTrimmedRight (juce::jmin (content.getWidth(), 10));
    // The right block was removed from content, so the left part still starts at the content's
    // left edge.
    jassert (left.getX() == x0);

    auto column = left.removeFromLeft (78);
    // The bottom 20 px of the first column hold the small buttons; the band number box fills the
    // space above them.
    const auto buttonsHeight = juce::jmin (h, 20);
    bandNumberBox = at (x0, y0, column.getWidth(), h - buttonsHeight);
    auto buttons = juce::Rectangle<int> (column.getX(), y0 + 1 + h - buttonsHeight, column.getWidth(), juce::jmax (0, buttonsHeight - 2));
    const auto place = [] (juce::Component& c, juce::Rectangle<int> s) { c.setBounds (s.getX() + 1, s.getY(), juce::jmax (0, s.getWidth() - 2), s.getHeight()); };
    place (propQButton, buttons.removeFromLeft (24));
    place (invertGainButton, buttons.removeFromLeft (24));
    // In the 78-px column, after two 24-px buttons the remaining 30 px split into 15 for previous
    // and 15 for next.
    place (previousButton, buttons.removeFromLeft (buttons.getWidth() / 2));
    place (nextButton, buttons);

    column = left.removeFromLeft (92);
    typeBox.setBounds (at (column.getX() + 1, y0 + 1, column.getWidth() - 2, h / 2 - 2));
    // The placement box takes h - h / 2, so with an odd height the extra pixel goes to the lower
    // box.
    placementBox.setBounds (at (column.getX() + 1, y0 + 1 + h / 2, column.getWidth() - 2, h - h / 2 - 2));

    for (auto kind : { K::Freq, K::Gain, K::Q })
        row (kind).setBounds (left.removeFromLeft (60));

    // The row table never shows Shape and Slope together.
    column = left.removeFromLeft (60);
    row (K::Shape).setBounds (column);
    row (K::Slope).setBounds (column);

    left.removeFromLeft (10);
    column = left.removeFromLeft (92);
    // Dyn gets at most 34 px and Auto the rest of the 92-px column.
    const auto dynWidth = juce::jmin (column.getWidth(), 34);
    dynButton.setBounds (at (column.getX() + 2, y0 + 10, dynWidth - 4, h - 20));
    autoButton.setBounds (at (column.getX() + dynWidth + 2, y0 + 10, column.getWidth() - dynWidth - 4, h - 20));

    left.removeFromLeft (4);
    row (K::Range).setBounds (left.removeFromLeft (64));
    column = left.removeFromLeft (64);
    // The threshold slider takes the rightmost 8 px of the Thresh column, and the row fills what
    // is left.
    const auto sliderArea = column.removeFromRight (juce::jmin (column.getWidth(), 8));
    thresholdSlider.setBounds (at (sliderArea.getX(), y0 + 3, sliderArea.getWidth(), h - 6));
    row (K::Thresh).setBounds (column);
    row (K::Attack).setBounds (left.removeFromLeft (64));
    row (K::Release).setBounds (left.removeFromLeft (64));
}

void BandDock::paint (juce::Graphics& g)
{
    g.fillAll (theme.panel);
    g.setColour (theme.hairline);
    // The 0.5 y offset centres the 1-px hairline on the top pixel row.
    g.drawLine (0.0f, 0.5f, (float) getWidth(), 0.5f, 1.0f);

    if (band < 0)
    {
        g.setFont (makeUiFont (12.5f));
        g.setColour (theme.textDim);
        g.drawText ("Select a band", getLocalBounds(), juce::Justification::centred, false);
        return;
    }

    g.setFont (juce::Font (juce::FontOptions().withHeight (22.0f).withTypeface (archivoExtraBold())));
    g.setColour (theme.bandColour (band));
    g.drawText (juce::String (band + 1), bandNumberBox, juce::Justification::centred, false);
}

} // namespace qn::ui
