#pragma once

namespace qn::ui
{

/** A meter's peak-hold line: a caught peak stays for 1.5 s, then falls at 20 dB per second until a
    level reaches it again. Times are milliseconds of the owner's high-resolution clock. */
struct PeakHold
{
    static constexpr float restingDb = -100.0f;
    static constexpr double holdMs = 1500.0;
    static constexpr double fallDbPerSecond = 20.0;

    float shownDb = restingDb; ///< where the hold line is drawn
    float heldDb = restingDb;  ///< the last peak caught
    double heldAtMs = 0.0;     ///< when it was caught

    /** Moves the line for a new level read at nowMs. */
    void update (float levelDb, double nowMs) noexcept
    {
        auto decayed = (double) heldDb;

        if (nowMs - heldAtMs > holdMs)
            decayed -= (nowMs - heldAtMs - holdMs) / 1000.0 * fallDbPerSecond;

        if ((double) levelDb >= decayed)
        {
            heldDb = levelDb;
            heldAtMs = nowMs;
            decayed = levelDb;
        }

        shownDb = (float) decayed;
    }

    void reset() noexcept { *this = {}; }
};

} // namespace qn::ui
