#include "EffectCardTestSupport.h"

#include "theme/ThemeFonts.h"
#include "theme/ThemeSettings.h"
#include "ui/AnalogDelayCard.h"
#include "ui/ChorusCard.h"
#include "ui/DigitalDelayCard.h"

#include <cmath>
#include <functional>
#include <iostream>
#include <memory>

using namespace qel::ui;
using namespace qel::test;

// The effect cards' pictures at moments of their animations, drawn offscreen and compared
// pixel for pixel with reference renders of the same moments (tests/ui/fixtures/effect-cards),
// which the cards drew when they painted everything at every frame.
namespace
{

juce::File referenceFolder()
{
    return juce::File (QEL_TEST_FIXTURES).getChildFile ("effect-cards");
}

// A block of the effect's input: two partials under a decay, peak 0.6.
void feedChord (AnalogDelayCard& card)
{
    std::vector<float> block (2048);
    for (size_t i = 0; i < block.size(); ++i)
    {
        const double t = (double) i / 48000.0;
        block[i] = (float) (0.6 * std::exp (-t * 20.0)
                            * (0.6 * std::sin (2.0 * juce::MathConstants<double>::pi * 196.0 * t)
                               + 0.4 * std::sin (2.0 * juce::MathConstants<double>::pi * 587.0 * t)));
    }
    card.feedInput (block.data(), (int) block.size());
}

void ticks (EffectCardFrame& card, ManualClock& clock, int count, double dt = 1.0 / 60.0)
{
    for (int i = 0; i < count; ++i)
        clock.tick (card, dt);
}

// One moment of one card: the card made and brought there on a hand-moved clock.
struct Moment
{
    const char* name;
    const char* theme; // "default" or "light"
    std::function<std::unique_ptr<EffectCardFrame> (ManualClock&)> make;
};

template <typename Card>
std::unique_ptr<Card> onClock (ManualClock& clock)
{
    auto card = std::make_unique<Card>();
    clock.attach (*card);
    clock.tick (*card, 0.0);
    return card;
}

const Moment moments[] = {
    { "chorus_phase_015", "default",
      [] (ManualClock& clock) {
          auto card = onClock<ChorusCard> (clock);
          card->setLfoPhase (0.15);
          return card;
      } },
    { "chorus_flash_fading", "default",
      [] (ManualClock& clock) {
          auto card = onClock<ChorusCard> (clock);
          card->setLfoPhase (0.62);
          card->flash (1.0f);
          ticks (*card, clock, 7);
          return card;
      } },
    { "chorus_4_voices_deep_off", "default",
      [] (ManualClock& clock) {
          auto card = onClock<ChorusCard> (clock);
          card->setVoices (4, false);
          card->widthKnob.setValue (100.0, juce::dontSendNotification);
          card->depthKnob.setValue (5.0, juce::dontSendNotification);
          card->rateKnob.setValue (2.0, juce::dontSendNotification);
          card->enableSwitch.setToggleState (false, juce::dontSendNotification);
          card->setLfoPhase (0.9);
          return card;
      } },
    { "chorus_light", "light",
      [] (ManualClock& clock) {
          auto card = onClock<ChorusCard> (clock);
          card->setVoices (2, false);
          card->setLfoPhase (0.4);
          card->flash (0.5f);
          return card;
      } },
    { "analog_default_swaying", "default",
      [] (ManualClock& clock) {
          auto card = onClock<AnalogDelayCard> (clock);
          ticks (*card, clock, 10);
          return card;
      } },
    { "analog_all_echoes_tap", "default",
      [] (ManualClock& clock) {
          auto card = onClock<AnalogDelayCard> (clock);
          card->feedbackKnob.setValue (110.0, juce::dontSendNotification);
          card->wobbleKnob.setValue (60.0, juce::dontSendNotification);
          card->addTap (1.0f);
          ticks (*card, clock, 20);
          return card;
      } },
    { "analog_frozen_warm_input", "default",
      [] (ManualClock& clock) {
          auto card = onClock<AnalogDelayCard> (clock);
          card->freezeSwitch.setToggleState (true, juce::dontSendNotification);
          card->warmthKnob.setValue (100.0, juce::dontSendNotification);
          card->wobbleKnob.setValue (100.0, juce::dontSendNotification);
          feedChord (*card);
          ticks (*card, clock, 33);
          return card;
      } },
    { "analog_light_off", "light",
      [] (ManualClock& clock) {
          auto card = onClock<AnalogDelayCard> (clock);
          card->enableSwitch.setToggleState (false, juce::dontSendNotification);
          ticks (*card, clock, 5);
          return card;
      } },
    { "digital_tap_passing", "default",
      [] (ManualClock& clock) {
          auto card = onClock<DigitalDelayCard> (clock);
          card->addTap (1.0f);
          ticks (*card, clock, 24);
          return card;
      } },
    { "digital_free_no_ping_pong", "light",
      [] (ManualClock& clock) {
          auto card = onClock<DigitalDelayCard> (clock);
          card->pingPongSwitch.setToggleState (false, juce::dontSendNotification);
          card->setSync (false, false);
          card->timeKnob.setValue (500.0, juce::dontSendNotification);
          card->feedbackKnob.setValue (80.0, juce::dontSendNotification);
          card->addTap (0.8f);
          ticks (*card, clock, 60);
          return card;
      } },
};

qel::Theme themeNamed (const char* name)
{
    return juce::String (name) == "light" ? lightTheme() : defaultTheme();
}

// Pixels whose colour differs by more than `tolerance` in a channel (alpha ignored).
int differingPixels (const juce::Image& a, const juce::Image& b, int tolerance, juce::Rectangle<int>* where = nullptr)
{
    int count = 0;
    juce::Rectangle<int> bounds;
    for (int y = 0; y < juce::jmin (a.getHeight(), b.getHeight()); ++y)
        for (int x = 0; x < juce::jmin (a.getWidth(), b.getWidth()); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            const int d = juce::jmax (std::abs ((int) p.getRed() - (int) q.getRed()), std::abs ((int) p.getGreen() - (int) q.getGreen()),
                                      std::abs ((int) p.getBlue() - (int) q.getBlue()));
            if (d > tolerance)
            {
                ++count;
                bounds = bounds.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : bounds.getUnion ({ x, y, 1, 1 });
            }
        }
    if (where != nullptr)
        *where = bounds;
    return count;
}

class EffectCardPicture : public testing::TestWithParam<Moment>
{
};

TEST_P (EffectCardPicture, MatchesTheReferenceRenderPixelForPixel)
{
    const auto& moment = GetParam();
    ScopedTheme theme (themeNamed (moment.theme));
    ManualClock clock;
    auto card = moment.make (clock);
    const auto image = render (*card, juce::String ("effect_card_") + moment.name);

    const auto reference = referenceFolder().getChildFile (juce::String (moment.name) + ".png");
    ASSERT_TRUE (reference.existsAsFile()) << reference.getFullPathName();
    const auto expected = juce::ImageFileFormat::loadFrom (reference);
    ASSERT_EQ (expected.getBounds(), image.getBounds());

    juce::Rectangle<int> where;
    EXPECT_EQ (differingPixels (image, expected, 0, &where), 0) << moment.name << ": differences within " << where.toString().toStdString();
}

INSTANTIATE_TEST_SUITE_P (Moments, EffectCardPicture, testing::ValuesIn (moments),
                          [] (const testing::TestParamInfo<Moment>& info) { return std::string (info.param.name); });

//==============================================================================
// The program shows its pages scaled to the window: 0.85 here, with the card 7, 5 px into its
// parent, so that its origin falls between device pixels (5.95, 4.25).
juce::Image renderScaled (juce::Component& card, const juce::String& name)
{
    juce::Component holder;
    holder.setSize (card.getWidth() + 20, card.getHeight() + 8); // 460 x 340: 391 x 289 at 0.85
    holder.addAndMakeVisible (card);
    card.setTopLeftPosition (7, 5);
    auto image = holder.createComponentSnapshot (holder.getLocalBounds(), true, 0.85f);
    holder.removeChildComponent (&card);
    savePng (image, name);
    return image;
}

// Pixels of `image` whose colour lies outside what `reference` shows around the same place
// (each channel beyond the range of the reference's 3 x 3 neighbourhood by more than
// `tolerance`): what remains when everything that moved by less than a pixel is forgiven.
int pixelsBeyondASubPixelShift (const juce::Image& image, const juce::Image& reference, int tolerance)
{
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            int low[3] = { 255, 255, 255 }, high[3] = { 0, 0, 0 };
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                {
                    const int u = x + dx, v = y + dy;
                    if (u < 0 || v < 0 || u >= reference.getWidth() || v >= reference.getHeight())
                        continue;
                    const auto c = reference.getPixelAt (u, v);
                    const int channels[3] = { c.getRed(), c.getGreen(), c.getBlue() };
                    for (int k = 0; k < 3; ++k)
                    {
                        low[k] = juce::jmin (low[k], channels[k]);
                        high[k] = juce::jmax (high[k], channels[k]);
                    }
                }
            const auto c = image.getPixelAt (x, y);
            const int channels[3] = { c.getRed(), c.getGreen(), c.getBlue() };
            for (int k = 0; k < 3; ++k)
                if (channels[k] < low[k] - tolerance || channels[k] > high[k] + tolerance)
                {
                    ++count;
                    break;
                }
        }
    return count;
}

int largestDifference (const juce::Image& a, const juce::Image& b)
{
    int largest = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            largest = juce::jmax (largest, std::abs ((int) p.getRed() - (int) q.getRed()), std::abs ((int) p.getGreen() - (int) q.getGreen()),
                                  std::abs ((int) p.getBlue() - (int) q.getBlue()));
        }
    return largest;
}

const Moment scaledMoments[] = { moments[1], moments[5], moments[8] };

class ScaledEffectCardPicture : public testing::TestWithParam<Moment>
{
};

TEST_P (ScaledEffectCardPicture, DiffersFromTheReferenceOnlyBelowWhatTheEyeResolves)
{
    const auto& moment = GetParam();
    ScopedTheme theme (themeNamed (moment.theme));
    ManualClock clock;
    auto card = moment.make (clock);
    const auto image = renderScaled (*card, juce::String ("effect_card_scaled_") + moment.name);

    const auto reference = referenceFolder().getChildFile (juce::String (moment.name) + "_scaled.png");
    ASSERT_TRUE (reference.existsAsFile()) << reference.getFullPathName();
    const auto expected = juce::ImageFileFormat::loadFrom (reference);
    ASSERT_EQ (expected.getBounds(), image.getBounds());

    // For review: the differences, eight times as strong.
    juce::Image difference (juce::Image::RGB, image.getWidth(), image.getHeight(), true);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto p = image.getPixelAt (x, y), q = expected.getPixelAt (x, y);
            const auto amplified = [] (int a, int b) { return (juce::uint8) juce::jmin (255, 8 * std::abs (a - b)); };
            difference.setPixelAt (x, y, juce::Colour (amplified (p.getRed(), q.getRed()), amplified (p.getGreen(), q.getGreen()), amplified (p.getBlue(), q.getBlue())));
        }
    savePng (difference, juce::String ("effect_card_scaled_difference_") + moment.name);

    // The still layer lands on whole device pixels, up to half a pixel from where drawing it
    // directly puts it: a thin line that straddled two pixels may now cover one, so single
    // pixels differ by up to 40 % (see the difference image). Each pixel still shows a colour
    // that the other picture has within one pixel of it, to 32 levels in 255, both ways: no
    // part is missing, added, recoloured or moved by a pixel or more.
    const int beyondShift = pixelsBeyondASubPixelShift (image, expected, 32) + pixelsBeyondASubPixelShift (expected, image, 32);
    EXPECT_EQ (beyondShift, 0) << moment.name;
    std::cout << moment.name << " at 0.85: largest difference " << largestDifference (image, expected) << " in 255, "
              << differingPixels (image, expected, 8) << " of " << image.getWidth() * image.getHeight()
              << " pixels differ by more than 8\n";
}

INSTANTIATE_TEST_SUITE_P (Moments, ScaledEffectCardPicture, testing::ValuesIn (scaledMoments),
                          [] (const testing::TestParamInfo<Moment>& info) { return std::string (info.param.name); });

//==============================================================================
// An animation second of a card as its window sees it: a full picture, then ticks whose
// repaints draw only the areas the card asked for onto the same image.
struct Animation
{
    const char* name;
    std::function<std::unique_ptr<EffectCardFrame> (ManualClock&)> make;
    // Runs before tick `index` of 60: pushes, onsets.
    std::function<void (EffectCardFrame&, int index)> feed;
    // A part of the picture that never moves, so no tick may repaint it (empty: none).
    std::function<juce::Rectangle<int> (EffectCardFrame&)> still;
};

const Animation animations[] = {
    { "chorus",
      [] (ManualClock& clock) {
          auto card = onClock<ChorusCard> (clock);
          card->setVoices (4, false);
          card->rateKnob.setValue (2.0, juce::dontSendNotification);
          return card;
      },
      [] (EffectCardFrame& card, int index) {
          auto& chorus = static_cast<ChorusCard&> (card);
          if (index == 0)
              chorus.flash (1.0f); // the widest lines and dots, shrinking to the end
          if (index % 2 == 0)
              chorus.setLfoPhase (chorus.getLfoPhase() + 0.004); // the page's 30 Hz push
      },
      [] (EffectCardFrame& card) {
          // The stereo bar: it starts 16 px from the picture's right end, less the margin.
          const auto area = card.getPictureArea();
          return juce::Rectangle<int> (area.getRight() - 10 - 16, area.getY() + 20, 16, area.getHeight() - 40);
      } },
    { "analog_delay",
      [] (ManualClock& clock) { return onClock<AnalogDelayCard> (clock); },
      [] (EffectCardFrame& card, int index) {
          auto& analog = static_cast<AnalogDelayCard&> (card);
          if (index == 0)
              analog.addTap (1.0f);
          if (index == 30)
              feedChord (analog);
      },
      [] (EffectCardFrame& card) {
          // Left of where the first echo starts (18 px in) and its glow can reach.
          const auto area = card.getPictureArea();
          return juce::Rectangle<int> (area.getX() + 2, area.getY() + 2, 8, area.getHeight() - 4);
      } },
    { "analog_delay_all_echoes_frozen",
      [] (ManualClock& clock) {
          auto card = onClock<AnalogDelayCard> (clock);
          card->feedbackKnob.setValue (110.0, juce::dontSendNotification);
          card->freezeSwitch.setToggleState (true, juce::dontSendNotification);
          card->wobbleKnob.setValue (100.0, juce::dontSendNotification);
          return card;
      },
      [] (EffectCardFrame& card, int index) {
          if (index % 20 == 0)
              static_cast<AnalogDelayCard&> (card).addTap (0.7f);
      },
      {} },
    { "digital_delay",
      [] (ManualClock& clock) { return onClock<DigitalDelayCard> (clock); },
      [] (EffectCardFrame& card, int index) {
          if (index == 0)
              static_cast<DigitalDelayCard&> (card).addTap (1.0f);
      },
      {} },
};

class EffectCardTicks : public testing::TestWithParam<Animation>
{
};

TEST_P (EffectCardTicks, RepaintOnlyTheMovingAreaAndLeaveNoStalePixels)
{
    const auto& animation = GetParam();
    ManualClock clock;
    auto card = animation.make (clock);
    card->setVisible (true); // reports its repaints without a window
    auto& recorder = RepaintRecorder::attach (*card);

    juce::Image image (juce::Image::ARGB, card->getWidth(), card->getHeight(), true);
    {
        juce::Graphics g (image);
        card->paintEntireComponent (g, false);
    }
    const auto first = image.createCopy();
    recorder.requests.clear();

    const auto picture = card->getPictureArea();
    const auto still = animation.still ? animation.still (*card) : juce::Rectangle<int>();
    juce::RectangleList<int> repainted;
    for (int index = 0; index < 60; ++index)
    {
        animation.feed (*card, index);
        clock.tick (*card, 1.0 / 60.0);
        ASSERT_FALSE (recorder.requests.empty()) << animation.name << " tick " << index << " repaints";

        juce::RectangleList<int> areas;
        for (const auto& r : recorder.requests)
        {
            EXPECT_TRUE (picture.contains (r)) << animation.name << " tick " << index << ": " << r.toString();
            EXPECT_FALSE (r.intersects (still)) << animation.name << " tick " << index << ": " << r.toString();
            areas.add (r);
        }
        repainted.add (areas);
        recorder.requests.clear();

        juce::Graphics g (image);
        g.reduceClipRegion (areas);
        card->paintEntireComponent (g, false);
    }

    // Whatever moved was repainted: the picture built tick by tick is the one drawn whole.
    // JUCE's rasteriser now and then leaves a residue of 1 in 255 along a scanline of a thin
    // stroke's table, out to the edge of the clip it was drawn in; a repaint that does not
    // reach that far leaves it out, so colours may differ by that much.
    constexpr int residue = 2;
    juce::Image whole (juce::Image::ARGB, card->getWidth(), card->getHeight(), true);
    {
        juce::Graphics g (whole);
        card->paintEntireComponent (g, false);
    }
    savePng (image, juce::String ("effect_card_ticked_") + animation.name);
    juce::Rectangle<int> where;
    EXPECT_EQ (differingPixels (image, whole, residue, &where), 0) << animation.name << ": stale pixels within " << where.toString();
    EXPECT_GT (differingPixels (first, whole, residue), 0) << animation.name << ": the picture moved";

    // And nothing outside the repainted areas changed over the second.
    for (int y = 0; y < whole.getHeight(); ++y)
        for (int x = 0; x < whole.getWidth(); ++x)
            if (! repainted.containsPoint ({ x, y }) && colourDistance (first.getPixelAt (x, y), whole.getPixelAt (x, y)) > residue * 3)
            {
                ADD_FAILURE() << animation.name << ": (" << x << ", " << y << ") changed unrepainted";
                return;
            }
}

INSTANTIATE_TEST_SUITE_P (Cards, EffectCardTicks, testing::ValuesIn (animations),
                          [] (const testing::TestParamInfo<Animation>& info) { return std::string (info.param.name); });

//==============================================================================
// The still layer is kept between paints: after anything it shows changes, a card that drew
// before must draw as a card made after the change.
struct StillChange
{
    const char* what;
    std::function<void (ChorusCard&)> change;
};

const StillChange stillChanges[] = {
    { "the theme", [] (ChorusCard&) { activateTheme (lightTheme()); } },
    // A font change lays the pages out again, which moves the voice selector.
    { "the application font", [] (ChorusCard& card) {
         qel::setAppFontNameQuietly (qel::monoFontName);
         card.resized();
     } },
    { "the order handle hidden", [] (ChorusCard& card) { card.orderHandle.setVisible (false); card.resized(); } },
    { "the size", [] (ChorusCard& card) { card.setSize (520, 300); } },
    { "the voice count and Width", [] (ChorusCard& card) {
         card.setVoices (4, false);
         card.widthKnob.setValue (10.0, juce::dontSendNotification);
     } },
};

class EffectCardStillLayer : public testing::TestWithParam<StillChange>
{
};

TEST_P (EffectCardStillLayer, IsDrawnAgainWhenWhatItShowsChanges)
{
    const auto& change = GetParam();
    const auto font = qel::getAppFontName();
    ASSERT_NE (font, juce::String (qel::monoFontName)) << "the font case needs another font to change to";
    ScopedTheme theme (defaultTheme());

    ChorusCard cached;
    cached.setLfoPhase (0.3);
    render (cached, "effect_card_still_before");
    change.change (cached);
    const auto after = render (cached, juce::String ("effect_card_still_after_") + change.what);

    ChorusCard fresh;
    fresh.setLfoPhase (0.3);
    change.change (fresh);
    const auto expected = render (fresh, juce::String ("effect_card_still_fresh_") + change.what);
    qel::setAppFontNameQuietly (font);

    ASSERT_EQ (after.getBounds(), expected.getBounds()) << change.what;
    juce::Rectangle<int> where;
    EXPECT_EQ (differingPixels (after, expected, 0, &where), 0) << change.what << ": differs within " << where.toString();
}

INSTANTIATE_TEST_SUITE_P (Changes, EffectCardStillLayer, testing::ValuesIn (stillChanges),
                          [] (const testing::TestParamInfo<StillChange>& info) {
                              auto name = juce::String (info.param.what).replace (" ", "_");
                              return name.toStdString();
                          });

} // namespace
