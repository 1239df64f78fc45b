#pragma once

#include "engine/InstanceRow.h"
#include "ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace qn::ui
{

/** The side list of the live instances of one product: one row per InstanceRow from the owner's
    provider, marking the instance the editor shows and the editor's own instance. Rows are picked
    by click or keyboard and renamed inline; the owner receives the choices through onSelect and
    onRename. Keeps a pointer to the owner's Theme. */
class InstancePanel : public juce::Component
{
public:
    /** One listed instance; reused across refreshes while its instance stays listed. */
    class RowComponent : public juce::Component, private juce::TextEditor::Listener
    {
    public:
        RowComponent (InstancePanel& panel, const Theme& theme);
        ~RowComponent() override;

        [[nodiscard]] const juce::Uuid& getId() const noexcept { return id; }
        [[nodiscard]] const juce::String& getLabel() const noexcept { return label; }
        [[nodiscard]] bool isSelected() const noexcept { return selected; }
        [[nodiscard]] bool isCurrentInstance() const noexcept { return isCurrent; }

        /** The open inline rename field, or null. */
        [[nodiscard]] juce::TextEditor* getRenameField() const noexcept { return renameField.get(); }

        /** Opens the inline rename field over the row with the label selected. */
        void startRenaming();

        void mouseDown (const juce::MouseEvent&) override;
        void mouseDoubleClick (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;
        void resized() override;

    private:
        friend class InstancePanel;

        void textEditorReturnKeyPressed (juce::TextEditor&) override;
        void textEditorEscapeKeyPressed (juce::TextEditor&) override;
        void textEditorFocusLost (juce::TextEditor&) override;
        void commitRename();
        void cancelRename();
        void showContextMenu();

        InstancePanel& panel;
        const Theme* theme;
        juce::Uuid id;
        juce::String label;
        bool isThisInstance = false;
        bool isCurrent = false;
        bool selected = false;
        std::unique_ptr<juce::TextEditor> renameField;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RowComponent)
    };

    explicit InstancePanel (const Theme& theme);
    ~InstancePanel() override;

    /** The user picked an instance. */
    std::function<void (juce::Uuid)> onSelect;
    /** The user committed a label (trimmed; possibly empty or unchanged). */
    std::function<void (juce::Uuid, juce::String)> onRename;

    /** Sets the source of the rows; refresh() calls it. */
    void setRowsProvider (std::function<std::vector<qn::directory::InstanceRow>()> provider);

    /** Fetches the rows again and rebuilds the list. */
    void refresh();

    /** Marks the instance the editor shows. */
    void setCurrentInstance (juce::Uuid id);

    /** Selects a row by index (-1 for none), as the arrow keys do. */
    void setSelectedRow (int index);

    /** Repaints every row and the panel, after a theme change. */
    void repaintAll();

    [[nodiscard]] int getSelectedRow() const noexcept { return selected; }
    [[nodiscard]] int getNumRows() const noexcept { return (int) rowComponents.size(); }
    [[nodiscard]] RowComponent* getRow (int index) const noexcept;

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;

private:
    void rebuildRows();

    const Theme* theme;
    std::function<std::vector<qn::directory::InstanceRow>()> rowsProvider;
    std::vector<qn::directory::InstanceRow> rows;
    juce::Uuid current;
    std::vector<std::unique_ptr<RowComponent>> rowComponents;
    int selected = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstancePanel)
};

} // namespace qn::ui
