#include "engine/FrameReadGuard.h"

namespace qn::vorn::runtime
{

// The reader count and the current-box pointer are accessed sequentially consistently on both sides; the
// reclaim relies on that (see ParameterAuthority::reclaimRetiredFrames).
FrameReadGuard::FrameReadGuard (const ParameterAuthority& authority) noexcept
    : owner (authority)
{
    if (owner.readerCount.fetch_add (1) < 0)
    {
        owner.readerCount.fetch_sub (1);
        return;
    }

    inside = true;
    entered = owner.currentBox.load();
}

FrameReadGuard::~FrameReadGuard()
{
    if (inside)
        owner.readerCount.fetch_sub (1);
}

const ParameterAuthority::Frame* FrameReadGuard::frame() const noexcept
{
    return entered != nullptr ? entered->frame.get() : nullptr;
}

} // namespace qn::vorn::runtime
