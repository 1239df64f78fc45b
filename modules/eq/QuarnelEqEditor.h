#pragma once

#include "engine/EmbedContext.h"
#include "engine/InstanceRow.h"
#include "modules/common/EditorStatusReporter.h"
#include "modules/eq/Prefs.h"
#include "modules/eq/QuarnelEqAudioProcessor.h"
#include "modules/eq/view/AnalyzerView.h"
#include "modules/eq/view/BandDock.h"
#include "modules/eq/view/CurveView.h"
#include "modules/eq/view/GlobalBar.h"
#include "ui/InstancePanel.h"
#include "ui/MeterPanel.h"
#include "ui/StudioGlassLookAndFeel.h"
#include "ui/Theme.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace qn::ui
{

/** Where the EQ editor's parts sit; an empty rectangle is a part that is not shown. */
struct EditorLayout
{
    juce::Rectangle<int> bar, content, meters, panel, dock;

    bool operator== (const EditorLayout&) const = default;
};

/** Divides a width × height editor among top bar, instance panel (panelWidth pixels, 0 for none),
    meters, band dock (dockHeight pixels, 0 for none) and the analyzer and curve content. */
[[nodiscard]] EditorLayout computeEditorLayout (int width, int height, bool metersVisible, int panelWidth, int dockHeight);

/** The EQ's editor: top bar, analyzer with the response curve over it, meters, the list of the
    process's live EQs and the docked band controls, around one QuarnelEqAudioProcessor.

    On its own it owns its window size, a tooltip window and writes "eq.xml". Embedded in the chain it
    takes theme, tooltips, analyzer ground and dock placement from its EmbedContext, never writes the
    file, and runs its live displays only while visible. Message thread only.
*/
class QuarnelEqEditor final : public juce::AudioProcessorEditor,
                              public EditorStatusReporter
{
public:
    /** Calls onChange whenever the Value it listens to changes. */
    class ValueCallback final : public juce::Value::Listener
    {
    public:
        std::function<void()> onChange;
        void valueChanged (juce::Value&) override
        {
            if (onChange)
                onChange();
        }
    };

    static constexpr int barHeight = 64;
    static constexpr int panelWidth = 220;
    static constexpr int dockHeight = 64;
    static constexpr int dockNaturalWidth = 932;
    static constexpr int minContentWidth = 760;
    static constexpr int minContentHeight = 440;
    static constexpr int maxEditorSize = 4000;
    static constexpr int tooltipDelayOnMs = 700;
    static constexpr int tooltipDelayNeverMs = 2147483647;

    /** On its own: the default context. */
    explicit QuarnelEqEditor (qn::plugin::QuarnelEqAudioProcessor& processor);
    QuarnelEqEditor (qn::plugin::QuarnelEqAudioProcessor& processor, const EmbedContext& context);
    ~QuarnelEqEditor() override;

    //==============================================================================
    /** Embedded only; ignored on its own. */
    void applyTheme (ThemeChoice choice);

    /** Embedded only: tooltips after 700 ms, or never. */
    void setTooltipsEnabled (bool on);

    /** Shows or hides the band dock; on its own the window grows or shrinks by the dock's height. */
    void setBandControlsDock (bool docked);

    /** The Instances toggle: shows or hides the instance list, widening or narrowing the window. */
    void setInstancePanelVisible (bool show);

    /** Sets the size from the saved content size (the minimum content size when embedded). */
    void applySavedSize();

    /** The window-size menu: "Custom Size" and the three presets, the current one ticked. */
    [[nodiscard]] juce::PopupMenu sizeMenu();
    void showSizeMenu();

    //==============================================================================
    /** What the chain's adapter reports of the editor. */
    [[nodiscard]] bool liveDisplayRunning() const override;
    [[nodiscard]] bool ownsTooltipWindow() const noexcept override { return tooltipWindow != nullptr; }
    [[nodiscard]] int tooltipDelay() const noexcept override { return tooltipDelayMs; }
    [[nodiscard]] const Theme& currentTheme() const noexcept override { return theme; }
    [[nodiscard]] bool standaloneControlsHidden() const override;
    [[nodiscard]] bool isLockupVisible() const override { return bar.lockup.isVisible(); }
    [[nodiscard]] bool isDocked() const { return dock.isVisible(); }
    [[nodiscard]] bool pennantVisible() const { return curve.getPennant().isVisible(); }
    [[nodiscard]] int selectedBand() const noexcept override { return curve.getSelectedBand(); }

    /** The dock is the EQ's drawer, the pennant its second panel. */
    [[nodiscard]] bool hasDrawer() const override { return true; }
    [[nodiscard]] bool isDrawerOpen() const override { return isDocked(); }
    [[nodiscard]] bool secondaryPanelVisible() const override { return pennantVisible(); }

    /** Content size: without instance panel and dock. */
    [[nodiscard]] juce::Rectangle<int> contentSize() const;

    [[nodiscard]] const EditorLayout& currentLayout() const noexcept { return layout; }
    [[nodiscard]] const juce::Uuid& shownInstanceId() const noexcept { return shownInstance; }
    [[nodiscard]] Prefs& preferences() noexcept { return prefs; }
    [[nodiscard]] CurveView& curveView() noexcept { return curve; }
    [[nodiscard]] AnalyzerView& analyzerView() noexcept { return analyzer; }
    [[nodiscard]] GlobalBar& topBar() noexcept { return bar; }
    [[nodiscard]] MeterPanel& meterPanel() noexcept { return meters; }
    [[nodiscard]] InstancePanel& instanceList() noexcept { return instancePanel; }
    [[nodiscard]] BandDock& bandDock() noexcept { return dock; }
    [[nodiscard]] juce::TextButton& sizeMenuButton() noexcept { return sizeButton; }

    //==============================================================================
    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

private:
    void applyLookAndFeel();
    void addDisplays();
    void addBarMetersAndInstancePanel();
    void connectInstancePanel();
    [[nodiscard]] bool takeDockPlacement();
    void addDock (bool docked);
    void connectDockAndCurve();
    void followDockPlacement (bool docked);
    void followAnalyzerGround();
    void connectBar();
    void setUpTooltips();
    void setUpWindowSize();
    void hideStandaloneControls();

    void setDisplaysActive (bool active);
    void showInstance (const juce::Uuid& id);
    void showProcessor (qn::plugin::QuarnelEqAudioProcessor& target);
    void directoryChanged();
    void renameInstance (const juce::Uuid& id, const juce::String& text);
    [[nodiscard]] std::vector<qn::directory::InstanceRow> instanceRows() const;
    [[nodiscard]] juce::String editingLabelOf (const juce::Uuid& id) const;
    [[nodiscard]] bool usesSharedDockValue() const;
    [[nodiscard]] bool isResizableOnItsOwn() const;
    [[nodiscard]] int minimumWidth() const;
    [[nodiscard]] int minimumHeight() const;
    void applyResizeLimits();
    void toggleDock();
    void showGround();
    void chooseGround (model::AnalyzerGround ground);
    void retheme();
    void hideInstancePanel();

    qn::plugin::QuarnelEqAudioProcessor& eq;
    EmbedContext context;
    Prefs prefs;
    Theme theme;
    StudioGlassLookAndFeel lookAndFeel;
    AnalyzerView analyzer;
    CurveView curve;
    GlobalBar bar;
    MeterPanel meters;
    InstancePanel instancePanel;
    BandDock dock;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    juce::Uuid shownInstance;
    qn::plugin::QuarnelEqAudioProcessor* shown;
    int directoryListenerId = -1;
    EditorLayout layout;
    juce::TextButton sizeButton;
    int tooltipDelayMs = tooltipDelayOnMs;
    ValueCallback backgroundCallback;
    juce::Value backgroundValue;
    ValueCallback dockCallback;
    juce::Value dockValue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuarnelEqEditor)
};

} // namespace qn::ui
