/*
 * Loads, changes and saves the settings as one map from key to typed value. A load starts from the
 * defaults and lays over them either the map still waiting to be written or, if none waits,
 * preferences.json. A save hands the complete map to a delayed writer, which joins saves that come
 * close together into one file write. Shutdown has to go through shutdownPreferencesWriter, since
 * destroying the writer does not write what waits. The remaining functions turn values into JSON
 * text and give typed access to single settings and to the controller map.
 */
#include "stores/Preferences.h"

#include "platform/DataFolder.h"
#include "stores/JsonValue.h"
#include "stores/PresetFile.h"

#include <juce_events/juce_events.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>

namespace qel
{
namespace
{
// The literal decides which type the value holds, so 1.0 and 1 are different here: the first is a
// double, the second an int. Strings are built explicitly because a bare literal is a pointer,
// which can convert to bool.
PreferenceMap buildDefaults()
{
    PreferenceMap d;
    d["_version"] = 1;
    d["sound_enabled"] = true;
    d["volume"] = 75;
    d["wave"] = std::string ("triangle");
    d["audio_quality"] = std::string ("legacy");
    d["legato"] = true;
    d["playback_mode"] = std::string ("toggle");
    d["random_velocity"] = true;
    d["vel_min"] = 80;
    d["vel_max"] = 99;
    d["base_octave"] = 3;
    d["preferred_octave"] = 3;
    d["octave_correction_speed"] = 0.25;
    d["show_note_names"] = false;
    d["show_keybinds"] = true;
    d["animate_laser_graphs"] = true;
    d["use_jazz_symbols"] = false;
    d["sub_oscillator"] = true;
    d["wave_shape"] = 0.5;
    d["osc1_wave"] = std::string ("triangle");
    d["osc1_foot"] = 2;
    d["osc1_level"] = 1.0;
    d["osc1_shape"] = 0.5;
    d["osc2_wave"] = std::string ("sawtooth");
    d["osc2_foot"] = 2;
    d["osc2_level"] = 0.35;
    d["osc2_shape"] = 0.5;
    d["osc2_detune"] = 4.0;
    d["osc_slop"] = 0.0;
    for (const char* prefix : { "lfo_a_", "lfo_b_" })
    {
        const std::string p (prefix);
        d[p + "enabled"] = true;
        d[p + "wave"] = 0;
        d[p + "rate"] = 1.0;
        d[p + "sync"] = false;
        d[p + "division"] = 2;
        d[p + "depth"] = 1.0;
        d[p + "phase"] = 0.0;
        d[p + "retrigger"] = true;
        d[p + "fade"] = 0.0;
    }
    d["lfo_a_routes"] = 0;
    d["lfo_b_routes"] = 0;
    d["portamento_enabled"] = false;
    d["glide_time_ms"] = 150;
    d["glide_proportional"] = false;
    d["audio_device"] = std::string ("system_default");
    d["midi_auto_input"] = true;
    d["midi_auto_output"] = true;
    d["midi_input_channel"] = -1;
    d["midi_output_channel"] = 0;
    d["midi_virtual_port"] = std::string ("Qel_Chords");
    d["midi_virtual_enabled"] = true;
    d["midi_output_port"] = std::string();
    d["color_theme"] = std::string ("natural");
    d["fret_orientation"] = std::string ("horizontal");
    d["fret_handedness"] = std::string ("right");
    d["keep_playing_on_scale_change"] = true;
    d["update_chord_on_scale_change"] = true;
    d["progression_pad1_note"] = 36;
    d["app_font"] = std::string ("DejaVu Sans");
    return d;
}

// Held for the whole of a load and of a save; taken before the writer's lock.
std::mutex preferencesLock;

// The writer's clock; a writer made later takes it too.
std::mutex clockLock;
platform::Clock writerClock = platform::systemMilliseconds;

platform::Clock currentWriterClock()
{
    const std::lock_guard<std::mutex> lock (clockLock);
    return writerClock;
}

// pending, deadline, clock and failing are shared between callers and the timer callback, so they
// are used with writerLock held.
class PrefsDebouncer final : private juce::Timer
{
public:
    // Stops the callbacks before the members they use are destroyed. A waiting map is dropped, not
    // written.
    ~PrefsDebouncer() override { stopTimer(); }

    void save (PreferenceMap map)
    {
        const std::lock_guard<std::mutex> lock (writerLock);
        // The caller's map is complete: it replaces whatever was waiting.
        pending = std::move (map);
        // Each save moves the deadline back. Saves at 1000 and 1300 ms set it to 1500 and then
        // 1800, giving one write with the later map.
        deadline = clock() + delayMs;
        startTimer (delayMs);
    }

    void setClock (platform::Clock newClock)
    {
        const std::lock_guard<std::mutex> lock (writerLock);
        clock = std::move (newClock);
    }

    // Writes the waiting map once its time has come.
    void writeIfDue()
    {
        {
            // The inner scope releases the lock before flush, which takes the same mutex; locking
            // it twice on one thread would deadlock.
            const std::lock_guard<std::mutex> lock (writerLock);
            // Less than a millisecond left counts as due. After a failed write the timer is
            // stopped, so this does not retry.
            if (! isTimerRunning() || deadline - clock() >= 1.0)
                return;
        }
        flush();
    }

    // Copies the waiting map into `into`; false when nothing waits.
    bool overlayPending (PreferenceMap& into)
    {
        const std::lock_guard<std::mutex> lock (writerLock);
        if (pending.empty())
            return false;
        for (const auto& [key, value] : pending)
            into[key] = value;
        return true;
    }

    // False when a map is still waiting because its write failed.
    bool flush()
    {
        const std::lock_guard<std::mutex> lock (writerLock);
        // The lock is held during the write, so a save or load on another thread waits for it.
        // Code called from the write must not load or save preferences, as both need this lock.
        // Stopping the timer keeps the same map from being written again.
        stopTimer();
        if (pending.empty())
            return true;
        if (writePreferencesFile (pending))
        {
            pending.clear();
            failing = false;
            return true;
        }
        // The map stays waiting: loads still see it, and the next save or flush tries again.
        // One line per run of failures, not one per attempt.
        if (! failing)
            juce::Logger::writeToLog ("Preferences could not be written to " + getPreferencesFilePath().getFullPathName()
                                      + "; they are kept and saved again with the next change");
        failing = true;
        return false;
    }

private:
    void timerCallback() override
    {
        // JUCE's timer may fire early by up to its thread's polling step after a restart;
        // wait out the rest so the write really comes 500 ms after the last save.
        {
            const std::lock_guard<std::mutex> lock (writerLock);
            const auto remaining = deadline - clock();
            if (remaining >= 1.0)
            {
                // Rounded up so that the timer does not fire short of the deadline again: 12.3 ms
                // left gives a wait of 13.
                startTimer (static_cast<int> (std::ceil (remaining)));
                return;
            }
        }
        flush();
    }

    static constexpr int delayMs = 500;
    std::mutex writerLock;
    platform::Clock clock = currentWriterClock();
    // Empty means that nothing waits, so saving an empty map cancels a waiting one and writes no
    // file.
    PreferenceMap pending;
    double deadline = 0.0;
    bool failing = false;
};

std::unique_ptr<PrefsDebouncer> writerInstance;

// A save or flush after shutdown builds a new writer here.
PrefsDebouncer& writer()
{
    if (writerInstance == nullptr)
        writerInstance = std::make_unique<PrefsDebouncer>();
    return *writerInstance;
}

void overlayFile (PreferenceMap& result)
{
    // Built from getSettingsFolder rather than getPreferencesFilePath, because the latter calls
    // ensureSettingsFolder and a load has no need of that.
    const auto file = getSettingsFolder().getChildFile ("preferences.json");
    if (! file.existsAsFile())
        return;
    if (const auto text = readUtf8File (file))
        overlayPreferencesText (result, *text);
}
} // namespace

const PreferenceMap& preferenceDefaults()
{
    static const PreferenceMap defaults = buildDefaults();
    return defaults;
}

juce::File getSettingsFolder() { return platform::dataFolder(); }
juce::File ensureSettingsFolder() { return platform::ensureDataFolder(); }
juce::File getPreferencesFilePath() { return ensureSettingsFolder().getChildFile ("preferences.json"); }
juce::File getThemesFilePath() { return ensureSettingsFolder().getChildFile ("themes.json"); }

PreferenceMap loadPreferences()
{
    const std::lock_guard<std::mutex> lock (preferencesLock);
    // Keys missing from the file or the waiting map keep their defaults. Keys without a default
    // are carried along too, so they survive a load followed by a save.
    PreferenceMap result = preferenceDefaults();
    // A load alone never creates the writer: only a save or a flush does.
    if (writerInstance == nullptr || ! writerInstance->overlayPending (result))
        overlayFile (result);
    return result;
}

// The map replaces the whole file content. Passing just the changed keys would drop the others,
// and they would load as defaults, so start from loadPreferences.
void savePreferences (const PreferenceMap& preferences)
{
    const std::lock_guard<std::mutex> lock (preferencesLock);
    writer().save (preferences);
}

void flushPreferences() { writer().flush(); }

void writePreferencesIfDue()
{
    if (writerInstance != nullptr)
        writerInstance->writeIfDue();
}

void setPreferencesClock (platform::Clock clock)
{
    if (! clock)
        clock = platform::systemMilliseconds;
    {
        const std::lock_guard<std::mutex> lock (clockLock);
        // Copied here because the existing writer takes the original by move below.
        writerClock = clock;
    }
    if (writerInstance != nullptr)
        writerInstance->setClock (std::move (clock));
}

void shutdownPreferencesWriter()
{
    if (writerInstance != nullptr)
    {
        if (! writerInstance->flush())
            std::fprintf (stderr, "Qel Chords: settings could not be saved to %s\n",
                          getPreferencesFilePath().getFullPathName().toRawUTF8());
        // Discards a map whose write failed, so the message above is the last word on it.
        writerInstance.reset();
    }
}

void overlayPreferencesText (PreferenceMap& into, const std::string& text)
{
    JsonValue root;
    if (! parseJsonDocument (text, root) || ! root.isObject())
        return;
    // The type comes from the JSON value, not from the default, so readers of the map must check
    // it before use. Text that is not an object has changed nothing by now.
    for (const auto& [key, value] : root.objectValue)
    {
        switch (value.kind)
        {
            case JsonValue::Kind::String: into[key] = value.stringValue; break;
            case JsonValue::Kind::Double: into[key] = value.doubleValue; break;
            case JsonValue::Kind::Bool: into[key] = value.boolValue; break;
            // Accepts -2147483647 to 2147483647; a number outside that range leaves the key as it
            // was.
            case JsonValue::Kind::Int:
                if (value.intValue > -2147483648LL && value.intValue < 2147483648LL)
                    into[key] = static_cast<int> (value.intValue);
                break;
            default: break; // null, arrays, objects: the key keeps what it had
        }
    }
}

std::string quotePreferenceString (const std::string& text)
{
    std::string out;
    out.reserve (text.size() + 2);
    out.push_back ('"');
    for (const char c : text)
    {
        // Plain char may be signed, and then bytes from 0x80 up would be negative and pass the
        // control-character test below. As unsigned they are copied unchanged, which keeps UTF-8
        // intact.
        const auto byte = static_cast<unsigned char> (c);
        switch (c)
        {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (byte < 0x20)
                {
                    static const char* hex = "0123456789abcdef";
                    out += "\\u00";
                    out.push_back (hex[byte >> 4]);
                    out.push_back (hex[byte & 0xF]);
                }
                else
                    out.push_back (c);
                break;
        }
    }
    out.push_back ('"');
    return out;
}

void writePreferenceValue (juce::OutputStream& out, const PreferenceValue& value)
{
    // Large enough for both uses, so the conversion results go unchecked: an int takes at most 11
    // characters, and a double with six significant digits at most 13, as in -1.23457e-308.
    char buffer[48];
    switch (value.index())
    {
        case 0: out << (std::get<bool> (value) ? "true" : "false"); break;
        case 1:
        {
            const auto r = std::to_chars (buffer, buffer + sizeof (buffer), std::get<int> (value));
            out.write (buffer, static_cast<size_t> (r.ptr - buffer));
            break;
        }
        case 2:
        {
            const double d = std::get<double> (value);
            // JSON has no NaN or infinity; null makes the next load keep the key's default.
            if (! std::isfinite (d))
            {
                out << "null";
                break;
            }
            // printf's "%g" in the C locale, whatever locale the process runs in.
            const auto r = std::to_chars (buffer, buffer + sizeof (buffer), d, std::chars_format::general, 6);
            // Six significant digits are kept: 0.35 stays 0.35, 0.1234567 becomes 0.123457, and
            // 1.0 is written as 1.
            out.write (buffer, static_cast<size_t> (r.ptr - buffer));
            break;
        }
        default:
        {
            const auto quoted = quotePreferenceString (std::get<std::string> (value));
            out.write (quoted.data(), quoted.size());
            break;
        }
    }
}

std::string preferencesToText (const PreferenceMap& preferences)
{
    juce::MemoryOutputStream text;
    text << "{\n";
    bool first = true;
    // An empty map still gives a valid empty object, since the braces are written outside the
    // loop.
    for (const auto& [key, value] : preferences)
    {
        if (! first)
            text << ",\n";
        first = false;
        const auto quoted = quotePreferenceString (key);
        text << "  ";
        text.write (quoted.data(), quoted.size());
        text << ": ";
        writePreferenceValue (text, value);
    }
    text << "\n}\n";
    return std::string (static_cast<const char*> (text.getData()), text.getDataSize());
}

bool writePreferencesFile (const PreferenceMap& preferences)
{
    // A file that no longer reads (it may hold the stored sound) is kept aside, not overwritten.
    return writePresetFile (getPreferencesFilePath(), preferencesToText (preferences), [] (const std::string& current) {
        JsonValue root;
        return parseJsonDocument (current, root) && root.isObject();
    });
}

FretLayout getFretboardOrientation()
{
    const auto prefs = loadPreferences();
    // The type test must come before std::get, which throws when the value holds another type. A
    // missing or unknown value thus means horizontal or right-handed.
    const auto isString = [&] (const char* key, const char* expected) {
        const auto it = prefs.find (key);
        return it != prefs.end() && it->second.index() == 3 && std::get<std::string> (it->second) == expected;
    };
    return { isString ("fret_orientation", "vertical") ? 1 : 0, isString ("fret_handedness", "left") ? 1 : 0 };
}

void setFretboardOrientation (FretLayout layout)
{
    // Starts from the full map so that the other settings are kept. A load right after this
    // already sees the change through the waiting map.
    auto prefs = loadPreferences();
    prefs["fret_orientation"] = std::string (layout.vertical == 1 ? "vertical" : "horizontal");
    prefs["fret_handedness"] = std::string (layout.leftHanded == 1 ? "left" : "right");
    savePreferences (prefs);
}

// A missing key or a value that is not a bool counts as true.
bool getAnimateLaserGraphs (const PreferenceMap& preferences)
{
    const auto it = preferences.find ("animate_laser_graphs");
    if (it != preferences.end() && it->second.index() == 0)
        return std::get<bool> (it->second);
    return true;
}

// Accepts the prefix followed by one to three digits with a value up to 127. Leading zeros are
// allowed, so the endings 7 and 007 both give 7, while 128 gives nothing. The length limit keeps
// the sum at 999 or less, so it cannot overflow.
std::optional<int> controllerFromMapKey (const std::string& key)
{
    const std::string prefix (controllerMapKeyPrefix);
    if (key.size() <= prefix.size() || key.compare (0, prefix.size(), prefix) != 0)
        return std::nullopt;
    const auto digits = key.substr (prefix.size());
    if (digits.size() > 3)
        return std::nullopt;
    int value = 0;
    for (const char c : digits)
    {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value > 127)
        return std::nullopt;
    return value;
}

std::map<int, int> controllerMapFromPreferences (const PreferenceMap& preferences)
{
    std::map<int, int> map;
    for (const auto& [key, value] : preferences)
    {
        const auto controller = controllerFromMapKey (key);
        // Values of another type or outside 1 to 4 are skipped. If two spellings name the same
        // controller, the later one in the map wins.
        const auto* action = std::get_if<int> (&value);
        if (controller.has_value() && action != nullptr && *action >= 1 && *action <= 4)
            map[*controller] = *action;
    }
    return map;
}

void setControllerMapping (PreferenceMap& preferences, int controller, int action)
{
    // A key written in another spelling would bring the old mapping back at the next start.
    for (auto it = preferences.begin(); it != preferences.end();)
    {
        // A key that is no controller key gives an empty optional, which equals no number, so it
        // stays. erase returns the next element, hence no increment in that branch.
        if (controllerFromMapKey (it->first) == controller)
            it = preferences.erase (it);
        else
            ++it;
    }
    // Action 0 removes the mapping. Others are stored under the spelling without leading zeros,
    // and the caller must save the map.
    if (action != 0)
        preferences[controllerMapKeyPrefix + std::to_string (controller)] = action;
}
} // namespace qel
