#pragma once

#include "app/CcMapTarget.h"
#include "app/standalone/MidiTableCard.h"
#include "pages/PageDialogs.h"

#include <functional>
#include <map>
#include <vector>

namespace qel
{
// The "CC Monitor" card: every controller received, in order of first arrival, with its short
// name and last value, and the target it is mapped to. A click in the Map column picks a
// target; the owner holds and applies the mapping.
class MidiCCTable : public MidiTableCard
{
public:
    MidiCCTable();
    ~MidiCCTable() override;

    std::function<void (int controller, int target)> onMappingChanged;

    struct Row
    {
        int controller = 0;
        int value = 0;
        juce::String name;
    };

    void setValue (int controller, int value, const juce::String& name);
    // Shows a mapping the owner already holds; reports nothing.
    void setMapping (int controller, int target);
    // Empties the rows; the shown targets stay, as the mappings stay in force.
    void clear() override;

    const std::vector<Row>& getRows() const noexcept { return rows; }
    // The stored target, or None for a controller without one.
    int getMapping (int controller) const;

    // The five targets, the current one ticked; item ids are target + 1.
    std::vector<MenuEntry> makeMappingMenu (int controller) const;
    // Opens that menu at the mouse; a choice reaches mappingChosen.
    void showMappingMenu (int controller);
    // A menu's outcome: item id r > 0 maps the controller to r - 1; 0 (dismissed) does nothing.
    void mappingChosen (int controller, int itemId);

    juce::String getCellText (int row, int columnId) const override;
    juce::Colour getCellColour (int row, int columnId) const override;

    // TableListBoxModel
    int getNumRows() override;
    void cellClicked (int row, int columnId, const juce::MouseEvent&) override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void showClearMenu();

    std::vector<Row> rows;
    std::map<int, size_t> rowOfController;
    std::map<int, int> targets;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiCCTable)
};
} // namespace qel
