#pragma once

namespace qn::parameters
{

/** A lock-free reader of one parameter's current plain value: read (context). A pair whose halves are
    null means that there is no such parameter.
*/
struct RawParameterRead
{
    const void* context = nullptr;
    float (*read) (const void* context) = nullptr;

    /** True when both halves are set. */
    [[nodiscard]] bool isValid() const noexcept { return context != nullptr && read != nullptr; }

    /** The current plain value; the caller checked isValid(). */
    [[nodiscard]] float operator()() const noexcept { return read (context); }
};

} // namespace qn::parameters
