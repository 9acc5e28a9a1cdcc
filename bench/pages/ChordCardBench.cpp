#include "../ui/UiBenchEnvironment.h"

#include "pages/ChordDetails.h"
#include "stores/DataStores.h"
#include "support/TestPlatform.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
using qel::ChordDetails;

// The chords page's card with C major, its key bindings read from a temporary folder.
struct PageCard
{
    PageCard()
    {
        qel::bench::ensureUiEnvironment();
        card = std::make_unique<ChordDetails>();
        card->setCompactLayout (true, 96);
        card->setBounds (0, 0, 1098, ChordDetails::getCompactDetailsHeight (96));
        card->setChord ("C", "M", {}, "C", "Major", 0, false);
    }

    ~PageCard()
    {
        card.reset();
        qel::shutdownDataStores();
    }

    qel::platform::ScopedTestPlatform platform;
    std::unique_ptr<ChordDetails> card;
    juce::Image image { juce::Image::ARGB, 1098, 775, true };
};

// One paint of the compact card with all its children at 1098 x 775: cards, header, keyboard,
// steppers, toggles and both fret views (target: at most 4 ms in Release).
void BM_ChordCardPaint (benchmark::State& s)
{
    PageCard f;
    for (auto _ : s)
    {
        juce::Graphics g (f.image);
        f.card->paintEntireComponent (g, false);
    }
    s.counters["budget_us"] = 4000.0;
    s.SetLabel ("C major, compact, 1098 x 775");
}
BENCHMARK (BM_ChordCardPaint)->Unit (benchmark::kMicrosecond);

// One layout of the compact card (every child placed, the keyboard refitted).
void BM_ChordCardLayout (benchmark::State& s)
{
    PageCard f;
    int height = 775;
    for (auto _ : s)
    {
        height = height == 775 ? 774 : 775;
        f.card->setSize (1098, height);
    }
    s.SetLabel ("compact, 1098 x 774/775 by turns");
}
BENCHMARK (BM_ChordCardLayout)->Unit (benchmark::kMicrosecond);
} // namespace
