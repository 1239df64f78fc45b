#pragma once

#include "modules/eq/view/AnalyzerView.h"

#include <functional>

namespace qn::ui
{

/** The 10 Hz watch that closes the analyzer's settings panel two seconds after the pointer left it. */
class AnalyzerView::PopoverWatch final : public juce::Timer
{
public:
    static constexpr double closeDelayMs = 2000.0;

    enum class Decision
    {
        keep,   ///< stay open; the countdown is as returned
        start,  ///< stay open; the countdown starts now
        close   ///< the countdown ran out
    };

    struct Step
    {
        Decision decision = Decision::keep;

        /** The countdown's start time in ms after this step; -1 while none runs. */
        double countdownStartMs = -1.0;
    };

    /** One look at the pointer: near (over the panel or the gear) or busy (a button held, a text box
        being edited) holds the panel open and stops the countdown; otherwise the countdown starts
        and, once closeDelayMs have passed, the panel closes. */
    [[nodiscard]] static Step decide (bool near, bool busy, double nowMs, double countdownStartMs) noexcept;

    std::function<void()> callback;

    void timerCallback() override;
};

} // namespace qn::ui
