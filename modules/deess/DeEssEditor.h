#pragma once

#include "engine/EmbedContext.h"
#include "modules/common/EditorStatusReporter.h"
#include "modules/deess/DeEssAdvancedDrawer.h"
#include "modules/deess/DeEssBandStrip.h"
#include "modules/deess/DeEssControlStrip.h"
#include "modules/deess/DeEssMeterPanel.h"
#include "modules/deess/DeEssPrefs.h"
#include "modules/deess/DeEssWaveformView.h"
#include "ui/AbCompareStrip.h"
#include "ui/BrandLockup.h"
#include "ui/StudioGlassLookAndFeel.h"
#include "ui/Theme.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

namespace deess
{
class DeEssProcessor;
}

namespace deess::ui
{

/** The de-esser's editor, embedded in the chain editor or on its own: a header (brand, "Advanced", A/B,
    tooltips, size menu), the advanced drawer, the waveform with the meters beside it, the band strip and
    the control strip with "Listen". It owns the listen latch shared by "Listen", the band strip's right
    button and Escape. Embedded, it takes theme and tooltips from the chain, writes no preferences and
    rests its live displays while hidden. Message thread only.
*/
class DeEssEditor final : public juce::AudioProcessorEditor,
                          public qn::ui::EditorStatusReporter
{
public:
    static constexpr int headerHeight = 28;
    static constexpr int drawerHeight = 96;
    static constexpr int minWidth = 760;
    static constexpr int minHeight = 480;
    static constexpr int maxSize = 4000;

    struct SizePreset
    {
        const char* name;
        int width, height;
    };

    static constexpr std::array<SizePreset, 3> sizePresets { { { "Small", 760, 480 }, { "Medium", 900, 588 }, { "Large", 1100, 680 } } };

    DeEssEditor (DeEssProcessor& processor, const qn::ui::EmbedContext& context);
    explicit DeEssEditor (DeEssProcessor& processor);
    ~DeEssEditor() override;

    // What the module adapter drives; theme and tooltips only reach an embedded editor.
    void setTheme (qn::ui::ThemeChoice choice);
    void setTooltipsEnabled (bool on);
    /** Opens or closes the drawer; asking for the state it already has changes nothing. */
    void setAdvancedOpen (bool open);

    /** Stores a core size (without the drawer) as the preferred one and takes it. */
    void setEditorSize (int coreWidth, int coreHeight);
    void refreshListenButton();

    /** The control bound to a de-esser parameter id, or null. */
    [[nodiscard]] juce::Component* controlForParameter (const juce::String& id);

    /** The size menu: "Custom Size" (disabled), then the presets, the current one ticked. */
    [[nodiscard]] juce::PopupMenu sizeMenu();

    /** The preset whose core size the editor has, or null ("Custom Size"). */
    [[nodiscard]] const SizePreset* currentPreset() const;

    // Read access for the module adapter and tests.
    [[nodiscard]] bool isEmbedded() const noexcept { return context.embedded; }
    [[nodiscard]] bool hasDrawer() const override { return true; }
    [[nodiscard]] bool isDrawerOpen() const noexcept override { return drawer.isVisible(); }
    [[nodiscard]] bool ownsTooltipWindow() const noexcept override { return tooltipWindow != nullptr; }
    [[nodiscard]] int tooltipDelay() const noexcept override { return tooltipDelayMs; }
    [[nodiscard]] const qn::ui::Theme& currentTheme() const noexcept override { return theme; }
    [[nodiscard]] bool liveDisplayRunning() const override;
    [[nodiscard]] bool standaloneControlsHidden() const override;
    [[nodiscard]] bool isLockupVisible() const override { return lockup.isVisible(); }
    [[nodiscard]] const ListenLatch& listenLatch() const noexcept { return listen; }

    ControlStrip& controls() noexcept { return controlStrip; }
    BandStrip& band() noexcept { return bandStrip; }
    WaveformView& waveform() noexcept { return waveformView; }
    MeterPanel& meters() noexcept { return meterPanel; }
    AdvancedDrawer& advancedDrawer() noexcept { return drawer; }
    juce::TextButton& listenToggle() noexcept { return listenButton; }
    juce::TextButton& advancedToggle() noexcept { return advancedButton; }
    juce::TextButton& tooltipsToggle() noexcept { return tooltipsButton; }
    juce::TextButton& sizeMenuButton() noexcept { return sizeButton; }
    qn::ui::BrandLockup& brand() noexcept { return lockup; }

    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

private:
    void applySavedSize();
    void showSizeMenu();
    void setLiveDisplaysActive (bool active);
    void applyTheme (qn::ui::ThemeChoice choice);
    void themeChosenInDrawer (qn::ui::ThemeChoice choice);
    void toggleListen();
    void handListenMode (int owner, int mode);
    void tooltipsClicked();
    void applyResizeLimits();

    DeEssProcessor& processor;
    qn::ui::EmbedContext context;
    DeEssPrefs prefs;
    qn::ui::Theme theme;
    qn::ui::StudioGlassLookAndFeel lookAndFeel;
    qn::ui::BrandLockup lockup;
    qn::ui::AbCompareStrip abStrip;
    ListenLatch listen;
    WaveformView waveformView;
    BandStrip bandStrip;
    ControlStrip controlStrip;
    MeterPanel meterPanel;
    AdvancedDrawer drawer;
    juce::TextButton listenButton;
    juce::TextButton advancedButton;
    juce::TextButton tooltipsButton;
    int tooltipDelayMs = 700;
    juce::TextButton sizeButton;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    int lockupSlotWidth = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeEssEditor)
};

} // namespace deess::ui
