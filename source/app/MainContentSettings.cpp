#include "app/MainContent.h"

namespace qel
{
// The settings snapshot, its undo and the synth presets. The poll, the toolbar, the sound
// page and the Humanize page already call in here; what the calls record and store is still
// to be built. For now the strum record reaches the strummer and the preset list fills the
// combo box; everything else changes nothing.

MainContent::SettingsState MainContent::captureSettingsState() const
{
    return {};
}

void MainContent::recordSettingsEdit (bool) {}

void MainContent::applySettingsState (const SettingsState&) {}

void MainContent::saveStrumSettings (const StrumSettings& settings)
{
    // The strummer plays with the Humanize page's record.
    strummer.settings = settings;
}

void MainContent::saveRandomVelocity (bool) {}

void MainContent::setPortamento (bool) {}

void MainContent::refreshPresetCombo (const juce::String& name)
{
    juce::StringArray items { "Init" };
    for (const auto& preset : synthPresets)
        items.add (juce::String::fromUTF8 (preset.name.c_str()));

    currentPresetName = name.isNotEmpty() && items.contains (name, false) ? name : juce::String ("Init");
    toolbar.setPresetNames (items, currentPresetName);
}

void MainContent::selectSynthPreset (const juce::String&) {}

void MainContent::showSavePresetDialog() {}

void MainContent::confirmDeletePreset (const juce::String&) {}
} // namespace qel
