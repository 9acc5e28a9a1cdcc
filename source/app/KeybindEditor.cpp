/*
 * Shows the key bindings as rows grouped under headings, and lets the user rebind an action by
 * clicking its key cap and pressing a key. rebuild makes the headings and rows from KeybindMap,
 * and resized places them with the same section layout that sets the height. A click passes from
 * the row to the content, which remembers the action until keyPressed writes the new key to the
 * map or cancels. Rows keep no key of their own but read the map again, so the map must be written
 * before a label is refreshed.
 */
#include "app/KeybindEditor.h"

#include "stores/KeybindMap.h"
#include "theme/LegacyColourSet.h"
#include "theme/ProfileScope.h"
#include "theme/ThemeFonts.h"
#include "ui/CardDrawing.h"

#include <algorithm>

namespace qel
{
namespace
{
constexpr const char* captureText = "[press key...]";

// The comparison is exact and the list is lower case, so "On" doesn't count as a joining word.
bool isJoiningWord (const juce::String& word)
{
    static const char* const words[] = { "a", "an", "and", "of", "on", "or", "the", "to" };
    return std::any_of (std::begin (words), std::end (words), [&word] (const char* w) { return word == w; });
}

juce::Font appFont (float height, bool bold)
{
    auto font = getAppFont (height);
    return bold ? font.boldened() : font;
}

// With clicks passing through the label, the component underneath gets the mouse events, with
// positions in its own coordinates.
void makeClickThrough (juce::Label& label)
{
    label.setInterceptsMouseClicks (false, false);
    label.setJustificationType (juce::Justification::centredLeft);
}
} // namespace

// Capitalises the first letter of each word but leaves joining words alone unless they come first:
// "go to the next tab" becomes "Go to the Next Tab". Other letters keep their case, so "MIDI"
// survives.
juce::String toTitleCase (const juce::String& text)
{
    juce::String result;
    int start = 0;
    bool first = true;
    const int length = text.length();

    // Runs one step past the last character, so that the final word is flushed like those that end
    // at a space. Repeated spaces give empty words and are kept.
    for (int i = 0; i <= length; ++i)
    {
        if (i < length && text[i] != ' ')
            continue;

        auto word = text.substring (start, i);
        if (word.isNotEmpty() && (first || ! isJoiningWord (word)))
            word = word.substring (0, 1).toUpperCase() + word.substring (1);

        if (! first)
            result << ' ';
        result << word;
        first = false;
        start = i + 1;
    }
    return result;
}

// Stacks the sections in order, in two columns from 760 px up. A section takes 36 px for its
// heading and margins plus 30 per action, with 12 px between sections. For counts 5, 3, 4 at width
// 800 the columns are 394 wide and the total is 198 + 138 + 168 = 504. The first section ends at
// 186; the second would have its middle at 198 + 63 = 261, past 252, so it opens the second column
// at x = 406, and the third follows it at y = 138.
std::vector<juce::Rectangle<int>> layoutKeybindSections (const std::vector<int>& actionsPerSection, int width)
{
    const int columns = width >= 760 ? 2 : 1;
    const int columnWidth = columns == 1 ? width : (width - 12) / 2;

    int total = 0;
    for (const int count : actionsPerSection)
        total += 36 + 30 * count + 12;

    std::vector<juce::Rectangle<int>> result;
    int column = 0, y = 0;
    for (const int count : actionsPerSection)
    {
        const int height = 36 + 30 * count;
        // Moves on when the section's middle would fall beyond an equal share of the total. The y
        // > 0 test keeps a tall first section from leaving its column empty.
        if (column + 1 < columns && y > 0 && y + height / 2 > total / columns)
        {
            ++column;
            y = 0;
        }
        result.emplace_back ((columnWidth + 12) * column, y, columnWidth, height);
        y += height + 12;
    }
    return result;
}

//==============================================================================
SectionHeader::SectionHeader (const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (appFont (14.0f, true));
    makeClickThrough (label);
    setInterceptsMouseClicks (false, false);
    addAndMakeVisible (label);
    // Gives the label its colour now; later calls come when the look changes.
    lookAndFeelChanged();
}

void SectionHeader::resized() { label.setBounds (getLocalBounds()); }

void SectionHeader::lookAndFeelChanged() { label.setColour (juce::Label::textColourId, published().shellText); }

//==============================================================================
KeybindRow::KeybindRow (const std::string& id, bool canEdit) : actionId (id), editable (canEdit)
{
    const auto& map = KeybindMap::getInstance();
    // An id the map doesn't know leaves the description blank.
    if (const auto* action = map.findAction (actionId))
        descriptionLabel.setText (toTitleCase (action->description), juce::dontSendNotification);
    descriptionLabel.setFont (appFont (13.0f, false));
    makeClickThrough (descriptionLabel);

    keyLabel.setFont (appFont (12.0f, true));
    makeClickThrough (keyLabel);
    // Must follow makeClickThrough, which sets left justification.
    keyLabel.setJustificationType (juce::Justification::centred);
    refreshKeyLabel();

    applyColours();
    addAndMakeVisible (descriptionLabel);
    addAndMakeVisible (keyLabel);
}

// Leaving capture takes the text from the map, which restores the old key after a cancel and shows
// the new one after a change.
void KeybindRow::setCapturing (bool shouldCapture)
{
    capturing = shouldCapture;
    if (capturing)
        keyLabel.setText (captureText, juce::dontSendNotification);
    else
        refreshKeyLabel();
    repaint();
}

void KeybindRow::refreshKeyLabel()
{
    keyLabel.setText (keyPressDisplayText (KeybindMap::getInstance().getKeyPress (actionId)), juce::dontSendNotification);
}

void KeybindRow::resized()
{
    QEL_PROFILE_SCOPE ("KeybindRow::resized");
    const int width = getWidth();
    // The key cap takes up to 120 px at the right and wins over the description: at width 300 they
    // get 120 and 180, at width 80 the cap gets everything.
    const int cap = width <= 0 ? 0 : std::min (width, 120);
    keyLabel.setBounds (width - cap, 4, cap, std::max (getHeight() - 8, 0));
    descriptionLabel.setBounds (0, 0, width - cap, getHeight());
}

void KeybindRow::paint (juce::Graphics& g)
{
    QEL_PROFILE_SCOPE ("KeybindRow::paint");
    const auto& colours = published();
    const auto cap = getKeyCapBounds().toFloat();

    if (capturing)
        g.setColour (colours.shellAccent);
    else if (editable && isMouseOver (true))
        g.setColour (colours.shellAccent.withAlpha (0.35f));
    else
        g.setColour (colours.shellCard);
    g.fillRect (cap);

    g.setColour (editable ? colours.shellBorder : colours.shellBorder.withAlpha (0.45f));
    g.drawRect (cap, 2.0f);
}

void KeybindRow::mouseUp (const juce::MouseEvent& event)
{
    // The release must land on the key cap; a click on the description does nothing.
    if (editable && getKeyCapBounds().contains (event.getPosition()) && onClick)
        onClick (actionId);
}

void KeybindRow::lookAndFeelChanged() { applyColours(); }

void KeybindRow::applyColours()
{
    const auto& colours = published();
    descriptionLabel.setColour (juce::Label::textColourId, colours.shellText);
    // Actions that keep their keys show them dimmed.
    keyLabel.setColour (juce::Label::textColourId, editable ? colours.shellText : colours.shellTextDim);
}

//==============================================================================
KeybindEditorContent::KeybindEditorContent() = default;

KeybindEditorContent::~KeybindEditorContent() = default;

void KeybindEditorContent::rebuild()
{
    // Has to come before the rows are cleared, because capturingRow points at one of them.
    if (! captureId.empty())
        endCapture (false);

    removeAllChildren();
    rows.clear();
    headers.clear();
    actionsPerSection.clear();

    std::string previousCategory;
    for (const auto& action : KeybindMap::getInstance().getActions())
    {
        // A section starts whenever the category differs from the previous action's, so a category
        // that comes back later gets a second heading. The empty() test opens a section for the
        // first action even if its category is blank, which back() below relies on.
        if (actionsPerSection.empty() || action.category != previousCategory)
        {
            auto header = std::make_unique<SectionHeader> (toTitleCase (juce::String (action.category)));
            addAndMakeVisible (*header);
            headers.push_back (std::move (header));
            actionsPerSection.push_back (0);
            previousCategory = action.category;
        }
        ++actionsPerSection.back();

        auto row = std::make_unique<KeybindRow> (action.id, action.editable);
        row->onClick = [this] (const std::string& id) { beginCapture (id); };
        addAndMakeVisible (*row);
        rows.push_back (std::move (row));
    }

    updateHeight();
}

std::vector<juce::Rectangle<int>> KeybindEditorContent::computeSectionLayout (int width) const
{
    return layoutKeybindSections (actionsPerSection, width);
}

// The height is the bottom of the lowest section in either column, 294 for the 5, 3, 4 example
// above, and at least 1 when there are no actions.
void KeybindEditorContent::updateHeight()
{
    int height = 0;
    for (const auto& section : computeSectionLayout (getWidth()))
        height = std::max (height, section.getBottom());
    height = std::max (height, 1);
    if (height != getHeight())
        setSize (getWidth(), height);
}

void KeybindEditorContent::refreshKeyLabels()
{
    for (const auto& row : rows)
        row->refreshKeyLabel();
}

KeybindRow* KeybindEditorContent::findRow (const std::string& actionId) const
{
    for (const auto& row : rows)
        if (row->getActionId() == actionId)
            return row.get();
    return nullptr;
}

void KeybindEditorContent::beginCapture (const std::string& actionId)
{
    // Ends a capture already under way, so only one row shows the prompt.
    if (! captureId.empty())
        endCapture (false);

    captureId = actionId;
    capturingRow = findRow (actionId);
    if (capturingRow != nullptr)
        capturingRow->setCapturing (true);
    // Key presses reach keyPressed only while the focus is on this component or inside it.
    grabKeyboardFocus();
}

void KeybindEditorContent::endCapture (bool changed)
{
    if (capturingRow != nullptr)
    {
        capturingRow->setCapturing (false);
        if (changed)
            capturingRow->refreshKeyLabel();
        capturingRow = nullptr;
    }
    // The empty id is what tells keyPressed that no capture is running.
    captureId.clear();
}

bool KeybindEditorContent::keyPressed (const juce::KeyPress& key)
{
    if (captureId.empty())
        return false;

    // Only the key code is compared, so Escape cancels with modifiers held too, and can't be bound
    // here.
    if (key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        endCapture (false);
        return true;
    }

    // Ctrl combinations stay the window's shortcuts (tabs, undo): never bound here.
    if (key.getModifiers().isCtrlDown())
        return false;

    // The id is needed before endCapture clears it. The callback comes last, when the map is up to
    // date and the capture is over.
    KeybindMap::getInstance().setKeyPress (captureId, key);
    endCapture (true);
    if (onBindingChanged)
        onBindingChanged();
    return true;
}

void KeybindEditorContent::resized()
{
    QEL_PROFILE_SCOPE ("KeybindEditorContent::resized");
    // Kept for paint, which draws a panel behind each section.
    sections = computeSectionLayout (getWidth());

    // Counts on across sections, since rows is one flat list in the order rebuild made it.
    size_t next = 0;
    for (size_t s = 0; s < sections.size() && s < headers.size(); ++s)
    {
        const auto& r = sections[s];
        const int x = r.getX() + 10, w = std::max (r.getWidth() - 20, 0);
        int y = r.getY() + 5;
        // Heights are cut to what is left, so nothing spills over the 5 px margins. With two
        // actions the section is 96 high, leaving 86: 26 for the heading and 30 for each row.
        int left = std::max (r.getHeight() - 10, 0);

        const int headerHeight = std::min (left, 26);
        headers[s]->setBounds (x, y, w, headerHeight);
        y += headerHeight;
        left -= headerHeight;

        for (int i = 0; i < actionsPerSection[s] && next < rows.size(); ++i, ++next)
        {
            const int rowHeight = std::min (left, 30);
            rows[next]->setBounds (x, y, w, rowHeight);
            y += rowHeight;
            left -= rowHeight;
        }
    }
}

void KeybindEditorContent::paint (juce::Graphics& g)
{
    QEL_PROFILE_SCOPE ("KeybindEditorContent::paint");
    for (const auto& section : sections)
        ui::drawInsetPanel (g, section.toFloat());
}
} // namespace qel
