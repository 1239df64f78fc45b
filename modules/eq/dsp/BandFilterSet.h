#pragma once

#include "modules/eq/dsp/DoublePair.h"
#include "modules/eq/dsp/EqFilterDesign.h"

#include <array>

namespace qn::plugin
{

/** Band placement choice indices. */
struct EqPlacement
{
    enum : int
    {
        stereo = 0,
        left = 1,
        right = 2,
        mid = 3,
        side = 4
    };
};

/** The runtime filter of one band: up to 32 second-order sections per channel, direct form II transposed,
    in double precision. Both channels always carry the same coefficients; only their states differ.

    Each section keeps its seven words per channel side by side, so that one SSE2 register runs a stereo
    sample. A new set has every section {1, 0, 0, 0, 0} with zero state and no sections in use.
*/
class BandFilterSet final
{
public:
    static constexpr int maxSections = 32;

    /** One section: index 0 is channel 0, index 1 channel 1. */
    struct alignas (16) Section
    {
        double b0[2] { 1.0, 1.0 };
        double b1[2] {};
        double b2[2] {};
        double a1[2] {};
        double a2[2] {};
        double s1[2] {};
        double s2[2] {};
    };

    std::array<Section, maxSections> sections {};
    int sectionCount = 0; // 0 passes the signal unchanged
    int placement = 0;    // the band's placement when the set was designed

    /** Writes one section's coefficients into both channels; the state is kept. */
    void setCoefficients (int index, const SectionCoeffs& c) noexcept;

    /** Zeroes the state words of every section of both channels. */
    void clearState() noexcept;

    /** True when a state word of a section in use, of either channel, is infinite or NaN. */
    [[nodiscard]] bool hasNonFiniteState() const noexcept
    {
        // x * 0 is NaN exactly when x is infinite or NaN, and a NaN survives the sum.
        const auto zero = DoublePair::broadcast (0.0);
        auto probe = zero;

        for (int k = 0; k < sectionCount; ++k)
        {
            const auto& s = sections[(size_t) k];
            probe = probe + DoublePair::load (s.s1) * zero + DoublePair::load (s.s2) * zero;
        }

        const auto a = probe.lane0(), b = probe.lane1();
        return a != a || b != b;
    }

    /** Filters a block in place by the set's placement. right is null (or numChannels 1) for a mono bus,
        which runs every placement on channel 0.
    */
    void process (double* left, double* right, int numSamples) noexcept;

    //==============================================================================
    /** One direct-form-II-transposed step: y = b0 x + s1; s1 = b1 x - a1 y + s2; s2 = b2 x - a2 y.
        b1 x + s2 is summed first: it does not wait for y, which shortens the feedback path.
    */
    static DoublePair tickSection (const Section& c, DoublePair& s1, DoublePair& s2, DoublePair x) noexcept
    {
        const auto y = DoublePair::load (c.b0) * x + s1;
        s1 = DoublePair::load (c.b1) * x + s2 - DoublePair::load (c.a1) * y;
        s2 = DoublePair::load (c.b2) * x - DoublePair::load (c.a2) * y;
        return y;
    }

    /** Runs one stereo sample through the sections in use of both channels. */
    DoublePair tick (DoublePair x) noexcept
    {
        for (int k = 0; k < sectionCount; ++k)
        {
            auto& s = sections[(size_t) k];
            auto s1 = DoublePair::load (s.s1), s2 = DoublePair::load (s.s2);
            x = tickSection (s, s1, s2, x);
            s1.store (s.s1);
            s2.store (s.s2);
        }

        return x;
    }

    /** Splits a stereo sample into the pair the placement filters: (L, R) or (mid, side). */
    static DoublePair toPlacementDomain (DoublePair lr, int placement) noexcept
    {
        if (placement != EqPlacement::mid && placement != EqPlacement::side)
            return lr;

        const auto l = lr.lane0(), r = lr.lane1();
        return DoublePair::of ((l + r) / 2.0, (l - r) / 2.0);
    }

    /** The inverse of toPlacementDomain. */
    static DoublePair fromPlacementDomain (DoublePair u, int placement) noexcept
    {
        if (placement != EqPlacement::mid && placement != EqPlacement::side)
            return u;

        const auto m = u.lane0(), s = u.lane1();
        return DoublePair::of (m + s, m - s);
    }

    /** Filters the lanes of u (placement domain) that the placement uses and passes the others unchanged;
        the unused lane is fed silence so that its state stays at rest. mono filters lane 0 only.
    */
    DoublePair filterPlaced (DoublePair u, bool mono) noexcept
    {
        if (mono)
            return tick (u);

        switch (placement)
        {
            case EqPlacement::stereo:
                return tick (u);
            case EqPlacement::left:
            case EqPlacement::mid:
                return DoublePair::of (tick (DoublePair::of (u.lane0(), 0.0)).lane0(), u.lane1());
            case EqPlacement::right:
            case EqPlacement::side:
                return DoublePair::of (u.lane0(), tick (DoublePair::of (0.0, u.lane1())).lane1());
            default:
                return u;
        }
    }

    /** One stereo sample through the set, placement applied. */
    DoublePair processSample (DoublePair lr, bool mono) noexcept
    {
        if (mono)
            return tick (lr);

        return fromPlacementDomain (filterPlaced (toPlacementDomain (lr, placement), false), placement);
    }
};

} // namespace qn::plugin
