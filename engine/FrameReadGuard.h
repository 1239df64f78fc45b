#pragma once

#include "engine/ParameterAuthority.h"

namespace qn::vorn::runtime
{

/** A read section on the authority's newest frame: while the guard lives, the frame it found (if any)
    cannot be freed. Lock-free and allocation-free; hold it only around one read or copy.
*/
class FrameReadGuard
{
public:
    explicit FrameReadGuard (const ParameterAuthority& authority) noexcept;
    ~FrameReadGuard();

    /** The newest frame at entry, or null when there is none (not yet stored, or closed). */
    [[nodiscard]] const ParameterAuthority::Frame* frame() const noexcept;

    /** The box of that frame, or null. */
    [[nodiscard]] FrameBox* box() const noexcept { return entered; }

private:
    const ParameterAuthority& owner;
    FrameBox* entered = nullptr;
    bool inside = false;

    JUCE_DECLARE_NON_COPYABLE (FrameReadGuard)
};

} // namespace qn::vorn::runtime
