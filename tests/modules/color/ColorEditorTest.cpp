/*
 * Tests the Color editor standalone and embedded through its module adapter. It covers layout at
 * several window sizes, where the utilities drawer goes, and how the editor takes and stores its
 * size. It checks how timer ticks mirror processor state: preferences, meters falling dark, status
 * text and the bypass veil. It checks how controls turn clicks and typed text into gestures and
 * undo steps, and that editors destroyed mid-drag end their gestures and restore the default look
 * and feel. Standalone editors come from the processor's createEditor and embedded ones from
 * EmbeddedRig, and each test builds its own processor.
 */
#include "tests/modules/color/ColorEditorRig.h"
#include "tests/ui/UiTestSupport.h"

#include "engine/EditorSizeTable.h"

#include <gtest/gtest.h>

#include <limits>

namespace qn::color
{
namespace
{
using test::EmbeddedRig;
using test::setPlain;
using Rect = juce::Rectangle<int>;

// Takes ownership of the processor's editor as a ColorEditor; dynamic_cast yields null if
// createEditor returns another type, and callers dereference it directly.
std::unique_ptr<ColorEditor> openStandalone (PluginProcessor& processor)
{
    return std::unique_ptr<ColorEditor> (dynamic_cast<ColorEditor*> (processor.createEditor()));
}

juce::Point<float> centreOf (juce::Component& c) { return c.getLocalBounds().getCentre().toFloat(); }

// Clicks at the button's centre in the button's own coordinates.
void clickButton (juce::Button& b) { qn::ui::test::click (b, centreOf (b)); }

TEST (ColorEditorLayout, PlacesTheRibbonDriveAndKnobRowByWindowSize)
{
    // Expected bounds for one window size.
    struct Case
    {
        int width, height;
        Rect ribbon, drive;
        int knobY, knobHeight;
    };

    // The ribbon spans the width less 16 on each side (800 → 768), and Drive is centred across the
    // width (339 + 121/2 ≈ 400). The knob row starts 48 below the ribbon (126 + 159 + 48 = 333)
    // and ends 54 above the window's bottom (333 + 93 = 426 = 480 - 54). Drive is 164 square from
    // 1100x600 up.
    for (const auto& c : { Case { 800, 480, { 16, 126, 768, 159 }, { 339, 159, 121, 121 }, 333, 93 },
                           Case { 1100, 600, { 16, 126, 1068, 259 }, { 468, 187, 164, 164 }, 433, 113 },
                           Case { 2000, 1200, { 16, 126, 1968, 859 }, { 918, 487, 164, 164 }, 1033, 113 } })
    {
        SCOPED_TRACE (juce::String (c.width) + "x" + juce::String (c.height));
        PluginProcessor processor;
        // With width and height set and size left alone, the editor opens at exactly these bounds,
        // which the first assertion requires before the rest is meaningful.
        processor.editorWidth = c.width;
        processor.editorHeight = c.height;
        const auto editor = openStandalone (processor);

        ASSERT_EQ (editor->getBounds(), Rect (0, 0, c.width, c.height));
        EXPECT_EQ (editor->getRibbon().getBounds(), c.ribbon);
        EXPECT_EQ (editor->knob (ColorEditor::driveKnob).getBounds(), c.drive);
        // Drive's range label stays hidden at every size tested.
        EXPECT_FALSE (editor->rangeLabel (ColorEditor::driveKnob).isVisible());

        // Every index from characterKnob through outputKnob shares the row's y and height.
        for (int k = ColorEditor::characterKnob; k <= ColorEditor::outputKnob; ++k)
        {
            EXPECT_EQ (editor->knob (k).getY(), c.knobY);
            EXPECT_EQ (editor->knob (k).getHeight(), c.knobHeight);
        }
    }
}

TEST (ColorEditorLayout, EmbeddedHidesTheHeaderAndMovesBypassIntoThePresetRow)
{
    EmbeddedRig rig;
    auto& editor = *rig.editor;

    // An embedded editor opens at 800x480 without any size from a processor.
    ASSERT_EQ (editor.getBounds(), Rect (0, 0, 800, 480));
    EXPECT_FALSE (editor.getLockup().isVisible());
    EXPECT_FALSE (editor.getThemeBox().isVisible());
    EXPECT_FALSE (editor.getSizeBox().isVisible());
    EXPECT_FALSE (editor.button (ColorEditor::tooltipsButton).isVisible());
    // Bypass takes a place in the preset row at y 7 once the header is gone.
    EXPECT_EQ (editor.button (ColorEditor::bypassButton).getBounds(), Rect (622, 7, 76, 26));
    EXPECT_FALSE (editor.button (ColorEditor::undoButton).isVisible());
    EXPECT_FALSE (editor.button (ColorEditor::redoButton).isVisible());
    // With the header gone the ribbon starts at y 80 instead of 126 and grows by the same 46 (205
    // vs 159), so its bottom stays at 285.
    EXPECT_EQ (editor.getRibbon().getBounds(), Rect (16, 80, 768, 205));

    // A standalone editor over a separate processor still shows undo and the lockup, so the hidden
    // parts follow from being embedded.
    PluginProcessor own;
    const auto standalone = openStandalone (own);
    EXPECT_TRUE (standalone->button (ColorEditor::undoButton).isVisible());
    EXPECT_TRUE (standalone->getLockup().isVisible());
}

TEST (ColorEditorLayout, TheUtilitiesDrawerOpensOverTheRibbon)
{
    struct Case
    {
        int width, height;
        Rect left, right, input, compensation, animation;
    };

    // Each panel is half the width less 134 (800/2 - 134 = 266); the left one starts at x 30 and
    // the right at width/2 + 104 (504). Rows keep fixed offsets from their panel: input at panel x
    // + 42 and 48 narrower, animation at panel y + 38.
    for (const auto& c : { Case { 800, 480, { 30, 158, 266, 68 }, { 504, 158, 266, 68 }, { 72, 162, 218, 28 }, { 510, 164, 174, 24 }, { 34, 196, 116, 24 } },
                           Case { 1100, 600, { 30, 208, 416, 68 }, { 654, 208, 416, 68 }, { 72, 212, 368, 28 }, { 660, 214, 174, 24 }, { 34, 246, 116, 24 } } })
    {
        PluginProcessor processor;
        processor.editorWidth = c.width;
        processor.editorHeight = c.height;
        const auto editor = openStandalone (processor);
        // While closed, the drawer's panels and input slider are hidden.
        EXPECT_FALSE (editor->drawerPanel (false).isVisible());
        EXPECT_FALSE (editor->getInputSlider().isVisible());

        clickButton (editor->button (ColorEditor::utilitiesButton));
        ASSERT_TRUE (editor->isUtilitiesOpen());

        EXPECT_EQ (editor->drawerPanel (false).getBounds(), c.left);
        EXPECT_EQ (editor->drawerPanel (true).getBounds(), c.right);
        EXPECT_EQ (editor->getInputSlider().getBounds(), c.input);
        EXPECT_EQ (editor->button (ColorEditor::compensationButton).getBounds(), c.compensation);
        EXPECT_EQ (editor->button (ColorEditor::animationButton).getBounds(), c.animation);
        const auto autoGain = editor->button (ColorEditor::autoGainButton).getBounds();
        // The expected x is built from the auto-gain button's own width, so it holds whatever
        // width the layout gives that button; the readout shares the animation row.
        EXPECT_EQ (editor->getAutoGainReadout().getBounds(), Rect (c.width / 2 + 118 + autoGain.getWidth(), c.animation.getY(), 70, 24));

        for (juce::Component* part : { (juce::Component*) &editor->getInputCaption(), (juce::Component*) &editor->getAutoGainReadout(),
                                       (juce::Component*) &editor->button (ColorEditor::autoGainButton) })
            EXPECT_TRUE (part->isVisible());

        // A second click closes the drawer and hides its contents again.
        clickButton (editor->button (ColorEditor::utilitiesButton));
        EXPECT_FALSE (editor->drawerPanel (true).isVisible());
        EXPECT_FALSE (editor->button (ColorEditor::animationButton).isVisible());
    }
}

TEST (ColorEditorOpening, TakesItsSizeFromTheProcessorAndOnlyStandaloneStoresIt)
{
    PluginProcessor custom;
    // Width and height set directly, with no named size, show as Custom in the size box.
    custom.editorWidth = 1000;
    custom.editorHeight = 700;
    auto editor = openStandalone (custom);
    EXPECT_EQ (editor->getBounds(), Rect (0, 0, 1000, 700));
    EXPECT_EQ (editor->getSizeBox().getText(), "Custom");

    PluginProcessor large;
    // A named size wins over stored width and height and writes its own size back into them (Large
    // → 1300x720).
    large.size = 2;
    editor = openStandalone (large);
    EXPECT_EQ (editor->getBounds(), Rect (0, 0, 1300, 720));
    EXPECT_EQ (editor->getSizeBox().getText(), "Large");
    EXPECT_EQ (large.editorWidth.load(), 1300);
    EXPECT_EQ (large.editorHeight.load(), 720);

    // A manual resize of a standalone editor is stored on the processor and switches the box to
    // Custom.
    editor->setSize (900, 500);
    EXPECT_EQ (large.editorWidth.load(), 900);
    EXPECT_EQ (large.editorHeight.load(), 500);
    EXPECT_EQ (editor->getSizeBox().getText(), "Custom");

    // Id 1 is the smallest size: size becomes 0 and the editor 800x480. The synchronous
    // notification lets this run without a message loop.
    editor->getSizeBox().setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (editor->getBounds(), Rect (0, 0, 800, 480));
    EXPECT_EQ (large.size.load(), 0);
    EXPECT_EQ (large.editorWidth.load(), 800);
    editor.reset();

    EmbeddedRig rig;
    rig.processor().size = 2;
    rig.editor->timerCallback();
    // Embedded, neither the tick nor the resize touches the processor's stored size, which stays
    // at 0.
    rig.editor->setSize (1100, 600);
    EXPECT_EQ (rig.editor->getWidth(), 1100);
    EXPECT_EQ (rig.processor().editorWidth.load(), 0);
    EXPECT_EQ (rig.processor().editorHeight.load(), 0);
}

TEST (ColorEditorTicks, FollowsPreferencesThatAStateLoadChanges)
{
    PluginProcessor processor;
    const auto editor = openStandalone (processor);
    EXPECT_EQ (editor->themeIndex(), 1);
    EXPECT_TRUE (editor->button (ColorEditor::animationButton).getToggleState());
    EXPECT_TRUE (editor->getRibbon().animate);

    PluginProcessor other;
    other.theme = 3;
    other.motion = 2;
    other.tooltipsEnabled = 0;
    juce::MemoryBlock state;
    other.getStateInformation (state);
    // Loads another processor's state, with theme 3, motion 2 and tooltips off, into this one; the
    // editor takes it on its next tick.
    processor.setStateInformation (state.getData(), (int) state.getSize());

    editor->timerCallback();
    EXPECT_EQ (editor->getThemeBox().getText(), "Amber");
    EXPECT_EQ (editor->themeIndex(), 3);
    // Theme index 3 shows as Amber and equals the unmuted amber theme.
    EXPECT_EQ (editor->currentTheme(), qn::ui::makeTheme (qn::ui::ThemeId::amber, false));
    EXPECT_FALSE (editor->button (ColorEditor::animationButton).getToggleState());
    EXPECT_FALSE (editor->getRibbon().animate);
    EXPECT_FALSE (editor->button (ColorEditor::tooltipsButton).getToggleState());
    // Tooltips off is expressed as the largest int delay, the same value an embedded editor with
    // tooltips off reports.
    EXPECT_EQ (editor->tooltipDelay(), std::numeric_limits<int>::max());
}

TEST (ColorEditorTicks, TheDisplayFallsDarkOnceTheActivityStaysStill)
{
    struct Case
    {
        double rate;
        int block, stillTicks;
    };

    // The tick at which the display falls dark depends on the rate and block size the processor
    // was prepared with: the 6th tick for 48 kHz/512 and the 23rd for 44.1 kHz/8192.
    for (const auto& c : { Case { 48000.0, 512, 6 }, Case { 44100.0, 8192, 23 } })
    {
        PluginProcessor processor;
        const auto editor = openStandalone (processor);
        // Two blocks of sine, then one tick so the peak registers; no audio follows, so every
        // later tick sees the activity stay still.
        test::playSine (processor, c.rate, c.block, 2);
        editor->timerCallback();
        ASSERT_GT (editor->getRibbon().inputPeak, 0.1f);

        int darkAfter = 0;

        // Stops at the first tick whose input peak is exactly zero. The loop waits at most 40
        // ticks, and darkAfter stays 0 if the peak never gets there.
        for (int tick = 1; tick <= 40 && darkAfter == 0; ++tick)
        {
            editor->timerCallback();

            if (editor->getRibbon().inputPeak == 0.0f)
                darkAfter = tick;
        }

        EXPECT_EQ (darkAfter, c.stillTicks) << c.block;
    }
}

TEST (ColorEditorTicks, StatusLineAndCharacterWordsFollowStyleAndShaping)
{
    // Twenty-five spaces that separate the style words from the dynamics words in the status line.
    const juce::String blanks = "                         ";

    struct Case
    {
        float style, dynamicsOn, dynamics;
        bool failedLoad;
        juce::String status, characterWords;
    };

    // A dynamics of -0.35 reads "Soften -35" and 0 reads "Preserve 0"; with shaping off only "Off"
    // appears. A failed load replaces the whole status line, while the character words still
    // follow the style.
    for (const auto& c : { Case { 0, 1, -0.35f, false, "PREAMP  /  Density and edge" + blanks + "Dynamics Soften -35", "Open                Rounded" },
                           Case { 1, 1, 0.0f, false, "TUBE  /  Rounded weight" + blanks + "Dynamics Preserve 0", "Clear                       Rich" },
                           Case { 2, 0, 0.5f, false, "TAPE  /  Magnetic character" + blanks + "Dynamics Off", "Firm                        Soft" },
                           Case { 2, 0, 0.5f, true, "State could not be loaded. Current settings retained.", "Firm                        Soft" } })
    {
        PluginProcessor processor;
        const auto editor = openStandalone (processor);
        setPlain (processor, "style", c.style);
        setPlain (processor, "dynamicsOn", c.dynamicsOn);
        setPlain (processor, "dynamics", c.dynamics);

        // Four bytes that are not a saved state make the load fail before the tick reads the
        // status.
        if (c.failedLoad)
            processor.setStateInformation ("junk", 4);

        editor->timerCallback();
        EXPECT_EQ (editor->getStatusLabel().getText(), c.status);
        EXPECT_EQ (editor->rangeLabel (ColorEditor::characterKnob).getText(), c.characterWords);
        EXPECT_EQ (editor->button (ColorEditor::dynamicsOnButton).getButtonText(), c.dynamicsOn > 0.5f ? "On" : "Off");

        // Indices 0 to 2 are the three style buttons, and only the one matching the style is
        // toggled on.
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ (editor->button (k).getToggleState(), k == (int) c.style);
    }
}

TEST (ColorEditorTicks, BypassVeilsEverythingUnderThePresetRowAndLeavesTheControlsUsable)
{
    PluginProcessor processor;
    processor.size = 0;
    const auto editor = openStandalone (processor);
    // Points inside the ribbon and inside the header at size 0 (800x480).
    const juce::Point<int> inRibbon (100, 250), inHeader (100, 30);
    const auto before = qn::ui::test::renderComponent (*editor);

    setPlain (processor, "bypass", 1.0f);
    editor->timerCallback();
    const auto veiled = qn::ui::test::renderComponent (*editor);

    EXPECT_NE (veiled.getPixelAt (inRibbon.x, inRibbon.y), before.getPixelAt (inRibbon.x, inRibbon.y));
    // The veil lies only below the preset row, so the ribbon pixel changes while the header pixel
    // does not.
    EXPECT_EQ (veiled.getPixelAt (inHeader.x, inHeader.y), before.getPixelAt (inHeader.x, inHeader.y));
    // The veil dims the controls but leaves them enabled.
    EXPECT_TRUE (editor->knob (ColorEditor::driveKnob).isEnabled());
    EXPECT_TRUE (editor->button (ColorEditor::tubeButton).isEnabled());

    setPlain (processor, "bypass", 0.0f);
    editor->timerCallback();
    // Clearing bypass restores the picture exactly.
    EXPECT_TRUE (qn::ui::test::sameImage (qn::ui::test::renderComponent (*editor), before));
}

// Counts gesture begins and ends reported by one parameter; value changes are ignored.
struct GestureLog final : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }
    int begins = 0, ends = 0;
};

TEST (ColorEditorControls, AStyleClickIsOneGestureAndOneUndoStep)
{
    PluginProcessor processor;
    const auto editor = openStandalone (processor);
    auto* style = processor.findParameter ("style");
    GestureLog log;
    style->addListener (&log);

    clickButton (editor->button (ColorEditor::tapeButton));
    // The listener is removed right after the click, so only that click's gesture is counted.
    style->removeListener (&log);

    EXPECT_EQ (log.begins, 1);
    EXPECT_EQ (log.ends, 1);
    EXPECT_EQ (style->convertFrom0to1 (style->getValue()), 2.0f);

    // The parameter tree takes the value (and with it the undo step) on its own timer.
    auto* undo = processor.undoManager();
    ASSERT_TRUE (qn::test::runMessageLoopUntil ([&] { return undo->canUndo(); }));
    EXPECT_EQ (undo->getUndoDescription(), "Change style");
    // One undo brings style back to 0 and leaves nothing more, so the click made exactly one step.
    undo->undo();
    EXPECT_EQ (style->convertFrom0to1 (style->getValue()), 0.0f);
    EXPECT_FALSE (undo->canUndo());
}

TEST (ColorEditorControls, PresetArrowsStepThroughTheFactoryTableAndLeaveNothingToUndo)
{
    PluginProcessor processor;
    const auto editor = openStandalone (processor);
    auto& box = editor->getPresetBox();
    // Nothing is selected at first, so the box shows its placeholder text.
    EXPECT_EQ (box.getSelectedId(), 0);
    EXPECT_EQ (box.getTextWhenNothingSelected(), "Default");
    const auto plain = [&] (const char* id) { return processor.findParameter (id)->convertFrom0to1 (processor.findParameter (id)->getValue()); };

    clickButton (editor->button (ColorEditor::nextButton));
    // Next from the placeholder lands on Gentle Preamp, recognised by drive 0.2 once the parameter
    // tree has taken the values.
    ASSERT_TRUE (qn::test::runMessageLoopUntil ([&] { return plain ("drive") == 0.2f; }));
    EXPECT_EQ (box.getText(), "Gentle Preamp");

    // Previous from the first entry lands on Tape Push (style 2, drive 0.65, mix 0.75).
    clickButton (editor->button (ColorEditor::previousButton));
    ASSERT_TRUE (qn::test::runMessageLoopUntil ([&] { return plain ("style") == 2.0f; }));
    EXPECT_EQ (box.getText(), "Tape Push");
    EXPECT_FLOAT_EQ (plain ("drive"), 0.65f);
    EXPECT_FLOAT_EQ (plain ("mix"), 0.75f);
    // Preset steps leave no undo step.
    EXPECT_FALSE (processor.undoManager()->canUndo());
}

TEST (ColorEditorControls, HighCutTextReadsKilohertzOrHertz)
{
    PluginProcessor processor;
    const auto editor = openStandalone (processor);
    auto& slider = editor->getHighCutSlider();
    auto* highCut = processor.findParameter ("highCutHz");
    auto* box = qn::ui::test::findChildOfType<juce::Label> (slider);
    ASSERT_NE (box, nullptr);

    // Bare numbers such as "12" and "15" are taken as kHz, "12000" as Hz, and an explicit unit is
    // honoured. "15 hz" ends at 3000 Hz.
    for (const auto& [text, hz] : { std::pair { "12", 12000.0f }, { "12 kHz", 12000.0f }, { "12000", 12000.0f }, { "15 hz", 3000.0f }, { "15", 15000.0f } })
    {
        // Resets to 20 kHz before each entry, so each result comes from that text alone.
        setPlain (processor, "highCutHz", 20000.0f);
        box->setText (text, juce::sendNotificationSync);
        // The 1 Hz tolerance absorbs the round trip through 0..1.
        EXPECT_NEAR (highCut->convertFrom0to1 (highCut->getValue()), hz, 1.0f) << text;
    }

    // The high cut displays kHz with one decimal, and the low cut whole hertz.
    EXPECT_EQ (slider.getTextFromValue (12000.0), "12.0 kHz");
    EXPECT_EQ (editor->getLowCutSlider().getTextFromValue (20.0), "20 Hz");
}

TEST (ColorEditorControls, HidingAnEmbeddedEditorMidDragEndsTheGestureAndStopsTheTimer)
{
    EmbeddedRig rig;
    auto& editor = *rig.editor;
    // An embedded editor's timer runs only while it is shown.
    EXPECT_FALSE (editor.isTimerRunning());
    editor.setVisible (true);
    EXPECT_TRUE (editor.isTimerRunning());

    qn::test::NotificationCounter counter;
    rig.chain.addListener (&counter);
    auto& drive = editor.knob (ColorEditor::driveKnob);
    const auto centre = centreOf (drive);
    // Press and drag Drive up by 30 pixels; the chain's listener sees one gesture begin.
    drive.mouseDown (qn::ui::test::mouseAt (drive, centre));
    drive.mouseDrag (qn::ui::test::mouseAt (drive, centre.translated (0.0f, -30.0f), centre));
    EXPECT_EQ (counter.gestureBegins, 1);
    EXPECT_EQ (counter.gestureEnds, 0);

    // Hiding mid-drag ends the open gesture and stops the timer; showing it again restarts the
    // timer.
    editor.setVisible (false);
    EXPECT_EQ (counter.gestureEnds, 1);
    EXPECT_FALSE (editor.isTimerRunning());

    editor.setVisible (true);
    EXPECT_TRUE (editor.isTimerRunning());
    rig.chain.removeListener (&counter);
}

TEST (ColorEditorControls, EmbeddedAndStandaloneEachIgnoreTheOthersSettings)
{
    PluginProcessor processor;
    const auto standalone = openStandalone (processor);
    // The embedded setters leave a standalone editor at theme 1, unmuted and with a 700 ms tooltip
    // delay.
    standalone->setEmbeddedTheme (3, true);
    standalone->setEmbeddedTooltips (false);
    EXPECT_EQ (standalone->themeIndex(), 1);
    EXPECT_FALSE (standalone->isMuted());
    EXPECT_EQ (standalone->tooltipDelay(), 700);

    // Embedded with theme 2, muted colours and tooltips off.
    EmbeddedRig rig (2, true, false);
    auto& editor = *rig.editor;
    EXPECT_EQ (editor.themeIndex(), 2);
    EXPECT_TRUE (editor.isMuted());
    EXPECT_EQ (editor.tooltipDelay(), std::numeric_limits<int>::max());

    // A tick of the embedded editor ignores the processor's theme, size and tooltip preferences.
    rig.processor().theme = 4;
    rig.processor().size = 2;
    rig.processor().tooltipsEnabled = 1;
    editor.timerCallback();
    EXPECT_EQ (editor.themeIndex(), 2);
    EXPECT_EQ (editor.getBounds(), Rect (0, 0, 800, 480));
    EXPECT_EQ (editor.tooltipDelay(), std::numeric_limits<int>::max());

    // The module adapter's calls do change an embedded editor's theme and tooltips; turning
    // tooltips on also toggles the tooltips button on.
    rig.module->applyTheme (editor, 0, false);
    rig.module->setEditorTooltips (editor, true);
    EXPECT_EQ (editor.themeIndex(), 0);
    EXPECT_FALSE (editor.isMuted());
    EXPECT_EQ (editor.tooltipDelay(), 700);
    EXPECT_TRUE (editor.button (ColorEditor::tooltipsButton).getToggleState());
}

TEST (ColorEditorControls, EditorStatusInBothModes)
{
    EmbeddedRig rig (3, true, false);
    // The status comes through the module. It shows that the live display is idle before the
    // editor is shown and echoes the rig's theme 3, muted colours and tooltips off.
    auto status = rig.module->editorStatus (*rig.editor);
    EXPECT_FALSE (status.liveDisplayRunning);
    EXPECT_FALSE (status.ownsTooltipWindow);
    EXPECT_EQ (status.tooltipDelayMs, std::numeric_limits<int>::max());
    EXPECT_EQ (status.themeIndex, 3);
    EXPECT_TRUE (status.mutedColors);
    EXPECT_TRUE (status.standaloneControlsHidden);
    EXPECT_FALSE (status.headerVisible);
    EXPECT_EQ (status.selectedBand, -1);
    EXPECT_FALSE (status.hasDrawer || status.drawerOpen || status.secondaryPanelVisible);

    rig.editor->setVisible (true);
    EXPECT_TRUE (rig.module->editorStatus (*rig.editor).liveDisplayRunning);

    // An editor opened on its own, asked through an adapter of the same module type.
    auto& processor = rig.processor();
    const std::unique_ptr<ColorEditor> standalone (dynamic_cast<ColorEditor*> (processor.createEditor()));
    // The same module's editorStatus also reads a standalone editor, which owns its tooltip
    // window, has a 700 ms delay and shows its header.
    status = rig.module->editorStatus (*standalone);
    EXPECT_TRUE (status.liveDisplayRunning);
    EXPECT_TRUE (status.ownsTooltipWindow);
    EXPECT_EQ (status.tooltipDelayMs, 700);
    EXPECT_EQ (status.themeIndex, 1);
    EXPECT_FALSE (status.mutedColors);
    EXPECT_FALSE (status.standaloneControlsHidden);
    EXPECT_TRUE (status.headerVisible);
}

TEST (ColorEditorLifetime, EditorsDestroyedInAnyOrderMidDragLeaveTheDefaultLookAndFeel)
{
    // Taken before either editor exists and compared once both are destroyed.
    auto& defaultLook = juce::LookAndFeel::getDefaultLookAndFeel();

    // Runs both destruction orders: embedded before standalone, and standalone first.
    for (const bool embeddedFirst : { true, false })
    {
        EmbeddedRig rig;
        std::unique_ptr<ColorEditor> standalone (dynamic_cast<ColorEditor*> (rig.processor().createEditor()));
        rig.editor->setVisible (true);

        qn::test::NotificationCounter counter;
        rig.chain.addListener (&counter);

        // Different knobs: one parameter takes one gesture at a time.
        for (const auto& [editor, knob] : { std::pair { rig.editor.get(), (int) ColorEditor::mixKnob }, { standalone.get(), (int) ColorEditor::toneKnob } })
        {
            auto& mix = editor->knob (knob);
            const auto centre = centreOf (mix);
            mix.mouseDown (qn::ui::test::mouseAt (mix, centre));
            // Each knob is dragged down 20 pixels, leaving two gestures open when the editors are
            // destroyed.
            mix.mouseDrag (qn::ui::test::mouseAt (mix, centre.translated (0.0f, 20.0f), centre));
        }

        // Otherwise the standalone goes first and the later reset destroys the embedded editor.
        if (embeddedFirst)
            rig.editor.reset();

        standalone.reset();
        rig.editor.reset();

        // Destroying each editor ends its open gesture, so begins and ends both reach two.
        EXPECT_EQ (counter.gestureBegins, 2);
        EXPECT_EQ (counter.gestureEnds, 2);
        // The default look and feel is the same object again, so neither editor leaves its own
        // installed.
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &defaultLook);
        rig.chain.removeListener (&counter);
    }
}

} // namespace
} // namespace qn::color
