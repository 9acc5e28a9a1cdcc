/*
 * Turns progression presets into JSON and back, and moves them between memory and disk. Reading
 * runs from the text through parseProgressionPreset to readCell, with a fallback for each field
 * and clamped numbers; writing runs through progressionPresetToJson to progressionCellToJson. The
 * user list and the single-preset files share these functions and differ in what wraps them. A key
 * has to keep the same name in both directions, or its value is lost on the next load.
 */
#include "stores/ProgressionPreset.h"

#include "core/theory/TheoryTables.h"
#include "platform/DataFolder.h"
#include "stores/FactoryProgressionPresets.h"
#include "stores/JsonValue.h"
#include "stores/Preferences.h"
#include "stores/PresetFile.h"

#include <algorithm>
#include <stdexcept>

namespace qel
{
namespace
{
// The pitch class is discarded; what counts is whether pitchClassOf throws std::invalid_argument.
// Any other exception passes on to the caller.
bool isNoteName (const std::string& name)
{
    try
    {
        theory::pitchClassOf (name);
        return true;
    }
    catch (const std::invalid_argument&)
    {
        return false;
    }
}

void readCell (const JsonValue& v, ProgressionCell& cell)
{
    // An empty root does not end the reading: an empty key still gets its label and its saved and
    // locked flags back.
    cell.root = v.getString ("root", "");
    // A root that names no note would reach the voicing code; the key stays empty instead.
    if (! cell.root.empty() && ! isNoteName (cell.root))
    {
        cell = ProgressionCell();
        return;
    }
    cell.quality = v.getString ("quality", "M");
    // Out-of-range numbers move to the nearest limit instead of failing the preset: rotation -100
    // becomes -64, base_octave 12 becomes 8, voicing_idx -5 becomes 0.
    cell.rotation = std::clamp (v.getInt ("rotation", 0), -maxCellRotation, maxCellRotation);
    cell.base_octave = std::clamp (v.getInt ("base_octave", 3), minCellBaseOctave, maxCellBaseOctave);
    cell.voicing_idx = std::clamp (v.getInt ("voicing_idx", 0), 0, maxCellVoicingIndex);
    cell.function_label = v.getString ("function_label", "");
    cell.saved = v.getBool ("saved", false);
    cell.locked = v.getBool ("locked", false);
}
} // namespace

bool parseProgressionPreset (const JsonValue& v, ProgressionPreset& out)
{
    if (! v.isObject())
        return false;
    // Filled apart from `out` and moved there at the end, so a false return leaves the caller's
    // preset as it was.
    ProgressionPreset p;
    p.name = v.getString ("name", "");
    p.factory = v.getBool ("factory", false);
    // Any surface text but "piano" reads as the grid; likewise any layout but "roles" reads as
    // keys.
    p.surface = v.getString ("surface", "grid") == "piano" ? 0 : 1;
    p.key = v.getString ("key", "C");
    p.scale = v.getString ("scale", "Major");
    p.sevenths = v.getBool ("sevenths", false);
    p.layout = v.getString ("layout", "keys") == "roles" ? 1 : 0;
    p.white_count = std::clamp (v.getInt ("white_count", 0), 0, progressionCellCount);
    p.diatonic_whites = v.getBool ("diatonic_whites", false);
    p.follow_sevenths = v.getBool ("follow_sevenths", false);

    // The shorter side ends the loop: with 5 elements in the file, cells 5 to 16 stay empty keys,
    // and elements past the 17th are ignored. An element that is no object leaves its own cell
    // empty without shifting the later ones.
    if (const auto* cells = v.find ("cells"); cells != nullptr && cells->isArray())
        for (std::size_t i = 0; i < p.cells.size() && i < cells->arrayValue.size(); ++i)
            if (cells->arrayValue[i].isObject())
                readCell (cells->arrayValue[i], p.cells[i]);

    out = std::move (p);
    return true;
}

bool parseProgressionPresetText (const std::string& text, ProgressionPreset& out)
{
    JsonValue root;
    return parseJsonDocument (text, root) && parseProgressionPreset (root, out);
}

std::string progressionCellToJson (const ProgressionCell& c)
{
    std::string out;
    JsonObjectWriter w (out);
    w.text ("root", c.root);
    w.text ("quality", c.quality);
    w.integer ("rotation", c.rotation);
    w.integer ("base_octave", c.base_octave);
    w.integer ("voicing_idx", c.voicing_idx);
    w.text ("function_label", c.function_label);
    w.boolean ("saved", c.saved);
    w.boolean ("locked", c.locked);
    w.end();
    return out;
}

std::string progressionPresetToJson (const ProgressionPreset& p)
{
    std::string out;
    out.reserve (1024);
    JsonObjectWriter w (out);
    w.integer ("version", 1);
    w.text ("name", p.name);
    w.boolean ("factory", p.factory);
    w.text ("surface", p.surface != 0 ? "grid" : "piano");
    w.text ("key", p.key);
    w.text ("scale", p.scale);
    w.boolean ("sevenths", p.sevenths);
    // The keys layout is the reader's fallback, so it is not written. white_count goes with roles;
    // held beside layout 0, it reads back as 0.
    if (p.layout == 1)
    {
        w.text ("layout", "roles");
        w.integer ("white_count", p.white_count);
    }
    if (p.diatonic_whites)
        w.boolean ("diatonic_whites", true);
    if (p.follow_sevenths)
        w.boolean ("follow_sevenths", true);
    // The array is appended by hand to the string that `w` also writes to, so it must stay between
    // key() and end().
    w.key ("cells");
    out.push_back ('[');
    for (std::size_t i = 0; i < p.cells.size(); ++i)
    {
        if (i > 0)
            out.push_back (',');
        out += progressionCellToJson (p.cells[i]);
    }
    out.push_back (']');
    w.end();
    return out;
}

bool parseProgressionPresetList (const std::string& text, std::vector<ProgressionPreset>& out)
{
    return parsePresetList (text, out,
                            [] (const JsonValue& v, ProgressionPreset& p) { return parseProgressionPreset (v, p); });
}

std::string progressionPresetListToJson (const std::vector<ProgressionPreset>& presets)
{
    return presetListToJson (presets, progressionPresetToJson, 2048);
}

juce::File getProgressionsFilePath() { return ensureSettingsFolder().getChildFile ("progressions.json"); }

std::vector<ProgressionPreset> loadUserProgressionPresets()
{
    std::vector<ProgressionPreset> presets;
    // A missing file and a damaged one both give an empty list; the caller cannot tell them apart.
    if (const auto text = readPresetFile (getProgressionsFilePath()))
        parseProgressionPresetList (*text, presets);
    return presets;
}

bool saveUserProgressionPresets (const std::vector<ProgressionPreset>& presets)
{
    // The old text is judged by the same parser the load uses. A file that loaded as an empty list
    // because it was damaged is therefore copied aside before the new list takes its place.
    return writePresetFile (getProgressionsFilePath(), progressionPresetListToJson (presets), [] (const std::string& text) {
        std::vector<ProgressionPreset> ignored;
        return parseProgressionPresetList (text, ignored);
    });
}

const std::vector<ProgressionPreset>& getFactoryProgressionPresets()
{
    static const std::vector<ProgressionPreset> factory = buildFactoryProgressionPresets();
    return factory;
}

std::vector<ProgressionPreset> loadAllProgressionPresets()
{
    // `auto` drops the reference and copies the factory list, so appending the user's presets
    // leaves the shared static one alone.
    auto all = getFactoryProgressionPresets();
    auto user = loadUserProgressionPresets();
    all.insert (all.end(), std::make_move_iterator (user.begin()), std::make_move_iterator (user.end()));
    return all;
}

bool exportProgressionPreset (const ProgressionPreset& preset, const juce::File& path)
{
    return platform::replaceFileAtomically (path, progressionPresetToJson (preset));
}

bool importProgressionPreset (const juce::File& path, ProgressionPreset& out)
{
    // A file from elsewhere: an editor's byte-order mark goes, ill-formed UTF-8 is replaced.
    const auto text = readUtf8File (path);
    return text && parseProgressionPresetText (*text, out);
}
} // namespace qel
