#pragma once

#include "ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace qn::ui
{

/** The maker's download page, opened from the lockup's menu. */
inline constexpr const char* downloadPageUrl = "https://www.quarnelaudio.example/downloads";

/** The header mark at the left of every editor's top bar: an icon tile with a bell-curve glyph, the
    wordmark "QUARNEL" and the product name in the accent colour. It scales with its height; a click
    opens a small menu whose one item opens the download page. Keeps a pointer to the owner's Theme. */
class BrandLockup : public juce::Component
{
public:
    /** Sizes of the lockup's parts at one height. */
    struct Metrics
    {
        float height = 0.0f;
        float gap = 0.0f;
        juce::Font wordmarkFont { juce::FontOptions() };
        juce::Font productFont { juce::FontOptions() };
        float wordmarkWidth = 0.0f;
        float productWidth = 0.0f;
    };

    BrandLockup (const Theme& theme, juce::String product);
    ~BrandLockup() override = default;

    /** Sets the version shown in the menu header (empty shows none). */
    void setVersion (const juce::String& newVersion);

    /** The layout of the lockup at height h. */
    [[nodiscard]] Metrics metrics (float h) const;

    /** The width the lockup wants at the given height, in pixels. */
    [[nodiscard]] int preferredWidth (int height) const;

    /** The menu header: "QUARNEL", the product and, when set, the version. */
    [[nodiscard]] juce::String headerText() const;

    /** True while the lockup's menu is open. */
    [[nodiscard]] bool isMenuShown() const noexcept { return menuShown; }

    /** Millisecond clock of the re-click guard (wraps like the system counter). */
    std::function<juce::uint32()> clock;

    /** Opens a web address in the default browser; tests replace it. */
    static std::function<void (const juce::URL&)>& urlOpener();

    void paint (juce::Graphics&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    void menuClosed (int result);

    const Theme* theme;
    juce::String product;
    juce::String version;
    bool menuShown = false;
    juce::uint32 lastClose = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrandLockup)
};

} // namespace qn::ui
