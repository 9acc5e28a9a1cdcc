#include "UiBenchEnvironment.h"

#include "ui/Fretboard.h"
#include "ui/PianoWidget.h"

#include <benchmark/benchmark.h>

namespace
{
// The MIDI page's keyboard monitor: 84 keys from note 12, at 1200 px wide, with a few held
// notes in their own colours.
void BM_PianoMonitorPaint (benchmark::State& s)
{
    qel::bench::ensureUiEnvironment();
    qel::PianoWidget piano;
    piano.setRange (12, 8);
    piano.setHomeLowestNote (12);
    piano.setLowestNote (12);
    piano.setOctaveCount (7);
    piano.setInteractive (false);
    piano.setSize (1200, 121);
    for (int note : { 36, 48, 52, 55, 60, 64, 67, 70 })
        piano.setNoteColour (note, juce::Colour (0xff3070e0));

    // A keyboard without a layout paints nothing, and would look very fast.
    if (piano.getWhiteKeys().size() != 49 || piano.getMetrics().whiteKeyX.size() != 49)
    {
        s.SkipWithError ("the monitor did not lay out its 49 white keys");
        return;
    }

    juce::Image image (juce::Image::ARGB, 1200, 121, true);
    for (auto _ : s)
    {
        juce::Graphics g (image);
        piano.paint (g);
    }
    s.counters["budget_us"] = 2000.0;
}
BENCHMARK (BM_PianoMonitorPaint)->Unit (benchmark::kMicrosecond);

// The progression page's palette: 17 keys, each with a tile and a key cap.
void BM_PianoPalettePaint (benchmark::State& s)
{
    qel::bench::ensureUiEnvironment();
    qel::PianoWidget piano;
    piano.setKeySpan (60, 17);
    piano.setPaletteMode (true);
    piano.setSize (900, 220);
    const char* symbols[] = { "C", "Db", "Dm", "Eb", "Em", "F", "F#dim", "G7", "Ab", "Am", "Bb", "Bdim" };
    for (int note = 60; note <= 76; ++note)
    {
        piano.setKeyTile (note, { symbols[(note - 60) % 12], "I", juce::Colour (0xff2a7de1) });
        piano.setKeyCapLabel (note, juce::String::charToString ((juce::juce_wchar) ('A' + note - 60)));
    }

    if (piano.getKeyTileBounds (60).isEmpty())
    {
        s.SkipWithError ("the palette did not lay out its tiles");
        return;
    }

    juce::Image image (juce::Image::ARGB, 900, 220, true);
    for (auto _ : s)
    {
        juce::Graphics g (image);
        piano.paint (g);
    }
}
BENCHMARK (BM_PianoPalettePaint)->Unit (benchmark::kMicrosecond);

// The chord details card's neck with a scale and a shape.
void BM_FretboardPaint (benchmark::State& s)
{
    qel::bench::ensureUiEnvironment();
    qel::ui::Fretboard board;
    board.setSize (600, 200);
    board.setShape ({ { 0, std::nullopt }, { 1, 3 }, { 2, 2 }, { 3, 0 }, { 4, 1 }, { 5, 0 } }, 0);
    board.showPitchClasses ({ 0, 2, 4, 5, 7, 9, 11 });

    if (board.layout().fretWidth <= 0.0f)
    {
        s.SkipWithError ("the neck has no layout");
        return;
    }

    juce::Image image (juce::Image::ARGB, 600, 200, true);
    for (auto _ : s)
    {
        juce::Graphics g (image);
        board.paint (g);
    }
}
BENCHMARK (BM_FretboardPaint)->Unit (benchmark::kMicrosecond);
} // namespace
