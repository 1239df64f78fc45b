/*
 * Keeps a legacy editor open for about two seconds under load from two other threads. One thread
 * runs processBlock on random noise. Another alternately loads a state with Color and one without,
 * and automates bypass and module power. Meanwhile this thread starts and drops random dock drags,
 * toggles Color, focuses modules and ticks cells, pumping the message loop for 5 ms between
 * actions. Once both threads are joined, the focused module must belong to the order and each dock
 * cell must be visible exactly when its module is in the order. Destroying the editor must clear
 * both processor callbacks.
 */
#include "legacy/VornEditor.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace qn::vorn::ui::test
{
namespace
{

/** The window open while the audio thread renders and a host thread loads states and automates; the
    message thread drags tiles, toggles Color and focuses modules. Run it in the sanitizer builds. */
TEST (LegacyEditorStress, WindowOpenWhileStatesLoadAndAudioRuns)
{
    VornProcessor chain;
    chain.prepareToPlay (48000.0, 256);
    // The editor comes from createEditor, the processor's own path; the reference dynamic_cast
    // throws std::bad_cast if it is not a VornEditor.
    std::unique_ptr<juce::AudioProcessorEditor> editor (chain.createEditor());
    auto& window = dynamic_cast<VornEditor&> (*editor);
    window.setVisible (true);

    juce::MemoryBlock withColor, withoutColor;
    // The state without Color is captured before addColorExtension, so the two blocks differ in
    // whether Color is in the order.
    chain.getStateInformation (withoutColor);
    ASSERT_TRUE (chain.addColorExtension());
    chain.getStateInformation (withColor);

    // Shared stop flag; both worker loops check it on every pass and stop after it is cleared.
    std::atomic<bool> running { true };

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        // Fixed seeds (3 here, 11 on the message thread) repeat the random values, though not the
        // thread interleaving.
        juce::Random random (3);

        while (running.load())
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample (ch, i, random.nextFloat() - 0.5f);

            chain.processBlock (buffer, midi);
        }
    });

    std::thread host ([&] {
        for (int i = 0; running.load(); ++i)
        {
            // Even passes load the state with Color and odd ones the state without. Bypass is on
            // every third pass, and module i % numModules has its power set to i % 2.
            const auto& state = i % 2 == 0 ? withColor : withoutColor;
            chain.setStateInformation (state.getData(), (int) state.getSize());
            chain.bypassParameter->setValueNotifyingHost (i % 3 == 0 ? 1.0f : 0.0f);
            chain.powerParameters[(size_t) (i % VornProcessor::numModules)]->setValueNotifyingHost ((float) (i % 2));
            std::this_thread::sleep_for (std::chrono::milliseconds (3));
        }
    });

    juce::Random random (11);
    const auto end = juce::Time::getMillisecondCounter() + 2000;

    while (juce::Time::getMillisecondCounter() < end)
    {
        auto& dock = window.getDock();
        // The order is read on each pass because the host thread keeps changing it; jmax keeps
        // nextInt's bound at 1 or more even if the order is empty.
        const auto n = (int) chain.orderSnapshot().size();

        if (dock.requestAndBeginDrag (random.nextInt (juce::jmax (n, 1))))
        {
            const auto x = random.nextInt (juce::jmax (dock.content.getWidth(), 1));
            dock.dragTo (x);
            dock.dropAt ({ x, 10 });
        }

        switch (random.nextInt (3))
        {
            case 0: window.toggleColor(); break;
            case 1: window.focusModule (random.nextInt (VornProcessor::numModules)); break;
            default: dock.tickCells (1); break;
        }

        // The predicate is never true, so this always pumps the message loop for the full 5 ms.
        qn::test::runMessageLoopUntil ([] { return false; }, 5);
    }

    // Both threads are joined before the checks so the order cannot change while it is compared.
    running = false;
    audio.join();
    host.join();
    DockRow::cancelAllAnimations();
    // Lets updates still queued from the threads reach the window before the final state is read.
    qn::test::runMessageLoopUntil ([] { return false; }, 50);

    // The window still shows a module of the order, and its tiles are those of the order.
    const auto order = chain.orderSnapshot();
    // Refreshes the dock so its cells reflect the final order rather than one seen mid-run.
    window.getDock().refresh();
    EXPECT_NE (std::find (order.begin(), order.end(), window.focusedModule), order.end());

    for (int m = 0; m < VornProcessor::numModules; ++m)
        EXPECT_EQ (window.getDock().cell (m).isVisible(), std::find (order.begin(), order.end(), m) != order.end()) << m;

    // The editor must remove both callbacks it set on the processor when it is destroyed.
    editor.reset();
    EXPECT_EQ (chain.onStateChanged, nullptr);
    EXPECT_EQ (chain.onLatencyChanged, nullptr);
}

} // namespace
} // namespace qn::vorn::ui::test
