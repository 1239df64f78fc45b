#pragma once

#include "tests/support/MessageLoop.h"
#include "tests/ui/DesktopSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace qn::ui::test
{

inline const juce::ModifierKeys leftButton { juce::ModifierKeys::leftButtonModifier };

/** A mouse event on a component in its own coordinates; pressedAt is where the button went down. */
inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> at, juce::Point<float> pressedAt,
                                 juce::ModifierKeys mods = leftButton, int clicks = 1)
{
    const auto time = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), at, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, time, pressedAt, time, clicks, at != pressedAt };
}

inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> at, juce::ModifierKeys mods = leftButton, int clicks = 1)
{
    return mouseAt (c, at, at, mods, clicks);
}

/** A press and release at one point. */
inline void click (juce::Component& c, juce::Point<float> at, juce::ModifierKeys mods = leftButton)
{
    c.mouseDown (mouseAt (c, at, mods));
    c.mouseUp (mouseAt (c, at, mods.withoutMouseButtons()));
}

inline juce::MouseWheelDetails wheelBy (float deltaY)
{
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = deltaY;
    return wheel;
}

/** Lets the message loop run for a while. */
inline void pump (int ms) { qn::test::runMessageLoopUntil ([] { return false; }, ms); }

/** Returns once `focused` (or a child of it) has the keyboard focus, calling take() until it has.
    The X server keeps one input focus for all its clients, and every test on the shared virtual
    display takes it for its own window: another can take it between our request and the framework's
    check of it, and the framework then gives up without a word. */
inline bool holdKeyboardFocus (juce::Component& focused, const std::function<void()>& take)
{
    const juce::Component::SafePointer<juce::Component> target (&focused);

    return qn::test::runMessageLoopUntil ([&]
    {
        if (target == nullptr)
            return true;

        if (! target->hasKeyboardFocus (true))
            take();

        return target->hasKeyboardFocus (true);
    }) && target != nullptr;
}

inline bool holdKeyboardFocus (juce::Component& c)
{
    return holdKeyboardFocus (c, [&c] { c.grabKeyboardFocus(); });
}

/** A window on the (virtual) desktop holding the component under test, so that it shows, takes the
    keyboard focus and can open menus. */
struct DesktopWindow
{
    DesktopWindow (juce::Component& content, int width, int height)
    {
        tolerateBareXServer();
        window.setSize (width, height);
        window.addAndMakeVisible (content);
        window.addToDesktop (0);
        window.setVisible (true);
        window.setWantsKeyboardFocus (true);
        holdKeyboardFocus (window);
    }

    ~DesktopWindow()
    {
        juce::PopupMenu::dismissAllActiveMenus();
        pump (50);
        window.removeFromDesktop();
        window.removeAllChildren();
    }

    juce::Component window;
};

} // namespace qn::ui::test
