/*
 * Declares the compressor's editor as a JUCE AudioProcessorEditor that also answers the
 * EditorStatusReporter queries. Several of those queries read straight off a child component's
 * visibility or a member. Construction runs the private add steps in the order listed beside them.
 * Header widgets, panels and displays are plain members, so they live exactly as long as the
 * editor. Size limits and the three named presets are compile-time constants.
 */
#pragma once

#include "engine/EmbedContext.h"
#include "modules/common/EditorStatusReporter.h"
#include "modules/comp/ColorCluster.h"
#include "modules/comp/CompPrefs.h"
#include "modules/comp/ControlStrip.h"
#include "modules/comp/Drawer.h"
#include "modules/comp/LevelHistoryView.h"
#include "modules/comp/MeterPanel.h"
#include "ui/AbCompareStrip.h"
#include "ui/BrandLockup.h"
#include "ui/CaptionLabel.h"
#include "ui/InstancePanel.h"
#include "ui/StudioGlassLookAndFeel.h"
#include "ui/Theme.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace qn::comp::ui
{

/** The compressor's editor: header, level history with meters, controls and saturation, the sidechain
    drawer and the instance list. Standalone it keeps its size, theme and panels in "comp.xml"; embedded in
    the chain it takes them from the chain, hides the host-only controls (keeping their gaps), writes no
    preferences and stops its live displays while hidden. Message thread only.
*/
class CompEditor final : public juce::AudioProcessorEditor,
                         public qn::ui::EditorStatusReporter
{
public:
    // Builds the editor for the given embedding context, which is copied into context and decides
    // isEmbedded() and isStandaloneResizable().
    CompEditor (QuarnelCompAudioProcessor& processor, const qn::ui::EmbedContext& context);
    explicit CompEditor (QuarnelCompAudioProcessor& processor);
    ~CompEditor() override;

    // Layout sizes in pixels; minimumWidth and minimumHeight equal the Small preset, 800 by 480.
    static constexpr int headerHeight = 24;
    static constexpr int panelWidth = 220;
    static constexpr int drawerHeight = 112;
    static constexpr int minimumWidth = 800;
    static constexpr int minimumHeight = 480;
    static constexpr int maximumSize = 4000;

    // A named window size; name points at a string literal, so the preset table below can be
    // constexpr.
    struct SizePreset
    {
        const char* name;
        int width;
        int height;
    };

    // Ordered smallest to largest: 800x480, 1100x600, 1300x720.
    static constexpr SizePreset sizePresets[] { { "Small", 800, 480 }, { "Medium", 1100, 600 }, { "Large", 1300, 720 } };

    //==============================================================================
    /** Embedded only: the chain's theme choice. */
    void setTheme (qn::ui::ThemeChoice choice);
    /** Embedded only: the chain's tooltip switch. */
    void setTooltipsEnabled (bool on);
    /** Opens or closes the drawer; asking for the state it already has changes nothing. */
    void setAdvancedOpen (bool open);

    /** The control bound to a compressor parameter id, or null. */
    [[nodiscard]] juce::Component* controlForParameter (const juce::String& id);

    //==============================================================================
    [[nodiscard]] bool isEmbedded() const noexcept { return context.embedded; }
    // Follows the drawer's own visibility rather than a separate flag, so anything that shows or
    // hides the drawer is reported here.
    [[nodiscard]] bool isDrawerOpen() const noexcept override { return drawer.isVisible(); }
    [[nodiscard]] bool isInstancePanelVisible() const noexcept { return instancePanel.isVisible(); }
    // Always true, since the drawer is a member of every CompEditor.
    [[nodiscard]] bool hasDrawer() const override { return true; }
    // The instance list is what this editor reports as its secondary panel.
    [[nodiscard]] bool secondaryPanelVisible() const override { return isInstancePanelVisible(); }
    // True only while the editor holds a TooltipWindow of its own.
    [[nodiscard]] bool ownsTooltipWindow() const noexcept override { return tooltipWindow != nullptr; }
    // Returns tooltipDelayMs, which starts at 700 ms.
    [[nodiscard]] int tooltipDelay() const noexcept override { return tooltipDelayMs; }
    [[nodiscard]] const qn::ui::Theme& currentTheme() const noexcept override { return theme; }
    [[nodiscard]] bool standaloneControlsHidden() const noexcept override;
    [[nodiscard]] bool isLockupVisible() const noexcept override { return lockup.isVisible(); }
    [[nodiscard]] bool liveDisplayRunning() const noexcept override;
    [[nodiscard]] bool isDeltaHeld() const noexcept { return deltaHeld; }
    [[nodiscard]] LevelHistoryView& getHistoryView() noexcept { return historyView; }
    [[nodiscard]] MeterPanel& getMeterPanel() noexcept { return meterPanel; }
    [[nodiscard]] ControlStrip& getControlStrip() noexcept { return controlStrip; }
    [[nodiscard]] Drawer& getDrawer() noexcept { return drawer; }

    /** The header's widgets, for tests and the adapter. */
    juce::TextButton& getInstancesButton() noexcept { return instancesButton; }
    juce::TextButton& getSizeButton() noexcept { return sizeButton; }
    juce::ComboBox& getThemeBox() noexcept { return themeBox; }
    juce::ComboBox& getHqBox() noexcept { return hqBox; }
    qn::ui::InstancePanel& getInstancePanel() noexcept { return instancePanel; }
    // Const access only, so callers can read the label but not change it.
    const juce::Label& getEditingLabel() const noexcept { return editingLabel; }

    /** Builds the size menu as it would open now (ticks included). */
    [[nodiscard]] juce::PopupMenu buildSizeMenu();

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

private:
    void applySavedSize();
    void showSizeMenu();
    void setInstancePanelVisible (bool show);
    void setLiveDisplaysActive (bool active);
    void applyTheme (qn::ui::ThemeChoice choice);
    void retarget (QuarnelCompAudioProcessor& target, bool isOther);
    void selectInstance (juce::Uuid id);
    void renameInstance (juce::Uuid id, const juce::String& text);
    [[nodiscard]] QuarnelCompAudioProcessor& targetProcessor();
    [[nodiscard]] std::vector<qn::directory::InstanceRow> collectInstanceRows() const;
    void applyResizeLimits();
    void themeBoxChanged();
    void directoryChanged();
    void setDeltaHeld (bool held);
    void bindHq (QuarnelCompAudioProcessor& target);
    // Resizable exactly when the context is not embedded.
    [[nodiscard]] bool isStandaloneResizable() const noexcept { return ! context.embedded; }

    // The constructor's steps, in this order.
    void addHqChoice (QuarnelCompAudioProcessor& target);
    void addDrawer();
    void addThemeBox();
    void addInstancePanel();
    void addInstancesButton();
    void addAbStrip();
    void addEditingLabel();
    void addSizeButton();
    void addTooltipControls();
    void applyWindowMode();

    // Held by reference, so the processor must outlive the editor.
    QuarnelCompAudioProcessor& processor;
    // A copy taken at construction; isEmbedded() reads its embedded flag.
    qn::ui::EmbedContext context;
    CompPrefs prefs;
    qn::ui::Theme theme;
    qn::ui::StudioGlassLookAndFeel lookAndFeel;
    qn::ui::BrandLockup lockup;
    qn::ui::AbCompareStrip abStrip;
    LevelHistoryView historyView;
    MeterPanel meterPanel;
    juce::Rectangle<int> controlsArea;
    ControlStrip controlStrip;
    ColorCluster colorCluster;
    juce::ComboBox hqBox;
    qn::ui::CaptionLabel hqCaption { {}, "HQ" };
    // Held by pointer so the HQ box's binding can be dropped and recreated for another processor
    // by bindHq.
    std::unique_ptr<juce::ComboBoxParameterAttachment> hqAttachment;
    // Changed through setDeltaHeld and read by isDeltaHeld().
    bool deltaHeld = false;
    qn::ui::InstancePanel instancePanel;
    Drawer drawer;
    juce::TextButton instancesButton { "Instances" };
    juce::TextButton advancedButton;
    juce::TextButton sizeButton;
    juce::TextButton tooltipsButton { "?" };
    juce::ComboBox themeBox;
    juce::Uuid currentInstance;
    int directoryListenerId = -1;
    bool editingOther = false;
    juce::Label editingLabel;
    // Null unless the editor created its own tooltip window; ownsTooltipWindow() tests exactly
    // this.
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    int tooltipDelayMs = 700;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CompEditor)
};

} // namespace qn::comp::ui
