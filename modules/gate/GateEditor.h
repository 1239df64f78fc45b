#pragma once

#include "engine/EmbedContext.h"
#include "modules/common/EditorStatusReporter.h"
#include "modules/gate/GateActivityLane.h"
#include "modules/gate/GateControlStrip.h"
#include "modules/gate/GateCurveView.h"
#include "modules/gate/GateMeterPanel.h"
#include "modules/gate/GatePrefs.h"
#include "ui/AbCompareStrip.h"
#include "ui/BrandLockup.h"
#include "ui/StudioGlassLookAndFeel.h"
#include "ui/Theme.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

namespace gate
{
class GateProcessor;
}

namespace gate::ui
{

/** One entry of the gate editor's size menu. */
struct GateSizePreset
{
    const char* label;
    int width;
    int height;
};

/** The gate editor's size presets, in menu order; the chain reports the same sizes. */
inline constexpr std::array<GateSizePreset, 3> gateSizePresets { { { "Small", 760, 480 }, { "Medium", 900, 588 }, { "Large", 1100, 680 } } };

/** The gate's editor: a header (brand, theme picker, A/B, tooltips and size buttons), the transfer
    curve with its meters, the activity lane, the control strip and an optional 60-pixel drawer.

    On its own it is resizable, owns a tooltip window and keeps its settings in "gate.xml". Embedded in
    the chain it keeps only the A/B strip in its header, takes theme and tooltips from the chain, never
    writes the file and runs its live displays only while it is visible. Message thread only.
*/
class GateEditor final : public juce::AudioProcessorEditor,
                         public qn::ui::EditorStatusReporter
{
public:
    static constexpr int minWidth = 760;
    static constexpr int minHeight = 480;
    static constexpr int maxSize = 4000;
    static constexpr int drawerHeight = 60;

    explicit GateEditor (GateProcessor& processor);
    GateEditor (GateProcessor& processor, const qn::ui::EmbedContext& context);
    ~GateEditor() override;

    /** The chain's theme; ignored by an editor of its own. */
    void setTheme (qn::ui::ThemeChoice choice);
    /** The chain's tooltip switch; ignored by an editor of its own. */
    void setTooltips (bool on);
    void setDrawerOpen (bool open);
    /** Starts or stops every live display. */
    void setProcessingActive (bool on);
    void applyTheme (qn::ui::ThemeChoice choice);

    /** The size menu: "Custom Size" and the presets, the current one ticked. */
    [[nodiscard]] juce::PopupMenu buildSizeMenu();
    void showSizeMenu();
    /** What picking a preset from the size menu does. */
    void choosePreset (int index);
    /** The preset the editor's size matches (the drawer not counted), −1 for none. */
    [[nodiscard]] int currentPresetIndex() const;

    [[nodiscard]] bool isEmbedded() const noexcept { return context.embedded; }
    [[nodiscard]] bool hasDrawer() const override { return true; }
    [[nodiscard]] bool isDrawerOpen() const noexcept override { return drawer.isVisible(); }
    [[nodiscard]] bool liveDisplayRunning() const noexcept override;
    [[nodiscard]] bool ownsTooltipWindow() const noexcept override { return tooltipWindow != nullptr; }
    [[nodiscard]] int tooltipDelay() const noexcept override { return tooltipDelayMs; }
    [[nodiscard]] const qn::ui::Theme& currentTheme() const noexcept override { return theme; }
    [[nodiscard]] bool standaloneControlsHidden() const noexcept override;
    [[nodiscard]] bool isLockupVisible() const noexcept override { return lockup.isVisible(); }

    [[nodiscard]] CurveView& curveView() noexcept { return curve; }
    [[nodiscard]] ActivityLane& activityLane() noexcept { return lane; }
    [[nodiscard]] ControlStrip& controlStrip() noexcept { return strip; }
    [[nodiscard]] MeterPanel& meterPanel() noexcept { return meters; }
    [[nodiscard]] juce::ComboBox& themePicker() noexcept { return themeCombo; }
    [[nodiscard]] juce::TextButton& helpToggle() noexcept { return helpButton; }
    [[nodiscard]] qn::ui::AbCompareStrip& abCompare() noexcept { return abStrip; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void visibilityChanged() override;

private:
    void applySavedSize();
    void themePicked();
    void tooltipsToggled();
    [[nodiscard]] bool canResize() const noexcept;

    GateProcessor& processor;
    qn::ui::EmbedContext context;
    GatePrefs prefs;
    qn::ui::Theme theme;
    qn::ui::StudioGlassLookAndFeel lookAndFeel;
    qn::ui::BrandLockup lockup;
    qn::ui::AbCompareStrip abStrip;
    CurveView curve;
    ActivityLane lane;
    ControlStrip strip;
    MeterPanel meters;
    Drawer drawer;
    juce::ComboBox themeCombo;
    juce::TextButton helpButton { "?" };
    juce::TextButton sizeButton;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    int tooltipDelayMs = 700;
    int lockupSlotWidth = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GateEditor)
};

} // namespace gate::ui
