/*
 * Keeps the keyboard actions with their bound keys and stores the bindings as a small JSON-shaped
 * text. A new map holds the built-in keys, takes over those named in keybinds.json, and then has
 * keys matching a former default moved to the present one; getInstance runs these steps in that
 * order. toFileText and scanKeybindsText are the two halves of one format, so a change in how one
 * escapes key text must be matched in the other. Lookups go by action id, and changed bindings
 * stay in memory until save is called.
 */
#include "stores/KeybindMap.h"

#include "platform/DataFolder.h"
#include "stores/JsonValue.h"
#include "stores/Preferences.h"
#include "stores/PresetFile.h"

#include <functional>
#include <memory>
#include <optional>

namespace qel
{
namespace
{
std::unique_ptr<KeybindMap> instance;

juce::KeyPress ctrl (int code) { return juce::KeyPress (code, juce::ModifierKeys::ctrlModifier, 0); }
juce::KeyPress plain (int code) { return juce::KeyPress (code); }

KeybindAction action (const char* id, const char* category, juce::String description, juce::KeyPress key, bool editable = true)
{
    // Positional initialisation, so the values must follow the declaration order of KeybindAction.
    // The key goes in twice, as the default and as the current binding.
    return { id, category, std::move (description), editable, key, key };
}

// The order here is the order of getActions and of the saved file. The file is matched by id, so
// after renaming one, a binding saved under the old id is ignored on load.
std::vector<KeybindAction> buildActions()
{
    // juce::String expects ASCII from a plain char pointer, so text with bytes above 127 goes
    // through CharPointer_UTF8.
    const auto utf8 = [] (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); };
    return {
        action ("tab_chords", "Global", "Switch to Scale tab", ctrl ('1'), false),
        action ("tab_progression", "Global", "Switch to Palette tab", ctrl ('2'), false),
        action ("tab_synth", "Global", "Switch to Sound tab", ctrl ('3'), false),
        action ("tab_midi", "Global", "Switch to MIDI tab", ctrl ('4'), false),
        action ("tab_humanize", "Global", "Switch to Humanize tab", ctrl ('5'), false),
        action ("tab_settings", "Global", "Switch to Settings tab", ctrl ('6'), false),
        action ("tab_info", "Global", "Switch to About tab", ctrl ('7'), false),
        action ("tab_fx", "Global", "Switch to FX tab", ctrl ('8'), false),
        action ("mute", "Global", "Toggle Mute", plain (juce::KeyPress::escapeKey)),
        action ("cycle_theme", "Global", "Cycle theme", plain ('R')),
        action ("jazz_symbols", "Global", "Toggle Jazz Symbols", plain ('Z')),
        action ("legato", "Global", "Toggle Legato", plain ('B')),
        action ("toggle_accidental", "Global", utf8 ("Toggle accidental spelling (\xe2\x99\xad / \xe2\x99\xaf)"), plain ('X')),
        action ("play", "Chords", "Play chord", plain (juce::KeyPress::spaceKey)),
        action ("prev_key", "Chords", "Previous key", plain ('[')),
        action ("next_key", "Chords", "Next key", plain (']')),
        action ("prev_scale", "Chords", "Previous scale", plain ('-')),
        action ("next_scale", "Chords", "Next scale", plain ('=')),
        action ("inversion_up", "Chords", "Inversion up", plain (juce::KeyPress::rightKey)),
        action ("inversion_down", "Chords", "Inversion down", plain (juce::KeyPress::leftKey)),
        action ("octave_down", "Chords", "Octave down", plain (juce::KeyPress::downKey)),
        action ("octave_up", "Chords", "Octave up", plain (juce::KeyPress::upKey)),
        action ("cycle_voicing", "Chords", "Cycle voicing", plain ('V')),
        action ("show_note_names", "Chords", "Toggle note names", plain ('N')),
        action ("scale_fret12", "Chords", "Scale visible on fret 12", plain ('I')),
        action ("handedness", "Chords", "Toggle fretboard handedness", plain ('M')),
        action ("fret_diagram", "Chords", "Toggle fret diagram", plain ('/')),
        action ("lock_chord", "Chords", "Lock chord voicing", plain ('C')),
        action ("portamento", "Synth", "Toggle Portamento (Glide)", plain ('Q')),
    };
}

struct FormerDefault
{
    const char* id;
    juce::KeyPress oldKey;
};

// Rows match on action id and key together, so a key can be former for one action and current for
// another: Ctrl+4 is old for tab_settings but the present default of tab_midi. No row lists its
// own action's present default, so the order of the rows does not matter.
const std::vector<FormerDefault>& formerDefaults()
{
    static const std::vector<FormerDefault> table {
        { "tab_synth", ctrl ('5') },
        { "tab_midi", ctrl ('3') },
        { "tab_settings", ctrl ('4') },
        { "next_scale", plain ('S') },
        { "inversion_up", plain ('I') },
        { "next_scale", plain (juce::KeyPress::downKey) },
        { "prev_scale", plain (juce::KeyPress::upKey) },
        { "octave_down", plain (',') },
        { "octave_up", plain ('.') },
        { "next_key", plain ('K') },
        { "next_scale", plain ('.') },
        { "prev_scale", plain (',') },
        { "scale_fret12", plain ('F') },
        { "scale_fret12", plain ('\\') },
        { "scale_fret12", plain (';') },
        { "fret_diagram", plain ('O') },
    };
    return table;
}

// Longer key texts name no key; the toolkit's reader would take seconds over a megabyte.
constexpr std::size_t maxKeyTextCharacters = 256;

// Counts code points by skipping UTF-8 continuation bytes. The bytes e2 99 ad count as one: masked
// with C0, e2 gives C0, while 99 and ad give 80.
std::size_t countCharacters (const std::string& utf8) noexcept
{
    std::size_t count = 0;
    for (const char c : utf8)
        count += (static_cast<unsigned char> (c) & 0xC0) != 0x80 ? 1 : 0;
    return count;
}

// The toolkit's description of the key, or for a key it leaves undescribed a text that reads
// back as the same key; nothing when no text can name it.
std::optional<juce::String> describeKey (const juce::KeyPress& key)
{
    const auto description = key.getTextDescription();
    if (description.isNotEmpty())
        return description;

    // The media keys have codes the toolkit's description leaves empty here, but its reader
    // knows their names.
    struct NamedKey
    {
        const char* name;
        int code;
    };
    const NamedKey mediaKeys[] = {
        { "play", juce::KeyPress::playKey },
        { "stop", juce::KeyPress::stopKey },
        { "fast forward", juce::KeyPress::fastForwardKey },
        { "rewind", juce::KeyPress::rewindKey },
    };

    juce::String modifiers;
    if (key.getModifiers().isCtrlDown())
        modifiers << "ctrl + ";
    if (key.getModifiers().isShiftDown())
        modifiers << "shift + ";
    if (key.getModifiers().isAltDown())
        modifiers << "alt + ";
    for (const auto& named : mediaKeys)
    {
        const auto text = modifiers + named.name;
        // The candidate text is read back, and both key code and modifiers must agree. A modifier
        // that has no prefix above would get lost on the way, so such a key gives nullopt instead
        // of the name of a different key.
        const auto back = juce::KeyPress::createFromDescription (text);
        if (named.code == key.getKeyCode() && back.getKeyCode() == key.getKeyCode() && back.getModifiers() == key.getModifiers())
            return text;
    }
    return std::nullopt;
}

bool isBlank (char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Reads a key text that starts after its opening quote; returns the index of the closing
// quote or npos. Escaped quotes and backslashes are decoded, but a backslash right before a
// quote that ends the entry (comma, brace or end of line after it) is the backslash key as
// files without escapes wrote it.
std::size_t readKeyText (const std::string& text, std::size_t i, std::string& out)
{
    out.clear();
    const auto n = text.size();
    while (i < n)
    {
        const char c = text[i];
        if (c == '"')
            return i;
        // An escaped backslash is consumed as a pair. Otherwise its second half, standing before
        // the closing quote, would be taken for the start of an escaped quote.
        if (c == '\\' && i + 1 < n && text[i + 1] == '\\')
        {
            out.push_back ('\\');
            i += 2;
            continue;
        }
        if (c == '\\' && i + 1 < n && text[i + 1] == '"')
        {
            // Looks past spaces and tabs for what follows the quote. In \", the comma shows that
            // the entry is over, so the key is a backslash and this quote closes it; in \""
            // another quote follows, so the first one belongs to the key.
            auto after = i + 2;
            while (after < n && (text[after] == ' ' || text[after] == '\t'))
                ++after;
            const bool endsEntry = after >= n || text[after] == ',' || text[after] == '}' || text[after] == '\n' || text[after] == '\r';
            if (endsEntry)
            {
                out.push_back ('\\');
                return i + 1;
            }
            out.push_back ('"');
            i += 2;
            continue;
        }
        // A backslash before another character is kept as it is; escapes such as \t are not
        // decoded.
        out.push_back (c);
        ++i;
    }
    return std::string::npos;
}

// Walks a file text of the shape save writes, handing each id and key text to `binding` in
// file order. True when the walk ended at the closing brace: the whole text was read; false
// when it stopped at a malformed point (what came before it was still handed on).
bool scanKeybindsText (const std::string& fileText, const std::function<void (const std::string&, const std::string&)>& binding)
{
    // The toolkit's text functions assume well-formed UTF-8 and read past the end of anything else.
    const auto text = validUtf8 (fileText);
    const auto n = text.size();
    auto pos = text.find ('{');
    if (pos == std::string::npos)
        return false;
    ++pos;
    std::string keyText;
    for (;;)
    {
        while (pos < n && isBlank (text[pos]))
            ++pos;
        // Tested at the start of each round, so an empty object and a comma after the last entry
        // both count as read to the end.
        if (pos < n && text[pos] == '}')
            return true;
        // The text holds a brace by now, so n is at least 1 and n - 1 cannot wrap around.
        if (pos >= n || text[pos] != '"' || pos == n - 1)
            return false;
        const auto idEnd = text.find ('"', pos + 1);
        if (idEnd == std::string::npos)
            return false;
        const auto id = text.substr (pos + 1, idEnd - pos - 1);
        const auto colon = text.find (':', idEnd + 1);
        if (colon == std::string::npos)
            return false;
        pos = colon + 1;
        while (pos < n && isBlank (text[pos]))
            ++pos;
        if (pos >= n - 1 || text[pos] != '"')
            return false;
        const auto closing = readKeyText (text, pos + 1, keyText);
        if (closing == std::string::npos)
            return false;

        // The separator is checked after this call, so a binding still counts when the text is cut
        // off right behind it, although the result is then false.
        binding (id, keyText);

        pos = text.find_first_of (",}", closing + 1);
        if (pos == std::string::npos)
            return false;
        if (text[pos] == '}')
            return true;
        ++pos;
    }
}
} // namespace

KeybindMap::KeybindMap() : actions (buildActions()) {}

KeybindMap::~KeybindMap() = default;

KeybindMap& KeybindMap::getInstance()
{
    if (instance == nullptr)
    {
        instance.reset (new KeybindMap());
        instance->load();
        // Must follow load, because the keys to replace come from the file. The file itself keeps
        // the old key until the next save.
        instance->migrateOldDefaults();
    }
    return *instance;
}

// References to the map and pointers to its actions dangle after this, and unsaved bindings are
// lost.
void KeybindMap::deleteInstance() { instance.reset(); }

const KeybindAction* KeybindMap::findAction (const std::string& id) const
{
    for (const auto& a : actions)
        if (a.id == id)
            return &a;
    return nullptr;
}

KeybindAction* KeybindMap::findMutableAction (const std::string& id)
{
    return const_cast<KeybindAction*> (findAction (id));
}

juce::KeyPress KeybindMap::getKeyPress (const std::string& id) const
{
    if (const auto* a = findAction (id))
        return a->key;
    return {};
}

bool KeybindMap::isBound (const juce::KeyPress& key, const std::string& id) const
{
    const auto bound = getKeyPress (id);
    // Two empty KeyPress objects compare equal, so without the validity check an action that has
    // no key would match an empty key.
    return bound.isValid() && key == bound;
}

bool KeybindMap::isBoundWithOrWithoutShift (const juce::KeyPress& key, const std::string& id) const
{
    if (isBound (key, id))
        return true;
    const auto mods = key.getModifiers();
    if (! mods.isShiftDown())
        return false;
    // Shift alone is taken off; other modifiers must still match. For an action on plain V,
    // Shift+V fails the exact test and is compared here as V, while Ctrl+Shift+V becomes Ctrl+V
    // and fails.
    return isBound (juce::KeyPress (key.getKeyCode(), mods.withoutFlags (juce::ModifierKeys::shiftModifier), key.getTextCharacter()), id);
}

juce::String KeybindMap::getKeyText (const std::string& id) const
{
    if (const auto* a = findAction (id))
        return keyPressDisplayText (a->key);
    return "-";
}

juce::String KeybindMap::getKeyHint (const std::string& id) const
{
    const auto* a = findAction (id);
    if (a == nullptr || a->key.getKeyCode() == 0)
        return {};
    return " [" + keyPressDisplayText (a->key) + "]";
}

// Keeps its brackets when a key is missing, unlike getKeyHint: an unbound first action and a
// second one on V give " [- V]".
juce::String KeybindMap::getKeyPairHint (const std::string& firstId, const std::string& secondId) const
{
    return " [" + getKeyText (firstId) + " " + getKeyText (secondId) + "]";
}

// Other actions are not looked at, so two can hold the same key. Nothing is written to the file
// here.
void KeybindMap::setKeyPress (const std::string& id, const juce::KeyPress& key)
{
    auto* a = findMutableAction (id);
    if (a == nullptr || a->key == key)
        return;
    a->key = key;
    sendChangeMessage();
}

void KeybindMap::resetAllToDefaults()
{
    for (auto& a : actions)
        a.key = a.defaultKey;
    sendChangeMessage();
}

std::string KeybindMap::toFileText (std::vector<std::string>* unnamed) const
{
    std::string out = "{\n";
    for (std::size_t i = 0; i < actions.size(); ++i)
    {
        const auto& a = actions[i];
        std::string description;
        // An action without a key is written as empty text and is not reported; unnamed is for
        // keys that exist but cannot be described.
        if (a.key.getKeyCode() != 0)
        {
            if (const auto text = describeKey (a.key))
                description = text->toStdString();
            else if (unnamed != nullptr)
                unnamed->push_back (a.id);
        }
        std::string escaped;
        // readKeyText undoes this escaping: the backslash key is stored as two backslashes, which
        // its pair rule turns back into one.
        for (const char c : description)
        {
            if (c == '"' || c == '\\')
                escaped.push_back ('\\');
            escaped.push_back (c);
        }
        out += "  \"" + a.id + "\": \"" + escaped + "\"";
        out += (i + 1 < actions.size()) ? ",\n" : "\n";
    }
    out += "}\n";
    return out;
}

bool KeybindMap::save() const
{
    std::vector<std::string> unnamed;
    // A file that no longer reads to its end (edited by hand, cut short) is kept aside first.
    const bool written = writePresetFile (getKeybindsFilePath(), toFileText (&unnamed), [] (const std::string& current) {
        // The callback does nothing because just the result counts: whether the walk reaches the
        // closing brace.
        return scanKeybindsText (current, [] (const std::string&, const std::string&) {});
    });
    // Such a key is written as empty text and comes back as the action's default.
    for (const auto& id : unnamed)
        juce::Logger::writeToLog ("Key bindings: the key of " + juce::String (id) + " has no name that reads back; not saved");
    return written && unnamed.empty();
}

void KeybindMap::load()
{
    const auto file = getKeybindsFilePath();
    if (! file.existsAsFile())
        return;
    if (const auto text = readUtf8File (file))
        applyFileText (*text);
}

void KeybindMap::applyFileText (const std::string& fileText)
{
    scanKeybindsText (fileText, [this] (const std::string& id, const std::string& keyText) {
        // Unknown ids are ignored, and actions the text does not mention keep their key. The
        // length test also bounds the cast to int, since 256 characters take at most 1024 bytes of
        // UTF-8.
        if (auto* a = findMutableAction (id); a != nullptr && countCharacters (keyText) <= maxKeyTextCharacters)
        {
            const auto key = juce::KeyPress::createFromDescription (juce::String::fromUTF8 (keyText.data(), static_cast<int> (keyText.size())));
            // Code 0 means the text named no key, and the action keeps the one it has. If an id
            // occurs twice, the later usable key wins.
            if (key.getKeyCode() != 0)
                a->key = key;
        }
    });
}

// Modifiers count in the comparison, and other keys survive: next_scale on S moves to =, while
// next_scale on T stays there.
void KeybindMap::migrateOldDefaults()
{
    for (const auto& row : formerDefaults())
        if (auto* a = findMutableAction (row.id); a != nullptr && a->key == row.oldKey)
            a->key = a->defaultKey;
}

juce::String keyPressDisplayText (const juce::KeyPress& key)
{
    if (key.getKeyCode() == 0)
        return "-";
    // The whole description is compared, so Left alone becomes an arrow, but Ctrl+Left keeps the
    // toolkit's wording.
    const auto description = key.getTextDescription();
    if (description == "cursor left")
        return juce::String::charToString (0x2190);
    if (description == "cursor right")
        return juce::String::charToString (0x2192);
    if (description == "cursor up")
        return juce::String::charToString (0x2191);
    if (description == "cursor down")
        return juce::String::charToString (0x2193);
    if (description == "spacebar")
        return "Space";
    return description;
}

juce::File getKeybindsFilePath() { return getPreferencesFilePath().getSiblingFile ("keybinds.json"); }
} // namespace qel
