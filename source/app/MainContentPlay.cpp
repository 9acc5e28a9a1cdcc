#include "app/MainContent.h"

#include <algorithm>

namespace qel
{
namespace
{
juce::Array<int> toArray (const std::vector<int>& values)
{
    return juce::Array<int> (values.data(), (int) values.size());
}

juce::Array<juce::uint8> toArray (const std::vector<std::uint8_t>& values)
{
    return juce::Array<juce::uint8> (values.data(), (int) values.size());
}

std::vector<float> toGains (const std::vector<std::uint8_t>& velocities)
{
    std::vector<float> gains (velocities.size());
    std::transform (velocities.begin(), velocities.end(), gains.begin(), [] (std::uint8_t v) { return (float) v / 127.0f; });
    return gains;
}

// The pages pass on what their voicing gives, up to a chord stacked above note 127. MIDI
// cannot carry such a note and the synthesizer would sound it far above any key, so the two
// would play different chords: leave it out of both.
std::vector<int> playableNotes (const std::vector<int>& notes)
{
    std::vector<int> playable;
    playable.reserve (notes.size());
    std::copy_if (notes.begin(), notes.end(), std::back_inserter (playable), [] (int note) { return note >= 0 && note <= 127; });
    return playable;
}
} // namespace

void MainContent::playChord (const std::vector<int>& requestedNotes, bool voicingChange)
{
    const auto notes = playableNotes (requestedNotes);
    if (notes.empty())
        return;

    if (onChordPlayed)
        onChordPlayed();

    const auto& strum = humanizePage->strumCard.settings;
    const bool strummed = strum.enabled && strum.timeMs > 0 && notes.size() >= 2 && (! voicingChange || strum.scope == 1);

    lastChordNotes = notes;

    if (! strummed)
    {
        playNotesNow (notes, voicingChange);
        return;
    }

    if (voicingChange)
    {
        engine->allNotesOff();
        midiEngine->releaseChord();
    }
    strummer.start (buildNoteList (notes));
}

void MainContent::playNotesNow (const std::vector<int>& notes, bool voicingChange)
{
    strummer.clear();

    const auto list = buildNoteList (notes);
    std::vector<int> noteNumbers;
    std::vector<std::uint8_t> velocities;
    noteNumbers.reserve (list.size());
    velocities.reserve (list.size());
    for (const auto& entry : list)
    {
        noteNumbers.push_back (entry.note);
        velocities.push_back (entry.velocity);
    }

    // The pages apply the Toggle rule to their own chord: what reaches here is to sound. Left
    // to the engine, a chord with the notes of the other page's would stop the synthesizer
    // while the MIDI output plays it.
    if (! voicingChange)
        engine->clearHeldChord();

    const bool legato = toolbar.isLegato();
    engine->playChord (noteNumbers, toGains (velocities), notes, legato, ! voicingChange);
    midiEngine->playChordNotes (toArray (noteNumbers), toArray (velocities), legato);

    if (midiPage != nullptr)
        midiPage->showPlayedNotes (noteNumbers, velocities);

    juce::Array<int> shown;
    for (auto v : velocities)
        shown.add ((int) v);
    humanizePage->velocityCard.addPlayedVelocities (shown);
    humanizePage->strumCard.showStrumEvents ({});
}

std::vector<StrumNote> MainContent::buildNoteList (const std::vector<int>& notes)
{
    auto& card = humanizePage->velocityCard;
    const int lowest = card.getMinVelocity();
    const int highest = card.getMaxVelocity();
    const auto bassVelocity = card.bassVelocity;
    const bool random = toolbar.isRandomVelocity();
    const bool bassSplit = scalePage.isRootBass() && notes.size() >= 2;

    // With random velocity off every note gets the top of the range, not the centre.
    const auto drawn = [&] { return random && lowest < highest ? card.sampleVelocity() : highest; };

    std::vector<StrumNote> list;
    list.reserve (notes.size());
    for (size_t i = 0; i < notes.size(); ++i)
    {
        StrumNote entry;
        entry.note = notes[i];
        entry.bass = bassSplit && i == 0;

        const int velocity = entry.bass && bassVelocity.has_value() ? *bassVelocity : drawn();
        entry.velocity = (std::uint8_t) juce::jlimit (1, 127, velocity);
        list.push_back (entry);
    }
    return list;
}

void MainContent::strumStep (const std::vector<int>& notesSoFar, const std::vector<std::uint8_t>& velocities)
{
    engine->playChord (notesSoFar, toGains (velocities), lastChordNotes, true, true);
    // With legato only the notes not yet sounding go out.
    midiEngine->playChordNotes (toArray (notesSoFar), toArray (velocities), true);

    if (midiPage != nullptr)
        midiPage->showPlayedNotes (notesSoFar, velocities);
}

void MainContent::strumScheduled (const std::vector<StrumEvent>& events)
{
    humanizePage->strumCard.showStrumEvents (events);

    juce::Array<int> shown;
    for (const auto& event : events)
        shown.add ((int) event.velocity);
    humanizePage->velocityCard.addPlayedVelocities (shown);
}

// Every stop silences the engine and releases the MIDI chord, also when no strum ran.
void MainContent::strummerStopped()
{
    if (onChordPlayed)
        onChordPlayed();

    engine->allNotesOff();
    engine->clearHeldChord();
    midiEngine->releaseChord();
}

//==============================================================================
// A page let go of its last held key: the other page's chord sounds again when it still
// holds one, otherwise the sound stops.
void MainContent::paletteKeysReleased()
{
    if (soundingSource == scaleSource)
        return;

    if (scalePage.hasHeldKeys())
    {
        scalePage.retriggerLastHeld();
        if (soundingSource != paletteSource)
            return;
    }

    soundingSource = noSource;
    palettePage.endExternalChord();
    strummer.stop();
}

void MainContent::scaleKeysReleased()
{
    if (soundingSource == paletteSource)
        return;

    // Held letters or MIDI notes.
    if (palettePage.hasHeldKeys())
    {
        palettePage.retriggerLastHeld();
        if (soundingSource != scaleSource)
            return;
    }

    soundingSource = noSource;
    palettePage.endExternalChord();
    strummer.stop();
}
} // namespace qel
