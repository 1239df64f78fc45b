/*
 * Builds and drives one module card in the chain row. The constructor wires the children, the
 * power pill and the focus callbacks, then binds the knob and chip through bind, which always
 * unbinds first. Impl calls refresh on every update: it finds the cached editor for the card's
 * slot, rebinds only when the knob pair's ids change, and updates the power text, dimming and
 * gain-reduction bar. The mouse handlers arm a press in the grip strip and hand the drag to Impl's
 * beginCardDrag, updateCardDrag and endCardDrag. settleGestures ends open slider gestures before
 * any unbind, on destruction and when the card is hidden.
 */
#include "editor/VornV3EditorCell.h"

#include "engine/VornV3Processor.h"
#include "ui/InterfaceFonts.h"
#include "ui/StudioGlassLookAndFeel.h"

#include <cmath>

namespace qn::vorn::ui
{
namespace
{
    // Upper clamp for the reduction bar; a 30 dB reading shows as 24.
    constexpr float maximumShownReductionDb = 24.0f;

    /** Gain reduction as the bar shows it: 0..24 dB, NaN as 0. */
    float shownReduction (float reductionDb)
    {
        // NaN is tested first because jmin would hand NaN straight back, since 24 < NaN is false;
        // a negative reading such as -3 also shows as 0.
        if (std::isnan (reductionDb) || reductionDb < 0.0f)
            return 0.0f;

        // Example: 6.5 stays 6.5, 40 becomes 24.
        return juce::jmin (reductionDb, maximumShownReductionDb);
    }

    void styleCaption (juce::Label& label)
    {
        label.setFont (qn::ui::makeUiFont (10.5f).withExtraKerningFactor (0.06f));
        label.setBorderSize ({ 1, 0, 1, 0 });
    }

    /** Binds one slider to a parameter with its coupler; a parameter the module lacks leaves the slider
        unbound and hidden.
    */
    juce::RangedAudioParameter* bindSlider (juce::Slider& slider,
                                            Module* module,
                                            const juce::String& id,
                                            std::function<juce::String()> idGetter,
                                            bool& applying,
                                            bool& interrupted,
                                            std::unique_ptr<GuardedSliderAttachment>& attachment,
                                            std::unique_ptr<LinkCoupler>& coupler)
    {
        // The lookup needs both a module and a non-empty id; otherwise parameter stays null, no
        // attachment or coupler is made, and the slider is hidden below. bind has already reset
        // both pointers, so none from the previous pair survives.
        auto* parameter = module != nullptr && id.isNotEmpty() ? module->findParameter (id) : nullptr;

        if (parameter != nullptr)
        {
            // The applying and interrupted flags are passed by reference, so the Cell members they
            // refer to must outlive the attachment; the destructor resets it before the flags go.
            attachment = std::make_unique<GuardedSliderAttachment> (*parameter, slider, applying, interrupted);
            // The coupler gets the id through idGetter rather than a copy of id, so it always
            // reads the card's current pair.
            coupler = std::make_unique<LinkCoupler> ([module] { return module; }, std::move (idGetter), slider, applying);
        }

        slider.setVisible (parameter != nullptr);
        return parameter;
    }
} // namespace

// Fixed 14 px height in the extra-bold face; paint draws the card title with it.
juce::Font makeCardTitleFont()
{
    return juce::Font (juce::FontOptions().withHeight (14.0f).withTypeface (qn::ui::archivoExtraBold()));
}

// Members initialise in header declaration order: the lease before the controls, the knob as a
// rotary drag with no text box, the chip as a linear bar with its text above.
VornV3Editor::Impl::Cell::Cell (Impl& content, schema::Identity slotId, int index, EditorLease moduleLease)
    : impl (content)
    , id (slotId)
    , chainIndex (index)
    , lease (std::move (moduleLease))
    , knobLook (content.theme)
    , knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox)
    , chip (juce::Slider::LinearBar, juce::Slider::TextBoxAbove)
    , powerButton (content.theme)
    , grBar (content.theme)
    , removeButton (juce::String::fromUTF8 ("\xc3\x97"))
{
    // The card holds the module alive, not an editor of it.
    lease.editor.reset();

    // Reset to null in the destructor so the knob never points at a look and feel that is gone.
    knob.setLookAndFeel (&knobLook);

    // The text box is not read-only, 64 by 14 px, with transparent fill and outline so only the
    // text shows over the bar.
    chip.setTextBoxStyle (juce::Slider::TextBoxAbove, false, 64, 14);
    chip.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    chip.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);

    styleCaption (primaryLabel);
    styleCaption (secondaryLabel);

    // The casts give the initializer list a single element type.
    for (juce::Component* child : { (juce::Component*) &knob, (juce::Component*) &chip, (juce::Component*) &powerButton,
                                    (juce::Component*) &removeButton, (juce::Component*) &grBar, (juce::Component*) &primaryLabel,
                                    (juce::Component*) &secondaryLabel, (juce::Component*) &reductionLabel })
        addAndMakeVisible (child);

    removeButton.setTooltip ("Remove this module; restore it later from + Add.");
    // Removal goes through the processor by id; the card does not take itself out of the row.
    removeButton.onClick = [this] { impl.processor.removeModule (id); };

    powerButton.setName (displayName() + " power");
    powerButton.setTooltip ("Turn this module on or off. Settings remain editable while off; inactive modules add no latency.");

    // Dragging the knob or chip, or clicking the power pill, focuses this module as a click on the
    // card does.
    const auto focus = [this] { impl.processor.setFocus (id); };
    knob.onDragStart = focus;
    chip.onDragStart = focus;
    powerButton.onClick = focus;

    // Presses over the bar fall through to the card, so they still focus or start a drag.
    grBar.setInterceptsMouseClicks (false, false);

    // Without a host power parameter the pill stays hidden and powerAttachment stays null.
    if (auto* power = impl.processor.hostParameterForId (schema::powerParameterId (id)))
        powerAttachment = std::make_unique<PowerPillAttachment> (*power, powerButton);
    else
        powerButton.setVisible (false);

    for (auto* label : { (juce::Label*) &primaryLabel, (juce::Label*) &secondaryLabel, &reductionLabel })
    {
        // Captions pass clicks through to the card for the same reason as the bar.
        label->setInterceptsMouseClicks (false, false);
        label->setJustificationType (juce::Justification::centred);
    }

    reductionLabel.setFont (qn::ui::makeUiFont (11.5f));

    // The pair starts empty, so this first binding always happens.
    bind (pairFor (nullptr));
    // Colours come after bind so the labels bind made visible get the theme colours as well.
    applyColours();

    setTooltip ("Click to focus. Drag the grip to change processing order.");
}

VornV3Editor::Impl::Cell::~Cell()
{
    // Gestures are ended while the attachments still exist; then couplers go before attachments,
    // since each coupler works on a slider that an attachment drives.
    settleGestures();
    knob.setLookAndFeel (nullptr);
    powerAttachment.reset();
    secondaryCoupler.reset();
    primaryCoupler.reset();
    secondaryAttachment.reset();
    primaryAttachment.reset();
    // The children and knobLook go next as members; the lease, declared before them, goes last.
}

juce::String VornV3Editor::Impl::Cell::displayName() const
{
    // With no module the name is empty, so the title keeps only the position.
    return lease.module != nullptr ? lease.module->displayName() : juce::String();
}

juce::String VornV3Editor::Impl::Cell::title() const
{
    // Example: chainIndex 0, name Gate, instance 1 gives "1  Gate" with no instance suffix.
    auto text = juce::String (chainIndex + 1) + "  " + displayName();

    if (id.instance > 1)
        text << ' ' << (int) id.instance;

    return text;
}

KnobPair VornV3Editor::Impl::Cell::pairFor (juce::AudioProcessorEditor* editor) const
{
    // With no module the pair is empty, so both ids are empty and bind hides knob and chip.
    return lease.module != nullptr ? knobPairFor (*lease.module, editor) : KnobPair {};
}

void VornV3Editor::Impl::Cell::rebind (juce::AudioProcessorEditor* editor)
{
    const auto next = pairFor (editor);

    // Only the ids are compared: a changed label, decimals or showsReduction with the same ids is
    // not applied here.
    if (next.primaryId == pair.primaryId && next.secondaryId == pair.secondaryId)
        return;

    bind (next);
}

void VornV3Editor::Impl::Cell::unbind()
{
    // Settling first ends any open drag before the attachment carrying it is destroyed.
    settleGestures();
    primaryCoupler.reset();
    secondaryCoupler.reset();
    primaryAttachment.reset();
    secondaryAttachment.reset();
}

void VornV3Editor::Impl::Cell::bind (const KnobPair& next)
{
    unbind();
    // pair is set before bindSlider so the idGetter lambdas already read the new ids.
    pair = next;

    auto* module = lease.module;
    const auto primary = bindSlider (knob, module, pair.primaryId, [this] { return pair.primaryId; },
                                     applyingPrimary, interruptedPrimary, primaryAttachment, primaryCoupler);
    primaryLabel.setText (pair.primaryLabel, juce::dontSendNotification);
    primaryLabel.setVisible (primary != nullptr);
    knob.setTooltip (pair.primaryLabel + ": drag to adjust, double click or Alt + click to reset to default.");

    const auto secondary = bindSlider (chip, module, pair.secondaryId, [this] { return pair.secondaryId; },
                                       applyingSecondary, interruptedSecondary, secondaryAttachment, secondaryCoupler);

    // The chip takes its value format and decimals only from a bound parameter.
    if (secondary != nullptr)
        chip.bindTo (*secondary, pair.chipDecimals);

    secondaryLabel.setText (pair.secondaryLabel, juce::dontSendNotification);
    secondaryLabel.setVisible (secondary != nullptr);

    grBar.setVisible (pair.showsReduction);
    reductionLabel.setVisible (pair.showsReduction);

    // Layout depends on showsReduction and on whether a secondary id exists, so a new pair must
    // relayout.
    resized();
}

void VornV3Editor::Impl::Cell::refresh()
{
    juce::AudioProcessorEditor* editor = nullptr;

    // A negative slot index, or a slot with no cache entry, leaves editor null, and the pair is
    // then chosen without an editor.
    if (const auto slot = schema::slotIndex (id); slot >= 0)
        if (const auto entry = impl.editors.find (slot); entry != impl.editors.end())
            editor = entry->second.lease.editor.get();

    rebind (editor);

    const auto powered = impl.processor.isModulePowered (id);
    // A card counts as active only when its module is powered and the global bypass toggle is off.
    const auto active = powered && ! impl.bypassButton.getToggleState();

    powerButton.setButtonText (powered ? "ON" : "OFF");
    powerButton.setTitle (displayName() + (powered ? " on" : " off"));

    // Inactive controls are drawn at half opacity.
    const auto alpha = active ? 1.0f : 0.5f;

    for (juce::Component* c : { (juce::Component*) &knob, (juce::Component*) &chip, (juce::Component*) &grBar,
                                (juce::Component*) &primaryLabel, (juce::Component*) &secondaryLabel, (juce::Component*) &reductionLabel })
        c->setAlpha (alpha);

    knob.getProperties().set (qn::ui::styleFlags::inactiveKnob, ! active);

    // An inactive card or one with no module shows 0, so the bar empties when the module is
    // switched off.
    const auto reduction = shownReduction (active && lease.module != nullptr ? lease.module->gainReductionDb() : 0.0f);

    // The bar repaints only when the shown value changes.
    if (reduction != grBar.value)
    {
        grBar.value = reduction;
        grBar.repaint();
    }

    // One decimal from the clamped value, e.g. 6 shows as "6.0".
    reductionLabel.setText (juce::String (grBar.value, 1), juce::dontSendNotification);
    repaint();
}

void VornV3Editor::Impl::Cell::applyColours()
{
    const auto& theme = impl.theme;
    chip.setColour (juce::Slider::backgroundColourId, theme.raised);
    chip.setColour (juce::Slider::trackColourId, theme.accent.withAlpha (0.3f));
    chip.setColour (juce::Slider::textBoxTextColourId, theme.text);
    knob.setColour (juce::Slider::rotarySliderFillColourId, theme.accent);
    knob.setColour (juce::Slider::rotarySliderOutlineColourId, theme.grid);

    for (auto* label : { (juce::Label*) &primaryLabel, (juce::Label*) &secondaryLabel, &reductionLabel })
        label->setColour (juce::Label::textColourId, theme.textDim);

    repaint();
}

void VornV3Editor::Impl::Cell::settleGestures()
{
    // The flags are ORed, so an earlier interruption stays recorded when no drag is open now.
    interruptedPrimary = interruptedPrimary || (primaryAttachment != nullptr && primaryAttachment->isDragging());
    interruptedSecondary = interruptedSecondary || (secondaryAttachment != nullptr && secondaryAttachment->isDragging());

    // Couplers settle before the attachments end their gestures.
    for (auto* coupler : { primaryCoupler.get(), secondaryCoupler.get() })
        if (coupler != nullptr)
            coupler->settle();

    for (auto* attachment : { primaryAttachment.get(), secondaryAttachment.get() })
        if (attachment != nullptr)
            attachment->endGestureEarly();

    // Clearing the press state makes any later mouseDrag from the same press do nothing.
    dragArmed = false;
    dragging = false;
    pressed = false;
}

void VornV3Editor::Impl::Cell::paint (juce::Graphics& g)
{
    const auto& theme = impl.theme;
    const auto bounds = getLocalBounds().toFloat();
    // The card is inset by 2 px so the 2 px focus outline stays inside the bounds.
    const auto area = bounds.reduced (2.0f);

    g.setColour (theme.surface);
    g.fillRoundedRectangle (area, 6.0f);

    // The focused card gets a 2 px accent outline, the others a 1 px hairline.
    const auto focused = impl.focused == id;
    g.setColour (focused ? theme.accent : theme.hairline);
    g.drawRoundedRectangle (area, 6.0f, focused ? 2.0f : 1.0f);

    g.setColour (theme.textDim);
    // Three 2 px dots at x 8 draw the grip inside the drag strip.
    for (const auto y : { 12.0f, 17.0f, 22.0f })
        g.fillEllipse (8.0f, y, 2.0f, 2.0f);

    g.setColour (theme.text);
    g.setFont (makeCardTitleFont());
    // The title starts at x 17; width minus 108 keeps it clear of the power pill and remove button
    // on the right.
    g.drawText (title(), 17, 5, getWidth() - 108, 26, juce::Justification::centredLeft, true);

    // A held card gets a square accent outline on top of the rounded one.
    if (dragging)
    {
        g.setColour (theme.accent);
        g.drawRect (bounds.reduced (1.0f), 2.0f);
    }
}

void VornV3Editor::Impl::Cell::resized()
{
    const auto w = getWidth(), h = getHeight();

    removeButton.setBounds (w - 25, 7, 19, 20);
    powerButton.setBounds (w - 82, 7, 52, 20);

    // r is the right edge of the controls area; 22 px is kept free for the reduction bar.
    const auto r = pair.showsReduction ? w - 22 : w - 8;
    const auto withChip = pair.secondaryId.isNotEmpty();
    // Example: w 200 with reduction gives r 178 and r/2 89, clamped to 82; the chip then starts at
    // x 96 with width max(40, 178 - 90 - 10) = 78.
    const auto knobWidth = withChip ? juce::jlimit (60, 82, r / 2) : 74;
    // Without a chip the 74 px knob is centred: w 200 without reduction gives r 192 and knobX 59.
    const auto knobX = withChip ? 8 : (r - 74) / 2;

    knob.setBounds (knobX, 36, knobWidth, h - 65);
    primaryLabel.setBounds (knobX - 2, h - 23, knobWidth + 4, 18);

    const auto knobRight = knobX + knobWidth;
    // The chip gets bounds even when it is hidden, so showing it later needs no layout.
    chip.setBounds (knobRight + 6, 58, juce::jmax (40, r - knobRight - 10), 28);
    secondaryLabel.setBounds (chip.getX(), h - 23, chip.getWidth(), 18);

    // The bar is 6 px wide near the right edge, as tall as the knob minus one pixel.
    grBar.setBounds (w - 15, 37, 6, h - 65);
    reductionLabel.setBounds (w - 34, h - 23, 30, 18);
}

void VornV3Editor::Impl::Cell::mouseDown (const juce::MouseEvent& e)
{
    // Only a plain left press counts; a press that includes the right button is ignored.
    pressed = e.mods.isLeftButtonDown() && ! e.mods.isRightButtonDown();
    // Only presses in the top 31 px strip can become drags; lower presses can only click.
    dragArmed = pressed && e.y < gripStripHeight;
    // The revision at press lets beginCardDrag refuse if the layout changed since the press.
    revisionAtPress = impl.processor.layoutRevision();
    dragging = false;
}

void VornV3Editor::Impl::Cell::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragArmed)
        return;

    // The drag starts only beyond 5 px; if Impl refuses, each later drag event asks again while
    // the press stays armed.
    if (! dragging && e.getDistanceFromDragStart() > clickSlop)
        dragging = impl.beginCardDrag (*this, e.getMouseDownX(), revisionAtPress);

    // Impl may have cancelled the drag meanwhile, so dragCard is checked as well as dragging.
    if (dragging && impl.dragCard == this)
    {
        const auto inViewport = e.getEventRelativeTo (&impl.cardViewport);
        // Scrolls the row when the pointer is within 24 px of the viewport edge, at speed 8.
        impl.cardViewport.autoScroll (inViewport.x, inViewport.y, 24, 8);
        impl.updateCardDrag (e.getEventRelativeTo (&impl.cardRow).x);
    }
}

void VornV3Editor::Impl::Cell::mouseUp (const juce::MouseEvent& e)
{
    if (pressed && ! e.mods.isRightButtonDown())
    {
        // A held card gets a last position update, and the move is committed only if the pointer
        // is released inside the visible part of the row.
        if (impl.dragCard == this)
        {
            const auto inRow = e.getEventRelativeTo (&impl.cardRow).getPosition();
            impl.updateCardDrag (inRow.x);
            impl.endCardDrag (impl.cardViewport.getViewArea().contains (inRow));
        }
        else if (e.getDistanceFromDragStart() < clickSlop)
        {
            impl.processor.setFocus (id);
        }
    }

    // Cleared for every button, including right-button releases.
    pressed = false;
    dragArmed = false;
    dragging = false;
    repaint();
}

void VornV3Editor::Impl::Cell::visibilityChanged()
{
    // Showing needs nothing; hiding cancels a held drag without animation and ends open slider
    // gestures.
    if (isVisible())
        return;

    if (impl.dragCard == this)
        impl.cancelCardDrag (false);

    settleGestures();
}

} // namespace qn::vorn::ui
