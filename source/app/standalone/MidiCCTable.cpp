/*
 * Shows a row for each controller heard since the last clear, with its latest value and its mapped
 * target, and offers menus to change the mapping or clear the list. Rows stand in order of first
 * arrival and rowOfController holds each controller's index among them, so the two must change
 * together. Mappings are kept apart in targets, keyed by controller, and may exist before the
 * controller has a row. A choice from the menu is reported through onMappingChanged.
 */
#include "app/standalone/MidiCCTable.h"

#include "theme/LegacyColourSet.h"
#include "theme/ProfileScope.h"

namespace qel
{
namespace
{
enum Column
{
    // Column ids start at 1 because JUCE's table header does not accept 0 as an id.
    controllerColumn = 1,
    nameColumn = 2,
    valueColumn = 3,
    mapColumn = 4
};

bool isTarget (int target)
{
    return target >= 0 && target < ccMapTargetCount;
}
} // namespace

MidiCCTable::MidiCCTable() : MidiTableCard ("CC Monitor")
{
    addColumn ("CC#", controllerColumn, 40);
    addColumn ("Name", nameColumn, 130);
    addColumn ("Value", valueColumn, 60);
    addColumn ("Map", mapColumn, 150);
    table.setModel (this);
    // A right-button press anywhere on the table reaches mouseDown too.
    table.addMouseListener (this, true);
}

MidiCCTable::~MidiCCTable()
{
    // The table keeps plain pointers to this object as listener and model, so both are withdrawn
    // before it goes.
    table.removeMouseListener (this);
    table.setModel (nullptr);
}

void MidiCCTable::setValue (int controller, int value, const juce::String& name)
{
    // If controller 7 arrives first and 74 second, they get rows 0 and 1; a further value for 7
    // overwrites row 0 and redraws only that one.
    if (const auto it = rowOfController.find (controller); it != rowOfController.end())
    {
        auto& row = rows[it->second];
        row.value = value;
        row.name = name;
        table.repaintRow ((int) it->second);
        return;
    }

    // The index is taken before the push, while the size still equals the new row's position: with
    // two rows present it is 2.
    rowOfController[controller] = rows.size();
    rows.push_back ({ controller, value, name });
    table.updateContent();
    table.repaint();
}

void MidiCCTable::setMapping (int controller, int target)
{
    // Does not call onMappingChanged, so a listener that answers that callback by setting the
    // mapping here starts no loop.
    targets[controller] = target;
    table.repaint();
}

void MidiCCTable::clear()
{
    // The mappings in targets stay, so a controller heard again after a clear shows its old
    // target.
    rows.clear();
    rowOfController.clear();
    table.updateContent();
    table.repaint();
}

int MidiCCTable::getMapping (int controller) const
{
    const auto it = targets.find (controller);
    return it != targets.end() ? it->second : (int) CcMapTarget::None;
}

//==============================================================================
std::vector<MenuEntry> MidiCCTable::makeMappingMenu (int controller) const
{
    // A stored number outside 0 to ccMapTargetCount - 1 counts as None when the ticked entry is
    // chosen.
    const int current = isTarget (getMapping (controller)) ? getMapping (controller) : (int) CcMapTarget::None;
    std::vector<MenuEntry> entries;
    // Item ids are the target plus one, because 0 stands for a menu closed without a choice:
    // target 3 becomes item 4, and mappingChosen takes the one off again.
    for (int target = 0; target < ccMapTargetCount; ++target)
        entries.push_back (MenuEntry::item (target + 1, ccMapTargetName (target), true, target == current));
    return entries;
}

void MidiCCTable::showMappingMenu (int controller)
{
    // The answer may come after the card is deleted, when the SafePointer reads null. The
    // controller is captured and not its row, since the rows may be cleared while the menu is
    // open.
    pageDialogs().showMenu ({ makeMappingMenu (controller), nullptr },
                            [safe = juce::Component::SafePointer<MidiCCTable> (this), controller] (int itemId) {
                                if (safe != nullptr)
                                    safe->mappingChosen (controller, itemId);
                            });
}

void MidiCCTable::mappingChosen (int controller, int itemId)
{
    if (itemId <= 0)
        return;

    // Stored before the callback runs, so a listener that asks getMapping already gets the new
    // target.
    targets[controller] = itemId - 1;
    table.repaint();
    if (onMappingChanged)
        onMappingChanged (controller, itemId - 1);
}

void MidiCCTable::showClearMenu()
{
    pageDialogs().showMenu ({ { MenuEntry::item (1, "Clear") }, nullptr },
                            [safe = juce::Component::SafePointer<MidiCCTable> (this)] (int itemId) {
                                if (safe != nullptr && itemId == 1)
                                    safe->clear();
                            });
}

void MidiCCTable::cellClicked (int row, int columnId, const juce::MouseEvent& e)
{
    // A right-button press is the card's own menu (mouseDown), not a mapping.
    if (columnId == mapColumn && juce::isPositiveAndBelow (row, (int) rows.size()) && ! e.mods.isPopupMenu())
        showMappingMenu (rows[(size_t) row].controller);
}

void MidiCCTable::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isPopupMenu())
        return;

    // The header's right-click menu lists its columns; that one stays the header's.
    auto& header = table.getHeader();
    if (e.eventComponent == &header || header.isParentOf (e.eventComponent))
        return;

    showClearMenu();
}

//==============================================================================
juce::String MidiCCTable::getCellText (int row, int columnId) const
{
    // A row number outside the list gives empty text instead of a read past the end.
    if (! juce::isPositiveAndBelow (row, (int) rows.size()))
        return {};

    const auto& r = rows[(size_t) row];
    switch (columnId)
    {
        case controllerColumn: return juce::String (r.controller);
        case nameColumn: return r.name;
        case valueColumn: return juce::String (r.value);
        case mapColumn: return ccMapTargetName (getMapping (r.controller));
        default: return {};
    }
}

juce::Colour MidiCCTable::getCellColour (int row, int columnId) const
{
    const auto& colours = published();
    if (columnId != mapColumn)
        return colours.shellText;

    // The bounds test comes first and shields the lookup; a row outside the list is drawn dimmed
    // like an unmapped one.
    const bool mapped = juce::isPositiveAndBelow (row, (int) rows.size())
                        && getMapping (rows[(size_t) row].controller) != (int) CcMapTarget::None;
    return mapped ? colours.shellAccent : colours.shellTextDim;
}

int MidiCCTable::getNumRows()
{
    return (int) rows.size();
}

void MidiCCTable::resized()
{
    QEL_PROFILE_SCOPE ("MidiCCTable::resized");
    layoutCard();
}

void MidiCCTable::paint (juce::Graphics& g)
{
    QEL_PROFILE_SCOPE ("MidiCCTable::paint");
    paintCard (g);
}
} // namespace qel
