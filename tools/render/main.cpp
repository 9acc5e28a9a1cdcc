// qel_render: renders a chord through the synthesizer offline and writes a WAV file.
//
//   qel_render --notes 60,64,67 [--velocities 0.9,0.8,0.8] [--seconds 2] [--tail 1]
//              [--rate 48000] [--block 256] [--quality 0|1|2] [--voice-limit on|off]
//              [--preset sound.json] [--out render.wav]

#include "OfflineRender.h"

#include "stores/JsonValue.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace
{
void printUsage()
{
    std::puts ("usage: qel_render --notes N[,N...] [--velocities V[,V...]] [--seconds S] [--tail S]\n"
               "                  [--rate HZ] [--block SAMPLES] [--quality 0|1|2] [--voice-limit on|off]\n"
               "                  [--preset FILE] [--out FILE.wav]\n"
               "  notes are MIDI numbers 0..127 (the first is the bass), velocities 0..1 (default 0.8),\n"
               "  seconds the time held before the release (default 2), tail the time rendered after it\n"
               "  (default 1); quality 0 plays plain oscillators, 1 and 2 band-limited ones (default 0);\n"
               "  the voice limit (default on) keeps only a few voices, off gives every note its own;\n"
               "  the preset file holds one synth preset as JSON.");
}

// Returns false so that a parser can report and give up in one statement, return fail (...). main
// also calls it just for the message and ignores the result.
bool fail (const juce::String& message)
{
    std::fprintf (stderr, "qel_render: %s\n", message.toRawUTF8());
    return false;
}

// The character filter comes before the conversion because getDoubleValue gives 0 for text that
// holds no number, and "abc" would otherwise pass as a valid 0. It also turns away "nan" and
// "inf". Both limits are inclusive. out may already be overwritten when the result is false, so
// callers use it only after true.
bool parseNumber (const juce::String& text, double low, double high, double& out)
{
    const juce::String t = text.trim();
    if (t.isEmpty() || ! t.containsOnly ("0123456789.-+eE"))
        return false;
    out = t.getDoubleValue();
    return std::isfinite (out) && out >= low && out <= high;
}

// Empty tokens are kept by addTokens and fail in parseNumber, so "60,,64" and "60,64," are both
// refused. An empty text yields no tokens and fails at the final check. Values are appended to
// out, which callers pass in empty.
bool parseList (const juce::String& text, double low, double high, std::vector<double>& out)
{
    juce::StringArray parts;
    parts.addTokens (text, ",", {});
    for (const auto& p : parts)
    {
        double v = 0.0;
        if (! parseNumber (p, low, high, v))
            return false;
        out.push_back (v);
    }
    return ! out.empty();
}

// False means that an error has been printed. A request for help returns true with help set and
// leaves the arguments after it unread, so main has to look at help before it uses the request.
bool parseArguments (const juce::StringArray& args, qel_chords::offline::RenderRequest& request, juce::File& output, bool& help)
{
    for (int i = 0; i < args.size(); ++i)
    {
        const juce::String& option = args[i];
        if (option == "--help" || option == "-h")
        {
            help = true;
            return true;
        }
        if (i + 1 >= args.size())
            return fail ("missing value after " + option);
        const juce::String value = args[++i];
        double number = 0.0;
        // The numeric and switch branches below match only if both the name and the value fit. A
        // known option with a bad value, such as --block 0, therefore falls through to the branch
        // near the end that repeats these names. A new option of this kind has to be listed there
        // too, or its bad values are reported as an unknown option.
        if (option == "--notes")
        {
            std::vector<double> notes;
            if (! parseList (value, 0.0, 127.0, notes))
                return fail ("notes must be MIDI numbers 0..127, separated by commas");
            // The list is replaced, so a repeated --notes overrides the earlier one and also any
            // notes the request starts with. The cast drops a fraction: 60.7 becomes 60.
            request.notes.clear();
            for (double n : notes)
                request.notes.push_back ((int) n);
            if (request.notes.size() > 16)
                std::fprintf (stderr, "qel_render: only the first 16 notes sound\n");
        }
        else if (option == "--velocities")
        {
            std::vector<double> velocities;
            if (! parseList (value, 0.0, 1.0, velocities))
                return fail ("velocities must be numbers 0..1, separated by commas");
            request.velocities.assign (velocities.begin(), velocities.end());
        }
        else if (option == "--seconds" && parseNumber (value, 0.0, 600.0, number))
            request.seconds = number;
        else if (option == "--tail" && parseNumber (value, 0.0, 600.0, number))
            request.tail = number;
        else if (option == "--rate" && parseNumber (value, 8000.0, 384000.0, number))
            request.sampleRate = number;
        else if (option == "--block" && parseNumber (value, 1.0, 8192.0, number))
            request.blockSize = (int) number;
        else if (option == "--quality" && (value == "0" || value == "1" || value == "2"))
            request.quality = value.getIntValue();
        else if (option == "--voice-limit" && (value == "on" || value == "off"))
            request.voiceLimit = value == "on";
        else if (option == "--out")
            output = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else if (option == "--preset")
        {
            // getChildFile resolves a relative path against the working directory and takes an
            // absolute one as it is.
            const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile (value);
            if (! file.existsAsFile())
                return fail ("no preset file " + file.getFullPathName());
            // The parser writes into a local init preset, and the request receives it only after
            // success, so a failed parse leaves request.preset alone.
            qel::SynthPreset preset = qel::makeInitSynthPreset();
            if (! qel::parseSynthPresetText (file.loadFileAsString().toStdString(), preset))
                return fail ("the preset file does not hold a synth preset object");
            request.preset = preset;
        }
        else if (option == "--seconds" || option == "--tail" || option == "--rate" || option == "--block" || option == "--quality"
                 || option == "--voice-limit")
            return fail ("bad value for " + option + ": " + value);
        else
            return fail ("unknown option " + option);
    }
    // Compared after the loop because --notes and --velocities may come in either order. An empty
    // velocity list means none were given and raises no warning; three velocities for four notes
    // report that 3 notes sound.
    if (! request.velocities.empty() && request.velocities.size() < request.notes.size())
        std::fprintf (stderr, "qel_render: fewer velocities than notes: only %d notes sound\n", (int) request.velocities.size());
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    qel_chords::offline::RenderRequest request;
    juce::File output = juce::File::getCurrentWorkingDirectory().getChildFile ("render.wav");
    bool help = false;
    // Exit codes: 2 for arguments that could not be used, 1 when the WAV could not be written, 0
    // for a finished render or for help.
    if (! parseArguments (args, request, output, help))
    {
        printUsage();
        return 2;
    }
    if (help)
    {
        printUsage();
        return 0;
    }

    auto core = std::make_unique<qel_chords::SynthCore>();
    // One core goes through setUp, the count of unplayed notes and the render, in that order, and
    // the dropped commands printed at the end are read from it too.
    qel_chords::offline::setUp (*core, request);
    // The chord size in the message is capped at maxChordNotes, so surplus notes do not count as
    // part of the chord. This is only a warning; the render goes on.
    if (const int unplayed = qel_chords::offline::unplayedNotes (*core, request); unplayed > 0)
        std::fprintf (stderr, "qel_render: the voice limit of %d voices leaves %d of the chord's %d notes unplayed (--voice-limit off plays them all)\n",
                      core->engine.maxVoices.load(), unplayed, std::min ((int) request.notes.size(), qel_chords::SynthEngine::maxChordNotes));
    const juce::AudioBuffer<float> audio = qel_chords::offline::render (*core, request);

    juce::String error;
    if (! qel_chords::offline::writeWav (output, audio, request.sampleRate, error))
    {
        fail (error);
        return 1;
    }
    // The peak is the larger of channels 0 and 1, which relies on render returning at least two
    // channels. The RMS is taken from channel 0 alone.
    const int n = audio.getNumSamples();
    std::printf ("%s: %d samples at %.0f Hz, peak %.4f, RMS %.4f, dropped commands %u\n", output.getFullPathName().toRawUTF8(), n,
                 request.sampleRate, (double) std::max (audio.getMagnitude (0, 0, n), audio.getMagnitude (1, 0, n)),
                 (double) audio.getRMSLevel (0, 0, n), (unsigned) core->engine.getDroppedCommands());
    return 0;
}
