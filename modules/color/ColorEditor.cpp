/*
 * Builds the color module's editor: knobs, switches, choice boxes and drawer sliders, each bound
 * to a processor parameter through an attachment that shares the processor's undo manager. The
 * constructor runs its steps in a fixed order, because each step adds children back to front and
 * the later steps read what the earlier ones set. resized splits the window into header, drive,
 * knob row, cut and drawer layouts, all derived from the width and height. An embedded editor
 * takes its theme and tooltips from the chain's context, hides the standalone-only controls and
 * opens at the minimum size. A standalone editor can be resized and stores its size and theme in
 * the processor for the next time it opens.
 */
#include "modules/color/ColorEditor.h"

#include "engine/EditorSizeTable.h"
#include "modules/color/ColorPresets.h"
#include "modules/color/ColorProcessor.h"
#include "ui/InterfaceFonts.h"
#include "ui/LayoutHelpers.h"

#include <limits>

namespace qn::color
{
namespace
{
    // Size limits for the standalone editor; an embedded one opens at the minimum.
    constexpr int minimumWidth = 800, minimumHeight = 480, maximumWidth = 2000, maximumHeight = 1200;

    struct KnobSpec
    {
        const char* id;
        const char* name;
        double minimum, maximum, defaultValue;
        const char* rangeWords;
    };

    // Entry i sets up knob i: addKnob reads its range, default, caption and the words under it,
    // and attaches it to parameter id.
    const std::array<KnobSpec, ColorEditor::numKnobs> knobSpecs { {
        { "drive", "Drive", 0.0, 1.0, 0.25, "Subtle                 Push" },
        { "character", "Character", -1.0, 1.0, 0.0, "Open                Rounded" },
        { "dynamics", "Dynamics", -1.0, 1.0, 0.0, "Soften              Preserve" },
        { "tone", "Tone", -1.0, 1.0, 0.0, "Dark                    Bright" },
        { "mix", "Mix", 0.0, 1.0, 1.0, "Dry                         Wet" },
        { "outputDb", "Output", -18.0, 18.0, 0.0, "-18 dB                 +18 dB" },
    } };

    // Texts in button index order; addStyleButtons sets button j's text from entry j.
    const char* const buttonTexts[] { "Preamp", "Tube", "Tape", "On", "Bypass", "<", ">", "Undo", "Redo",
                                      "Utilities", "?", "Animation", "Auto Gain", "Drive Compensation", "Low Cut", "High Cut" };

    struct SwitchSpec
    {
        int button;
        const char* id;
        bool pill;
    };

    // Buttons bound straight to a boolean parameter; pill ones take the toggle look.
    const SwitchSpec switchSpecs[] { { ColorEditor::dynamicsOnButton, "dynamicsOn", true },
                                     { ColorEditor::bypassButton, "bypass", false },
                                     { ColorEditor::compensationButton, "compensate", true },
                                     { ColorEditor::lowCutButton, "lowCutOn", true },
                                     { ColorEditor::highCutButton, "highCutOn", true },
                                     { ColorEditor::autoGainButton, "autoGain", true } };

    constexpr const char* resetHint = "Ctrl + click";

    int roundedUpToggleWidth (const juce::String& text, float height)
    {
        return (int) std::ceil (qn::ui::toggleButtonWidth (text, height));
    }

    /** High-cut text in kHz: a bare number up to 20 and anything with "khz" are kilohertz. */
    double highCutFromText (const juce::String& text)
    {
        const auto lower = text.toLowerCase();
        const auto number = text.getDoubleValue();
        const auto kilo = lower.contains ("khz") || (! lower.contains ("hz") && number <= 20.0);
        return kilo ? number * 1000.0 : number;
    }
} // namespace

// Standalone editors start on theme 1 without muting; takeOwnPreferences later applies the saved
// theme.
ColorEditor::ColorEditor (PluginProcessor& processorToEdit, const qn::ui::EmbedContext& contextToUse)
    : juce::AudioProcessorEditor (processorToEdit)
    , processor (processorToEdit)
    , context (contextToUse)
    , theme (qn::ui::makeTheme ((qn::ui::ThemeId) (context.embedded ? juce::jlimit (0, 4, (int) context.themeId) : 1), context.embedded && context.mutedColors))
    , knobOffTheme (theme)
    , lookAndFeel (theme)
    , knobLook (theme)
    , knobOffLook (knobOffTheme)
    , lockup (theme, "COLOR")
    , ribbon (theme)
    , driveBackdrop (theme)
    , abStrip (theme)
{
    // The steps add the children in their stacking order, back to front.
    setUpLook();
    addDisplays();
    addKnobs();
    addStyleButtons();
    addParameterSwitches();
    addCommandButtons();
    describeButtons();
    wireCommandButtons();
    addChoiceBoxes();
    addDrawerSliders();
    addLabelsAndCorner();
    wireAbStrip();
    applyStartPreferences();
    openAtStartSize();
}

void ColorEditor::setUpLook()
{
    // knobOffLook draws from this copy with a dimmed accent, so it must be set before anything
    // paints.
    knobOffTheme.accent = theme.textDim.darker (0.4f);
    // This sets the typeface on the shared default look-and-feel, not only on this editor.
    juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypeface (qn::ui::archivoSemiBold());
    lookAndFeel.applyThemeColours();

    ribbon.setName ("Color activity display");
    ribbon.setDescription ("Soft radial glow from measured color activity, with input and output meters");
    driveBackdrop.setInterceptsMouseClicks (false, false);

    setLookAndFeel (&lookAndFeel);
    setOpaque (true);

    // Only the standalone editor can be resized. The corner is made here but added last in
    // addLabelsAndCorner, so it sits above every other child.
    if (! context.embedded)
    {
        setResizable (true, false);
        setResizeLimits (minimumWidth, minimumHeight, maximumWidth, maximumHeight);
        resizeCorner = std::make_unique<StableResizeCorner> (this, getConstrainer());
    }
}

void ColorEditor::addDisplays()
{
    lockup.setVersion ("1.1.0");
    addAndMakeVisible (lockup);
    addAndMakeVisible (ribbon);

    // The drawer panels start hidden; layOutDrawer shows them while the utilities drawer is open.
    for (auto* panel : { &drawerPanelLeft, &drawerPanelRight })
    {
        panel->setInterceptsMouseClicks (false, false);
        addChildComponent (*panel);
    }

    // Added before the knobs, so the backdrop sits behind the drive knob and lets clicks through
    // to it.
    addAndMakeVisible (driveBackdrop);
}

void ColorEditor::addKnobs()
{
    for (int i = 0; i < numKnobs; ++i)
        addKnob (i);

    // This replaces the general tooltip that configureSlider gave the dynamics knob.
    knobs[dynamicsKnob].setTooltip (juce::String ("Dynamics. Turn left to soften peaks and bring up body; turn right to emphasize attacks. "
                                                  "Center is neutral. Shift for fine adjustment; ")
                                    + resetHint + " or double click to reset to default.");
}

void ColorEditor::addKnob (int index)
{
    const auto& spec = knobSpecs[(size_t) index];
    // The default given here is replaced by the parameter's own in attachSlider when the parameter
    // exists.
    configureSlider (knobs[(size_t) index], spec.name, spec.minimum, spec.maximum, spec.defaultValue, true);

    auto& caption = captions[(size_t) index];
    caption.setText (juce::String (spec.name).toUpperCase(), juce::dontSendNotification);
    caption.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (caption);

    auto& range = rangeLabels[(size_t) index];
    range.setJustificationType (juce::Justification::centred);
    range.setFont (qn::ui::makeUiFont (9.5f));
    range.setText (spec.rangeWords, juce::dontSendNotification);
    addAndMakeVisible (range);

    // Knobs take watch indices 0 to 5; the drawer sliders take 6 to 8.
    attachSlider (knobs[(size_t) index], spec.id, knobAttachments[(size_t) index], index);
}

void ColorEditor::addStyleButtons()
{
    for (int j = 0; j < numButtons; ++j)
        buttons[(size_t) j].setButtonText (buttonTexts[j]);

    // The loop relies on the three style buttons having adjacent indices from preampButton to
    // tapeButton.
    for (int j = preampButton; j <= tapeButton; ++j)
    {
        auto& b = buttons[(size_t) j];
        b.setName (b.getButtonText());
        b.setTooltip ("Select " + b.getButtonText() + " color.");
        // A shared group id makes the three buttons a radio group, so turning one on turns the
        // others off.
        b.setRadioGroupId (941);
        b.setClickingTogglesState (true);
        // The joined edges draw the three buttons as one segmented control.
        b.setConnectedEdges (j == preampButton ? juce::Button::ConnectedOnRight
                             : j == tubeButton ? juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight
                                               : juce::Button::ConnectedOnLeft);
        b.getProperties().set (qn::ui::styleFlags::segment, true);
        // The radio group also "clicks" the button it turns off; only the one turned on acts.
        b.onClick = [this, j]
        {
            if (buttons[(size_t) j].getToggleState())
                styleClicked (j);
        };
        addAndMakeVisible (b);
    }
}

void ColorEditor::addParameterSwitches()
{
    for (const auto& spec : switchSpecs)
    {
        auto& b = buttons[(size_t) spec.button];
        b.setClickingTogglesState (true);
        b.setName (spec.id);

        if (spec.pill)
            b.getProperties().set (qn::ui::styleFlags::toggle, true);

        // A switch whose parameter is not found is still shown but is bound to nothing.
        if (auto* parameter = processor.findParameter (spec.id))
            buttonAttachments.push_back (std::make_unique<juce::ButtonParameterAttachment> (*parameter, b, processor.undoManager()));

        addAndMakeVisible (b);
    }
}

void ColorEditor::addCommandButtons()
{
    // The readout starts hidden and is shown only with the drawer.
    addChildComponent (autoGainReadout);

    for (int j : { previousButton, nextButton, undoButton, redoButton, utilitiesButton })
    {
        buttons[(size_t) j].setName (buttons[(size_t) j].getButtonText());
        addAndMakeVisible (buttons[(size_t) j]);
    }

    addAndMakeVisible (abStrip);
    buttons[tooltipsButton].setName ("Tooltips");
    addAndMakeVisible (buttons[tooltipsButton]);
    // The animation switch lives in the drawer, so it starts hidden too.
    addChildComponent (buttons[animationButton]);
    // The drawer's switches show only while it is open.
    for (int j : { autoGainButton, compensationButton })
        buttons[(size_t) j].setVisible (false);
}

void ColorEditor::describeButtons()
{
    buttons[autoGainButton].setTooltip ("Dynamically match the processed level to the input-trimmed signal as the material plays. Applied after Mix and before your manual Output trim.");
    buttons[dynamicsOnButton].setTooltip ("Enable extra Dynamics shaping. Its amount stays adjustable while off.");
    buttons[previousButton].setTooltip ("Load the previous factory starting point.");
    buttons[nextButton].setTooltip ("Load the next factory starting point.");
    buttons[undoButton].setTooltip ("Undo the most recent parameter edit.");
    buttons[redoButton].setTooltip ("Redo the most recently undone parameter edit.");
    buttons[utilitiesButton].setTooltip ("Show Input trim, Drive Compensation, Auto Gain and Animation.");
    buttons[bypassButton].setTooltip ("Hear the dry signal; settings remain editable.");
    buttons[compensationButton].setTooltip ("Off lets Drive add level. On reduces that fixed level rise using each style's calibration. "
                                            "Auto Gain instead follows the playing material to match its level. Output remains your final trim.");
    buttons[lowCutButton].setTooltip ("Enable the low-frequency cut before the color stage.");
    buttons[highCutButton].setTooltip ("Enable the high-frequency cut after the color stage.");
    buttons[tooltipsButton].setTooltip ("Toggle hover tooltips on every control.");
    buttons[animationButton].setTooltip ("Turn the live Color display and Drive glow on or off.");
}

void ColorEditor::wireCommandButtons()
{
    for (int j : { utilitiesButton, tooltipsButton, animationButton })
        buttons[(size_t) j].setClickingTogglesState (true);

    buttons[animationButton].getProperties().set (qn::ui::styleFlags::toggle, true);

    buttons[previousButton].onClick = [this] { stepPreset (false); };
    buttons[nextButton].onClick = [this] { stepPreset (true); };
    // Undo and redo go through the processor's helper, not straight to the undo manager.
    buttons[undoButton].onClick = [this] { processor.tryUseUndoManager ([] (juce::UndoManager& u) { u.undo(); }); };
    buttons[redoButton].onClick = [this] { processor.tryUseUndoManager ([] (juce::UndoManager& u) { u.redo(); }); };
    buttons[utilitiesButton].onClick = [this]
    {
        utilitiesOpen = buttons[utilitiesButton].getToggleState();
        // resized shows or hides the drawer from utilitiesOpen.
        resized();
    };
    buttons[tooltipsButton].onClick = [this]
    {
        processor.tooltipsEnabled.exchange (buttons[tooltipsButton].getToggleState() ? 1 : 0);
        applyTooltips();
    };
    buttons[animationButton].onClick = [this] { processor.motion.exchange (buttons[animationButton].getToggleState() ? 0 : 2); };
}

void ColorEditor::addChoiceBoxes()
{
    themeBox.setName ("Theme");
    themeBox.setTooltip ("Choose a Quarnel color theme.");
    for (int i = 0; i < 5; ++i)
        themeBox.addItem (qn::ui::themeNames[(size_t) i], i + 1);
    // Combo box ids start at 1 because JUCE keeps 0 for no selection, so the theme is id - 1; the
    // size and preset boxes do the same.
    themeBox.onChange = [this] { setTheme (themeBox.getSelectedId() - 1); };

    sizeBox.setName ("Window size");
    sizeBox.setTooltip ("Pick a window size, or drag the corner to resize freely.");
    for (int i = 0; i < 3; ++i)
        sizeBox.addItem (qn::ui::editorSizeTable[(size_t) i].name, i + 1);
    sizeBox.onChange = [this] { sizeBoxChanged(); };

    presetBox.setName ("Preset");
    for (int i = 0; i < numColorPresets; ++i)
        presetBox.addItem (colorPresetNames[(size_t) i], i + 1);
    // Until a preset is picked the box shows "Default".
    presetBox.setTextWhenNothingSelected ("Default");
    presetBox.setTooltip ("Original starting settings; musical tuning is pending.");
    presetBox.onChange = [this] { loadPreset (presetBox.getSelectedId() - 1); };

    for (auto* box : { &themeBox, &sizeBox, &presetBox })
        addAndMakeVisible (*box);
}

void ColorEditor::addDrawerSliders()
{
    configureSlider (inputSlider, "Input", -18.0, 18.0, 0.0, false);
    configureSlider (lowCutSlider, "Low Cut frequency", 20.0, 350.0, 20.0, false);
    configureSlider (highCutSlider, "High Cut frequency", 3000.0, 20000.0, 20000.0, false);
    inputSlider.setVisible (false);
    // The watch indices 6 to 8 follow the six knobs.
    attachSlider (inputSlider, "inputDb", sliderAttachments[0], 6);
    attachSlider (lowCutSlider, "lowCutHz", sliderAttachments[1], 7);
    attachSlider (highCutSlider, "highCutHz", sliderAttachments[2], 8);
    lowCutSlider.textFromValueFunction = [] (double value) { return juce::String (value) + " Hz"; };
    highCutSlider.textFromValueFunction = [] (double value) { return juce::String (value / 1000.0, 1) + " kHz"; };
    // Typed values go through highCutFromText, so the text "8" reads as 8 kHz.
    highCutSlider.valueFromTextFunction = highCutFromText;
    // Refresh the boxes so the Hz and kHz formats show before the first edit.
    lowCutSlider.updateText();
    highCutSlider.updateText();
}

void ColorEditor::addLabelsAndCorner()
{
    addChildComponent (inputCaption);
    statusLabel.setFont (qn::ui::makeUiFont (12.5f));
    addAndMakeVisible (statusLabel);
    autoGainReadout.setFont (qn::ui::makeUiFont (11.5f));
    autoGainReadout.setJustificationType (juce::Justification::centred);

    if (resizeCorner != nullptr)
        addAndMakeVisible (*resizeCorner);
}

void ColorEditor::wireAbStrip()
{
    abStrip.isA = [this] { return processor.isAActive(); };
    abStrip.onFlip = [this] { processor.toggleAB(); };
    abStrip.onCopy = [this] { processor.copyAB(); };
    abStrip.refresh();
}

void ColorEditor::applyStartPreferences()
{
    // Stored preferences are clamped into the boxes' ranges. No notification is sent, so setTheme
    // and sizeBoxChanged do not run here.
    themeBox.setSelectedId (juce::jlimit (0, 4, processor.theme.load()) + 1, juce::dontSendNotification);
    sizeBox.setSelectedId (juce::jlimit (0, 2, processor.size.load()) + 1, juce::dontSendNotification);

    if (context.embedded)
        takeChainPreferences();
    else
        takeOwnPreferences();
}

void ColorEditor::takeChainPreferences()
{
    // The embedded editor hides the title, theme, size and tooltip controls;
    // standaloneControlsHidden reports exactly this.
    for (juce::Component* c : { (juce::Component*) &lockup, (juce::Component*) &themeBox, (juce::Component*) &sizeBox, (juce::Component*) &buttons[tooltipsButton] })
        c->setVisible (false);

    buttons[tooltipsButton].setToggleState (context.tooltipsEnabled, juce::dontSendNotification);
    // With tooltips off the delay is int max, so a tooltip never comes up in practice.
    tooltipDelayMs = context.tooltipsEnabled ? 700 : std::numeric_limits<int>::max();
    applyTheme (juce::jlimit (0, 4, (int) context.themeId), context.mutedColors);
}

void ColorEditor::takeOwnPreferences()
{
    // Only the standalone editor owns a tooltip window; an embedded one takes its tooltip settings
    // from the context.
    tooltipWindow = std::make_unique<juce::TooltipWindow> (this, 700);
    applyTooltips();
    // The box's theme is clamped and written back to the processor before it is applied.
    const auto themeId = juce::jlimit (0, 4, themeBox.getSelectedId() - 1);
    processor.theme.exchange (themeId);
    applyTheme (themeId, false);
}

void ColorEditor::openAtStartSize()
{
    sizeIndex = sizeBox.getSelectedId() - 1;
    // ready is set before setSize, so the resized it triggers already stores the standalone size
    // through keepSize.
    ready = true;

    if (context.embedded)
        setSize (minimumWidth, minimumHeight);
    else
        setSize (wantedSize (sizeIndex).x, wantedSize (sizeIndex).y);

    // One timer tick runs at once rather than waiting for the first tick at 60 Hz. resized is
    // called directly because setSize does not call it when the size stays the same.
    timerCallback();
    resized();
    startTimerHz (60);

    // An embedded editor starts its display only if it is already visible.
    if (context.embedded)
        setDisplayActive (isVisible());
}

ColorEditor::~ColorEditor()
{
    // Menus are dismissed and the display and timer are stopped before anything they use is torn
    // down.
    juce::PopupMenu::dismissAllActiveMenus();
    setDisplayActive (false);
    stopTimer();

    // Every child that uses a member look-and-feel is cleared first, because JUCE asserts when a
    // look-and-feel is deleted while still in use.
    for (auto& k : knobs)
        k.setLookAndFeel (nullptr);

    for (auto* s : { &inputSlider, &lowCutSlider, &highCutSlider })
        s->setLookAndFeel (nullptr);

    setLookAndFeel (nullptr);
    tooltipWindow.reset();
}

//==============================================================================
void ColorEditor::configureSlider (qn::ui::SuiteSlider& slider, const juce::String& name, double minimum, double maximum, double defaultValue, bool rotary)
{
    slider.setName (name);
    slider.setTitle (name);
    slider.setSliderStyle (rotary ? juce::Slider::RotaryVerticalDrag : juce::Slider::LinearHorizontal);
    // Every slider steps in 0.001 in its own units.
    slider.setRange (minimum, maximum, 0.001);
    slider.setDoubleClickReturnValue (true, defaultValue);
    slider.setTextBoxStyle (rotary ? juce::Slider::TextBoxBelow : juce::Slider::TextBoxRight, false, rotary ? 76 : 62, 20);
    slider.setLookAndFeel (&knobLook);
    slider.setMouseDragSensitivity (160);
    // Shift switches the slider to velocity mode for fine adjustment, as the tooltip below says.
    slider.setVelocityModeParameters (0.7, 1, 0.09, true, juce::ModifierKeys::shiftModifier);
    slider.setWantsKeyboardFocus (true);

    auto shown = name;

    // An all-capitals name reads as a sentence in the tooltip: "INPUT" becomes "Input".
    if (name == name.toUpperCase())
        shown = name.substring (0, 1) + name.substring (1).toLowerCase();

    slider.setTooltip (shown + ". Drag " + (rotary ? "vertically" : "horizontally") + "; Shift for fine adjustment. " + resetHint
                       + " or double click to reset to default. Click the value to type.");
    addAndMakeVisible (slider);
}

void ColorEditor::attachSlider (qn::ui::SuiteSlider& slider, const char* parameterId, std::unique_ptr<qn::ui::ParameterSliderAttachment>& attachment, int watchIndex)
{
    // Without a matching parameter the slider keeps configureSlider's default and stays unbound,
    // but it is still watched.
    if (auto* parameter = processor.findParameter (parameterId))
    {
        attachment = std::make_unique<qn::ui::ParameterSliderAttachment> (*parameter, slider, processor.undoManager());
        // The parameter's default is stored in 0 to 1 form, so it is converted back to the
        // slider's units for the double click and resetValue.
        const auto defaultValue = (double) parameter->convertFrom0to1 (parameter->getDefaultValue());
        slider.setDoubleClickReturnValue (true, defaultValue);
        slider.resetValue = defaultValue;
    }

    // Any suffix is cleared; the cut sliders write their units through their own text functions.
    slider.setTextValueSuffix ({});
    slider.addListener (this);
    watchedSliders[(size_t) watchIndex] = &slider;
}

//==============================================================================
juce::Point<int> ColorEditor::wantedSize (int sizeRow) const
{
    // A row outside 0 to 2 is clamped.
    const auto& row = qn::ui::editorSizeTable[(size_t) juce::jlimit (0, 2, sizeRow)];
    const auto w = processor.editorWidth.load();
    const auto h = processor.editorHeight.load();
    // A stored size of 1 or more wins and is clamped to the limits: a stored width of 2500 gives
    // 2000, and 0 gives the table row's width.
    return { w >= 1 ? juce::jlimit (minimumWidth, maximumWidth, w) : row.width,
             h >= 1 ? juce::jlimit (minimumHeight, maximumHeight, h) : row.height };
}

void ColorEditor::resized()
{
    const auto W = getWidth(), H = getHeight();
    const auto embedded = context.embedded;

    // The size is stored only for a standalone editor and only once the constructor has finished.
    if (! embedded && ready)
        keepSize (W, H);

    layOutHeader (W, embedded);
    const auto c = W - 32;

    // m is the extra knob height in a taller editor: 0 at a height of 480, and (600 - 480) / 6 =
    // 20 at 600 or more. o is the top of the knob row.
    const auto m = juce::jlimit (0, 20, (H - 480) / 6);
    const auto o = H - m - 187;
    const auto ribbonY = embedded ? 80 : 126;
    const auto ribbonH = o - (embedded ? 88 : 134);
    ribbon.setBounds (16, ribbonY, c, ribbonH);

    // At 800 by 480 standalone: o = 293, the ribbon is 293 - 134 = 159 high, B = clamp(88, 142,
    // 99) = 99, and A = 126 + 164 / 2 = 208.
    const auto B = juce::jlimit (88, 142, ribbonH - 60);
    const auto A = ribbonY + (ribbonH + 5) / 2;
    layOutDrive (W, A, B);
    layOutKnobRow (c, H, m, o);
    layOutCuts (A, B);
    layOutDrawer (W, A);

    statusLabel.setBounds (16, H - 25, W - 32, 22);

    if (resizeCorner != nullptr)
        resizeCorner->setBounds (W - 18, H - 18, 18, 18);
}

// The standalone editor's size, kept for the next time it opens, and the size box following it.
void ColorEditor::keepSize (int W, int H)
{
    // The size is stored even while it matches no table row, so a custom size comes back next
    // time.
    processor.editorWidth.exchange (W);
    processor.editorHeight.exchange (H);
    const auto row = juce::jlimit (0, 2, sizeIndex);

    // The box shows a row only for an exact match of its table size; any other size reads
    // "Custom".
    if (W == qn::ui::editorSizeTable[(size_t) row].width && H == qn::ui::editorSizeTable[(size_t) row].height)
        sizeBox.setSelectedId (row + 1, juce::dontSendNotification);
    else
        sizeBox.setText ("Custom", juce::dontSendNotification);
}

// The title bar, the preset row and the style buttons.
void ColorEditor::layOutHeader (int W, bool embedded)
{
    lockup.setBounds (16, 13, lockup.preferredWidth (21), 21);
    themeBox.setBounds (W - 302, 10, 90, 27);
    sizeBox.setBounds (W - 206, 10, 75, 27);
    buttons[tooltipsButton].setBounds (W - 125, 10, 27, 27);
    // Embedded, bypass moves into the preset row, whose standalone title bar is hidden.
    buttons[bypassButton].setBounds (embedded ? juce::Rectangle<int> (W - 178, 7, 76, 26) : juce::Rectangle<int> (W - 92, 10, 76, 27));

    const auto rowY = embedded ? 7 : 53;
    const auto c = W - 32;
    juce::Rectangle<int> row (16, rowY, c, 26);
    buttons[previousButton].setBounds (row.removeFromLeft (26));
    presetBox.setBounds (row.removeFromLeft (166));
    buttons[nextButton].setBounds (row.removeFromLeft (26));
    row.removeFromLeft (10);
    abStrip.setBounds (row.removeFromLeft (146));
    row.removeFromLeft (10);

    // Undo and redo show only when the processor has an undo manager.
    const auto hasUndo = processor.undoManager() != nullptr;
    buttons[undoButton].setVisible (hasUndo);
    buttons[redoButton].setVisible (hasUndo);

    if (hasUndo)
    {
        buttons[undoButton].setBounds (row.removeFromLeft (50));
        buttons[redoButton].setBounds (row.removeFromLeft (50));
    }

    buttons[utilitiesButton].setBounds (W - 95, rowY, 79, 26);

    // Buttons 0 to 2 are the style buttons. Each edge is k * c / 3, so the widths add up to
    // exactly c: for c = 770 they are 256, 257 and 257.
    for (int k = 0; k < 3; ++k)
        buttons[(size_t) k].setBounds (16 + k * c / 3, embedded ? 42 : 88, (k + 1) * c / 3 - k * c / 3, 29);
}

// The drive knob of size B centred on the ribbon at height A, its caption and backdrop.
void ColorEditor::layOutDrive (int W, int A, int B)
{
    auto& drive = knobs[driveKnob];
    // The drive knob box is B + 22 square and centred across the width with its middle at height
    // A.
    drive.setBounds ((W - B - 22) / 2, A - B / 2, B + 22, B + 22);
    captions[driveKnob].setBounds ((W - 70) / 2, A - B / 2 - 22, 70, 19);
    rangeLabels[driveKnob].setVisible (false);
    driveBackdrop.setBounds ((W - B - 20) / 2, A - B / 2 - 10, B + 20, B + 20);
}

// The other five knobs in a row c wide from height o, m the extra height they take in a taller editor.
void ColorEditor::layOutKnobRow (int c, int H, int m, int o)
{
    for (int n = 1; n <= 5; ++n)
    {
        const auto x = 16 + (n - 1) * c / 5;
        // Widths are differences of the same fifths, so the five columns fill c. Each knob is w -
        // 24 wide, clamped to 100 to 148: with c = 768, a column of 153 gives 129.
        const auto w = n * c / 5 - (n - 1) * c / 5;
        const auto K = juce::jlimit (100, 148, w - 24);
        captions[(size_t) n].setBounds (x, o, w, 19);
        knobs[(size_t) n].setBounds (x + (w - K) / 2, o + 40, K, m + 93);
        rangeLabels[(size_t) n].setBounds (x + 3, H - 47, w - 6, 16);

        if (n == dynamicsKnob)
        {
            // Fits the wider of the "On" and "Off" labels, at least 40, so the switch keeps its
            // width in either state.
            const auto D = juce::jmax (40, juce::jmax (roundedUpToggleWidth ("Off", 19.0f), roundedUpToggleWidth ("On", 19.0f)));
            buttons[dynamicsOnButton].setBounds (x + w / 2 - D / 2, o + 19, D, 19);
        }
    }
}

// The low and high cuts either side of the drive knob, below its middle.
void ColorEditor::layOutCuts (int A, int B)
{
    const auto& drive = knobs[driveKnob];
    const auto X = drive.getX(), Wd = drive.getWidth();
    // Each cut button is at least 65 wide and its slider takes the rest of 200. The low cut's
    // slider therefore always ends 14 left of the drive knob, and the high cut's block always
    // starts 14 right of it.
    const auto U = juce::jmax (65, roundedUpToggleWidth ("Low Cut", 24.0f));
    const auto V = juce::jmax (65, roundedUpToggleWidth ("High Cut", 24.0f));
    const auto cutY = A + B / 2;
    buttons[lowCutButton].setBounds (X - 222, cutY + 6, U, 24);
    lowCutSlider.setBounds (X - 214 + U, cutY + 4, 200 - U, 28);
    buttons[highCutButton].setBounds (X + Wd + 14, cutY + 6, V, 24);
    highCutSlider.setBounds (X + Wd + 22 + V, cutY + 4, 200 - V, 28);

    // The cuts are made visible again on every layout, not only once.
    for (juce::Component* cut : { (juce::Component*) &buttons[lowCutButton], (juce::Component*) &lowCutSlider,
                                  (juce::Component*) &buttons[highCutButton], (juce::Component*) &highCutSlider })
        cut->setVisible (true);
}

// The utilities drawer over the ribbon at height A, shown while open.
void ColorEditor::layOutDrawer (int W, int A)
{
    for (juce::Component* part : { (juce::Component*) &drawerPanelLeft, (juce::Component*) &drawerPanelRight, (juce::Component*) &inputSlider,
                                   (juce::Component*) &inputCaption, (juce::Component*) &buttons[compensationButton],
                                   (juce::Component*) &buttons[animationButton], (juce::Component*) &buttons[autoGainButton],
                                   (juce::Component*) &autoGainReadout })
        part->setVisible (utilitiesOpen);

    if (utilitiesOpen)
    {
        // The two panels leave a 208-wide gap around the middle. For an even W the right one ends
        // 30 from the right edge, as the left one starts 30 from the left.
        const auto h2 = W / 2;
        const auto G = juce::jmax (92, roundedUpToggleWidth ("Auto Gain", 24.0f));
        drawerPanelLeft.setBounds (30, A - 50, h2 - 134, 68);
        drawerPanelRight.setBounds (h2 + 104, A - 50, h2 - 134, 68);
        inputCaption.setBounds (34, A - 44, 38, 24);
        inputSlider.setBounds (72, A - 46, h2 - 182, 28);
        buttons[animationButton].setBounds (34, A - 12, 116, 24);
        buttons[compensationButton].setBounds (h2 + 110, A - 44, 174, 24);
        buttons[autoGainButton].setBounds (h2 + 110, A - 12, G, 24);
        autoGainReadout.setBounds (h2 + 118 + G, A - 12, 70, 24);
    }
}

//==============================================================================
void ColorEditor::paint (juce::Graphics& g)
{
    g.fillAll (theme.background);
    g.setColour (theme.hairline);

    // A hairline under the standalone title bar and one above the status label.
    if (! context.embedded)
        g.fillRect (0, 45, getWidth(), 1);

    g.fillRect (0, getHeight() - 27, getWidth(), 1);
}

void ColorEditor::paintOverChildren (juce::Graphics& g)
{
    if (! bypassShown)
        return;

    // For both modes the wash ends at height - 27, the bottom hairline.
    const auto top = context.embedded ? 38 : 84;
    const auto height = juce::jmax (0, getHeight() - (context.embedded ? 65 : 111));
    g.setColour (theme.background.withAlpha (0.14f));
    g.fillRect (0, top, getWidth(), height);
}

//==============================================================================
void ColorEditor::applyTheme (int themeId, bool muted)
{
    // The theme id is clamped to 0 to 4. The dimmed off-knob theme is rebuilt from the new theme,
    // since its copy would keep the old colours.
    theme = qn::ui::makeTheme ((qn::ui::ThemeId) juce::jlimit (0, 4, themeId), muted);
    knobOffTheme = theme;
    knobOffTheme.accent = theme.textDim.darker (0.4f);
    lookAndFeel.applyThemeColours();

    for (auto* panel : { &drawerPanelLeft, &drawerPanelRight })
        panel->setColour (juce::Label::backgroundColourId, theme.panel);

    for (auto& k : knobs)
    {
        k.setColour (juce::Slider::textBoxTextColourId, theme.text);
        k.setColour (juce::Slider::textBoxBackgroundColourId, theme.panel);
        k.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    }

    // The drive knob's text box stays clear over its backdrop.
    knobs[driveKnob].setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);

    for (auto* s : { &inputSlider, &lowCutSlider, &highCutSlider })
    {
        s->setColour (juce::Slider::textBoxTextColourId, theme.text);
        s->setColour (juce::Slider::textBoxBackgroundColourId, theme.panel);
        s->setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
        s->setColour (juce::Slider::trackColourId, theme.accent);
        s->setColour (juce::Slider::thumbColourId, theme.accent);
    }

    for (int i = 0; i < numKnobs; ++i)
    {
        captions[(size_t) i].setColour (juce::Label::textColourId, theme.textDim);
        rangeLabels[(size_t) i].setColour (juce::Label::textColourId, theme.textDim);
    }

    for (juce::Label* label : { (juce::Label*) &inputCaption, &statusLabel, &autoGainReadout })
        label->setColour (juce::Label::textColourId, theme.textDim);

    buttons[bypassButton].setColour (juce::TextButton::buttonOnColourId, theme.clip.withAlpha (0.2f));
    // Children repaint with the new colours of the shared look-and-feel.
    sendLookAndFeelChange();
    repaint();
}

int ColorEditor::themeIndex() const
{
    return qn::ui::themeIdOf (theme);
}

bool ColorEditor::standaloneControlsHidden() const
{
    // True only when all three standalone controls are hidden, which takeChainPreferences does for
    // an embedded editor.
    return ! themeBox.isVisible() && ! sizeBox.isVisible() && ! buttons[tooltipsButton].isVisible();
}

} // namespace qn::color
