/*
 * Shows a row of dock tiles, one DockCell per module index, placed in the order the processor
 * reports. Each bound cell ties a knob, an optional chip slider, a reduction meter and a power dot
 * to its module's parameters, and refreshes at 30 Hz while showing. Tiles are reordered by
 * dragging the header: mouseDown calls requestDrag, which records the order and the layout
 * revision. mouseDrag calls beginDrag, which checks that revision again, and then dragTo, which
 * moves the tile and shifts the others. mouseUp calls dropAt, which sends the reorder with the
 * recorded revision. A stale revision, a load in progress, a resize, a refresh or hiding the row
 * cancels the drag and animates the tiles back to their slots.
 */
#include "legacy/VornEditor.h"

namespace qn::vorn::ui
{

namespace
{
    // The narrowest width a tile gets; below tileWidth times the tile count, resized makes the
    // content scroll.
    constexpr int tileWidth = 156;
    constexpr int scrollBarThickness = 14;
    // Duration in milliseconds of each tile move animation.
    constexpr int moveMs = 120;

    const juce::String emDash = juce::String::fromUTF8 ("\xe2\x80\x94");
    const juce::String commandSign = juce::String::fromUTF8 ("\xe2\x8c\x98");

    // The animator is shared by the whole desktop, so cancelAllAnimations stops animations outside
    // this row as well.
    juce::ComponentAnimator& animator() { return juce::Desktop::getInstance().getAnimator(); }

    // Used both for the power dot's ring and for the border of an unfocused tile.
    juce::Colour ringOf (const Theme& theme) { return theme.surface.overlaidWith (theme.hairline.withAlpha (0.42f)); }
} // namespace

juce::String formatReduction (float reductionDb)
{
    const auto text = juce::String (reductionDb, 1);
    // The text has one decimal place and gets a minus prefix unless it reads "0.0". For example,
    // 4.0 is shown as "-4.0".
    return text == "0.0" ? text : "-" + text;
}

//==============================================================================
PowerDot::PowerDot (const Theme& t, std::function<juce::Colour()> ring)
    : theme (t), ringColour (std::move (ring))
{
}

void PowerDot::paintButton (juce::Graphics& g, bool, bool)
{
    // The dot's diameter is the smaller side minus 4, never below 0, and the dot is centred. For
    // example, a 12 by 12 button draws an 8 pixel dot.
    const auto d = (float) juce::jmin (juce::jmax (0, getWidth() - 4), juce::jmax (0, getHeight() - 4));
    const auto dot = juce::Rectangle<float> (d, d).withCentre (getLocalBounds().toFloat().getCentre());
    g.setColour (getToggleState() ? theme.accent : theme.surface.overlaidWith (theme.textDim.withAlpha (0.56f)));
    g.fillEllipse (dot);
    g.setColour (ringColour());
    g.drawEllipse (dot, 1.0f);
}

//==============================================================================
DockCell::DockCell (VornProcessor& p, Theme& t, DockRow* owner)
    : knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox)
    , chip (juce::Slider::LinearBar, juce::Slider::TextBoxAbove)
    , reductionBar (t)
    , powerDot (t, [&t] { return ringOf (t); })
    , processor (p)
    , theme (t)
    , row (owner)
    , knobLookAndFeel (t)
{
    knob.setLookAndFeel (&knobLookAndFeel);
    chip.setTextBoxStyle (juce::Slider::TextBoxAbove, false, 64, 14);
    chip.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    chip.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);

    for (juce::Component* c : { (juce::Component*) &knob, (juce::Component*) &chip, (juce::Component*) &reductionBar, (juce::Component*) &powerDot })
        addAndMakeVisible (c);

    for (auto* caption : { &primaryCaption, &secondaryCaption })
    {
        caption->setJustificationType (juce::Justification::centred);
        caption->setFont (juce::Font (juce::FontOptions (10.0f)));
        caption->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (caption);
    }

    reductionLabel.setEditable (false);
    reductionLabel.setJustificationType (juce::Justification::centredRight);
    reductionLabel.setFont (juce::Font (juce::FontOptions (10.0f)));
    reductionLabel.setInterceptsMouseClicks (false, false);
    addChildComponent (reductionLabel);

    applyKnobColours();
    applyTheme();

    // The lambdas read module() and the pair ids when they are called, so the couplers follow
    // every later bind without being rebuilt.
    primaryCoupler = std::make_unique<LinkCoupler> ([this] { return module(); }, [this] { return pair.primaryId; }, knob, primaryGuard);
    secondaryCoupler = std::make_unique<LinkCoupler> ([this] { return module(); }, [this] { return pair.secondaryId; }, chip, secondaryGuard);
}

DockCell::~DockCell()
{
    // The timer stops and gestures end before the attachments go. The look-and-feel is detached
    // before knobLookAndFeel, a member, is destroyed.
    stopTimer();
    endGestures();
    primaryAttachment.reset();
    secondaryAttachment.reset();
    powerLink.reset();
    knob.setLookAndFeel (nullptr);
}

Module* DockCell::module() const
{
    // Returns null for an unbound cell (index -1) and for any index past the processor's modules.
    return moduleIndex >= 0 && moduleIndex < (int) processor.modules.size() ? processor.modules[(size_t) moduleIndex].get() : nullptr;
}

void DockCell::endGestures()
{
    // The couplers settle first; then any attachment still in a drag has its host gesture ended
    // early.
    for (auto* coupler : { primaryCoupler.get(), secondaryCoupler.get() })
        if (coupler != nullptr)
            coupler->settle();

    for (auto* attachment : { primaryAttachment.get(), secondaryAttachment.get() })
        if (attachment != nullptr && attachment->isDragging())
            attachment->endGestureEarly();
}

void DockCell::bind (int m, int p, juce::AudioProcessorEditor* editor)
{
    // These flags are ORed, so a drag cut short by this rebind, or one still pending from before,
    // is handed to the new attachment as a resync. bind requires m to name an existing module,
    // because module() is dereferenced.
    primaryResync = primaryResync || (primaryAttachment != nullptr && primaryAttachment->isDragging());
    secondaryResync = secondaryResync || (secondaryAttachment != nullptr && secondaryAttachment->isDragging());
    endGestures();
    primaryAttachment.reset();
    secondaryAttachment.reset();
    powerLink.reset();

    moduleIndex = m;
    position = p;
    moduleEditor = editor;
    auto& mod = *module();
    pair = knobPairFor (mod, editor);
    // A band is tracked only for a type 0 module that has an editor; every other tile keeps -1.
    selectedBand = mod.typeIndex() == 0 && editor != nullptr ? mod.selectedBand (*editor) : -1;

    const auto name = mod.displayName();
    const auto knobHint = emDash + " drag; " + commandSign + "-click to reset";
    const auto chipHint = emDash + " drag; double-click to type; " + commandSign + "-click to reset";

    // When the primary parameter is missing, no attachment is made and the knob keeps its earlier
    // reset value and tooltip.
    if (auto* primary = mod.findParameter (pair.primaryId))
    {
        primaryAttachment = std::make_unique<GuardedSliderAttachment> (*primary, knob, primaryGuard, primaryResync);
        knob.resetValue = (double) primary->convertFrom0to1 (primary->getDefaultValue());
        knob.setTooltip (name + ": " + pair.primaryLabel + " " + knobHint);
    }

    primaryCaption.setText (pair.primaryLabel, juce::dontSendNotification);

    const auto hasSecondary = pair.secondaryId.isNotEmpty();
    chip.setVisible (hasSecondary);
    secondaryCaption.setVisible (hasSecondary);

    // There are three cases: no secondary id (chip hidden), a secondary that is found (bound), and
    // an id that names no parameter (chip shown without a binding).
    if (! hasSecondary)
    {
        chip.setTooltip (name + ": select a band in the full editor to bind this control");
        secondaryCaption.setText ({}, juce::dontSendNotification);
    }
    else if (auto* secondary = mod.findParameter (pair.secondaryId))
    {
        secondaryAttachment = std::make_unique<GuardedSliderAttachment> (*secondary, chip, secondaryGuard, secondaryResync);
        chip.bindTo (*secondary, pair.chipDecimals);
        chip.setTooltip (name + ": " + pair.secondaryLabel + " " + chipHint);
        secondaryCaption.setText (pair.secondaryLabel, juce::dontSendNotification);
    }
    else
    {
        chip.setTooltip (name + ": parameter '" + pair.secondaryId + "' not found");
        chip.textFromValueFunction = nullptr;
        secondaryCaption.setText (pair.secondaryLabel, juce::dontSendNotification);
    }

    reductionBar.setVisible (pair.showsReduction);
    reductionLabel.setVisible (pair.showsReduction);

    if (pair.showsReduction)
        updateReduction();
    else
        reductionLabel.setText ({}, juce::dontSendNotification);

    powerDot.setTooltip ("Power " + name + " on/off");
    // powerParameters is indexed by m without a bounds check.
    powerLink = std::make_unique<ParameterButtonLink> (powerDot, *processor.powerParameters[(size_t) m]);

    // The tooltip counts from 1. For example, position 2 in a chain of four reads "slot 3 of 4".
    setTooltip (name + " " + emDash + " slot " + juce::String (p + 1) + " of " + juce::String ((int) processor.orderSnapshot().size())
                + ". Click to focus; drag the header to reorder.");
    updateTimer();
    resized();
    repaint();
}

void DockCell::unbind()
{
    endGestures();
    primaryAttachment.reset();
    secondaryAttachment.reset();
    powerLink.reset();
    moduleIndex = -1;
    position = -1;
    selectedBand = -1;
    moduleEditor = nullptr;
    pair = {};

    if (focused)
    {
        focused = false;
        // A repaint is needed only when the focus ring was drawn.
        repaint();
    }

    stopTimer();
    setVisible (false);
}

void DockCell::setFocused (bool shouldBeFocused)
{
    if (focused != shouldBeFocused)
    {
        focused = shouldBeFocused;
        repaint();
    }
}

void DockCell::applyKnobColours()
{
    knob.setColour (juce::Slider::rotarySliderFillColourId, theme.accent);
    knob.setColour (juce::Slider::rotarySliderOutlineColourId, theme.grid);

    for (auto* label : { &primaryCaption, &secondaryCaption, &reductionLabel })
        label->setColour (juce::Label::textColourId, theme.textDim);
}

void DockCell::applyTheme()
{
    applyKnobColours();
    chip.setColour (juce::Slider::backgroundColourId, theme.raised);
    chip.setColour (juce::Slider::trackColourId, theme.accent.withAlpha (0.3f));
    chip.setColour (juce::Slider::textBoxTextColourId, theme.text);

    for (juce::Component* c : { (juce::Component*) &chip, (juce::Component*) &reductionBar, (juce::Component*) &powerDot, (juce::Component*) this })
        c->repaint();
}

void DockCell::updateReduction()
{
    if (auto* mod = module())
        reductionBar.setReductionDb (mod->gainReductionDb());

    // The label shows the bar's stored value, so it matches what the bar draws.
    reductionLabel.setText (formatReduction (reductionBar.value), juce::dontSendNotification);
}

void DockCell::timerCallback()
{
    auto* mod = module();

    if (mod == nullptr)
        return;

    if (pair.showsReduction)
        updateReduction();

    // An EQ tile follows the band selected in the EQ editor.
    if (moduleEditor != nullptr && mod->selectedBand (*moduleEditor) != selectedBand)
    {
        const auto next = knobPairFor (*mod, moduleEditor);

        if (next.primaryId != pair.primaryId || next.secondaryId != pair.secondaryId)
            bind (moduleIndex, position, moduleEditor);
    }
}

void DockCell::updateTimer()
{
    // The timer runs only while the cell is actually on screen; visibilityChanged and
    // parentHierarchyChanged both call this.
    if (isShowing())
        startTimerHz (30);
    else
        stopTimer();
}

void DockCell::visibilityChanged()
{
    updateTimer();

    // A tile that stops showing cancels any drag the row has in progress and forgets its own
    // press, so a later mouseUp does not drop.
    if (! isShowing())
    {
        if (row != nullptr)
            row->cancelDrag();

        headerPressed = false;
        cellDragging = false;
        dragSerial = 0;
    }
}

void DockCell::parentHierarchyChanged()
{
    updateTimer();
}

void DockCell::resized()
{
    // Worked example for a 156 by 100 tile: W 140, inner 92, header Hh 20, caption Hc 14, body top
    // T 24, body height B 58, caption row R 82.
    const auto w = getWidth();
    const auto h = getHeight();
    const auto L = 8;
    const auto W = juce::jmax (w - 16, 0);
    const auto inner = juce::jmax (h - 8, 0);
    const auto Hh = juce::jmin (inner, 20);
    const auto Hc = juce::jmin (inner - Hh, 14);
    const auto T = 4 + Hh;
    const auto B = inner - Hh - Hc;
    const auto R = T + B;

    // In the 156 wide example the dot sits at x 136, y 8. When W is below 12, it moves half a dot
    // to the left.
    powerDot.setBounds (W >= 12 ? L + W - 12 : L + W - 6, 4 + (Hh - 12) / 2, 12, 12);

    int blockX = L;
    int block = 0;

    if (pair.showsReduction)
    {
        const auto barWidth = juce::jmin (W, 12);
        reductionBar.setBounds (L + W - barWidth, T, barWidth, B);
        reductionLabel.setBounds (L + W - juce::jmin (W, 30), R, juce::jmin (W, 30), Hc);
        block = juce::jmax (0, W - barWidth - 4);
    }
    else
    {
        // With the chip visible and no meter, a 124 wide block is centred. In the example W is
        // 140, so blockX is 16 and the knob lands at 16, 25.
        block = juce::jmin (W, chip.isVisible() ? 124 : 56);
        blockX = L + (W - block) / 2;
    }

    knob.setBounds (blockX, T + (B - 56) / 2, 56, 56);

    if (chip.isVisible())
    {
        const auto column = juce::jmin (block, 60);
        const auto rest = block - column;
        const auto chipWidth = juce::jmin (rest, 64);
        // In the example the column is 60 and the remainder 64, so the 64 wide chip sits at x 76,
        // y 38.
        chip.setBounds (blockX + column + (rest - chipWidth) / 2, knob.getY() + 13, chipWidth, 30);
        secondaryCaption.setBounds (chip.getX(), R, juce::jmax (0, juce::jmin (chip.getWidth(), L + W - chip.getX())), Hc);
    }
    else
    {
        secondaryCaption.setBounds ({});
    }

    primaryCaption.setBounds (knob.getX(), R, knob.getWidth(), Hc);
}

void DockCell::paint (juce::Graphics& g)
{
    const auto box = juce::Rectangle<float> (1.5f, 1.5f, (float) juce::jmax (getWidth() - 3, 0), (float) juce::jmax (getHeight() - 3, 0));
    g.setColour (theme.surface);
    g.fillRoundedRectangle (box, 6.0f);

    const auto inner = juce::jmax (getHeight() - 8, 0);
    const auto strip = juce::Rectangle<int> (8, 4, juce::jmax (getWidth() - 16, 0), juce::jmin (inner, 20));

    g.setColour (theme.textDim.withAlpha (0.6f));

    // Three 2 pixel dots 4 pixels apart, at the left of the header strip, mark where a drag can
    // start.
    for (int i = -1; i <= 1; ++i)
        g.fillEllipse ((float) strip.getX() + 6.0f, strip.toFloat().getCentreY() - 1.0f + 4.0f * (float) i, 2.0f, 2.0f);

    if (auto* mod = module())
    {
        auto rest = strip.withTrimmedLeft (14);
        g.setColour (theme.textDim);
        g.setFont (juce::Font (juce::FontOptions (10.0f)));
        g.drawText (juce::String (position + 1), rest.removeFromLeft (14), juce::Justification::centredLeft, false);
        g.setColour (theme.text);
        g.setFont (juce::Font (juce::FontOptions (12.0f)));
        g.drawText (mod->displayName(), rest.withTrimmedRight (12), juce::Justification::centredLeft, true);
    }

    if (focused)
    {
        g.setColour (theme.accent);
        g.drawRoundedRectangle (box, 6.0f, 2.0f);
    }
    else
    {
        g.setColour (ringOf (theme));
        g.drawRoundedRectangle (box, 6.0f, 1.0f);
    }
}

void DockCell::mouseDown (const juce::MouseEvent& e)
{
    if (row == nullptr)
        return;

    cellDragging = false;
    dragSerial = 0;
    // The header strip is the band from y 4 down by up to 20 pixels, the same band paint uses for
    // the header. Presses below it never start a drag.
    const auto inStrip = e.y >= 4 && e.y < 4 + juce::jmin (juce::jmax (getHeight() - 8, 0), 20);

    if (e.mods.isLeftButtonDown() && ! e.mods.isRightButtonDown() && inStrip)
    {
        headerPressed = true;
        dragSerial = row->requestDrag (moduleIndex);
        // The press counts as a header press only when the row accepted the request, that is,
        // returned a non-zero serial.
        headerPressed = dragSerial != 0;
    }
}

void DockCell::mouseDrag (const juce::MouseEvent& e)
{
    if (row == nullptr)
        return;

    if (headerPressed && ! cellDragging && e.mouseWasDraggedSinceMouseDown())
    {
        // beginDrag is called only on the first real movement, and a refused start clears the
        // press so that later drags do nothing.
        cellDragging = row->beginDrag();
        headerPressed = cellDragging;
    }

    // Coordinates are converted to the row's content, whose x the slots use.
    if (cellDragging && row->dragging)
        row->dragTo (e.getEventRelativeTo (&row->content).x);
}

void DockCell::mouseUp (const juce::MouseEvent& e)
{
    if (row == nullptr)
        return;

    if (cellDragging && row->dragging)
        row->dropAt (e.getEventRelativeTo (&row->content).getPosition());
    else if (! e.mouseWasDraggedSinceMouseDown() && e.mods.isLeftButtonDown() && moduleIndex >= 0 && onClick)
        onClick (moduleIndex);

    headerPressed = false;
    cellDragging = false;
    dragSerial = 0;
}

//==============================================================================
DockRow::DockRow (VornProcessor& p, Theme& t, FocusedSlot& slot)
    : processor (p), theme (t), focusedSlot (slot)
{
    // The viewport does not own the content (false); content is a member of the row.
    viewport.setViewedComponent (&content, false);
    viewport.setScrollBarsShown (false, false);
    viewport.setScrollBarThickness (scrollBarThickness);
    colourScrollBar();
    addAndMakeVisible (viewport);

    // Cells are created once, one per module index, and stay hidden until bindCells gives them a
    // position.
    for (int m = 0; m < VornProcessor::numModules; ++m)
    {
        auto cell = std::make_unique<DockCell> (processor, theme, this);
        cell->onClick = [this] (int index)
        {
            if (onFocus)
                onFocus (index);
        };
        content.addChildComponent (*cell);
        cells.push_back (std::move (cell));
    }

    refresh();
}

DockRow::~DockRow()
{
    // Animations are cancelled before the cells are destroyed, so the animator holds no pointer to
    // a deleted cell.
    for (auto& c : cells)
        animator().cancelAnimation (c.get(), false);

    cells.clear();
}

void DockRow::colourScrollBar()
{
    auto& bar = viewport.getHorizontalScrollBar();
    bar.setColour (juce::ScrollBar::thumbColourId, theme.accent);
    bar.setColour (juce::ScrollBar::backgroundColourId, theme.background);
}

juce::Rectangle<int> DockRow::slot (int position, int count) const
{
    const auto n = juce::jmax (count, 1);
    // Integer division decides the slots. For example, with a width of 702 and 4 tiles each tile
    // is 175 wide, and slot 3 starts at 2106 / 4 = 526.
    const auto w = content.getWidth() / n;
    return { position * content.getWidth() / n, 0, w, content.getHeight() };
}

int DockRow::cellPositionOf (int moduleIndex) const
{
    const auto it = std::find (shownOrder.begin(), shownOrder.end(), moduleIndex);
    return it == shownOrder.end() ? -1 : (int) (it - shownOrder.begin());
}

void DockRow::settleCells()
{
    for (auto& c : cells)
        animator().cancelAnimation (c.get(), false);
}

void DockRow::refresh()
{
    // A refresh cancels any drag first, because the order a drag works on may be about to change.
    if (dragging)
    {
        animateBack();
        endDrag();
    }

    const auto state = processor.orderState();

    // While a load is in progress the shown order and the bindings stay as they are.
    if (state.loading)
        return;

    shownOrder = state.order;
    bindCells();
    resized();
    // Cells are snapped straight to their slots: animations are cancelled and the bounds are set
    // directly.
    settleCells();

    for (int p = 0; p < (int) shownOrder.size(); ++p)
        cells[(size_t) shownOrder[(size_t) p]]->setBounds (slot (p, (int) shownOrder.size()));
}

void DockRow::bindCells()
{
    for (int m = 0; m < (int) cells.size(); ++m)
    {
        auto& c = *cells[(size_t) m];
        const auto p = cellPositionOf (m);

        if (p >= 0)
        {
            c.setVisible (true);
            c.bind (m, p, focusedSlot.editor (m));
        }
        else
        {
            // A cell whose module is not in the shown order is unbound, which also hides it.
            c.unbind();
        }
    }
}

void DockRow::resized()
{
    if (dragging)
    {
        animateBack();
        endDrag();
    }

    settleCells();
    viewport.setBounds (getLocalBounds());
    const auto n = (int) shownOrder.size();
    const auto needed = tileWidth * n;

    // The content is widened when the row is too narrow. For example, 5 tiles need 780 pixels, and
    // the scroll bar takes 14 pixels of height.
    if (getWidth() < needed)
    {
        viewport.setScrollBarsShown (false, true);
        content.setSize (needed, juce::jmax (0, getHeight() - scrollBarThickness));
    }
    else
    {
        viewport.setScrollBarsShown (false, false);
        content.setSize (getWidth(), getHeight());
    }

    for (int p = 0; p < n; ++p)
        cells[(size_t) shownOrder[(size_t) p]]->setBounds (slot (p, n));
}

void DockRow::setFocusedModule (int m)
{
    for (int i = 0; i < (int) cells.size(); ++i)
        cells[(size_t) i]->setFocused (i == m);

    const auto p = cellPositionOf (m);

    // The tile is scrolled to the centre of the view only when scrolling is possible, with the
    // position clamped between 0 and the content's overflow.
    if (p >= 0 && viewport.isHorizontalScrollBarShown())
    {
        const auto viewWidth = viewport.getViewWidth();
        const auto x = slot (p, (int) shownOrder.size()).getCentreX() - viewWidth / 2;
        viewport.setViewPosition (juce::jlimit (0, juce::jmax (content.getWidth() - viewWidth, 0), x), viewport.getViewPositionY());
    }
}

void DockRow::setThemeId (int id)
{
    themeId = id;

    for (auto& c : cells)
        c->applyTheme();

    colourScrollBar();
    content.repaint();
    repaint();
}

void DockRow::animateTo (DockCell& c, juce::Rectangle<int> target)
{
    animator().animateComponent (&c, target, 1.0f, moveMs, false, 1.0, 1.0);
}

void DockRow::animateBack()
{
    for (int p = 0; p < (int) shownOrder.size(); ++p)
        animateTo (*cells[(size_t) shownOrder[(size_t) p]], slot (p, (int) shownOrder.size()));
}

void DockRow::cancelAllAnimations()
{
    animator().cancelAllAnimations (true);
}

void DockRow::tickCells (int times)
{
    // Calls each cell's timer callback directly, times rounds over.
    for (int i = 0; i < times; ++i)
        for (auto& c : cells)
            c->timerCallback();
}

DockCell* DockRow::cellAt (int position) const
{
    return position >= 0 && position < (int) shownOrder.size() ? cells[(size_t) shownOrder[(size_t) position]].get() : nullptr;
}

bool DockRow::isCellVisible (int moduleIndex) const
{
    if (moduleIndex < 0 || moduleIndex >= (int) cells.size() || ! cells[(size_t) moduleIndex]->isVisible())
        return false;

    // A cell counts as visible only when its bounds lie wholly inside the scrolled view.
    return viewport.getViewArea().contains (cells[(size_t) moduleIndex]->getBounds());
}

juce::uint64 DockRow::requestDrag (int m)
{
    const auto state = processor.orderState();

    // 0 means refused: while loading, for a negative index, or for a module that is not in the
    // current order.
    if (state.loading || m < 0 || std::find (state.order.begin(), state.order.end(), m) == state.order.end())
        return 0;

    // Each request gets a new serial together with a snapshot of the order and its revision, which
    // beginDrag checks again.
    ++requestSerial;
    pendingRevision = state.layoutRevision;
    pendingModule = m;
    pendingOrder = state.order;
    return requestSerial;
}

bool DockRow::beginDrag()
{
    if (dragging)
        return true;

    if (pendingModule < 0)
        return false;

    // Forgetting bumps the serial and clears the pending snapshot, so a refused start cannot be
    // retried from the old request.
    const auto forget = [this]
    {
        ++requestSerial;
        pendingModule = -1;
        pendingRevision = 0;
        pendingOrder.clear();
        return false;
    };

    const auto state = processor.orderState();

    // If the layout changed between press and drag (the revision differs), the recorded order is
    // stale and the drag is refused.
    if (state.loading || state.layoutRevision != pendingRevision)
        return forget();

    const auto inPending = std::find (pendingOrder.begin(), pendingOrder.end(), pendingModule);

    if (inPending == pendingOrder.end() || std::find (state.order.begin(), state.order.end(), pendingModule) == state.order.end())
        return forget();

    workingOrder = pendingOrder;
    dragRevision = pendingRevision;
    dragging = true;
    fromIndex = toIndex = (int) (inPending - pendingOrder.begin());
    draggedModule = pendingModule;
    // The dragged tile is raised above its neighbours while it moves.
    cells[(size_t) draggedModule]->toFront (false);
    setWantsKeyboardFocus (true);
    grabKeyboardFocus();
    return true;
}

void DockRow::dragTo (int x)
{
    if (! dragging)
        return;

    const auto n = (int) workingOrder.size();
    auto& dragged = *cells[(size_t) draggedModule];
    // The tile is centred on the pointer and clamped to the content width.
    const auto left = juce::jlimit (0, juce::jmax (content.getWidth() - dragged.getWidth(), 0), x - dragged.getWidth() / 2);
    dragged.setTopLeftPosition (left, dragged.getY());

    auto best = 0;

    // The drop target is the slot whose centre is nearest the pointer.
    for (int p = 1; p < n; ++p)
        if (std::abs (slot (p, n).getCentreX() - x) < std::abs (slot (best, n).getCentreX() - x))
            best = p;

    toIndex = best;

    for (int j = 0; j < n; ++j)
    {
        if (j == fromIndex)
            continue;

        auto target = j;

        // The tiles between the origin and the target shift one slot toward the origin. For
        // example, with fromIndex 0 and toIndex 2, the tiles at 1 and 2 move to 0 and 1.
        if (fromIndex < toIndex && j > fromIndex && j <= toIndex)
            target = j - 1;
        else if (toIndex < fromIndex && j >= toIndex && j < fromIndex)
            target = j + 1;

        auto& c = *cells[(size_t) workingOrder[(size_t) j]];

        // An animation starts only when the tile's destination changes, so repeated dragTo calls
        // do not restart moves already under way.
        if (animator().getComponentDestination (&c) != slot (target, n))
            animateTo (c, slot (target, n));
    }
}

void DockRow::dropAt (juce::Point<int> point)
{
    if (! dragging)
        return;

    // A drop outside the visible area cancels the drag and sends the tiles back to their slots.
    if (viewport.getViewArea().contains (point))
    {
        drop();
    }
    else
    {
        animateBack();
        endDrag();
    }
}

void DockRow::drop()
{
    const auto state = processor.orderState();

    // A layout that changed during the drag means the working order is stale, so the drag is
    // undone and the row is rebuilt from the processor.
    if (state.loading || state.layoutRevision != dragRevision)
    {
        animateBack();
        endDrag();
        refresh();
        return;
    }

    if (fromIndex == toIndex)
    {
        animateBack();
        endDrag();
        return;
    }

    auto next = workingOrder;
    const auto moved = next[(size_t) fromIndex];
    next.erase (next.begin() + fromIndex);
    next.insert (next.begin() + toIndex, moved);

    // The reorder carries the revision recorded when the drag began, so the processor refuses it
    // if the layout has moved on since.
    if (! processor.reorder (next, dragRevision))
    {
        animateBack();
        endDrag();
        refresh();
        return;
    }

    endDrag();
    // On success the new order is shown at once, without waiting for a refresh, and the cells
    // animate into their new slots.
    shownOrder = next;
    bindCells();
    animateBack();

    if (onFocus)
        onFocus (moved);

    if (onOrderChanged)
        onOrderChanged();
}

void DockRow::endDrag()
{
    // Bumping the serial makes the request that started this drag stale, even when no drag began.
    ++requestSerial;
    dragging = false;
    fromIndex = toIndex = draggedModule = -1;
    pendingModule = -1;
    pendingRevision = 0;
    pendingOrder.clear();

    if (hasKeyboardFocus (false))
        giveAwayKeyboardFocus();

    setWantsKeyboardFocus (false);
}

void DockRow::cancelDrag()
{
    if (dragging)
        animateBack();

    endDrag();
}

bool DockRow::requestAndBeginDrag (int position)
{
    if (dragging)
        return false;

    auto* c = cellAt (position);
    // Returns false when a drag is already running, when the position has no cell, or when the
    // request or the start is refused.
    return c != nullptr && requestDrag (c->boundModule()) != 0 && beginDrag();
}

bool DockRow::keyPressed (const juce::KeyPress& key)
{
    // Only a bare Escape during a drag is handled; any other key is passed on.
    if (dragging && key.getKeyCode() == juce::KeyPress::escapeKey && ! key.getModifiers().isAnyModifierKeyDown())
    {
        animateBack();
        endDrag();
        return true;
    }

    return false;
}

void DockRow::visibilityChanged()
{
    // Hiding the row cancels a drag in progress, just as hiding a cell does.
    if (! isShowing())
        cancelDrag();
}

} // namespace qn::vorn::ui
