/*
 * Implements a move-only lease: moves hand over pin, module and editor and leave the source empty,
 * and every way a lease ends goes through release.
 */
#include "engine/EditorLease.h"

#include <utility>

namespace qn::vorn
{

EditorLease::EditorLease (runtime::FramePin framePin, Module* leasedModule) noexcept
    : pin (std::move (framePin))
    , module (leasedModule)
{
}

EditorLease::EditorLease (EditorLease&& other) noexcept
    : pin (std::move (other.pin))
    , module (std::exchange (other.module, nullptr))
    , editor (std::move (other.editor))
{
}

EditorLease& EditorLease::operator= (EditorLease&& other) noexcept
{
    if (this != &other)
    {
        // The current editor is deleted under its own pin before the other lease's contents are
        // taken over.
        release();
        pin = std::move (other.pin);
        module = std::exchange (other.module, nullptr);
        editor = std::move (other.editor);
    }

    return *this;
}

EditorLease::~EditorLease()
{
    release();
}

void EditorLease::release() noexcept
{
    // The editor refers to the module, which the pinned frame keeps alive: editor first.
    editor.reset();
    module = nullptr;
    pin.release();
}

} // namespace qn::vorn
