#include "../ui/UiBenchEnvironment.h"

#include "pages/ChordSheetExport.h"
#include "pages/ChordsPane.h"
#include "platform/Platform.h"
#include "sound/SynthCore.h"
#include "stores/DataStores.h"
#include "support/TestPlatform.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>

namespace
{
// Resident set size and its peak, in bytes (Linux).
struct Resident
{
    double now = 0, peak = 0;
};

Resident readResident()
{
    Resident r;
    std::ifstream status ("/proc/self/status");
    for (std::string line; std::getline (status, line);)
    {
        if (line.rfind ("VmRSS:", 0) == 0)
            r.now = std::stod (line.substr (6)) * 1024.0;
        else if (line.rfind ("VmHWM:", 0) == 0)
            r.peak = std::stod (line.substr (6)) * 1024.0;
    }
    return r;
}

// Lets the peak start again from the current size.
bool resetPeak()
{
    std::ofstream clear ("/proc/self/clear_refs");
    clear << "5";
    return clear.good();
}

// The chords page's sheet of C major (seven cells and the key strip), written as a one-page
// Letter PDF: rendering at 300 dpi, compressing and writing (target: at most 2 s in Release,
// peak memory growth at most 60 MB).
void BM_LetterPdfExport (benchmark::State& s)
{
    qel::bench::ensureUiEnvironment();
    qel::platform::ScopedTestPlatform platform;
    qel_chords::SynthCore synth;
    auto page = std::make_unique<qel::ChordsPane> (synth);
    page->setBounds (0, 0, 1125, 786);
    const auto sheet = page->buildChordSheet();
    const auto file = platform.root().getChildFile ("Scale Chords.pdf");

    double growth = 0;
    bool peakKnown = true;
    for (auto _ : s)
    {
        s.PauseTiming();
        peakKnown = resetPeak() && peakKnown;
        const auto before = readResident();
        s.ResumeTiming();

        if (! qel::writeChordSheetPdf (sheet, file, false))
            s.SkipWithError ("the sheet was not written");

        s.PauseTiming();
        growth = std::max (growth, readResident().peak - before.now);
        s.ResumeTiming();
    }

    s.counters["file_kB"] = (double) file.getSize() / 1024.0;
    s.counters["budget_s"] = 2.0;
    if (peakKnown)
    {
        s.counters["peak_growth_MB"] = growth / (1024.0 * 1024.0);
        s.counters["budget_MB"] = 60.0;
    }
    s.SetLabel ("C major, 7 cells and the strip, Letter at 300 dpi");

    page.reset();
    qel::shutdownDataStores();
}
BENCHMARK (BM_LetterPdfExport)->Unit (benchmark::kMillisecond)->Iterations (5);
} // namespace
