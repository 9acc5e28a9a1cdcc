#include "pages/ChordVoicingModel.h"

#include <benchmark/benchmark.h>

namespace
{
// Voice leading of a seven-note chord: 7 octave shifts x 7 inversions scored against a
// seven-note previous voicing (target: at most 20 µs per call in Release).
void BM_ChooseVoiceLeadingSevenNotes (benchmark::State& s)
{
    qel::LastVoicing previous { { 48, 52, 55, 58, 62, 65, 69 }, 0 };
    qel::ChordVoicingModel model;
    model.bindLastVoicing (&previous);
    model.setChord ("F", "13", {}, "C", "Major", 0, false);
    model.freezeLastVoicing = true; // every call leads from the same chord
    if (model.getNoteCount() != 7)
    {
        s.SkipWithError ("the quality does not have seven notes");
        return;
    }

    for (auto _ : s)
    {
        model.chooseVoiceLeading();
        benchmark::DoNotOptimize (model.getVoicingState());
    }
    s.counters["budget_us"] = 20.0;
    s.SetLabel ("F13 after C13");
}
BENCHMARK (BM_ChooseVoiceLeadingSevenNotes)->Unit (benchmark::kMicrosecond);
} // namespace
