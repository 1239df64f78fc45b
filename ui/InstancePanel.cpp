/*
 * Lists instance rows under a header and routes picks and renames to the owner. refresh pulls rows
 * from the provider, and rebuildRows matches them to existing RowComponents by id, so a row's open
 * rename field survives a refresh. Selection is one index kept in the panel and mirrored into each
 * row's selected flag by setSelectedRow. Clicks and Return call onSelect, while double-click, the
 * row menu and F2 open an inline TextEditor; Return or focus loss in it calls onRename, and Escape
 * drops it.
 */
#include "ui/InstancePanel.h"

#include "ui/InterfaceFonts.h"

namespace qn::ui
{
namespace
{
constexpr int headerHeight = 24;
constexpr int rowSlotHeight = 28;
constexpr int renameItemId = 1;

// True only when Shift, Ctrl, Alt and Command are all up, so chorded navigation keys return false
// and pass on to other handlers.
bool hasNoChordModifier (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    return ! (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown());
}
} // namespace

//==============================================================================
InstancePanel::RowComponent::RowComponent (InstancePanel& owner, const Theme& t)
    : panel (owner), theme (&t)
{
    setInterceptsMouseClicks (true, false);
}

InstancePanel::RowComponent::~RowComponent()
{
    // The field's focus loss must not commit while the row is going away.
    if (renameField != nullptr)
        renameField->removeListener (this);
}

void InstancePanel::RowComponent::startRenaming()
{
    // A field that is being replaced stops listening first, so its focus loss when destroyed
    // cannot commit the old text.
    if (renameField != nullptr)
        renameField->removeListener (this);

    renameField = std::make_unique<juce::TextEditor>();
    auto& field = *renameField;
    field.setText (label, juce::dontSendNotification);
    field.setFont (makeUiFont (12.5f));
    field.setColour (juce::TextEditor::backgroundColourId, theme->raised);
    field.setColour (juce::TextEditor::textColourId, theme->text);
    field.setColour (juce::TextEditor::outlineColourId, theme->accent);
    field.setColour (juce::TextEditor::focusedOutlineColourId, theme->accent);
    field.addListener (this);
    addAndMakeVisible (field);
    // resized places the new field; selectAll runs after focus is taken, so typing replaces the
    // whole label.
    resized();
    field.grabKeyboardFocus();
    field.selectAll();
    repaint();
}

void InstancePanel::RowComponent::commitRename()
{
    if (renameField == nullptr)
        return;

    // The trimmed text is sent even when empty or unchanged; the owner decides what to keep.
    const auto text = renameField->getText().trim();
    // Detaching before reset stops the field's focus loss during destruction from re-entering
    // commitRename.
    renameField->removeListener (this);
    renameField.reset();

    // The owner may rebuild the list from inside the callback, so copy what it needs first.
    const auto rowId = id;
    const auto callback = panel.onRename;
    repaint();

    // No member is read after the callback, since the owner may have destroyed this row inside it.
    if (callback)
        callback (rowId, text);
}

// The Escape path: it closes the field without calling onRename and leaves the stored label as it
// was.
void InstancePanel::RowComponent::cancelRename()
{
    if (renameField == nullptr)
        return;

    renameField->removeListener (this);
    renameField.reset();
    repaint();
}

void InstancePanel::RowComponent::textEditorReturnKeyPressed (juce::TextEditor&) { commitRename(); }
void InstancePanel::RowComponent::textEditorEscapeKeyPressed (juce::TextEditor&) { cancelRename(); }
// Clicking elsewhere commits, the same as Return.
void InstancePanel::RowComponent::textEditorFocusLost (juce::TextEditor&) { commitRename(); }

void InstancePanel::RowComponent::showContextMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());
    menu.addItem (renameItemId, "Rename");
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                        [safeThis = juce::Component::SafePointer<RowComponent> (this)] (int result)
                        {
                            // Renaming opens only if the row still exists when the menu returns
                            // and Rename was the choice.
                            if (safeThis != nullptr && result == renameItemId)
                                safeThis->startRenaming();
                        });
}

void InstancePanel::RowComponent::mouseDown (const juce::MouseEvent& e)
{
    // While the field is open, clicks on the row are ignored, so they neither select nor open a
    // menu.
    if (renameField != nullptr)
        return;

    if (e.mods.isRightButtonDown())
    {
        showContextMenu();
        return;
    }

    // A left click selects through the owner; the panel's own selected index is not changed here.
    if (panel.onSelect)
        panel.onSelect (id);
}

void InstancePanel::RowComponent::mouseDoubleClick (const juce::MouseEvent&)
{
    startRenaming();
}

void InstancePanel::RowComponent::paint (juce::Graphics& g)
{
    // The field covers the row, so nothing is drawn beneath it.
    if (renameField != nullptr)
        return;

    const auto& t = *theme;
    const auto b = getLocalBounds().toFloat();
    const auto x = b.getX(), y = b.getY(), w = b.getWidth(), h = b.getHeight();

    // The fill marks the instance the editor shows and the outline marks the keyboard selection;
    // both can apply at once.
    if (isCurrent)
    {
        g.setColour (t.accent.withAlpha (0.18f));
        g.fillRoundedRectangle (x + 2.0f, y + 2.0f, juce::jmax (w - 4.0f, 0.0f), juce::jmax (h - 4.0f, 0.0f), 4.0f);
    }

    if (selected)
    {
        g.setColour (t.accent.withAlpha (0.6f));
        g.drawRoundedRectangle (x + 1.5f, y + 1.5f, juce::jmax (w - 3.0f, 0.0f), juce::jmax (h - 3.0f, 0.0f), 4.0f, 1.2f);
    }

    auto textArea = juce::Rectangle<int> (8, 0, juce::jmax (getWidth() - 16, 0), juce::jmax (getHeight(), 0));

    // A 6 px dot, vertically centred, marks the editor's own instance and pushes the label 12 px
    // to the right.
    if (isThisInstance)
    {
        g.setColour (t.accent);
        g.fillEllipse ((float) textArea.getX(), (float) (getHeight() / 2 - 3), 6.0f, 6.0f);
        textArea.removeFromLeft (juce::jmin (12, textArea.getWidth()));
    }

    g.setFont (makeUiFont (12.5f));
    g.setColour (isCurrent ? t.accent : t.text);
    g.drawText (label, textArea, juce::Justification::centredLeft, true);
}

void InstancePanel::RowComponent::resized()
{
    // The field is inset 4 px at each side and 3 px at top and bottom.
    if (renameField != nullptr)
        renameField->setBounds (4, 3, juce::jmax (getWidth() - 8, 0), juce::jmax (getHeight() - 6, 0));
}

//==============================================================================
InstancePanel::InstancePanel (const Theme& t)
    : theme (&t)
{
    setWantsKeyboardFocus (true);
    setInterceptsMouseClicks (true, true);
}

InstancePanel::~InstancePanel() = default;

void InstancePanel::setRowsProvider (std::function<std::vector<qn::directory::InstanceRow>()> provider)
{
    rowsProvider = std::move (provider);
}

void InstancePanel::refresh()
{
    // Without a provider the list empties.
    rows = rowsProvider ? rowsProvider() : std::vector<qn::directory::InstanceRow> {};
    rebuildRows();
}

void InstancePanel::setCurrentInstance (juce::Uuid id)
{
    current = id;
    rebuildRows();
}

void InstancePanel::setSelectedRow (int index)
{
    selected = index;

    // Only rows whose flag changes are repainted; an index outside the rows leaves every row
    // unselected.
    for (size_t i = 0; i < rowComponents.size(); ++i)
    {
        auto& row = *rowComponents[i];
        const auto isNowSelected = (int) i == selected;

        if (row.selected != isNowSelected)
        {
            row.selected = isNowSelected;
            row.repaint();
        }
    }
}

void InstancePanel::repaintAll()
{
    for (auto& row : rowComponents)
        row->repaint();

    repaint();
}

InstancePanel::RowComponent* InstancePanel::getRow (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, rowComponents.size()) ? rowComponents[(size_t) index].get() : nullptr;
}

void InstancePanel::rebuildRows()
{
    std::vector<std::unique_ptr<RowComponent>> rebuilt;
    rebuilt.reserve (rows.size());

    for (const auto& row : rows)
    {
        // Reusing the component of a still-listed instance keeps an open rename field alive.
        auto found = std::find_if (rowComponents.begin(), rowComponents.end(), [&] (const auto& c)
                                   { return c != nullptr && c->id == row.id; });

        std::unique_ptr<RowComponent> component;

        if (found != rowComponents.end())
        {
            component = std::move (*found);
        }
        else
        {
            component = std::make_unique<RowComponent> (*this, *theme);
            addAndMakeVisible (*component);
        }

        component->id = row.id;
        component->label = row.label;
        component->isThisInstance = row.isThisInstance;
        // Recomputed from current on every rebuild, which is why setCurrentInstance only needs a
        // rebuild.
        component->isCurrent = row.id == current;
        component->repaint();
        rebuilt.push_back (std::move (component));
    }

    // Components still in the old list belong to instances that disappeared.
    rowComponents = std::move (rebuilt);

    // A selection past the new end is dropped; an index still in range stays on whatever row now
    // sits there.
    if (selected >= (int) rowComponents.size())
        selected = -1;

    setSelectedRow (selected);
    resized();
    repaint();
}

void InstancePanel::paint (juce::Graphics& g)
{
    const auto& t = *theme;
    g.setColour (t.panel.withAlpha (0.98f));
    g.fillRect (getLocalBounds());

    g.setColour (t.hairline);
    g.fillRect (getWidth() - 1, 0, 1, getHeight());

    g.setColour (t.textDim);
    g.setFont (makeCaptionFont());
    g.drawText (juce::String ("Instances").toUpperCase(),
                juce::Rectangle<int> (8, 0, juce::jmax (getWidth() - 16, 0), juce::jmin (getHeight(), headerHeight)),
                juce::Justification::centredLeft,
                false);
}

void InstancePanel::resized()
{
    auto area = getLocalBounds();
    area.removeFromTop (juce::jmin (headerHeight, area.getHeight()));

    for (auto& row : rowComponents)
    {
        // The header takes 24 px, then each row gets a 28 px slot inset 2 px at the sides and 1 px
        // at top and bottom; once the height runs out, later slots are zero-height.
        const auto slot = area.removeFromTop (juce::jmin (rowSlotHeight, area.getHeight()));
        row->setBounds (slot.getX() + 2, slot.getY() + 1, juce::jmax (slot.getWidth() - 4, 0), juce::jmax (slot.getHeight() - 2, 0));
    }
}

bool InstancePanel::keyPressed (const juce::KeyPress& key)
{
    const auto count = (int) rowComponents.size();

    if (count == 0)
        return false;

    const auto plain = hasNoChordModifier (key);
    const auto code = key.getKeyCode();

    if (plain && code == juce::KeyPress::upKey)
    {
        // Up wraps: with three rows, no selection or row 0 goes to row 2, and row 2 goes to row 1.
        setSelectedRow ((selected < 1 ? count : selected) - 1);
        return true;
    }

    if (plain && code == juce::KeyPress::downKey)
    {
        // Down wraps the other way: no selection or the last row goes to row 0.
        setSelectedRow (selected < 0 || selected >= count - 1 ? 0 : selected + 1);
        return true;
    }

    if (plain && code == juce::KeyPress::returnKey)
    {
        if (selected >= 0 && onSelect)
            onSelect (rowComponents[(size_t) selected]->id);
        // Return is consumed even with nothing selected.
        return true;
    }

    // F2 is matched with any modifiers.
    if (code == juce::KeyPress::F2Key)
    {
        if (selected >= 0)
            rowComponents[(size_t) selected]->startRenaming();
        return true;
    }

    return false;
}

} // namespace qn::ui
