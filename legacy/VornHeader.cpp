/*
 * Implements the bool-parameter button link and the header strip. The link mirrors the parameter
 * onto the button through an async update on the message thread, and turns each click into a
 * host-notified gesture. The header builds its buttons and menus, and every user choice goes out
 * through the owner's callbacks, each checked before it is called.
 */
#include "legacy/VornEditor.h"

#include "engine/EditorSizeTable.h"

namespace qn::vorn::ui
{

ParameterButtonLink::ParameterButtonLink (juce::Button& b, juce::AudioParameterBool& p)
    : button (b), parameter (p)
{
    // Synced silently before listening, so construction sends nothing back to the parameter.
    button.setToggleState (parameter.get(), juce::dontSendNotification);
    button.addListener (this);
    parameter.addListener (this);
}

ParameterButtonLink::~ParameterButtonLink()
{
    parameter.removeListener (this);
    button.removeListener (this);
    // Pending updates are cancelled after unregistering, so no queued update runs on a destroyed
    // link.
    cancelPendingUpdate();
}

void ParameterButtonLink::parameterValueChanged (int, float)
{
    // Parameter changes can arrive on the audio thread; the button is touched only later, on the
    // message thread, and several changes coalesce into one update.
    triggerAsyncUpdate();
}

void ParameterButtonLink::handleAsyncUpdate()
{
    updating = true;
    button.setToggleState (parameter.get(), juce::dontSendNotification);
    updating = false;
}

void ParameterButtonLink::buttonClicked (juce::Button*)
{
    if (updating)
        return;

    // Wrapped in a gesture so the host records each click as one edit.
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (button.getToggleState() ? 1.0f : 0.0f);
    parameter.endChangeGesture();
}

//==============================================================================
VornHeader::VornHeader (VornProcessor& processor, Theme& theme)
    : lockup (theme, "VORN")
    , sizeButton (juce::String::fromUTF8 ("\xe2\xa4\xa2"))
    , settingsButton (juce::String::fromUTF8 ("\xe2\x9a\x99"))
{
    addAndMakeVisible (lockup);

    bypassButton.setClickingTogglesState (true);
    recolourBypass (theme);
    // The tooltip starts from the parameter's current value; VornEditor::refreshBypass keeps it
    // current afterwards.
    setBypassTooltip (processor.bypassParameter->get());
    bypassLink = std::make_unique<ParameterButtonLink> (bypassButton, *processor.bypassParameter);
    addAndMakeVisible (bypassButton);

    colorButton.onClick = [this]
    {
        if (toggleColor)
            toggleColor();
    };
    addAndMakeVisible (colorButton);

    const auto showMenu = [this] (juce::PopupMenu menu, juce::Component& target)
    { menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&target)); };

    sizeButton.setTooltip ("Pick a preset window size for the vorn.");
    // The menu is rebuilt on each click, so its ticks reflect the current state.
    sizeButton.onClick = [this, showMenu] { showMenu (sizeMenu(), sizeButton); };
    addAndMakeVisible (sizeButton);

    helpButton.setClickingTogglesState (true);
    helpButton.setTooltip ("Tooltips on/off for the whole vorn -- the modules' own help buttons are here.");
    // The button toggles itself first, so its new state is what goes to the owner.
    helpButton.onClick = [this]
    {
        if (setTooltipsEnabled)
            setTooltipsEnabled (helpButton.getToggleState());
    };
    addAndMakeVisible (helpButton);

    settingsButton.setTooltip ("Theme and colour settings for the vorn.");
    settingsButton.onClick = [this, showMenu] { showMenu (settingsMenu(), settingsButton); };
    addAndMakeVisible (settingsButton);
}

VornHeader::~VornHeader() = default;

void VornHeader::recolourBypass (const Theme& theme)
{
    bypassButton.setColour (juce::TextButton::buttonOnColourId, theme.accent.withAlpha (0.8f));
    bypassButton.setColour (juce::TextButton::textColourOnId, theme.background);
}

void VornHeader::applyTheme (const Theme& theme, int)
{
    recolourBypass (theme);
    repaint();
}

void VornHeader::setBypassTooltip (bool on)
{
    bypassButton.setTooltip (juce::String ("Bypasses the entire vorn -- every module, in one click. Currently ") + (on ? "ON." : "OFF."));
}

void VornHeader::refreshTooltipsToggle()
{
    if (getTooltipsEnabled)
        helpButton.setToggleState (getTooltipsEnabled(), juce::dontSendNotification);
}

void VornHeader::refreshColorButton()
{
    const auto has = hasColor && hasColor();
    colorButton.setButtonText (has ? "Remove Color" : "Add Color");
    colorButton.setTooltip (has ? "Remove Color from this vorn." : "Add Color to this vorn.");
}

juce::PopupMenu VornHeader::sizeMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());
    // Ticks the current preset; the -1 reported for a custom window size ticks none.
    const auto current = getSizePreset ? getSizePreset() : 0;

    for (int i = 0; i < (int) qn::ui::editorSizeTable.size(); ++i)
        menu.addItem (qn::ui::editorSizeTable[(size_t) i].name, true, current == i, [this, i]
                      {
                          if (setSizePreset)
                              setSizePreset (i);
                      });

    return menu;
}

juce::PopupMenu VornHeader::settingsMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());
    juce::PopupMenu themes;
    // Theme ids are positions in themeNames; 1 is used when no getter is set.
    const auto current = getThemeId ? (int) getThemeId() : 1;

    for (int i = 0; i < (int) qn::ui::themeNames.size(); ++i)
        themes.addItem (qn::ui::themeNames[(size_t) i], true, current == i, [this, i]
                        {
                            if (setThemeId)
                                setThemeId ((ThemeId) i);
                        });

    menu.addSubMenu ("Theme", themes, true);
    const auto mutedNow = getMutedColors && getMutedColors();
    // The item sets the opposite of the value read when the menu was built.
    menu.addItem (mutedNow ? "Muted colours (on)" : "Muted colours (off)", true, mutedNow, [this, mutedNow]
                  {
                      if (setMutedColors)
                          setMutedColors (! mutedNow);
                  });
    return menu;
}

void VornHeader::resized()
{
    const auto h = getHeight();
    lockup.setBounds (12, (h - 22) / 2, lockup.preferredWidth (22), 22);

    // Laid out from the right at full size: a narrow header overlaps buttons rather than shrinking them.
    auto right = getWidth() - 12;
    const auto y = (h - 28) / 2;
    const std::pair<juce::Button*, int> row[] { { &settingsButton, 28 }, { &helpButton, 28 }, { &sizeButton, 28 },
                                                { &bypassButton, 84 }, { &colorButton, 104 } };

    for (const auto& [button, width] : row)
    {
        // Each button gets a slice no wider than the space left, keeping a 12-pixel margin, and is
        // centred in it, so once space runs out it spills over both sides. Example: with right at
        // 40, the Color button's slice is 28 wide at x 12, and the 104-pixel button lands at x
        // -26.
        const auto sliceWidth = juce::jmax (0, juce::jmin (width, right - 12));
        const auto sliceLeft = right - sliceWidth;
        button->setBounds (sliceLeft + (sliceWidth - width) / 2, y, width, 28);
        // An 8-pixel gap before the next slice.
        right = sliceLeft - 8;
    }
}

} // namespace qn::vorn::ui
