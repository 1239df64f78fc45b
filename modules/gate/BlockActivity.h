#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace gate::ui
{

/** The millisecond counter the live displays read; tests replace it. */
using MillisecondClock = std::function<juce::uint32()>;

[[nodiscard]] inline MillisecondClock systemMillisecondClock()
{
    return [] { return juce::Time::getMillisecondCounter(); };
}

/** Tells a live display how long the processor has gone without a block: it watches the processor's
    block counter and stamps the time whenever the count moves. */
struct BlockActivity
{
    int lastBlockCount = 0;
    juce::uint32 lastChangeMs = 0;

    /** Milliseconds since the count last moved, as seen at `now`. */
    juce::uint32 millisecondsIdle (int blockCount, juce::uint32 now) noexcept
    {
        if (blockCount != lastBlockCount)
        {
            lastBlockCount = blockCount;
            lastChangeMs = now;
        }

        if (lastChangeMs == 0)
            lastChangeMs = now;

        return now - lastChangeMs;
    }

    /** True while blocks arrived within the last second. */
    bool isRunning (int blockCount, juce::uint32 now) noexcept { return millisecondsIdle (blockCount, now) < 1000; }
};

} // namespace gate::ui
