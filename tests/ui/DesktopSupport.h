#pragma once

#include <dlfcn.h>

namespace qn::ui::test
{

/** Lets tests put windows on a bare X server. Without a window manager some atoms the framework sets
    on new windows do not exist; a standalone JUCE application ignores the resulting X errors, but
    in a test executable Xlib's default handler would end the process. */
inline void tolerateBareXServer()
{
    using Handler = int (*) (void*, void*);
    using SetHandler = Handler (*) (Handler);

    [[maybe_unused]] static const bool installed = []
    {
        auto* lib = dlopen ("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);

        if (lib == nullptr)
            lib = dlopen ("libX11.so.6", RTLD_NOW);

        if (lib == nullptr)
            return false;

        if (auto set = reinterpret_cast<SetHandler> (dlsym (lib, "XSetErrorHandler")))
            set ([] (void*, void*) { return 0; });

        return true;
    }();
}

} // namespace qn::ui::test
