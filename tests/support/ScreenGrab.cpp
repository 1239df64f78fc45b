/*
 * Copies an area of the X root window into an RGB juce::Image, with libX11 loaded through dlopen
 * and a display connection of its own. A missing library, symbol or display, an empty area, or a
 * capture without 32-bit pixels gives an invalid image.
 */
#include "tests/support/ScreenGrab.h"

// After the framework's headers, so that Xlib's macros touch nothing of them.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>

namespace qn::test
{

juce::Image grabScreenArea (juce::Rectangle<int> area)
{
    // libX11 is opened at run time, as the framework itself does, so nothing links it.
    auto* lib = dlopen ("libX11.so.6", RTLD_NOW);

    if (lib == nullptr || area.isEmpty())
        return {};

    const auto open = reinterpret_cast<Display* (*) (const char*)> (dlsym (lib, "XOpenDisplay"));
    const auto close = reinterpret_cast<int (*) (Display*)> (dlsym (lib, "XCloseDisplay"));
    const auto root = reinterpret_cast<Window (*) (Display*)> (dlsym (lib, "XDefaultRootWindow"));
    const auto sync = reinterpret_cast<int (*) (Display*, int)> (dlsym (lib, "XSync"));
    const auto get = reinterpret_cast<XImage* (*) (Display*, Drawable, int, int, unsigned, unsigned, unsigned long, int)> (dlsym (lib, "XGetImage"));

    if (open == nullptr || close == nullptr || root == nullptr || sync == nullptr || get == nullptr)
        return {};

    auto* display = open (nullptr);

    if (display == nullptr)
        return {};

    // XSync waits until the server has handled pending requests, so the capture reflects what has
    // already been drawn.
    sync (display, 0);
    juce::Image result;

    if (auto* shot = get (display, root (display), area.getX(), area.getY(), (unsigned) area.getWidth(), (unsigned) area.getHeight(), AllPlanes, ZPixmap))
    {
        // Only 32-bit pixels are read; any other depth leaves the result invalid.
        if (shot->bits_per_pixel == 32)
        {
            result = juce::Image (juce::Image::RGB, area.getWidth(), area.getHeight(), false, juce::SoftwareImageType());

            for (int y = 0; y < area.getHeight(); ++y)
                for (int x = 0; x < area.getWidth(); ++x)
                    result.setPixelAt (x, y, juce::Colour ((juce::uint32) XGetPixel (shot, x, y)).withAlpha ((juce::uint8) 255));
        }

        // The XImage is freed whether or not it was converted.
        XDestroyImage (shot);
    }

    close (display);
    return result;
}

} // namespace qn::test
