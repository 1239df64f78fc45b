/*
 * Tests the editor's module card through a CardChain fixture, which supplies the processor, the
 * editor's Impl and a log of parameter events. The tests cover where each control sits for the
 * compressor, Color and EQ pairs, the titles, captions and tooltips, and how refresh dims the
 * controls and limits the reduction readout. They also cover the EQ card following the band picked
 * in a cached editor, the knob's reset gestures, and presses that focus the module or arm a
 * reorder drag. The last tests check that hiding or destroying a card mid-drag closes its gesture
 * in the right order. Each test builds its own chain and makes cards with makeCard, from a module
 * identity and the card's index. Values are written and read as plain parameter values, and the
 * log records "b", "v" and "e" followed by the parameter's row.
 */
#include "tests/editor/CardFixtures.h"
#include "tests/modules/eq/EqWidgetFixtures.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/StudioGlassLookAndFeel.h"

#include <gtest/gtest.h>

#include <limits>

namespace qn::vorn::ui::test
{
namespace
{
using Events = std::vector<juce::String>;
using Cell = VornV3Editor::Impl::Cell;
using qn::ui::test::mouseAt;
using Box = juce::Rectangle<int>;

// Left button with the command modifier: a ctrl-click, which must not reset the knob.
const juce::ModifierKeys ctrlLeft { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::commandModifier };
// Left button with Alt held, the modifier-click that does reset the knob.
const juce::ModifierKeys altLeft { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier };

//==============================================================================
TEST (ModuleCard, LaysOutEachKindOfPairAt183By130)
{
    CardChain chain;

    // One expected layout per kind of module. The flags say whether the chip with its secondary
    // label, and the reduction bar with its label, should be visible.
    struct Case
    {
        schema::Identity module;
        Box knob, primaryLabel, chip, secondaryLabel;
        bool chipShown, barShown;
    };

    // Compressor: knob and chip beside the bar; Color: knob and chip over the full width; EQ: the knob alone, centred.
    for (const auto& c : { Case { comp1, { 8, 36, 80, 65 }, { 6, 107, 84, 18 }, { 94, 58, 63, 28 }, { 94, 107, 63, 18 }, true, true },
                           Case { color1, { 8, 36, 82, 65 }, { 6, 107, 86, 18 }, { 96, 58, 75, 28 }, { 96, 107, 75, 18 }, true, false },
                           Case { eq1, { 50, 36, 74, 65 }, { 48, 107, 78, 18 }, {}, {}, false, false } })
    {
        // Each case gets a new card at index 0 from the same chain.
        const auto card = chain.makeCard (c.module, 0);
        const auto key = schema::slotKey (c.module);
        // The remove and power buttons sit in the same place whatever the module.
        EXPECT_EQ (card->removeButton.getBounds(), Box (158, 7, 19, 20)) << key;
        EXPECT_EQ (card->powerButton.getBounds(), Box (101, 7, 52, 20)) << key;
        EXPECT_EQ (card->knob.getBounds(), c.knob) << key;
        EXPECT_EQ (card->primaryLabel.getBounds(), c.primaryLabel) << key;
        EXPECT_EQ (card->chip.isVisible(), c.chipShown) << key;
        // The secondary label is shown or hidden together with the chip.
        EXPECT_EQ (card->secondaryLabel.isVisible(), c.chipShown) << key;
        EXPECT_EQ (card->grBar.isVisible(), c.barShown) << key;
        EXPECT_EQ (card->reductionLabel.isVisible(), c.barShown) << key;

        // Bounds are only compared for visible controls; the layout of hidden ones is not pinned
        // down.
        if (c.chipShown)
        {
            EXPECT_EQ (card->chip.getBounds(), c.chip) << key;
            EXPECT_EQ (card->secondaryLabel.getBounds(), c.secondaryLabel) << key;
        }

        if (c.barShown)
        {
            // The bar is a six-pixel well at the right edge, the width ReductionBarTest checks for
            // the card.
            EXPECT_EQ (card->grBar.getBounds(), Box (168, 37, 6, 65)) << key;
            EXPECT_EQ (card->reductionLabel.getBounds(), Box (149, 107, 30, 18)) << key;
        }
    }
}

TEST (ModuleCard, ShowsTitleCaptionsAndTooltips)
{
    CardChain chain;
    // Two more compressors are added so that a "Comp 3" exists for the first check.
    chain.processor.addModule (1);
    chain.processor.addModule (1);

    // The card at index 2 shows "3", so the leading number is the index plus one, followed by two
    // spaces and the module's name.
    EXPECT_EQ (chain.makeCard ({ 1, 3 }, 2)->title(), "3  Comp 3");

    const auto card = chain.makeCard (comp1, 0);
    // The first compressor is titled with its bare name, without an instance number.
    EXPECT_EQ (card->title(), "1  Comp");
    EXPECT_EQ (card->primaryLabel.getText(), "Threshold");
    EXPECT_EQ (card->secondaryLabel.getText(), "Ratio");
    // The remove button's text is the multiplication sign, written out as its UTF-8 bytes.
    EXPECT_EQ (card->removeButton.getButtonText(), juce::String::fromUTF8 ("\xc3\x97"));
    EXPECT_EQ (card->powerButton.getName(), "Comp power");
    EXPECT_EQ (card->knob.getTooltip(), "Threshold: drag to adjust, double click or Alt + click to reset to default.");
    EXPECT_EQ (card->getTooltip(), "Click to focus. Drag the grip to change processing order.");
    // Only the chip has a reset value set; the knob's reset is checked by gesture in a later test.
    EXPECT_FALSE (card->knob.resetValue.has_value());
    EXPECT_TRUE (card->chip.resetValue.has_value());
}

TEST (ModuleCard, RefreshShowsPowerDimmingAndTheLimitedReduction)
{
    CardChain chain;
    const auto card = chain.makeCard (comp1, 0);
    // A NaN reduction must be shown as nothing, not passed on to the label.
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();

    struct Case
    {
        bool powered, bypassed;
        float reductionDb;
        const char* pill;
        float alpha;
        const char* shown;
    };

    // Worked cases: 3.24 dB shows "3.2" (one decimal), 30 dB is limited to "24.0", and NaN and -2
    // show "0.0". A bypassed or unpowered card shows "0.0" and drops to half alpha. The pill still
    // says "ON" when the whole plugin is bypassed but the module is powered.
    for (const auto& c : { Case { true, false, 3.24f, "ON", 1.0f, "3.2" },
                           Case { true, false, 30.0f, "ON", 1.0f, "24.0" },
                           Case { true, false, nan, "ON", 1.0f, "0.0" },
                           Case { true, false, -2.0f, "ON", 1.0f, "0.0" },
                           Case { true, true, 12.0f, "ON", 0.5f, "0.0" },
                           Case { false, false, 12.0f, "OFF", 0.5f, "0.0" } })
    {
        // The module's own power parameter and the global bypass are set independently for each
        // case.
        chain.setPlain (schema::powerParameterId (comp1), c.powered ? 1.0f : 0.0f);
        chain.setPlain ("vorn.bypass", c.bypassed ? 1.0f : 0.0f);
        // The editor's bypass button must already follow the parameter before the card is
        // refreshed.
        ASSERT_EQ (chain.impl.bypassButton.getToggleState(), c.bypassed);
        chain.stub (comp1).reductionDb = c.reductionDb;
        // The stub's reduction is only read when refresh runs.
        card->refresh();

        const auto what = juce::String (c.pill) + (c.bypassed ? " bypassed " : " ") + juce::String (c.reductionDb);
        EXPECT_EQ (card->powerButton.getButtonText(), c.pill) << what;
        EXPECT_EQ (card->powerButton.getToggleState(), c.powered) << what;
        EXPECT_EQ (card->powerButton.getTitle(), juce::String ("Comp ") + (c.powered ? "on" : "off")) << what;
        EXPECT_EQ (card->reductionLabel.getText(), c.shown) << what;
        // The bar's value must equal the number shown, to within the label's rounding.
        EXPECT_NEAR (card->grBar.value, juce::String (c.shown).getFloatValue(), 0.05f) << what;
        // The inactive-knob style flag is set exactly when the card is dimmed.
        EXPECT_EQ ((bool) card->knob.getProperties()[qn::ui::styleFlags::inactiveKnob], c.alpha < 1.0f) << what;

        for (juce::Component* dimmed : { (juce::Component*) &card->knob, (juce::Component*) &card->chip, (juce::Component*) &card->grBar,
                                         (juce::Component*) &card->primaryLabel, (juce::Component*) &card->secondaryLabel,
                                         (juce::Component*) &card->reductionLabel })
            EXPECT_NEAR (dimmed->getAlpha(), c.alpha, 0.01f) << what;

        // The power pill is never dimmed, in any of the cases.
        EXPECT_EQ (card->powerButton.getAlpha(), 1.0f) << what;
    }
}

TEST (ModuleCard, AnEqCardFollowsTheSelectedBandOfItsCachedEditor)
{
    CardChain chain;
    // Band 5's frequency is set before the card exists, so the chip later shows it as "1000 Hz".
    chain.setPlain ("eq.b05_freq", 1000.0f);
    const auto card = chain.makeCard (eq1, 1);

    // With no cached EQ editor, the card falls back to the out_gain pair.
    card->refresh();
    EXPECT_EQ (card->pair.primaryId, "out_gain") << "no cached editor";

    // A lease is taken, its editor is replaced by a stub whose band can be set, and it is stored
    // in the module's slot of impl.editors, where the card looks it up.
    auto lease = chain.processor.leaseEditor (eq1);
    auto* editor = new StubEditor (lease.module->processor());
    lease.editor.reset (editor);
    chain.impl.editors[schema::slotIndex (eq1)].lease = std::move (lease);

    card->refresh();
    // An editor that exists but has no selected band still gives the fallback pair.
    EXPECT_EQ (card->pair.primaryId, "out_gain") << "no band selected";

    editor->band = 5;
    // Selecting band 5 rebinds the card to that band's gain and frequency on the next refresh.
    card->refresh();
    EXPECT_EQ (card->pair.primaryId, "b05_gain");
    EXPECT_EQ (card->pair.secondaryId, "b05_freq");
    EXPECT_EQ (card->primaryLabel.getText(), "Gain");
    EXPECT_TRUE (card->chip.isVisible());
    EXPECT_EQ (card->chip.getTextFromValue (card->chip.getValue()), "1000 Hz");
    // With a chip to show, the knob moves from the centred EQ layout to the chip layout, the same
    // bounds as the Color case.
    EXPECT_EQ (card->knob.getBounds(), Box (8, 36, 82, 65)) << "laid out again for the chip";

    // A value of the new band reaches the knob, one of the old pair does not.
    chain.setPlain ("eq.b05_gain", 4.5f);
    // The knob is now attached to eq.b05_gain.
    EXPECT_NEAR (card->knob.getValue(), 4.5, 1e-4);
    chain.setPlain ("eq.out_gain", -3.0f);
    // The old pair's parameter changes without moving the knob, which proves the old binding is
    // gone.
    EXPECT_NEAR (card->knob.getValue(), 4.5, 1e-4);

    editor->band = -1;
    // Going back to no band restores out_gain and hides the chip.
    card->refresh();
    EXPECT_EQ (card->pair.primaryId, "out_gain");
    EXPECT_FALSE (card->chip.isVisible());
    // The -3 dB written to out_gain while unbound shows up at once, because rebinding reads the
    // parameter's current value.
    EXPECT_NEAR (card->knob.getValue(), -3.0, 1e-4);
}

TEST (ModuleCard, TheKnobResetsOnDoubleClickAndAltClickButNotOnCtrlClick)
{
    CardChain chain;
    const auto card = chain.makeCard (comp1, 0);
    // A point inside the knob's bounds, used for both the press and the release.
    const juce::Point<float> centre { 40.0f, 32.0f };

    // Each tuple is modifiers, clicks and whether the value returns to the default.
    for (const auto& [mods, clicks, resets] : { std::tuple { ctrlLeft, 1, false }, { altLeft, 1, true }, { qn::ui::test::leftButton, 2, true } })
    {
        // Threshold is moved away from its default before each gesture.
        chain.setPlain ("comp.threshold_db", -45.0f);

        if (clicks == 2)
            card->knob.mouseDoubleClick (mouseAt (card->knob, centre, mods, 2));
        else
            card->knob.mouseDown (mouseAt (card->knob, centre, mods));

        // The release carries no modifiers and closes the gesture that the press opened.
        card->knob.mouseUp (mouseAt (card->knob, centre, juce::ModifierKeys {}));
        // -20 dB is the threshold default that a reset restores.
        EXPECT_NEAR (chain.plain ("comp.threshold_db"), resets ? -20.0f : -45.0f, 1e-4f) << mods.getRawFlags() << " " << clicks;
    }
}

//==============================================================================
TEST (ModuleCard, PressesFocusArmDragsAndUseTheCardsControls)
{
    CardChain chain;
    // The card is at index 2, and the chain starts with eq1 focused.
    const auto card = chain.makeCard (comp1, 2);
    ASSERT_EQ (chain.processor.focusedModule(), eq1);

    // A press at y 31 cannot arm a drag; its release within 5 pixels focuses.
    card->mouseDown (mouseAt (*card, { 60.0f, 31.0f }));
    EXPECT_TRUE (card->pressed);
    EXPECT_FALSE (card->dragArmed);
    // Without an armed drag, a move of 20 pixels never starts a reorder.
    card->mouseDrag (mouseAt (*card, { 80.0f, 31.0f }, { 60.0f, 31.0f }));
    EXPECT_FALSE (card->dragging);
    card->mouseUp (mouseAt (*card, { 63.0f, 34.0f }, { 60.0f, 31.0f }, juce::ModifierKeys {}));
    EXPECT_EQ (chain.processor.focusedModule(), comp1);
    EXPECT_FALSE (card->pressed);

    // A press on the grip strip arms; while reordering is refused, a longer move neither drags nor focuses.
    chain.processor.setFocus (eq1);
    // Row 30 is on the grip strip, so this press arms a drag and records the layout revision at
    // that moment.
    card->mouseDown (mouseAt (*card, { 60.0f, 30.0f }));
    EXPECT_TRUE (card->dragArmed);
    EXPECT_EQ (card->revisionAtPress, chain.processor.layoutRevision());
    // This 30-pixel move is beyond the click tolerance, yet no drag starts.
    card->mouseDrag (mouseAt (*card, { 90.0f, 30.0f }, { 60.0f, 30.0f }));
    EXPECT_FALSE (card->dragging);
    card->mouseUp (mouseAt (*card, { 90.0f, 30.0f }, { 60.0f, 30.0f }, juce::ModifierKeys {}));
    // A release after a long move does not count as a click, so focus stays on eq1.
    EXPECT_EQ (chain.processor.focusedModule(), eq1);
    EXPECT_FALSE (card->dragArmed);

    // A right-button press does nothing.
    card->mouseDown (mouseAt (*card, { 60.0f, 60.0f }, juce::ModifierKeys::rightButtonModifier));
    EXPECT_FALSE (card->pressed);
    card->mouseUp (mouseAt (*card, { 60.0f, 60.0f }, juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (chain.processor.focusedModule(), eq1);

    // The pill switches the compressor on in one gesture and focuses it.
    const auto powerId = schema::powerParameterId (comp1);
    const auto row = juce::String (chain.row (powerId));
    // The log is cleared so that only the pill's events are compared.
    chain.log.events.clear();
    card->powerButton.triggerClick();
    // Parameter events reach the log through the message loop, so the test waits up to 2000 ms for
    // three of them.
    ASSERT_TRUE (qn::test::runMessageLoopUntil ([&] { return chain.log.events.size() >= 3; }, 2000));
    // Begin, value and end on the power parameter's row: one undoable gesture.
    EXPECT_EQ (chain.log.events, (Events { "b" + row, "v" + row, "e" + row }));
    EXPECT_TRUE (chain.processor.isModulePowered (comp1));
    EXPECT_EQ (chain.processor.focusedModule(), comp1);

    // Touching the knob focuses too.
    chain.processor.setFocus (eq1);
    {
        // Opening and closing a drag notification on the knob starts and ends a gesture, and
        // starting it focuses the module.
        const juce::Slider::ScopedDragNotification drag (card->knob);
    }
    EXPECT_EQ (chain.processor.focusedModule(), comp1);

    // "×" removes the module; the card keeps its pin until it goes.
    card->removeButton.triggerClick();
    // Removal is asynchronous; the test waits until three live modules remain.
    ASSERT_TRUE (qn::test::runMessageLoopUntil ([&] { return chain.processor.liveModules().size() == 3; }, 2000));
    for (const auto& live : chain.processor.liveModules())
        EXPECT_NE (live, comp1);
    // The card still holds its lease pin after its module is removed.
    EXPECT_TRUE (card->lease.pin);
}

TEST (ModuleCard, HidingMidDragEndsTheGestureAndTheReleaseSnapsBack)
{
    CardChain chain;
    const auto card = chain.makeCard (comp1, 0);
    // The card is made visible so that hiding it later is a real visibility change.
    card->setVisible (true);
    const auto row = juce::String (chain.row ("comp.threshold_db"));
    chain.log.events.clear();
    {
        // The scoped notification opens a gesture on the threshold, which setValue then writes to.
        const juce::Slider::ScopedDragNotification drag (card->knob);
        card->knob.setValue (-30.0, juce::sendNotificationSync);
        const auto* attachment = card->primaryAttachment.get();
        // A refresh with the same pair must not rebuild the attachment, which would end the open
        // gesture.
        card->refresh();
        EXPECT_EQ (card->primaryAttachment.get(), attachment) << "a tick with the same pair keeps the binding";
        EXPECT_EQ (chain.log.events, (Events { "b" + row, "v" + row })) << "and the gesture open";
        // Hiding must end the gesture at once, rather than wait for the scope to close.
        card->setVisible (false);
        EXPECT_EQ (chain.log.events, (Events { "b" + row, "v" + row, "e" + row })) << "ended at once";
        EXPECT_TRUE (card->interruptedPrimary);
        // A move after the interruption must not reach the parameter.
        card->knob.setValue (-50.0, juce::sendNotificationSync);
    }
    EXPECT_EQ (chain.log.events.size(), 3u) << "later moves write nothing";
    // The parameter keeps -30, and the knob snaps back to it from -50.
    EXPECT_NEAR (chain.plain ("comp.threshold_db"), -30.0f, 1e-4f);
    EXPECT_NEAR (card->knob.getValue(), -30.0, 1e-4);
    EXPECT_FALSE (card->interruptedPrimary);
}

/** Records, at each gesture end of a parameter, how many pins held a frame. */
struct PinsAtGestureEnd final : juce::AudioProcessorParameter::Listener
{
    // Value changes are ignored; only gesture ends matter here.
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override
    {
        // The count is taken at the moment each gesture ends, while the card may still hold its
        // pin.
        if (! starting)
            seen.push_back (box->pins.load());
    }

    // Set by the test to the frame box of the card's pin.
    runtime::FrameBox* box = nullptr;
    std::vector<int64_t> seen;
};

TEST (ModuleCard, ADestroyedCardEndsItsGesturesBeforeReleasingItsPin)
{
    CardChain chain;
    auto card = chain.makeCard (comp1, 0);
    auto& threshold = *chain.stub (comp1).findParameter ("threshold_db");
    PinsAtGestureEnd probe;
    // The box comes from the card's own pin, so its count includes that pin.
    probe.box = card->lease.pin.box();
    threshold.addListener (&probe);

    // The mouse is still down on the knob when the card goes.
    card->knob.mouseDown (mouseAt (card->knob, { 40.0f, 32.0f }));
    card->knob.setValue (-31.0, juce::sendNotificationSync);
    ASSERT_TRUE (card->primaryAttachment->isDragging());
    // The pin count while the card still exists, for comparison after reset.
    const auto pinsWithCard = probe.box->pins.load();
    // Destroying the card must end the gesture first and release its pin afterwards.
    card.reset();

    threshold.removeListener (&probe);
    // Exactly one gesture end is seen, the one from destruction.
    ASSERT_EQ (probe.seen.size(), 1u);
    // At that moment the pin count had not yet dropped.
    EXPECT_EQ (probe.seen[0], pinsWithCard) << "the card's pin outlived its attachments";
    // Once destruction is complete, exactly one pin has gone.
    EXPECT_EQ (probe.box->pins.load(), pinsWithCard - 1);
}

} // namespace
} // namespace qn::vorn::ui::test
