/*
 * Drives the editor's card row through drags, by direct calls and by synthetic mouse events, then
 * checks the processor's module order, focus, publish generation and layout revision. Each fixture
 * test starts from a fresh processor and editor over the factory chain, after deleting the stored
 * prefs file. Card slides run on the desktop animator, so tests that check final positions first
 * pump the message loop with settle(). Drags that are refused, stale or interrupted must leave the
 * chain and the card objects as they were. The last test renders a frame with a card held mid-drag
 * and checks the pixel colours at the held card's edges.
 */
#include "editor/VornV3Editor.h"
#include "editor/VornV3EditorCell.h"
#include "editor/VornV3EditorImpl.h"
#include "engine/VornV3Processor.h"
#include "tests/modules/eq/EqWidgetFixtures.h"
#include "tests/support/MessageLoop.h"
#include "tests/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace qn::vorn::ui::test
{
namespace
{

using Cell = VornV3Editor::Impl::Cell;

// The menu test's add items list the same types with ids one higher: EQ 0 is item 1 and Color 5 is
// item 6.
const schema::Identity eq { 0, 1 }, comp { 1, 1 }, limit { 4, 1 }, color { 5, 1 };
// Color comes first, so card 0 is Color and card 1 is the EQ; the tests also expect the EQ to be
// focused at start.
const std::vector<schema::Identity> factoryOrder { color, eq, comp, limit };

juce::File prefsFile()
{
    // The prefs store the editor reads; it is deleted around each test so that no stored theme or
    // setting carries over between runs.
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Quarnel").getChildFile ("vorn.xml");
}

bool anyCardAnimating (VornV3Editor::Impl& content)
{
    auto& animator = juce::Desktop::getInstance().getAnimator();
    // The desktop animator is shared, so any card it is moving counts, whatever started the
    // animation.
    return std::any_of (content.cards.begin(), content.cards.end(), [&] (const auto& card) { return animator.isAnimating (card.get()); });
}

/** The factory chain (Color, EQ, Comp, Limit) in a Small window: four cards of 183 in a 732-wide row. */
class CardDrag : public ::testing::Test
{
public:
    void SetUp() override
    {
        prefsFile().deleteFile();
        processor = std::make_unique<VornV3Processor>();
        window = std::make_unique<VornV3Editor> (*processor);
        // One tick lets the window catch up with the processor before a test looks at the cards.
        window->tick();
    }

    void TearDown() override
    {
        // The window is released before the processor it was built on.
        window.reset();
        processor.reset();
        prefsFile().deleteFile();
    }

    VornV3Processor& chain() { return *processor; }

    VornV3Editor::Impl& content() { return window->content(); }
    // Indexes the row's current order, so after a reorder card (i) is whichever object now sits at
    // position i.
    Cell& card (int i) { return *content().cards[(size_t) i]; }

    std::vector<Cell*> cardObjects()
    {
        std::vector<Cell*> result;
        for (auto& c : content().cards)
            result.push_back (c.get());
        return result;
    }

    /** Runs the message loop until the card animations have ended; false when they did not within 2 s. */
    bool settle()
    {
        return qn::test::runMessageLoopUntil ([this] { return ! anyCardAnimating (content()); }, 2000);
    }

    // Every card must match its slot rectangle, and its chainIndex must agree with its position in
    // the row.
    void expectCardsInTheirSlots (const char* what)
    {
        for (int i = 0; i < (int) content().cards.size(); ++i)
        {
            EXPECT_EQ (card (i).getBounds(), content().cardSlotBounds (i)) << what << " card " << i;
            EXPECT_EQ (card (i).chainIndex, i) << what;
        }
    }

    std::unique_ptr<VornV3Processor> processor;
    std::unique_ptr<VornV3Editor> window;
};

TEST_F (CardDrag, DraggingTheFirstCardOntoTheThirdSlotReordersAndKeepsTheCards)
{
    ASSERT_EQ (chain().liveModules(), factoryOrder);
    // The Cell pointers are kept to prove that a drop moves the same objects rather than building
    // new ones.
    const auto before = cardObjects();
    auto* eqEditor = &window->focusedEditor();
    const auto generation = chain().publishGeneration();
    const auto revision = chain().layoutRevision();

    ASSERT_TRUE (window->beginCardDrag (0));
    EXPECT_TRUE (window->isCardDragActive());
    EXPECT_TRUE (card (0).dragging);

    // Grabbed at its middle (91), the card follows the pointer; cards 1 and 2 slide one slot left.
    window->updateCardDrag (457);
    // 457 - 91 = 366: the card keeps its grab offset. 457 is nearest the third slot's centre, so
    // dragTo is 2.
    EXPECT_EQ (card (0).getX(), 366);
    EXPECT_EQ (content().dragTo, 2);
    EXPECT_TRUE (anyCardAnimating (content()));
    ASSERT_TRUE (settle());
    EXPECT_EQ (card (1).getBounds(), content().cardSlotBounds (0));
    EXPECT_EQ (card (2).getBounds(), content().cardSlotBounds (1));
    EXPECT_EQ (card (3).getBounds(), content().cardSlotBounds (3));
    EXPECT_EQ (chain().liveModules(), factoryOrder) << "nothing is applied before the release";

    window->endCardDrag (true);
    EXPECT_FALSE (window->isCardDragActive());
    EXPECT_FALSE (before[0]->dragging);
    // Color, taken from index 0 and inserted at 2, lands after the EQ and Comp; the dropped module
    // also takes the focus.
    EXPECT_EQ (chain().liveModules(), (std::vector<schema::Identity> { eq, comp, color, limit }));
    EXPECT_EQ (chain().focusedModule(), color);
    EXPECT_EQ (chain().publishGeneration(), generation + 1);
    // One publish for the drop but two layout revisions; both counts are pinned, so a change to
    // either fails here.
    EXPECT_EQ (chain().layoutRevision(), revision + 2);
    EXPECT_EQ (cardObjects(), (std::vector<Cell*> { before[1], before[2], before[0], before[3] }));
    // Titles number cards by their new position: index 2 shows 3.
    EXPECT_EQ (card (2).title(), "3  Color");

    ASSERT_TRUE (settle());
    expectCardsInTheirSlots ("after the drop");

    // The following ticks keep the cards and the EQ's editor, and build only the newly focused Color's editor.
    for (int tick = 0; tick < 3; ++tick)
        window->tick();

    EXPECT_EQ (cardObjects(), (std::vector<Cell*> { before[1], before[2], before[0], before[3] }));
    // The EQ's editor lease from before the drop still holds the same editor, so the reorder did
    // not rebuild it.
    EXPECT_EQ (content().editors.at (schema::slotIndex (eq)).lease.editor.get(), eqEditor);
    EXPECT_EQ (window->focusedIdentity(), color);
    EXPECT_NE (&window->focusedEditor(), eqEditor);
    // The window has caught up with the drop's publish.
    EXPECT_EQ (window->publishGenerationSeen(), chain().publishGeneration());
    expectCardsInTheirSlots ("after the ticks");
}

TEST_F (CardDrag, StaleOrRefusedDragsLeaveTheChainAsItWas)
{
    struct Case
    {
        const char* name;
        std::function<void (CardDrag&)> act;
        // When false, the cards are back in place at once and no animation is running afterwards.
        bool animatesBack; ///< the cards glide home rather than jump
    };

    const Case cases[] {
        { "the revision changed between press and drag",
          [] (CardDrag& t)
          {
              const auto pressed = t.chain().layoutRevision();
              t.chain().setFocus (comp);
              // The test relies on setFocus changing the layout revision, so a press stamped with
              // the earlier revision is refused.
              EXPECT_FALSE (t.content().beginCardDrag (t.card (0), 91, pressed));
          },
          false },
        { "a module added during the drag",
          [] (CardDrag& t)
          {
              ASSERT_TRUE (t.window->beginCardDrag (0));
              t.window->updateCardDrag (457);
              // A gate is added while the drag is under way. The next update ends the drag, and
              // the later endCardDrag must apply nothing.
              t.chain().addModule (3);
              t.window->updateCardDrag (500);
              EXPECT_FALSE (t.window->isCardDragActive());
              t.window->endCardDrag (true);
          },
          false },
        { "a drop outside the visible row",
          [] (CardDrag& t)
          {
              ASSERT_TRUE (t.window->beginCardDrag (0));
              t.window->updateCardDrag (457);
              // false marks a release outside the row, so nothing is applied.
              t.window->endCardDrag (false);
          },
          false },
        { "a drop on its own slot",
          [] (CardDrag& t)
          {
              ASSERT_TRUE (t.window->beginCardDrag (1));
              t.window->updateCardDrag (457);
              // 300 is nearest slot 1, card 1's own slot, so the drop returns the card home.
              t.window->updateCardDrag (300);
              EXPECT_EQ (t.content().dragTo, 1);
              t.window->endCardDrag (true);
          },
          true },
        { "Escape mid-drag",
          [] (CardDrag& t)
          {
              ASSERT_TRUE (t.window->beginCardDrag (0));
              t.window->updateCardDrag (457);
              EXPECT_TRUE (t.window->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
          },
          true },
        { "a second drag while one is under way",
          [] (CardDrag& t)
          {
              ASSERT_TRUE (t.window->beginCardDrag (0));
              // The second begin is refused while the first drag is active; cancelCardDrag (false)
              // ends the first without animation.
              EXPECT_FALSE (t.window->beginCardDrag (1));
              t.window->cancelCardDrag (false);
          },
          false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // TearDown then SetUp give each case a fresh processor and window; the first pair discards
        // the ones the fixture built.
        TearDown();
        SetUp();
        const auto before = cardObjects();
        const auto generation = chain().publishGeneration();

        c.act (*this);

        EXPECT_FALSE (window->isCardDragActive());
        // A prefix compare: the added-module case leaves five live modules, with the four factory
        // ones first.
        EXPECT_TRUE (std::equal (factoryOrder.begin(), factoryOrder.end(), chain().liveModules().begin()));
        EXPECT_EQ (cardObjects(), before);
        // Only the drop on its own slot and Escape glide home.
        EXPECT_EQ (anyCardAnimating (content()), c.animatesBack);
        EXPECT_FALSE (before[0]->dragging);

        // Skipped for the case that added a module, where the chain really changed.
        if (chain().liveModules().size() == factoryOrder.size())
        {
            EXPECT_EQ (chain().publishGeneration(), generation);
        }

        ASSERT_TRUE (settle());
        expectCardsInTheirSlots (c.name);
    }
}

TEST_F (CardDrag, TheDraggedCardStaysInsideTheRow)
{
    ASSERT_TRUE (window->beginCardDrag (2));
    const auto rowWidth = content().cardRow.getWidth();
    ASSERT_EQ (rowWidth, 732);

    // A 183-wide card in the 732 row: -1000 clamps to 0, 5000 clamps to 732 - 183 = 549, and 100
    // gives 100 - 91 = 9 from the grab offset. y stays 0 throughout.
    for (const auto& [pointer, x] : { std::pair { -1000, 0 }, std::pair { 5000, rowWidth - 183 }, std::pair { 100, 9 } })
    {
        window->updateCardDrag (pointer);
        EXPECT_EQ (card (2).getX(), x) << pointer;
        EXPECT_EQ (card (2).getY(), 0) << pointer;
    }

    // The slot follows the pointer: nearest centre, the first on a tie, 0 without cards.
    EXPECT_EQ (content().slotIndexAt (-50), 0);
    // 182 and 183 lie on either side of the point where slot 1's centre becomes the nearer one.
    EXPECT_EQ (content().slotIndexAt (182), 0);
    EXPECT_EQ (content().slotIndexAt (183), 1);
    // Past the last centre the index stays at the last slot, 3.
    EXPECT_EQ (content().slotIndexAt (10000), 3);

    window->cancelCardDrag (false);
    EXPECT_EQ (chain().liveModules(), factoryOrder);
}

TEST_F (CardDrag, MoveModuleToChecksRevisionModuleAndIndex)
{
    const auto revision = chain().layoutRevision();
    // The index must be below the live count, which is four.
    EXPECT_FALSE (window->moveModuleTo (eq, 4, revision)) << "an index equal to the count";
    EXPECT_FALSE (window->moveModuleTo (eq, -1, revision));
    EXPECT_FALSE (window->moveModuleTo ({ 3, 1 }, 0, revision)) << "a module that is not live";
    EXPECT_FALSE (window->moveModuleTo (eq, 0, revision - 1)) << "a stale revision";
    EXPECT_EQ (chain().liveModules(), factoryOrder);

    // 3 is the last valid index, so the EQ moves to the end.
    EXPECT_TRUE (window->moveModuleTo (eq, 3, revision));
    EXPECT_EQ (chain().liveModules(), (std::vector<schema::Identity> { color, comp, limit, eq }));

    // A move made elsewhere rebuilds the row at the next tick.
    window->tick();
    EXPECT_EQ (window->cardIdentity (3), eq);
    expectCardsInTheirSlots ("after a programmatic move");
}

TEST_F (CardDrag, TheMouseDragsOnlyByTheTopStrip)
{
    using qn::ui::test::mouseAt;
    // The release event carries no pressed buttons.
    const auto released = qn::ui::test::leftButton.withoutMouseButtons();

    // A press at y 40 is below the grip strip: moving it never drags, and releasing far away focuses nothing.
    auto& low = card (0);
    // Event positions are in the card's own space; card 0 sits at row x 0 here.
    low.mouseDown (mouseAt (low, { 91, 40 }));
    low.mouseDrag (mouseAt (low, { 400, 40 }, { 91, 40 }));
    EXPECT_FALSE (window->isCardDragActive());
    low.mouseUp (mouseAt (low, { 400, 40 }, { 91, 40 }, released));
    EXPECT_EQ (chain().liveModules(), factoryOrder);
    EXPECT_EQ (chain().focusedModule(), eq);

    // A press at y 10 moved by more than 5 pixels drags; the pointer's row x is the card's x plus the event's.
    auto& held = card (0);
    // Converts a row x into the held card's space by subtracting the card's current x, which
    // changes as the card follows the pointer.
    const auto rowPoint = [&] (int rowX) { return juce::Point<float> ((float) (rowX - held.getX()), 10.0f); };
    held.mouseDown (mouseAt (held, { 91, 10 }));
    // 4 pixels from the press, so still inside the slop.
    held.mouseDrag (mouseAt (held, { 95, 10 }, { 91, 10 }));
    EXPECT_FALSE (window->isCardDragActive()) << "within the click slop";
    // The card is still at x 0, so row x 99 is 8 pixels from the press at 91, past the 5-pixel
    // slop, and the drag starts.
    held.mouseDrag (mouseAt (held, rowPoint (99), { 91, 10 }));
    ASSERT_TRUE (window->isCardDragActive());
    held.mouseDrag (mouseAt (held, rowPoint (457), { 91, 10 }));
    // The same 457 - 91 = 366 as with direct calls.
    EXPECT_EQ (held.getX(), 366);
    held.mouseUp (mouseAt (held, rowPoint (457), { 91, 10 }, released));

    EXPECT_FALSE (window->isCardDragActive());
    EXPECT_EQ (chain().liveModules(), (std::vector<schema::Identity> { eq, comp, color, limit }));
    EXPECT_EQ (chain().focusedModule(), color);
    EXPECT_FALSE (held.dragging);
}

TEST_F (CardDrag, LayoutHidingAndRebuildsCancelWithoutAnimation)
{
    const std::pair<const char*, std::function<void (CardDrag&)>> interruptions[] {
        { "a window resize", [] (CardDrag& t) { t.window->setSize (900, 720); } },
        { "the window hidden", [] (CardDrag& t) { t.window->setVisible (false); } },
        { "a card hidden", [] (CardDrag& t) { t.card (0).setVisible (false); } },
        { "a row rebuilt after a change elsewhere",
          [] (CardDrag& t)
          {
              t.chain().removeModule (limit);
              t.window->tick();
          } },
    };

    for (const auto& [name, interrupt] : interruptions)
    {
        SCOPED_TRACE (name);
        TearDown();
        SetUp();
        // Shown first, so that the hide in one case is a real change of visibility.
        window->setVisible (true);
        ASSERT_TRUE (window->beginCardDrag (0));
        window->updateCardDrag (457);
        // The animation must be running here, so the checks below prove that each interruption
        // stops it.
        ASSERT_TRUE (anyCardAnimating (content()));

        interrupt (*this);

        EXPECT_FALSE (window->isCardDragActive());
        EXPECT_FALSE (anyCardAnimating (content()));
        expectCardsInTheirSlots (name);
        const auto live = chain().liveModules();
        // A prefix compare: after Limit is removed, Color, EQ and Comp remain.
        EXPECT_TRUE (std::equal (live.begin(), live.end(), factoryOrder.begin()));
    }

    // Closing the window mid-drag leaves nothing behind.
    ASSERT_TRUE (window->beginCardDrag (0));
    // The window is destroyed with the drag still active; pumping afterwards lets any pending
    // callback run, and the test passes if nothing touches the freed window.
    window->updateCardDrag (457);
    window.reset();
    qn::ui::test::pump (200);
}

} // namespace
} // namespace qn::vorn::ui::test

namespace qn::vorn::ui::test
{
namespace
{

TEST (CardDragPicture, ACardHeldBetweenSlots)
{
    // Runs without the fixture, so it deletes the prefs itself, before and after.
    prefsFile().deleteFile();
    VornV3Processor chain;
    VornV3Editor window (chain);
    window.tick();

    // Color held over the Comp's slot: the EQ has slid into the first slot, the held card sits between.
    ASSERT_TRUE (window.beginCardDrag (0));
    // 320 - 91 = 229.
    window.updateCardDrag (320);
    // Stops the slides so the render shows the EQ card already in slot 0 without pumping the loop.
    window.stopCardAnimations (true);
    auto& held = *window.content().cards[0];
    ASSERT_EQ (held.getX(), 229);
    EXPECT_EQ (window.cardBounds (1), window.content().cardSlotBounds (0));

    const auto image = qn::ui::test::renderComponent (window);
    const auto& theme = window.content().theme;

    // The held card is drawn in front with its accent frame, over the EQ card's right part.
    const auto frame = held.getBounds().translated (window.content().cardViewport.getX(), window.content().cardViewport.getY());
    // One pixel inside the left edge and two inside the right, both at mid-height, must each be
    // within 30 of the accent.
    EXPECT_LE (qn::ui::test::rgbDistance (image.getPixelAt (frame.getX() + 1, frame.getCentreY()), theme.accent), 30);
    EXPECT_LE (qn::ui::test::rgbDistance (image.getPixelAt (frame.getRight() - 2, frame.getCentreY()), theme.accent), 30);
    qn::ui::test::writeAndReportPicture (image, "drag-mid.png", "a card held between slots");

    // Ends the drag before the local window is destroyed.
    window.cancelCardDrag (false);
    prefsFile().deleteFile();
}

} // namespace
} // namespace qn::vorn::ui::test
