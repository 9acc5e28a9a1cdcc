#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <string>
#include <vector>

// What the progression page's 17-key palette holds, its JSON form, the user file
// progressions.json and the single-preset files (.qelc) the user exports and imports.
namespace qel
{
struct JsonValue;

struct ProgressionCell
{
    ProgressionCell() = default;
    ProgressionCell (std::string rootName, std::string qualityKey, std::string functionLabel)
        : root (std::move (rootName)), quality (std::move (qualityKey)), function_label (std::move (functionLabel))
    {
    }

    std::string root;          // empty: an empty key
    std::string quality = "M"; // chord-quality key
    int rotation = 0;          // inversion of the key's voicing
    int base_octave = 3;
    int voicing_idx = 0; // guitar voicing index
    std::string function_label;
    bool saved = false;
    bool locked = false; // transposition leaves it alone unless forced

    bool operator== (const ProgressionCell&) const = default;
};

inline constexpr int progressionCellCount = 17;

struct ProgressionPreset
{
    std::string name;
    bool factory = false;
    int surface = 1; // 1 grid, 0 piano
    std::string key = "C";
    std::string scale = "Major"; // empty: the page's current scale
    bool sevenths = false;
    std::array<ProgressionCell, progressionCellCount> cells {};
    int layout = 0;      // 0 keys, 1 roles
    int white_count = 0; // roles: leading cells that go to in-scale keys
    bool diatonic_whites = false;
    bool follow_sevenths = false;

    bool operator== (const ProgressionPreset&) const = default;
};

// Ranges a read cell is clamped to, so a damaged or hostile file cannot push a voicing
// outside what the pages can play.
inline constexpr int minCellBaseOctave = 0;
inline constexpr int maxCellBaseOctave = 8;
inline constexpr int maxCellRotation = 64; // inversions extended by whole octaves, either way
inline constexpr int maxCellVoicingIndex = 63;

bool parseProgressionPreset (const JsonValue& value, ProgressionPreset& out);
bool parseProgressionPresetText (const std::string& text, ProgressionPreset& out);
std::string progressionCellToJson (const ProgressionCell& cell);
std::string progressionPresetToJson (const ProgressionPreset& preset);
bool parseProgressionPresetList (const std::string& text, std::vector<ProgressionPreset>& out);
std::string progressionPresetListToJson (const std::vector<ProgressionPreset>& presets);

juce::File getProgressionsFilePath();
std::vector<ProgressionPreset> loadUserProgressionPresets();
// Replaces the file atomically; an existing file that cannot be read is kept aside first.
bool saveUserProgressionPresets (const std::vector<ProgressionPreset>& presets);

// The factory presets, built once; then the user's.
const std::vector<ProgressionPreset>& getFactoryProgressionPresets();
std::vector<ProgressionPreset> loadAllProgressionPresets();

bool exportProgressionPreset (const ProgressionPreset& preset, const juce::File& path);
bool importProgressionPreset (const juce::File& path, ProgressionPreset& out);
} // namespace qel
