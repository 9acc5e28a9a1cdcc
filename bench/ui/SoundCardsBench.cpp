#include "UiBenchEnvironment.h"

#include "ui/DistortionCard.h"
#include "ui/FilterCard.h"

#include <benchmark/benchmark.h>

namespace
{
using qel::ui::DistortionCard;
using qel::ui::FilterCard;

// One paint of the filter card at its default size: 201 response points and the marker.
void BM_FilterCardPaint (benchmark::State& s)
{
    qel::bench::ensureUiEnvironment();
    FilterCard card;
    card.setEnvelopeName ("Filter ADSR");
    juce::Image image (juce::Image::ARGB, card.getWidth(), card.getHeight(), true);

    for (auto _ : s)
    {
        juce::Graphics g (image);
        card.paint (g);
    }
    s.counters["budget_us"] = 2000.0;
}
BENCHMARK (BM_FilterCardPaint)->Unit (benchmark::kMicrosecond);

// The response alone: 202 evaluations through the private filter stage.
void BM_FilterCardResponse (benchmark::State& s)
{
    qel::bench::ensureUiEnvironment();
    FilterCard card;

    for (auto _ : s)
    {
        double sum = 0.0;
        for (int i = 0; i < 202; ++i)
            sum += card.magnitudeDbAt (20.0 * std::pow (1000.0, i / 201.0));
        benchmark::DoNotOptimize (sum);
    }
}
BENCHMARK (BM_FilterCardResponse)->Unit (benchmark::kMicrosecond);

// A render on a cache miss: 9011 samples through the private distortion stage.
void BM_DistortionCardRenderMiss (benchmark::State& s)
{
    qel::bench::ensureUiEnvironment();
    DistortionCard card;
    bool flip = false;
    int renders = card.getRenderCount();

    for (auto _ : s)
    {
        flip = ! flip;
        card.driveKnob.setValue (flip ? 2.5 : 2.0, juce::dontSendNotification);
        card.render();
    }

    renders = card.getRenderCount() - renders;
    if (renders != (int) s.iterations())
        s.SkipWithError ("a render was served from the cache");
    s.counters["budget_us"] = 500.0;
}
BENCHMARK (BM_DistortionCardRenderMiss)->Unit (benchmark::kMicrosecond);
} // namespace
