// Chord start, voice allocation and stealing, and the sub-oscillator voice.
#include "SynthEngine.h"

#include "EngineMath.h"

#include <cfloat>

namespace qel_chords
{
// Copies the arrays into a payload and runs startChord at once instead of queuing it. It changes
// the voices directly, so it must not run at the same time as drainCommands. Null arrays do
// nothing here, while postChordOn turns them into an empty chord.
void SynthEngine::playChordNow (const float* hz, const float* velocities, int count, uint8_t mode, bool legato, bool newPress) noexcept
{
    if (hz == nullptr || velocities == nullptr)
        return;
    ChordOnPayload chord;
    // A negative count becomes an empty chord, which still reaches startChord and there releases
    // the sounding voices in Toggle, Hold and One Shot.
    chord.count = count < 0 ? 0 : (count > maxChordNotes ? maxChordNotes : count);
    for (int j = 0; j < chord.count; ++j)
    {
        chord.hz[j] = hz[j];
        chord.velocity[j] = velocities[j];
    }
    chord.mode = mode;
    chord.legato = legato;
    chord.newPress = newPress;
    startChord (chord);
}

void SynthEngine::applySubOscillator (bool on, float hz) noexcept
{
    // The old state has to be read before the store below, because the reset depends on the sub
    // having been off until now.
    const bool wasOn = std::atomic_ref<uint8_t> (subOscillatorOn).load (std::memory_order_relaxed) != 0;
    std::atomic_ref<uint8_t> (subOscillatorOn).store (on ? 1 : 0, std::memory_order_relaxed);
    if (on && hz > 0.0f)
    {
        // A sub voice that was not rendered while switched off is frozen where its release
        // began; starting from that would jump straight back to its old level.
        if (! wasOn && subVoice.isActive() && ! subVoice.renderedSinceMark)
            subVoice.reset();
        // The sub sounds an octave below the given pitch: 220 Hz starts it at 110 Hz. Switching on
        // with a pitch of zero or less sets the flag without starting a note.
        subVoice.start (hz * 0.5f, 1.0f, true, 0.0f);
    }
    else if (! on)
    {
        subVoice.release();
        subVoice.renderedSinceMark = 0;
    }
}

void SynthEngine::setPortamento (bool on) noexcept
{
    portamento = on ? 1 : 0;
    for (auto& v : voices)
        v.setGlideEnabled (on);
    subVoice.setGlideEnabled (on);
    // Forgets the chord a later glide would start from. Toggle and Hold chords played afterwards
    // are recorded again, even with portamento off.
    if (! on)
        previousChordCount = 0;
}

// Mode 1 and unknown modes start their notes in the first branch and return. Modes 0 and 2 first
// let sounding voices keep, take over or give up notes, then find voices for the notes left, and
// finally remember the chord for portamento.
void SynthEngine::startChord (const ChordOnPayload& chord) noexcept
{
    const int count = chord.count < 0 ? 0 : (chord.count > maxChordNotes ? maxChordNotes : chord.count);

    // The sub voice is started by its own command right after the chord: it takes the
    // chord's hold, so in One Shot it ends with the notes instead of droning on.
    subVoice.setOneShotHold (chord.mode == 1);

    if (chord.newPress && count > 0)
        for (auto& l : lfos)
            l.retriggerIfEnabled();

    if (chord.mode != 0 && chord.mode != 2)
    {
        // One Shot (and unknown modes, without the release and the hold).
        const bool oneShot = chord.mode == 1;
        // kept is indexed by chord note and keep by voice. Marking the voice stops two equal notes
        // from claiming it twice; the second note gets a voice of its own.
        SynthVoice* kept[maxChordNotes] {};
        bool keep[voiceCount] {};
        if (oneShot && chord.legato)
        {
            // A note the chord shares with one still held keeps its voice sounding; it is
            // not released first, so it sounds for a fresh hold time instead of fading.
            for (int j = 0; j < count; ++j)
                for (int i = 0; i < voiceCount; ++i)
                    if (! keep[i] && voices[i].isSounding() && std::fabs (voices[i].getPitch() - chord.hz[j]) <= 1.0f)
                    {
                        keep[i] = true;
                        kept[j] = &voices[i];
                        break;
                    }
        }
        if (oneShot)
        {
            // This has to follow the matching above, or the shared notes would be released as
            // well.
            for (int i = 0; i < voiceCount; ++i)
                if (! keep[i])
                    voices[i].release();
            subVoice.release();
        }
        for (int j = 0; j < count; ++j)
        {
            SynthVoice* voice = kept[j];
            bool reused = voice != nullptr;
            if (voice == nullptr && chord.legato && ! oneShot)
            {
                voice = findVoiceNear (chord.hz[j], 1.0f);
                reused = voice != nullptr;
            }
            if (voice == nullptr)
                voice = findFreeVoice();
            if (voice == nullptr)
                voice = findVoiceToSteal();
            // Skips one note and not the rest, since a later note may still have a kept voice.
            if (voice == nullptr)
                continue;
            voice->setOneShotHold (oneShot);
            applyPartModulation (*voice, -1);
            refreshIdleVoice (*voice);
            voice->start (chord.hz[j], chord.velocity[j], ! reused, 0.0f);
            if (reused && oneShot)
                voice->ampEnv.holdElapsed = 0.0f; // the held note sounds for another hold time
            // A reused voice keeps its old stamp, so its age still counts from when it was first
            // struck.
            if (! reused)
                voice->startStamp = ++noteStamp;
        }
        return;
    }

    // Toggle and Hold
    bool taken[maxChordNotes] {};
    // Must be worked out before the next loop releases voices; the tail reuse further down asks
    // whether anything sounded on entry.
    bool anySounding = false;
    for (const auto& v : voices)
        anySounding = anySounding || v.isSounding();

    for (auto& v : voices)
    {
        if (! v.isSounding())
            continue;
        if (chord.legato)
        {
            int match = -1;
            for (int j = 0; j < count && match < 0; ++j)
                if (! taken[j] && std::fabs (chord.hz[j] - v.getPitch()) <= 1.0f)
                    match = j;
            if (match >= 0)
            {
                taken[match] = true;
                continue; // left completely alone
            }
        }
        // Moves a sounding voice to the closest free note, measured in Hz. With voices at 220 and
        // 330 and a legato chord of 247 and 330, the first moves to 247 (27 away against 110) and
        // the second is matched and left alone.
        if (portamento || chord.legato)
        {
            int nearest = -1;
            float best = 1e9f;
            for (int j = 0; j < count; ++j)
            {
                if (taken[j])
                    continue;
                const float distance = std::fabs (chord.hz[j] - v.getPitch());
                if (distance < best)
                {
                    best = distance;
                    nearest = j;
                }
            }
            if (nearest >= 0)
            {
                v.setOneShotHold (false);
                v.start (chord.hz[nearest], chord.velocity[nearest], ! chord.legato, 0.0f);
                if (! chord.legato)
                    v.startStamp = ++noteStamp;
                taken[nearest] = true;
                continue;
            }
        }
        v.release();
    }

    // Counted after the releases above. Voices still fading out are active too, so they use up
    // places under maxVoices.
    int activeCount = 0;
    for (const auto& v : voices)
        activeCount += v.isActive() ? 1 : 0;

    bool reusedVoice[voiceCount] {};
    for (int j = 0; j < count; ++j)
    {
        if (taken[j])
            continue;
        SynthVoice* voice = nullptr;
        // When the chord is not a new press and nothing was sounding, fading voices are picked up
        // again, one per note.
        if (! chord.newPress && ! anySounding)
            for (int i = 0; i < voiceCount; ++i)
                if (voices[i].isActive() && voices[i].isReleasing() && ! reusedVoice[i])
                {
                    voice = &voices[i];
                    reusedVoice[i] = true;
                    break;
                }
        if (voice == nullptr)
        {
            // At the limit a voice is stolen even if another is free, and the count stays put
            // because one note replaces another. With a limit of 4 and 3 active, a new press of
            // three notes takes one free voice and steals twice.
            if (activeCount >= maxVoices.load (std::memory_order_relaxed))
                voice = findVoiceToSteal();
            else
            {
                voice = findFreeVoice();
                if (voice != nullptr)
                    ++activeCount;
                else
                    voice = findVoiceToSteal();
            }
        }
        if (voice == nullptr)
            break;

        // A new press with portamento glides from the nearest pitch of the previous chord: 294
        // after 220, 277 and 330 starts from 277. A fading voice picked up without a new press
        // glides from its own pitch.
        float glideFrom = 0.0f;
        const bool releasing = voice->isActive() && voice->isReleasing();
        if (chord.newPress && portamento && previousChordCount > 0)
        {
            float best = FLT_MAX;
            for (int k = 0; k < previousChordCount; ++k)
            {
                const float distance = std::fabs (previousChord[k] - chord.hz[j]);
                if (distance < best)
                {
                    best = distance;
                    glideFrom = previousChord[k];
                }
            }
        }
        else if (! chord.newPress && releasing)
            glideFrom = voice->getPitch();

        const bool retrigger = ! (! chord.newPress && ! anySounding && releasing && activeCount < maxVoices.load (std::memory_order_relaxed));
        voice->setOneShotHold (false);
        applyPartModulation (*voice, -1);
        refreshIdleVoice (*voice);
        voice->start (chord.hz[j], chord.velocity[j], retrigger, glideFrom);
        voice->startStamp = ++noteStamp;
    }

    // An empty chord is remembered too, so the next new press has no pitch to glide from.
    previousChordCount = count;
    for (int j = 0; j < count; ++j)
        previousChord[j] = chord.hz[j];
}
} // namespace qel_chords
