#pragma once

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

namespace qel
{
struct KeybindAction
{
    std::string id;
    std::string category;     // "Global", "Chords" or "Synth"
    juce::String description; // shown in the key-binding editor
    bool editable = true;     // the tab actions keep their keys
    juce::KeyPress defaultKey;
    juce::KeyPress key;
};

// The keyboard actions of the user interface and the keys bound to them, loaded from
// keybinds.json. Message thread only. Listeners hear about every change asynchronously.
class KeybindMap : public juce::ChangeBroadcaster
{
public:
    ~KeybindMap() override;

    // The single map, created on first use: defaults, then the file, then migration.
    static KeybindMap& getInstance();
    // Destroys the map (the next getInstance builds and loads it again).
    static void deleteInstance();

    const KeybindAction* findAction (const std::string& id) const;
    juce::KeyPress getKeyPress (const std::string& id) const;
    // Whether `key` is the action's bound key; an unbound action matches no key.
    bool isBound (const juce::KeyPress& key, const std::string& id) const;
    // The same, and for the actions whose Shift reverses them: the bound key with Shift held.
    bool isBoundWithOrWithoutShift (const juce::KeyPress& key, const std::string& id) const;
    juce::String getKeyText (const std::string& id) const;
    juce::String getKeyHint (const std::string& id) const;
    juce::String getKeyPairHint (const std::string& firstId, const std::string& secondId) const;

    // Binds the key and notifies listeners; nothing when the id is unknown or the key is already bound.
    void setKeyPress (const std::string& id, const juce::KeyPress& key);
    void resetAllToDefaults();

    // Writes keybinds.json; false when it could not be written, or when a bound key has no
    // text that reads back as it (that binding is saved as empty text and logged).
    bool save() const;

    const std::vector<KeybindAction>& getActions() const noexcept { return actions; }

    // Construction steps, public so that the file format can be exercised directly.
    void load();
    void migrateOldDefaults();

    // The file text for the current bindings; the ids whose keys no text can name are added
    // to `unnamed`.
    std::string toFileText (std::vector<std::string>* unnamed = nullptr) const;
    // Applies the bindings of a file text (the shape save writes). Ill-formed UTF-8 is
    // replaced first; a key text longer than 256 characters names no key.
    void applyFileText (const std::string& text);

private:
    KeybindMap();
    KeybindAction* findMutableAction (const std::string& id);

    std::vector<KeybindAction> actions;
};

// The key as the user reads it: "-" for no key, arrows and "Space" for those keys.
juce::String keyPressDisplayText (const juce::KeyPress& key);

juce::File getKeybindsFilePath();
} // namespace qel
