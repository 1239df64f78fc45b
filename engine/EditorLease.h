#pragma once

#include "engine/FramePin.h"
#include "engine/Module.h"

#include <memory>

namespace qn::vorn
{

/** Keeps a module alive while its editor exists: a pin on the frame whose plan holds the module, the
    module (not owned) and the editor made for it. Releasing the lease, by destruction or by assigning
    another, always deletes the editor before dropping the pin.
*/
struct EditorLease
{
    EditorLease() noexcept = default;
    EditorLease (runtime::FramePin framePin, Module* leasedModule) noexcept;
    EditorLease (EditorLease&& other) noexcept;
    EditorLease& operator= (EditorLease&& other) noexcept;
    ~EditorLease();

    /** Deletes the editor, then drops the pin; the lease is empty afterwards. */
    void release() noexcept;

    /** True when the lease holds a module. */
    [[nodiscard]] explicit operator bool() const noexcept { return module != nullptr; }

    runtime::FramePin pin;
    Module* module = nullptr;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

} // namespace qn::vorn
