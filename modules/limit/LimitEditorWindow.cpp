// The limiter editor's window: its sizes, the aspect constraint and the instance list.
#include "modules/limit/LimitEditor.h"

#include "modules/limit/QuarnelLimitAudioProcessor.h"

#include <array>
#include <cmath>

namespace qn::limit::ui
{
namespace
{
    // Minimum width and height of the content area, which excludes the instance list.
    constexpr int minimumWidth = 480;
    constexpr int minimumHeight = 400;
    // Cap on the whole window in both directions; the list's width is taken out of the content's
    // share.
    constexpr int maximumSize = 4000;
    // Smallest whole-window width while the instance list is shown.
    constexpr int widthWithList = 700;

    struct SizePreset
    {
        const char* name;
        int width;
        int height;
    };

    // The same three sizes the chain adapter reports as editorSizes. Menu item ids are these
    // indices plus one.
    constexpr std::array<SizePreset, 3> sizePresets { { { "Small", 480, 400 }, { "Medium", 560, 466 }, { "Large", 672, 559 } } };

    double designAspect() { return (double) LimitEditor::designWidth / (double) LimitEditor::designHeight; }
} // namespace

// Width is floored at the content minimum. A stored height more than one pixel taller than the
// height the design aspect gives at that width is replaced by that height; a shorter height is
// kept. Either is then floored at minimumHeight. The list width is added to the width only.
// Example: a stored {0, 0} gives w = 480, keeps 0 and floors it to 400, so the result is {480 +
// listWidth, 400}.
std::pair<int, int> restoredEditorSize (std::pair<int, int> stored, int listWidth)
{
    const auto w = juce::jmax (stored.first, minimumWidth);
    // Halves go to the even neighbour, as the default rounding mode does.
    const auto h0 = (int) std::nearbyint ((double) w * LimitEditor::designHeight / LimitEditor::designWidth);
    const auto h = juce::jmax (stored.second > h0 + 1 ? h0 : stored.second, minimumHeight);
    return { w + listWidth, h };
}

//==============================================================================
LimitEditor::ContentAspectConstrainer::ContentAspectConstrainer()
{
    // The content keeps the design aspect. The outer constrainer's ratio is set later by update.
    content.setFixedAspectRatio (designAspect());
}

// Must run whenever the list width or window size changes. It keeps list plus content within
// maximumSize and at least the list plus the content minimum. With no list, or a zero height, the
// outer ratio is the content's. Otherwise the ratio is the whole window's current width over its
// height.
void LimitEditor::ContentAspectConstrainer::update (int newListWidth, int width, int height)
{
    listWidth = newListWidth;
    content.setSizeLimits (minimumWidth, minimumHeight, maximumSize - listWidth, maximumSize);
    setSizeLimits (listWidth + minimumWidth, minimumHeight, maximumSize, maximumSize);
    setFixedAspectRatio (listWidth < 1 || height < 1 ? content.getFixedAspectRatio() : (double) width / (double) height);
}

// The list sits at the window's left edge. Rectangles are cut down to their content part, the
// content constrainer enforces ratio and limits on that part, and the list width is added back on
// the left. Widths are floored at zero so a rectangle narrower than the list cannot go negative.
void LimitEditor::ContentAspectConstrainer::checkBounds (juce::Rectangle<int>& bounds,
                                                         const juce::Rectangle<int>& previousBounds,
                                                         const juce::Rectangle<int>& limits,
                                                         bool isStretchingTop,
                                                         bool isStretchingLeft,
                                                         bool isStretchingBottom,
                                                         bool isStretchingRight)
{
    const auto toContent = [this] (juce::Rectangle<int> r)
    { return r.withX (r.getX() + listWidth).withWidth (juce::jmax (0, r.getWidth() - listWidth)); };

    auto proposed = toContent (bounds);
    content.checkBounds (proposed, toContent (previousBounds), limits, isStretchingTop, isStretchingLeft, isStretchingBottom, isStretchingRight);
    bounds = proposed.withX (proposed.getX() - listWidth).withWidth (juce::jmax (0, proposed.getWidth() + listWidth));
}

// The constrainer applies only outside the chain and not under the Audio Unit wrapper. Otherwise
// update is never called for it.
bool LimitEditor::usesAspectConstrainer() const
{
    return ! context.embedded && ownProcessor.wrapperType != juce::AudioProcessor::wrapperType_AudioUnit;
}

//==============================================================================
void LimitEditor::restoreSize()
{
    // Embedded editors ignore the stored size. Through restoredEditorSize they come out at the
    // minimum content size of 480 by 400.
    const auto stored = context.embedded ? std::pair { 0, 0 } : prefs.editorSize();
    const auto [w, h] = restoredEditorSize (stored, listWidth());
    setSize (w, h);
}

// Matches the content size, window width less list width, against each preset floored at the
// minimums. Returns the preset's index, or -1 when the size matches none, which the menu shows as
// Custom Size.
int LimitEditor::currentSizePreset() const
{
    const auto contentWidth = getWidth() - listWidth();

    for (size_t i = 0; i < sizePresets.size(); ++i)
        if (juce::jmax (sizePresets[i].width, minimumWidth) == contentWidth && juce::jmax (sizePresets[i].height, minimumHeight) == getHeight())
            return (int) i;

    return -1;
}

void LimitEditor::showSizeMenu()
{
    const auto current = currentSizePreset();
    juce::PopupMenu menu;
    menu.setLookAndFeel (&lookAndFeel);
    // A disabled item with no result of its own. It is ticked only when no preset matches.
    menu.addItem (juce::PopupMenu::Item ("Custom Size").setEnabled (false).setTicked (current < 0));
    menu.addSeparator();

    for (size_t i = 0; i < sizePresets.size(); ++i)
        menu.addItem ((int) i + 1, sizePresets[i].name, true, current == (int) i);

    // The menu is asynchronous and the editor may be deleted before it returns; the safe pointer
    // turns null then.
    juce::Component::SafePointer<LimitEditor> safeThis (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&sizeButton),
                        [safeThis] (int result)
                        {
                            // A result of 0 means the menu was dismissed. Anything outside 1 to
                            // the preset count is ignored.
                            if (safeThis == nullptr || result < 1 || result > (int) sizePresets.size())
                                return;

                            const auto& preset = sizePresets[(size_t) result - 1];
                            // The choice is stored first, because restoreSize reads the size back
                            // from the preferences.
                            safeThis->prefs.setEditorSize (preset.width, preset.height);
                            safeThis->restoreSize();
                        });
}

void LimitEditor::setInstancePanelVisible (bool show)
{
    // Embedded editors never show the list, but a hide request still goes through.
    if (show && context.embedded)
        return;

    auto w = getWidth();
    instancePanel.setVisible (show);
    instancesButton.setToggleState (show, juce::dontSendNotification);

    // A hidden panel gives its keyboard focus away so that focus does not stay in an invisible
    // component.
    if (show)
        instancePanel.grabKeyboardFocus();
    else if (instancePanel.hasKeyboardFocus (true))
        instancePanel.giveAwayKeyboardFocus();

    // Example: with the list shown at 700 wide, hiding gives 700 - listWidthPixels, floored at
    // 480. Showing it again adds the list back and floors the width at 700.
    w += show ? listWidthPixels : -listWidthPixels;
    w = juce::jmax (w, show ? widthWithList : minimumWidth);

    // The constrainer gets the new width before setSize, so its ratio and limits describe the new
    // layout.
    if (usesAspectConstrainer())
        aspectConstrainer.update (listWidth(), w, getHeight());

    setSize (w, getHeight());
    // Called explicitly because setSize does nothing when the size is unchanged, yet the panel's
    // visibility still changes the layout.
    resized();
}

//==============================================================================
std::vector<qn::directory::InstanceRow> LimitEditor::collectInstanceRows() const
{
    return limitInstanceDirectory().rows (&ownProcessor);
}

// While the shown instance is still in the directory, only the list is refreshed and reselected.
// Once it has gone, the editor falls back to its own processor.
void LimitEditor::directoryChanged()
{
    auto& directory = limitInstanceDirectory();

    if (directory.findProcessor (shownId) != nullptr)
    {
        instancePanel.refresh();
        instancePanel.setCurrentInstance (shownId);
        return;
    }

    showInstance (ownProcessor.instanceId());
}

void LimitEditor::rebuildTitle()
{
    // Sets the title only when the shown id is in the snapshot. Otherwise the label keeps its
    // text.
    for (const auto& entry : limitInstanceDirectory().snapshot())
        if (entry.id == shownId)
            titleLabel.setText ("EDITING: " + qn::directory::InstanceDirectory::rowLabel (entry), juce::dontSendNotification);
}

void LimitEditor::showInstance (juce::Uuid id)
{
    if (id == shownId)
        return;

    auto* found = dynamic_cast<QuarnelLimitAudioProcessor*> (limitInstanceDirectory().findProcessor (id));

    // An id the directory cannot resolve is ignored, unless it is this editor's own processor,
    // which is used directly.
    if (found == nullptr && id != ownProcessor.instanceId())
        return;

    // The hold was on the instance being left; it must not keep playing the delta.
    releaseOwnDelta();

    shownId = id;
    auto& p = found != nullptr ? *found : ownProcessor;

    // Every control view is rebound to the newly shown processor before anything is repainted.
    for (auto* column : { &inColumn, &thresholdColumn, &outColumn })
        column->rebind (p);

    cluster.rebind (p);
    rebuildControlAttachments (p);

    // An armed A/B copy belongs to the instance being left, so it is cancelled.
    if (abStrip.isCopyArmed())
        abStrip.disarmCopy();

    abStrip.refresh();

    // The own processor shows an empty title. Only a foreign instance gets an "EDITING:" label.
    titleLabel.setText ({}, juce::dontSendNotification);
    resized();
    repaint();

    if (&p != &ownProcessor)
        rebuildTitle();

    instancePanel.refresh();
    instancePanel.setCurrentInstance (shownId);
    // Laid out again after the list has been refreshed and the current instance selected.
    resized();
}

void LimitEditor::renameInstance (juce::Uuid id, juce::String label)
{
    auto& directory = limitInstanceDirectory();
    directory.rename (id, label);

    // The title shows only for a foreign instance, so only renaming the shown foreign instance
    // touches it.
    if (id == shownId && directory.findProcessor (id) != &ownProcessor)
    {
        rebuildTitle();
        resized();
    }
}

} // namespace qn::limit::ui
