/*
 * Shows one choice parameter as its current item with a chevron, and lets a click pick another
 * item from a popup menu. bind installs a ParameterAttachment whose callback stores the
 * parameter's plain value as the selected index and repaints. A menu choice is written back
 * through the same attachment as one complete gesture, and the attachment's callback then updates
 * the shown item.
 */
#include "modules/eq/view/PlainMenuField.h"

#include "ui/InterfaceFonts.h"

namespace qn::ui
{

namespace
{
constexpr int chevronZone = 12;
constexpr float disabledAlpha = 0.4f;
} // namespace

PlainMenuField::PlainMenuField (juce::StringArray itemsToShow)
    : items (std::move (itemsToShow))
{
    setRepaintsOnMouseActivity (true);
}

PlainMenuField::~PlainMenuField() = default;

void PlainMenuField::bind (juce::RangedAudioParameter* parameter, juce::UndoManager* undoManager)
{
    // Dropped first so that a null bind leaves the field unbound, and mouseUp then ignores clicks.
    attachment.reset();

    if (parameter == nullptr)
    {
        selectedIndex = -1;
        repaint();
        return;
    }

    attachment = std::make_unique<juce::ParameterAttachment> (
        *parameter,
        [this] (float plainValue)
        {
            // A choice parameter's plain value is its item index, so 2.0 shows items[2].
            selectedIndex = (int) plainValue;
            repaint();
        },
        undoManager);
    // Pushes the current value through the callback at once, so the field shows the choice before
    // any change arrives.
    attachment->sendInitialUpdate();
}

void PlainMenuField::mouseUp (const juce::MouseEvent& e)
{
    // Only a release inside the field opens the menu, so dragging off the field cancels the click.
    if (! isEnabled() || attachment == nullptr || ! getLocalBounds().contains (e.getPosition()))
        return;

    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());

    for (int i = 0; i < items.size(); ++i)
        menu.addItem (i + 1, items[i], true, i == selectedIndex);

    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                        [safe = juce::Component::SafePointer<PlainMenuField> (this)] (int result)
                        {
                            // The field may be deleted or unbound before the menu returns, and 0
                            // means nothing was picked; otherwise id 3 maps back to index 2.
                            if (safe != nullptr && result > 0 && safe->attachment != nullptr)
                                safe->attachment->setValueAsCompleteGesture ((float) (result - 1));
                        });
}

void PlainMenuField::paint (juce::Graphics& g)
{
    // An unbound field, or an index outside items, draws nothing at all.
    if (! juce::isPositiveAndBelow (selectedIndex, items.size()))
        return;

    const auto enabled = isEnabled();
    // The chevron is centred 6 px from the right edge, inside the 12 px zone that the text leaves
    // free.
    const auto cx = (float) getWidth() - 6.0f;
    const auto cy = (float) getHeight() * 0.5f;
    juce::Path chevron;
    chevron.startNewSubPath (cx - 3.5f, cy - 1.75f);
    chevron.lineTo (cx, cy + 2.0f);
    chevron.lineTo (cx + 3.5f, cy - 1.75f);
    g.setColour (! enabled ? arrowColour.withAlpha (disabledAlpha) : (isMouseOver() ? arrowHoverColour : arrowColour));
    g.strokePath (chevron, juce::PathStrokeType (1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    g.setFont (makeUiFont (12.5f));
    g.setColour (enabled ? textColour : textColour.withAlpha (disabledAlpha));
    g.drawText (items[selectedIndex], getLocalBounds().withTrimmedRight (chevronZone), juce::Justification::centredRight, false);
}

} // namespace qn::ui
