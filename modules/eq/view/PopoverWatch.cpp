/*
 * Holds the pure close-countdown rule for the analyzer's settings panel, and a timer tick that
 * only forwards to the callback the owner sets.
 */
#include "modules/eq/view/PopoverWatch.h"

namespace qn::ui
{

AnalyzerView::PopoverWatch::Step AnalyzerView::PopoverWatch::decide (bool near, bool busy, double nowMs, double countdownStartMs) noexcept
{
    if (near || busy)
        return { Decision::keep, -1.0 };

    if (countdownStartMs < 0.0)
        return { Decision::start, nowMs };

    if (nowMs - countdownStartMs >= closeDelayMs)
        return { Decision::close, -1.0 };

    return { Decision::keep, countdownStartMs };
}

void AnalyzerView::PopoverWatch::timerCallback()
{
    if (callback)
        callback();
}

} // namespace qn::ui
