#pragma once

#include "platform/Clock.h"

#include <juce_core/juce_core.h>

#include <map>
#include <optional>
#include <string>
#include <variant>

// The preferences store: typed values with built-in defaults, kept in preferences.json
// in the per-user data folder. A change is a read-modify-write of the whole map on the
// message thread: loadPreferences, set or erase keys, savePreferences. Saves coalesce
// into one file write 500 ms after the last one.
namespace qel
{
// index(): 0 bool, 1 int, 2 double, 3 string. Readers test the kind and keep their own
// default when it is not the one they expect.
using PreferenceValue = std::variant<bool, int, double, std::string>;

// Ordered by the key's bytes.
using PreferenceMap = std::map<std::string, PreferenceValue>;

// The 67 built-in defaults; every loaded map starts as a copy of them.
const PreferenceMap& preferenceDefaults();

// The data folder (creates nothing).
juce::File getSettingsFolder();
// The data folder, created when missing.
juce::File ensureSettingsFolder();
juce::File getPreferencesFilePath();
juce::File getThemesFilePath();

// The defaults overlaid with the newest saved map: the one waiting to be written, else the file.
PreferenceMap loadPreferences();
// Hands the complete map to the writer, which writes it 500 ms after the last save of a burst.
// A write that fails keeps the map waiting (and logs one line); the next save tries again.
void savePreferences (const PreferenceMap& preferences);
// Writes a waiting map now.
void flushPreferences();
// What the writer's timer does when it wakes: writes a waiting map whose 500 ms have passed.
void writePreferencesIfDue();
// The clock the writer counts its 500 ms on; empty for the system's. Tests move it by hand.
void setPreferencesClock (platform::Clock clock);

// Writes the whole map at once (what the writer does when its time comes). False when
// the file could not be written; the old file is then left as it was.
bool writePreferencesFile (const PreferenceMap& preferences);
// The text of preferences.json for the map, and the reading of such a text over `into`
// (values of the kinds the store keeps; a text that is no JSON object changes nothing).
std::string preferencesToText (const PreferenceMap& preferences);
void overlayPreferencesText (PreferenceMap& into, const std::string& text);
void writePreferenceValue (juce::OutputStream& out, const PreferenceValue& value);
std::string quotePreferenceString (const std::string& text);

// Flushes and destroys the writer; the next save creates it again. Called by shutdownDataStores.
// When the waiting map still cannot be written, says so on standard error.
void shutdownPreferencesWriter();

struct FretLayout
{
    int vertical = 0;   // 1: vertical neck
    int leftHanded = 0; // 1: left-handed
};

FretLayout getFretboardOrientation();
void setFretboardOrientation (FretLayout layout);

bool getAnimateLaserGraphs (const PreferenceMap& preferences);

// Controller mappings are stored under "cc_map_" followed by the controller number.
inline constexpr const char* controllerMapKeyPrefix = "cc_map_";
// The controller 0..127 of such a key, or nothing for any other key. Several keys may name one
// controller ("cc_map_7", "cc_map_07").
std::optional<int> controllerFromMapKey (const std::string& key);
// The stored mappings: controller to action, from every key that names a controller and holds
// an action 1..4; where several name one controller, the last in key order wins. Other keys
// are no mapping (and stay in the preferences).
std::map<int, int> controllerMapFromPreferences (const PreferenceMap& preferences);
// Maps the controller to the action in the preferences: every key that names the controller
// is erased, and an action other than 0 is stored under the plain key ("cc_map_" + number).
void setControllerMapping (PreferenceMap& preferences, int controller, int action);
} // namespace qel
