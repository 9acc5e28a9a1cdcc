#include "app/MainContent.h"

#include <algorithm>

namespace qel
{
void MainContent::fillChordifySettings (HcChordifySettings& settings)
{
    hc_chordify_settings_init (&settings);
    palettePage.fillKeyMap (settings);

    auto& velocity = humanizePage->velocityCard;
    const int lo = velocity.getMinVelocity();
    const int hi = velocity.getMaxVelocity();
    settings.velocity = (std::uint8_t) juce::jlimit (1, 127, hi);
    settings.bassVelocity = (std::int16_t) (scalePage.isRootBass() && velocity.bassVelocity.has_value()
                                                ? juce::jlimit (1, 127, *velocity.bassVelocity)
                                                : -1);

    // A fresh pattern on every tick: the sequencer walks it as the interface would draw.
    settings.velocityPatternLength = 0;
    if (toolbar.isRandomVelocity() && lo < hi)
    {
        for (auto& v : settings.velocityPattern)
            v = (std::uint8_t) juce::jlimit (1, 127, velocity.sampleVelocity());
        settings.velocityPatternLength = 32;
    }

    const auto& strum = humanizePage->strumCard.settings;
    settings.strumEnabled = strum.enabled ? 1 : 0;
    settings.strum.spread = (std::uint16_t) juce::jlimit (0, 32767, strum.timeMs);
    settings.strum.jitter = (std::uint8_t) juce::jlimit (0, 255, strum.humanizeMs);
    settings.strum.order = (std::int8_t) strum.direction;
    settings.strum.bassMode = (std::uint8_t) strum.bassMode;
}

void MainContent::showChordResult (const HcChordifyEvent& event, bool superseded)
{
    strummer.clear();
    const int slot = event.tag == HC_NO_TAG ? -1 : (int) event.tag;

    if (event.type == HC_CHORDIFY_CHORD_ON)
    {
        soundingSource = paletteSource;
        scalePage.releaseHeldChord();
        // The sequencer's chord replaced the page's own: a later press there plays again.
        palettePage.clearPlayingHighlight();

        std::vector<StrumEvent> strumEvents;
        juce::Array<int> velocities;
        std::vector<int> notes;
        bool anyOffset = false;
        const int count = std::min ((int) event.noteCount, (int) HC_MAX_VOICING_NOTES);
        for (int i = 0; i < count; ++i)
        {
            const auto& n = event.notes[i];
            strumEvents.push_back ({ (int) n.note, n.velocity, (int) n.offset });
            velocities.add ((int) n.velocity);
            notes.push_back ((int) n.note);
            anyOffset = anyOffset || n.offset != 0;
        }
        std::sort (notes.begin(), notes.end());

        // The sequencer, not the MIDI engine, owns these output notes.
        midiEngine->forgetSoundingChord();
        if (! notes.empty())
            engine->updateKeyTrackedCutoff (notes.front());

        humanizePage->velocityCard.addPlayedVelocities (velocities);
        humanizePage->strumCard.showStrumEvents (anyOffset ? strumEvents : std::vector<StrumEvent> {});
        palettePage.showSequencerChord (slot, true, event.voicingIndex, event.octave, notes);
    }
    else if (event.type == HC_CHORDIFY_CHORD_OFF)
    {
        if (soundingSource == paletteSource)
            soundingSource = noSource;
        midiEngine->forgetSoundingChord();
        engine->clearHeldChord();
        palettePage.showSequencerChord (slot, false, event.voicingIndex, event.octave, {});
    }
    else if (slot >= 0)
    {
        // A key without a chord: the musician's stop, as the page's own Stop would be, so the
        // page's own chord has ended too and no key stays marked as sounding.
        palettePage.clearPlayingHighlight();
        palettePage.showSequencerChord (slot, false, 0, 0, {});
        soundingSource = noSource;
        if (! superseded)
            strummer.stop();
    }
}

void MainContent::endChordTakenFromHostKeys (bool superseded)
{
    if (soundingSource != paletteSource || ! palettePage.isSounding())
        return;
    palettePage.clearPlayingHighlight();
    palettePage.showSequencerChord (-1, false, 0, 0, {});
    soundingSource = noSource;
    // Stopped while the MIDI engine still knows its notes.
    if (superseded)
        strummer.clear();
    else
        strummer.stop();
}

SynthPreset MainContent::getCurrentSynthPreset() const { return soundPage.makePresetSnapshot(); }
} // namespace qel
