/*
 * Draws the palette page into images under each of the test themes and compares single pixels with
 * the theme's published colours. The fixture puts a theme in force and builds the page under it; a
 * test then sets the page's state and size, reads positions from its layout and piano, and looks
 * at the image there. Tile and key positions start in the piano's coordinates and are shifted by
 * its position to match the page's image. Where exact colours can't be foretold, a test compares
 * two images or two colour distances instead.
 */
#include "ProgressionPaneTestSupport.h"

#include "pages/HarmonicFunction.h"
#include "theme/LegacyColourSet.h"
#include "ui/ChordHeader.h"

using namespace qel;
using namespace qel::test;

namespace
{
class PalettePageRender : public PalettePageTest, public testing::WithParamInterface<NamedTheme>
{
protected:
    void SetUp() override
    {
        // The theme has to be in force before the page is built, since the labels read their
        // colours then; in the other order they would keep the previous theme's.
        theme = std::make_unique<ScopedTheme> (GetParam().make());
        pane = std::make_unique<ProgressionPane> (synth); // its labels take the theme's colours
    }

    void TearDown() override
    {
        // The page goes while its theme is still in force. Left to the destructors the order would
        // be reversed: theme belongs to this derived class and would be destroyed before the
        // inherited pane.
        pane.reset();
        theme.reset();
    }

    // A tile's face in page coordinates, and a point on it clear of its texts and grip.
    juce::Rectangle<int> tileFace (int note)
    {
        auto& piano = pane->getPiano();
        // Black and white tiles have different faces inside the same bounds, so the piano's list
        // of black keys decides which shape cellFaceRect works out.
        const bool black = std::find (piano.getBlackKeys().begin(), piano.getBlackKeys().end(), note)
                           != piano.getBlackKeys().end();
        const auto area = piano.getKeyTileBounds (note) + piano.getPosition().toFloat();
        return ui::cellFaceRect (area, black).toNearestInt();
    }

    juce::Point<int> faceSpot (int note)
    {
        const auto face = tileFace (note);
        // The bottom edge is exclusive: a face with its left at 100 and its bottom at 200 gives
        // the point (106, 194), inside the face on both axes.
        return { face.getX() + 6, face.getBottom() - 6 };
    }

    std::unique_ptr<ScopedTheme> theme;
};

TEST_P (PalettePageRender, CMajorWithTheMapOnAndOff)
{
    const auto& colours = published();

    for (const bool map : { true, false })
    {
        setMapAsCScale (map);
        // The size is set before the layout is read below, because the cards' rectangles follow
        // from it.
        pane->setSize (1060, 900);
        const auto name = juce::String ("pages_palette_c_major_map_") + (map ? "on_" : "off_") + GetParam().name;
        const auto image = render (*pane, name);
        const auto& layout = pane->getLayout();

        // Shadows 5 px right and down of each card, the page around them.
        for (const auto& card : { layout.paletteCard, layout.chordCard, layout.suggestionCard })
        {
            EXPECT_TRUE (pixelIsOpaque (image, card.getRight() + 2, card.getCentreY(), colours.shellBorder)) << name;
            EXPECT_TRUE (pixelIsOpaque (image, card.getCentreX(), card.getBottom() + 2, colours.shellBorder)) << name;
            // The shadow begins 5 px below the card's top, so 2 px down beside the right edge the
            // page itself still shows. A shadow drawn without its downward shift would fail here.
            EXPECT_TRUE (pixelIsOpaque (image, card.getRight() + 2, card.getY() + 2, colours.shellWindow)) << name;
            EXPECT_TRUE (pixelIsOpaque (image, card.getX() + 1, card.getCentreY(), colours.shellBorder)) << "outline";
        }
        EXPECT_TRUE (pixelIsOpaque (image, 8, 100, colours.shellWindow));
        // The suggestion card's face, in its margin beside the tiles.
        EXPECT_TRUE (pixelIsOpaque (image, layout.suggestionCard.getRight() - 8, layout.suggestionCard.getCentreY(),
                                    colours.shellCard));

        // The title in the header box.
        const auto title = inkColumns (image, colours.shellText, colours.shellCard, layout.header);
        // The header is searched for columns in the text colour on the card colour, and the first
        // one may lie up to 3 px from the box's left edge, which leaves room for the first
        // letter's own margin.
        EXPECT_NEAR (title.getStart(), layout.header.getX(), 3) << name;

        // Tiles in the colour of their chord's function: C major's degrees on C D E F G A B
        // either way, since C's chords sit on their own roots.
        const std::pair<int, int> functions[] = { { 60, harmonicHome }, { 62, harmonicLift }, { 64, harmonicHome }, { 65, harmonicLift }, { 67, harmonicTension }, { 69, harmonicHome }, { 71, harmonicTension } };
        for (const auto& [note, function] : functions)
        {
            const auto spot = faceSpot (note);
            // The same table serves both map settings. G4, note 67, must show the tension colour
            // with the map on and with it off.
            EXPECT_TRUE (pixelIsOpaque (image, spot.x, spot.y, ui::harmonyFunctionColour (function))) << name << " " << note;
        }

        // Only the selected key's tile (C4) casts its shadow.
        for (const int note : { 60, 62 })
        {
            const auto face = tileFace (note);
            // Slot 0 is note 60, so with C4 selected the pixel beside its face is shadow, while
            // the one beside D4's face is bare white key.
            const bool shadow = note == pane->getSelectedSlot() + 60;
            const auto expected = shadow ? colours.shellBorder : colours.pianoWhiteKey;
            EXPECT_TRUE (pixelIsOpaque (image, face.getRight() + 2, face.getCentreY(), expected)) << name << " " << note;
        }
    }
}

TEST_P (PalettePageRender, FiveToneScaleShowsItsNoticeOverTheKeys)
{
    const auto& colours = published();
    auto& piano = pane->getPiano();

    // Columns where the page shows something other than the piano beneath it, in a band
    // across the middle of the palette card, and whether those pixels lean to the dim text.
    const auto overlay = [&] (const juce::Image& page, juce::Range<int>& columns) {
        juce::Image keys (juce::Image::ARGB, piano.getWidth(), piano.getHeight(), true);
        {
            // The first setOrigin moves the page so that the piano's corner falls on the image's
            // (0, 0); the second undoes the shift, since the origin moves relative to where it
            // stands. The page's background is painted first, because it would otherwise cover the
            // keys.
            juce::Graphics g (keys);
            g.setOrigin (-piano.getPosition());
            pane->paint (g);
            g.setOrigin (piano.getPosition());
            piano.paintEntireComponent (g, false);
        }
        const auto card = pane->getLayout().paletteCard;
        int first = -1, last = -1, dim = 0;
        for (int y = card.getCentreY() - 10; y < card.getCentreY() + 10; ++y)
            for (int x = piano.getX(); x < piano.getRight(); ++x)
            {
                const auto shown = page.getPixelAt (x, y);
                const auto beneath = keys.getPixelAt (x - piano.getX(), y - piano.getY());
                if (shown == beneath)
                    continue;
                first = first < 0 ? x : std::min (first, x);
                last = std::max (last, x);
                // Counts pixels that came nearer to the dim colour rather than ones equal to it,
                // so the blended edges of letters count too.
                dim += colourDistance (shown, colours.shellTextDim) < colourDistance (beneath, colours.shellTextDim) ? 1 : 0;
            }
        // The range's end is exclusive, hence the 1: differences from x 400 to x 520 give a length
        // of 121. No difference at all gives an empty range.
        columns = first < 0 ? juce::Range<int>() : juce::Range<int> (first, last + 1);
        return dim;
    };

    auto& toolbar = pane->getKeyScaleToolbar();
    // The page's own toolbar offers seven-note scales only, so that restriction is lifted before
    // Blues is chosen.
    toolbar.setDiatonicVisible (true);
    toolbar.setDiatonic (false, true);
    toolbar.setScale ("Blues", true);
    pane->setSize (1060, 900);

    juce::Range<int> columns;
    const int dim = overlay (render (*pane, juce::String ("pages_palette_blues_") + GetParam().name), columns);
    EXPECT_GT (dim, 100) << "\"Heptatonic Scales Only\" in the dim text colour over the keys";
    EXPECT_NEAR (columns.getStart() + columns.getLength() / 2, pane->getLayout().paletteCard.getCentreX(), 8);
    EXPECT_GT (columns.getLength(), 120);

    toolbar.setScale ("Dorian", true);
    EXPECT_EQ (overlay (render (*pane, juce::String ("pages_palette_dorian_") + GetParam().name), columns), 0);
    // Stricter than the zero above: a notice in some other colour could leave the dim count at 0,
    // but its pixels would still widen the columns.
    EXPECT_TRUE (columns.isEmpty()) << "no notice for a seven-tone scale";
}

TEST_P (PalettePageRender, TheJazzSettingWaitsForTheNextAnalysis)
{
    pane->setSize (1060, 900);
    auto& piano = pane->getPiano();
    const auto snapshot = [&] { return piano.createComponentSnapshot (piano.getLocalBounds(), true, 1.0f); };
    // Reads both images at the first one's coordinates, so they must have the same size. The
    // snapshots do, as the piano isn't resized between them.
    const auto same = [] (const juce::Image& a, const juce::Image& b) {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };

    const auto plain = snapshot();
    pane->setUseJazzSymbols (true);
    EXPECT_TRUE (same (plain, snapshot())) << "no tile changes yet";
    EXPECT_TRUE (pane->isUseJazzSymbols());

    // The tiles take up the new symbols here, not when the setting changes. The snapshot before
    // this call guards the first half of that, the one after it the second.
    pane->recomputeAnalysis();
    const auto jazz = snapshot();
    savePng (jazz, juce::String ("pages_palette_jazz_") + GetParam().name);
    EXPECT_FALSE (same (plain, jazz)) << "\"Dmin7\" became \"D-7\"";
}

TEST_P (PalettePageRender, TheSoundingKeyTakesItsTilesColour)
{
    pane->setSize (1060, 900);
    auto& piano = pane->getPiano();
    // A spot on a white key between the black keys' ends and its tile.
    const auto keySpot = [&] (int note) {
        const auto key = piano.getKeyBounds (note) + piano.getPosition().toFloat();
        // For a key 200 px high this is 130 px below its top.
        return juce::Point<int> ((int) key.getCentreX(), (int) (key.getY() + 0.65f * key.getHeight()));
    };
    const auto plain = render (*pane, juce::String ("pages_palette_silent_") + GetParam().name);

    pane->getChordDetails().onLockAll (true);
    pane->noteOn (64); // E minor, on E4
    const auto sounding = render (*pane, juce::String ("pages_palette_sounding_e_minor_") + GetParam().name);
    const auto tile = ui::harmonyFunctionColour (harmonicHome);

    const auto e4 = keySpot (64);
    const auto before = plain.getPixelAt (e4.x, e4.y);
    const auto after = sounding.getPixelAt (e4.x, e4.y);
    // The key only has to move towards the tile's colour, so the test doesn't depend on how
    // strongly the highlight is mixed in. The untouched C4 and the released E4 are compared
    // exactly.
    EXPECT_LT (colourDistance (after, tile), colourDistance (before, tile)) << "E4 leans to its tile's colour";
    const auto c4 = keySpot (60);
    EXPECT_EQ (sounding.getPixelAt (c4.x, c4.y), plain.getPixelAt (c4.x, c4.y)) << "C4 stays as it was";

    pane->noteOff (64);
    const auto released = render (*pane, juce::String ("pages_palette_released_") + GetParam().name);
    EXPECT_EQ (released.getPixelAt (e4.x, e4.y), before);
}

TEST_P (PalettePageRender, ATinyPageDrawsNoCards)
{
    const auto& colours = published();
    // Too small both ways, too narrow though tall, and too low though wide: each dimension alone
    // must be enough to leave the boxes empty.
    for (const auto size : { juce::Point<int> (30, 14), juce::Point<int> (32, 300), juce::Point<int> (500, 16) })
    {
        pane->setSize (size.x, size.y);
        const auto& layout = pane->getLayout();
        for (const auto& box : { layout.paletteCard, layout.chordCard, layout.suggestionCard, layout.header })
            EXPECT_TRUE (box.isEmpty()) << box.toString();

        // The page's own drawing, without its children.
        juce::Image image (juce::Image::ARGB, size.x, size.y, true);
        {
            // The image starts out transparent, so a pixel the page left unpainted fails the
            // opaque check below. The inner block ends the drawing before pixels are read.
            juce::Graphics g (image);
            pane->paint (g);
        }
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                ASSERT_TRUE (pixelIsOpaque (image, x, y, colours.shellWindow, 0)) << size.toString();
    }
}

// The theme's name becomes part of the test's name, so the names in testThemes must be unique and
// made of letters, digits and underscores, as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P (ProgressionPane, PalettePageRender, testing::ValuesIn (testThemes),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
