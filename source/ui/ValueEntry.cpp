/*
 * Runs the popup text editor and turns what was typed into a value of the control. open() commits
 * any earlier editor, creates a new one over the owner and registers it in a process-wide weak
 * reference; the editor then ends through close() or through its owner's deletion, and deletes
 * itself later from the message loop. openForValue() adds the number handling: parseTypedValue()
 * first compares the text with what the control's formatter shows, then reads a number and works
 * backwards from the formatter's output to the value behind it.
 */
#include "ui/ValueEntry.h"

#include "theme/LegacyColourSet.h"
#include "theme/ProfileScope.h"
#include "theme/ThemeFonts.h"
#include "theme/ThemeTokens.h"

#include <cmath>
#include <vector>

namespace qel::ui
{

namespace
{

using UnitFamily = ValueEntry::UnitFamily;

juce::String formatWith (const ValueEntry::ValueSpec& valueSpec, double v)
{
    return valueSpec.formatter ? valueSpec.formatter (v) : juce::String (v);
}

// Lets "1.5khz" match a displayed "1.5 kHz".
juce::String normalisedForMatch (const juce::String& text)
{
    return text.toLowerCase().removeCharacters (" ");
}

// A number of family `from` expressed in family `to`; times and frequencies are reciprocal.
std::optional<double> convertInto (double number, UnitFamily from, UnitFamily to)
{
    // A number without a family passes unchanged. Between time and frequency 0.02 s becomes 50 Hz;
    // zero, or a pair such as decibels and hertz, has no conversion.
    if (from == to || from == UnitFamily::none || to == UnitFamily::none)
        return number;

    const bool reciprocal = (from == UnitFamily::time && to == UnitFamily::frequency)
                            || (from == UnitFamily::frequency && to == UnitFamily::time);
    if (! reciprocal || number == 0.0)
        return std::nullopt;

    return 1.0 / number;
}

struct Reading
{
    double number;
    UnitFamily family;
};

// How the formatter shows the range: its unit family and whether the shown number is
// proportional to the value.
class DisplayModel
{
public:
    DisplayModel (const ValueEntry::ValueSpec& specIn, double loIn, double hiIn)
        : valueSpec (specIn), lo (loIn), hi (hiIn)
    {
        struct Pair
        {
            double u, n;
        };
        std::vector<Pair> kept;

        // Samples from the top down, so the first usable reading, normally the maximum's, decides
        // the family the others must share.
        for (double proportion : { 1.0, 0.75, 0.5, 0.25, 0.0 })
        {
            const double u = lo + (hi - lo) * proportion;
            const auto read = ValueEntry::parseNumberWithUnit (formatWith (valueSpec, u));

            // Zeros are skipped because the value-to-display ratio below divides by the shown
            // number and a zero value says nothing about scale.
            if (! read || u == 0.0 || read->number == 0.0)
                continue;

            if (! kept.empty() && read->family != family)
                continue;

            if (kept.empty())
                family = read->family;

            kept.push_back ({ u, read->number });
        }

        anyKept = ! kept.empty();

        if (anyKept)
        {
            ratio = kept.front().u / kept.front().n;
            linear = ratio > 0.0;

            // The 3 percent tolerance absorbs rounding in the displayed text. A range of 0 to 1
            // shown as 0% to 100% gives 0.01 at the samples and counts as linear; a logarithmic
            // display does not.
            for (const auto& pair : kept)
                if (std::abs (pair.u / pair.n - ratio) > 0.03 * std::abs (ratio))
                    linear = false;
        }
    }

    // Text that holds no number, or one that cannot be converted to the display's family, counts
    // as 0.
    double displayAt (double proportion) const
    {
        const auto read = ValueEntry::parseNumberWithUnit (formatWith (valueSpec, lo + (hi - lo) * proportion));
        if (! read)
            return 0.0;

        return convertInto (read->number, read->family, family).value_or (0.0);
    }

    // Middle of the run of proportions whose display equals the target (or the crossing).
    double proportionShowing (double target) const
    {
        // The search assumes that the display moves in one direction across the range; this picks
        // which one.
        const bool rising = displayAt (1.0) >= displayAt (0.0);

        // A rounded display shows the same number over a stretch of proportions. The inclusive
        // search finds the upper edge of that stretch and the exclusive one the lower edge: if
        // "50" is shown from 0.495 to 0.505, their mean is 0.5.
        auto bisect = [&] (bool inclusive) {
            double low = 0.0, high = 1.0;

            for (int i = 0; i < 48; ++i)
            {
                const double m = (low + high) * 0.5;
                const double d = displayAt (m);
                const bool passes = inclusive ? (rising ? d <= target : d >= target)
                                              : (rising ? d < target : d > target);
                (passes ? low : high) = m;
            }

            return (low + high) * 0.5;
        };

        return (bisect (true) + bisect (false)) * 0.5;
    }

    const ValueEntry::ValueSpec& valueSpec;
    const double lo, hi;
    UnitFamily family = UnitFamily::none;
    bool anyKept = false;
    bool linear = false;
    double ratio = 0.0;
};

// The weak reference becomes null when the editor is deleted, so it does not keep a stale pointer.
juce::WeakReference<juce::Component>& activeEditorRef()
{
    static juce::WeakReference<juce::Component> active;
    return active;
}

} // namespace

//==============================================================================
ValueEntry::Editor::Editor (juce::Component& ownerIn, std::function<void (const juce::String&)> onCommit)
    : owner (&ownerIn), commitCallback (std::move (onCommit))
{
    // JUCE applies the font and text colour to text added afterwards, so this has to run before
    // open() sets the initial text.
    applyAppearance();

    setJustification (juce::Justification::centred);
    setIndents (2, 1);
    setSelectAllWhenFocused (true);

    onReturnKey = [this] { close (true); };
    onEscapeKey = [this] { close (false); };
    // Clicking away commits, just like Return; Escape is the key that discards.
    onFocusLost = [this] { close (true); };

    ownerIn.addComponentListener (this);
}

void ValueEntry::Editor::applyAppearance()
{
    const auto& colours = published();
    setColour (juce::TextEditor::backgroundColourId, ThemeTokens::getInstance().getColour ("textEditor.backgroundActive"));
    setColour (juce::TextEditor::textColourId, colours.shellText);
    setColour (juce::TextEditor::highlightColourId, colours.shellAccent);
    setColour (juce::TextEditor::highlightedTextColourId, juce::Colour (0xffffffffu));
    setColour (juce::TextEditor::outlineColourId, colours.shellBorder);
    setColour (juce::TextEditor::focusedOutlineColourId, colours.shellAccent);
    setFont (getMonoFont (13.0f));
}

ValueEntry::Editor::~Editor()
{
    if (auto* o = owner.get())
        o->removeComponentListener (this);

    if (activeEditorRef().get() == this)
        activeEditorRef() = nullptr;
}

// The weak reference makes the delayed delete do nothing if the editor has already gone by then.
void ValueEntry::Editor::postDeletion()
{
    // close() runs inside the editor's own key and focus handling: delete it later.
    juce::MessageManager::callAsync ([safe = juce::WeakReference<juce::Component> (this)] { delete safe.get(); });
}

void ValueEntry::Editor::close (bool commit)
{
    if (closing)
        return;

    // Set before the editor is hidden and removed: a resulting focus loss asks for close(true),
    // which would otherwise turn an Escape into a commit.
    closing = true;

    // Cleared before the callback runs, so a callback that opens another editor does not find this
    // one still active.
    if (activeEditorRef().get() == this)
        activeEditorRef() = nullptr;

    const auto text = getText();
    // Moved to a local so that it can be called last, when the editor no longer needs its own
    // state.
    auto callback = std::move (commitCallback);
    commitCallback = nullptr;

    // After a click on another control the focus belongs there, not back on the owner.
    const auto* focused = juce::Component::getCurrentlyFocusedComponent();
    // Must be worked out before setVisible (false), since hiding the editor can itself move the
    // focus.
    const bool focusTakenElsewhere = focused != nullptr && focused != this && ! isParentOf (focused);

    setVisible (false);

    if (auto* o = owner.get())
    {
        o->removeComponentListener (this);
        o->removeChildComponent (this);

        if (! focusTakenElsewhere && o->getWantsKeyboardFocus() && o->isShowing())
            o->grabKeyboardFocus();
    }

    postDeletion();

    // The callback comes last because it may delete the owner; nothing after it touches the owner
    // or the editor.
    if (commit && callback)
        callback (text);
}

void ValueEntry::Editor::componentBeingDeleted (juce::Component& component)
{
    // The typed text is discarded: the callback may point into the dying owner.
    commitCallback = nullptr;
    // Makes any later close() return at once, for instance from a focus loss while the owner is
    // torn down.
    closing = true;

    if (activeEditorRef().get() == this)
        activeEditorRef() = nullptr;

    component.removeComponentListener (this);
    // The editor leaves the dying owner here and lives on without a parent until the delayed
    // deletion.
    component.removeChildComponent (this);
    owner = nullptr;

    postDeletion();
}

//==============================================================================
ValueEntry::Editor* ValueEntry::getActiveEditor()
{
    return dynamic_cast<Editor*> (activeEditorRef().get());
}

void ValueEntry::open (juce::Component& owner, juce::Rectangle<int> area, const juce::String& initialText,
                       std::function<void (const juce::String&)> onCommit)
{
    QEL_PROFILE_SCOPE ("ValueEntry::open");

    if (auto* previous = getActiveEditor())
    {
        // Committing runs the previous editor's callback, which can rebuild the interface and
        // delete the new owner.
        const juce::Component::SafePointer<juce::Component> ownerAlive (&owner);
        previous->close (true);

        // The previous editor's callback may have removed this control.
        if (ownerAlive == nullptr)
            return;
    }

    // The parent does not take ownership of a child component in JUCE; the editor frees itself
    // through postDeletion().
    auto* editor = new Editor (owner, std::move (onCommit));
    activeEditorRef() = editor;

    editor->setText (initialText, false);
    // The area is in the owner's own coordinates, since the editor becomes its child.
    editor->setBounds (placeEditor (area, owner.getLocalBounds()));
    owner.addAndMakeVisible (editor);
    // Focus can be taken only once the editor is a visible child, so this follows
    // addAndMakeVisible().
    editor->grabKeyboardFocus();
    editor->selectAll();
}

void ValueEntry::openForValue (juce::Component& owner, juce::Rectangle<int> area, ValueSpec valueSpec,
                               std::function<void (double)> onCommit)
{
    // Formatted before valueSpec is moved into the callback below. Text that cannot be read as a
    // value later ends without calling onCommit.
    const auto initialText = formatWith (valueSpec, valueSpec.value);

    open (owner, area, initialText, [valueSpec = std::move (valueSpec), onCommit = std::move (onCommit)] (const juce::String& text) {
        if (const auto value = parseTypedValue (text, valueSpec))
            if (onCommit)
                onCommit (*value);
    });
}

//==============================================================================
std::optional<ValueEntry::ParsedNumber> ValueEntry::parseNumberWithUnit (const juce::String& text)
{
    // Reads an optional sign, digits with one decimal separator, then a unit. "1,5 kHz" becomes
    // 1500 with family frequency and factor 1000; "-" alone gives nothing.
    const auto s = text.trim().toLowerCase();
    const int length = s.length();
    int index = 0;

    juce::String numberText;

    if (length > 0 && (s[0] == '+' || s[0] == '-'))
    {
        numberText << juce::String::charToString (s[0]);
        ++index;
    }

    bool anyDigit = false;
    bool separatorSeen = false;

    for (; index < length; ++index)
    {
        const auto c = s[index];

        if (c >= '0' && c <= '9')
        {
            anyDigit = true;
            numberText << juce::String::charToString (c);
        }
        else if ((c == '.' || c == ',') && ! separatorSeen)
        {
            // A comma is stored as a dot, which getDoubleValue() expects. A second separator ends
            // the number, so "1.234,5" reads as 1.234.
            separatorSeen = true;
            numberText << ".";
        }
        else
        {
            break;
        }
    }

    if (! anyDigit)
        return std::nullopt;

    ParsedNumber result;
    result.number = numberText.getDoubleValue();

    const auto unitText = s.substring (index).trim().removeCharacters (" ");

    // An unknown unit is not an error: the number stays unscaled and hasUnit stays false, so the
    // caller treats it as a bare number.
    for (const auto& row : unitTable)
    {
        if (unitText == row.text)
        {
            result.number *= row.factor;
            result.family = row.family;
            result.factor = row.factor;
            result.hasUnit = true;
            break;
        }
    }

    return result;
}

std::optional<double> ValueEntry::parseTypedValue (const juce::String& text, const ValueSpec& valueSpec)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return std::nullopt;

    const double lo = juce::jmin (valueSpec.min, valueSpec.max);
    const double hi = juce::jmax (valueSpec.min, valueSpec.max);
    const auto typed = normalisedForMatch (trimmed);

    // A text the control itself shows for one of its values selects that value.
    {
        // The current value precedes the stepped ones, so committing unchanged text keeps it
        // exact: 0.503 shown as "50%" stays 0.503 unless an end of the range shows the same text.
        // This also lets words work, such as a formatter's "Off".
        std::vector<double> candidates { lo, hi, valueSpec.value };

        // A step too small to move a value of this size would never reach the end.
        if (valueSpec.step > 0.0 && (hi - lo) / valueSpec.step <= 512.0)
            for (double c = lo; c <= hi + valueSpec.step * 0.5 && c + valueSpec.step > c; c += valueSpec.step)
                candidates.push_back (c);

        // The loop above may overshoot by up to half a step so that summed rounding errors do not
        // lose the top value; the clamp pulls such a candidate back.
        for (double c : candidates)
            if (normalisedForMatch (formatWith (valueSpec, c)) == typed)
                return juce::jlimit (lo, hi, c);
    }

    const auto parsed = parseNumberWithUnit (trimmed);
    if (! parsed)
        return std::nullopt;

    const DisplayModel display (valueSpec, lo, hi);

    std::vector<Reading> readings;

    if (parsed->hasUnit)
    {
        readings.push_back ({ parsed->number, parsed->family });
    }
    else if (const auto shown = parseNumberWithUnit (formatWith (valueSpec, valueSpec.value)); shown && shown->hasUnit)
    {
        // A bare number is read in the unit the control shows now, then in the family's other scales.
        readings.push_back ({ parsed->number * shown->factor, shown->family });

        if (shown->family == UnitFamily::time)
        {
            readings.push_back ({ parsed->number * 0.001, shown->family });
            readings.push_back ({ parsed->number * 1.0, shown->family });
        }
        else if (shown->family == UnitFamily::frequency)
        {
            readings.push_back ({ parsed->number * 1.0, shown->family });
            readings.push_back ({ parsed->number * 1000.0, shown->family });
        }
    }
    else
    {
        // With no unit on either side, the number is compared directly with what the control
        // displays.
        readings.push_back ({ parsed->number, UnitFamily::none });
    }

    const double d0 = display.displayAt (0.0);
    const double d1 = display.displayAt (1.0);
    const double dmin = juce::jmin (d0, d1);
    const double dmax = juce::jmax (d0, d1);
    const bool rising = d1 >= d0;

    double r2 = display.ratio;
    if (display.linear)
    {
        // Snaps a ratio within about 2 percent of a power of ten, to undo rounding in the display.
        // A maximum of 0.996 shown as "100%" gives 0.00996, which becomes 0.01, so typing 50
        // yields 0.5 and not 0.498.
        const double exponent = std::log10 (display.ratio);
        const double rounded = std::round (exponent);
        if (std::abs (exponent - rounded) < 0.01)
            r2 = std::pow (10.0, rounded);
    }

    std::optional<double> firstOutside;

    for (const auto& reading : readings)
    {
        const auto number = convertInto (reading.number, reading.family, display.family);
        if (! number)
            continue;

        double v;
        // If no sample gave a usable number, the typed one is taken as the value itself. A linear
        // display is scaled, and others are searched; a number beyond both displayed ends is
        // placed just outside the matching end of the range, to be clamped later. On a falling
        // display a number that is too small belongs to the high end.
        if (! display.anyKept)
            v = *number;
        else if (display.linear)
            v = r2 * *number;
        else if (*number < d0 && *number < d1)
            v = rising ? lo - 1.0 : hi + 1.0;
        else if (*number > d0 && *number > d1)
            v = rising ? hi + 1.0 : lo - 1.0;
        else
            v = lo + (hi - lo) * display.proportionShowing (*number);

        if (v < lo || v > hi)
        {
            // Keeps the earliest out-of-range result, because the readings are in order of
            // preference.
            if (! firstOutside)
                firstOutside = v;
            continue;
        }

        if (! firstOutside)
            return v;

        // A later scale wins over an out-of-range first reading only when that reading
        // lay far (a factor of ten) outside what the control shows.
        const auto& first = readings.front();
        const auto firstShown = convertInto (first.number, first.family, display.family);
        if (! firstShown)
            return v;

        const double f = *firstShown;
        // With 20 Hz to 20 kHz and "2.00 kHz" showing, a typed 440 first means 440000 Hz, over ten
        // times the maximum, so the reading of 440 Hz wins. A typed 50 means 50000 Hz, which is
        // not that far out, so the result is clamped to 20000.
        if ((f > dmax && (dmax <= 0.0 || f >= 10.0 * dmax))
            || (f < dmin && (f <= 0.0 || dmin >= 10.0 * f)))
            return v;
    }

    // Nothing is returned when no reading could be converted, such as "5 db" for a control that
    // shows hertz.
    if (firstOutside)
        return juce::jlimit (lo, hi, *firstOutside);

    return std::nullopt;
}

juce::Rectangle<int> ValueEntry::placeEditor (juce::Rectangle<int> area, juce::Rectangle<int> ownerBounds)
{
    // Small areas grow about their centre to at least 48 by 20, then shift inside the owner. A 30
    // by 16 area at 0, 0 would start at -9, -2, and is moved back to 0, 0.
    const int w2 = juce::jmax (area.getWidth(), 48);
    const int h2 = juce::jmax (area.getHeight(), 20);
    const int x2 = area.getX() + (area.getWidth() - w2) / 2;
    const int y2 = area.getY() + (area.getHeight() - h2) / 2;

    const int px = ownerBounds.getX(), py = ownerBounds.getY();
    const int pw = ownerBounds.getWidth(), ph = ownerBounds.getHeight();

    // The inner jmax handles an owner narrower than the editor: it is pinned to the left edge and
    // its width is cut below.
    const int x3 = x2 < px ? px : juce::jmin (x2, px + juce::jmax (pw - w2, 0));
    const int y3 = y2 < py ? py : juce::jmin (y2, py + juce::jmax (ph - h2, 0));

    return { x3, y3, juce::jmin (w2, pw), juce::jmin (h2, ph) };
}

} // namespace qel::ui
