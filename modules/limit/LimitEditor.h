#pragma once

#include "engine/EmbedContext.h"
#include "modules/common/EditorStatusReporter.h"
#include "modules/limit/ControlCluster.h"
#include "modules/limit/FaderColumn.h"
#include "modules/limit/GrMeterView.h"
#include "modules/limit/LimitPrefs.h"
#include "ui/AbCompareStrip.h"
#include "ui/BrandLockup.h"
#include "ui/CaptionLabel.h"
#include "ui/InstancePanel.h"
#include "ui/StudioGlassLookAndFeel.h"
#include "ui/Theme.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <utility>
#include <vector>

namespace qn::limit
{
class QuarnelLimitAudioProcessor;
}

namespace qn::limit::ui
{

/** The window size an editor restores: a stored content size keeps its width (at least 480) and follows
    the 560 : 466 design in height unless the stored height is lower (at least 400); the instance list's
    width comes on top. */
[[nodiscard]] std::pair<int, int> restoredEditorSize (std::pair<int, int> storedContentSize, int listWidth);

/** The limiter's editor: one 560 × 466 design on a content component scaled to the window height, with
    three fader columns, a gain-reduction meter, the control cluster, Link, HQ, A/B and, standalone, the
    brand lockup, theme, tooltip and size controls and the instance list. Holding the right mouse button
    anywhere in it plays the delta signal of the processor it shows. */
class LimitEditor final : public juce::AudioProcessorEditor,
                          public qn::ui::EditorStatusReporter,
                          private juce::Timer
{
public:
    /** Keeps the content part at the design aspect while an instance list of W pixels sits beside it. */
    class ContentAspectConstrainer final : public juce::ComponentBoundsConstrainer
    {
    public:
        ContentAspectConstrainer();

        void update (int listWidth, int width, int height);

        void checkBounds (juce::Rectangle<int>& bounds,
                          const juce::Rectangle<int>& previousBounds,
                          const juce::Rectangle<int>& limits,
                          bool isStretchingTop,
                          bool isStretchingLeft,
                          bool isStretchingBottom,
                          bool isStretchingRight) override;

        juce::ComponentBoundsConstrainer content;
        int listWidth = 0;
    };

    static constexpr int designWidth = 560;
    static constexpr int designHeight = 466;
    static constexpr int listWidthPixels = 220;

    LimitEditor (QuarnelLimitAudioProcessor& processor, const qn::ui::EmbedContext& context);
    explicit LimitEditor (QuarnelLimitAudioProcessor& processor);
    ~LimitEditor() override;

    //==============================================================================
    /** Embedded editors only: takes the chain's theme. */
    void setTheme (qn::ui::ThemeChoice choice);

    /** Embedded editors only: takes the chain's tooltip switch. */
    void setTooltipsEnabled (bool on);

    void applyTheme (qn::ui::ThemeChoice choice);

    /** Starts or stops the live displays; stopping ends every open drag and the delta listening this
        editor started. */
    void setProcessingDisplayActive (bool active);

    /** The registered limiter the editor shows, else its own processor. */
    [[nodiscard]] QuarnelLimitAudioProcessor& shownProcessor() const;

    void rebuildControlAttachments (QuarnelLimitAudioProcessor& processor);

    //==============================================================================
    void restoreSize();
    void showSizeMenu();

    /** The size preset (0 Small, 1 Medium, 2 Large) the content matches, or −1 for a custom size. */
    [[nodiscard]] int currentSizePreset() const;
    void setInstancePanelVisible (bool show);
    void showInstance (juce::Uuid id);
    void renameInstance (juce::Uuid id, juce::String label);
    [[nodiscard]] std::vector<qn::directory::InstanceRow> collectInstanceRows() const;

    //==============================================================================
    [[nodiscard]] bool isEmbedded() const noexcept { return context.embedded; }
    [[nodiscard]] bool liveDisplayRunning() const noexcept override { return isTimerRunning() || cluster.isTimerRunning(); }
    [[nodiscard]] bool ownsTooltipWindow() const noexcept override { return tooltipWindow != nullptr; }
    [[nodiscard]] int tooltipDelay() const noexcept override { return tooltipDelayMs; }
    [[nodiscard]] const qn::ui::Theme& currentTheme() const noexcept override { return theme; }
    [[nodiscard]] bool standaloneControlsHidden() const noexcept override;
    [[nodiscard]] bool isLockupVisible() const noexcept override { return lockup.isVisible(); }
    [[nodiscard]] bool isDeltaListening() const noexcept { return deltaListening; }
    [[nodiscard]] float contentScale() const noexcept { return scale; }
    [[nodiscard]] int listWidth() const noexcept { return instancePanel.isVisible() ? listWidthPixels : 0; }
    [[nodiscard]] juce::String helpLine() const;
    [[nodiscard]] juce::Uuid shownInstanceId() const noexcept { return shownId; }
    [[nodiscard]] LimitPrefs& preferences() noexcept { return prefs; }

    /** One meter update, as the 30 Hz timer runs it. */
    void tick() { timerCallback(); }

    //==============================================================================
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

private:
    void timerCallback() override;
    void endDeltaListening();
    void releaseOwnDelta();
    void themeBoxChanged();
    void tooltipButtonClicked();
    void rebuildTitle();
    void directoryChanged();
    [[nodiscard]] bool usesAspectConstrainer() const;

    // The constructor's steps, in this order.
    void addMeterColumns (QuarnelLimitAudioProcessor& processor);
    void addLinkButton();
    void addInstancesButton();
    void addAbStrip();
    void addInstancePanel();
    void addHeader (QuarnelLimitAudioProcessor& processor);
    void addTooltipControls();
    void addSizeButton();
    void describeColumns();
    void applyWindowMode();

public:
    QuarnelLimitAudioProcessor& ownProcessor;
    const qn::ui::EmbedContext context;
    LimitPrefs prefs;
    qn::ui::Theme theme;
    qn::ui::StudioGlassLookAndFeel lookAndFeel;

    juce::Component content;
    float scale = 1.0f;

    qn::ui::BrandLockup lockup;
    qn::ui::AbCompareStrip abStrip;
    FaderColumn inColumn;
    FaderColumn thresholdColumn;
    FaderColumn outColumn;
    GrMeterView grMeter;
    ControlCluster cluster;

    juce::TextButton linkButton { "Link" };
    std::unique_ptr<juce::ParameterAttachment> linkAttachment;

    bool deltaListening = false;

    qn::ui::InstancePanel instancePanel;
    juce::TextButton instancesButton { "Instances" };
    juce::Uuid shownId;
    int directoryListenerId = -1;
    juce::Label titleLabel;

    juce::ComboBox hqBox;
    qn::ui::CaptionLabel hqCaption { {}, "HQ" };
    std::unique_ptr<juce::ParameterAttachment> hqAttachment;

    juce::ComboBox themeBox;
    juce::TextButton tooltipButton { "?" };
    juce::TextButton sizeButton;

    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    int tooltipDelayMs = 700;

    ContentAspectConstrainer aspectConstrainer;

private:
    // The processor whose delta this editor switched on; switched off again whatever ends the hold.
    QuarnelLimitAudioProcessor* deltaOwner = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LimitEditor)
};

} // namespace qn::limit::ui
