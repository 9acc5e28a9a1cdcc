#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <optional>

namespace qel::ui
{

// The one popup text editor through which any control takes a typed value.
// At most one editor is open in the process; opening another commits the first.
class ValueEntry
{
public:
    ValueEntry() = delete;

    struct ValueSpec
    {
        double min = 0.0;
        double max = 1.0;
        double step = 0.0;
        double value = 0.0;
        std::function<juce::String (double)> formatter; // empty: juce::String (double)
    };

    enum class UnitFamily
    {
        none = 0,
        time = 1,      // seconds
        frequency = 2, // hertz
        percent = 3,
        decibel = 4,
        cents = 5,
        semitones = 6
    };

    struct ParsedNumber
    {
        double number = 0.0; // already multiplied by the unit's factor
        UnitFamily family = UnitFamily::none;
        double factor = 1.0;
        bool hasUnit = false;
    };

    struct UnitRow
    {
        const char* text;
        UnitFamily family;
        double factor;
    };

    static constexpr std::array<UnitRow, 16> unitTable { {
        { "ms", UnitFamily::time, 0.001 },
        { "s", UnitFamily::time, 1.0 },
        { "sec", UnitFamily::time, 1.0 },
        { "secs", UnitFamily::time, 1.0 },
        { "hz", UnitFamily::frequency, 1.0 },
        { "k", UnitFamily::frequency, 1000.0 },
        { "khz", UnitFamily::frequency, 1000.0 },
        { "%", UnitFamily::percent, 1.0 },
        { "db", UnitFamily::decibel, 1.0 },
        { "c", UnitFamily::cents, 1.0 },
        { "ct", UnitFamily::cents, 1.0 },
        { "cent", UnitFamily::cents, 1.0 },
        { "cents", UnitFamily::cents, 1.0 },
        { "st", UnitFamily::semitones, 1.0 },
        { "semi", UnitFamily::semitones, 1.0 },
        { "semis", UnitFamily::semitones, 1.0 },
    } };

    class Editor : public juce::TextEditor,
                   private juce::ComponentListener
    {
    public:
        Editor (juce::Component& owner, std::function<void (const juce::String&)> onCommit);
        ~Editor() override;

        // The one way an editor ends; a second call does nothing.
        void close (bool commit);

        bool isClosing() const noexcept { return closing; }
        juce::Component* getOwner() const noexcept { return owner.get(); }

    private:
        void componentBeingDeleted (juce::Component&) override;
        void applyAppearance();
        void postDeletion();

        juce::WeakReference<juce::Component> owner;
        std::function<void (const juce::String&)> commitCallback;
        bool closing = false;

        JUCE_DECLARE_NON_COPYABLE (Editor)
    };

    static void open (juce::Component& owner, juce::Rectangle<int> area, const juce::String& initialText,
                      std::function<void (const juce::String&)> onCommit);

    static void openForValue (juce::Component& owner, juce::Rectangle<int> area, ValueSpec valueSpec,
                              std::function<void (double)> onCommit);

    // The open editor, or null.
    static Editor* getActiveEditor();

    // Where an editor asked for over `area` lands inside an owner with local bounds `ownerBounds`.
    static juce::Rectangle<int> placeEditor (juce::Rectangle<int> area, juce::Rectangle<int> ownerBounds);

    // A typed text read against the range and the way the control displays it.
    // A result always lies within the range; it is not rounded to the step.
    static std::optional<double> parseTypedValue (const juce::String& text, const ValueSpec& valueSpec);

    static std::optional<ParsedNumber> parseNumberWithUnit (const juce::String& text);
};

} // namespace qel::ui
