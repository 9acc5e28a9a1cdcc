/*
 * Checks the older flat set of interface colours: its table of names and tokens, its default
 * values, how it is derived from a theme, how unset fields are filled from related ones, and how a
 * subset is published for drawing code. A set is indexed by the field numbers of LegacyField.
 * Colours are compared as exact ARGB values, so a changed constant shows up at once. Most of the
 * work is done on local sets, but publishing writes to state shared by the whole process, so the
 * last test takes its initial values from a fresh object instead.
 */
#include "theme/LegacyColourSet.h"
#include "theme/ThemeTokens.h"

#include <gtest/gtest.h>

#include <set>

using namespace qel;
namespace F = qel::LegacyField;

TEST (LegacyTokenMap, Has62RowsInItsOwnOrderCoveringEveryColourField)
{
    const auto& map = legacyTokenMap();
    // Has to stop the test on failure, because the rows below are read by fixed index.
    ASSERT_EQ (map.size(), 62u);
    EXPECT_EQ (map[0].legacyName, "shell.window");
    EXPECT_EQ (map[31].legacyName, "shell.sliderThumb");
    EXPECT_EQ (map[32].legacyName, "shell.adsr1Curve");
    EXPECT_EQ (map[36].legacyName, "piano.gap");
    EXPECT_EQ (map[60].legacyName, "chordCell.keybindAccent");
    EXPECT_EQ (map[61].legacyName, "chordDetails.headerBackground");

    // Collects the field numbers of the rows. With 62 rows and 62 different numbers in the set, no
    // field can appear twice.
    std::set<int> fields;
    for (const auto& row : map)
    {
        EXPECT_TRUE (isKnownToken (row.token)) << row.legacyName;
        EXPECT_EQ (legacyFieldIndex (row.legacyName), row.field);
        fields.insert (row.field);
    }
    EXPECT_EQ (fields.size(), 62u);
    // The border width has a field number too, but it is a float and not a colour, so it must have
    // no row.
    EXPECT_EQ (fields.count (F::chordCellBorderWidth), 0u);
}

TEST (LegacyColourSetDefaults, DefaultAndNaturalFallbackColumns)
{
    // A newly made set already holds the default column; nothing has to be loaded first.
    const LegacyColourSet set;
    EXPECT_EQ (set[F::shellWindow].getARGB(), 0xff0f0f16u);
    EXPECT_EQ (set[F::fretboardBackground].getARGB(), 0xffffffffu);
    EXPECT_EQ (set[F::shellAdsr4Curve].getARGB(), 0xffe04038u);
    EXPECT_EQ (set.chordCellBorderWidth, 1.0f);

    const auto natural = naturalFallbackLegacyColours();
    EXPECT_EQ (natural[F::shellWindow].getARGB(), 0xffe1ded4u);
    EXPECT_EQ (natural[F::fretboardScaleTone].getARGB(), 0xffffe55fu);
    EXPECT_EQ (natural[F::shellAdsr4Curve].getARGB(), 0xff34506cu);
    EXPECT_EQ (natural.chordCellBorderWidth, 1.0f);
}

TEST (LegacyColourSetDerive, ThemeWithoutAssignmentsGivesTheTokenDefaults)
{
    // With no palette and no assignments each token falls back to its own default. These are not
    // the defaults of the set: the window is 0xff14141c here, but 0xff0f0f16 in a newly made set.
    Theme theme;
    theme.id = "plain";
    const auto set = deriveLegacyColourSet (theme);
    EXPECT_EQ (set[F::shellWindow].getARGB(), 0xff14141cu);
    EXPECT_EQ (set[F::shellText].getARGB(), 0xffe8e8f2u);
    EXPECT_EQ (set[F::pianoWhiteKey].getARGB(), 0xfff2f2f8u);
    EXPECT_EQ (set[F::chordDetailsHeaderBackground].getARGB(), 0xff14141cu);
    EXPECT_EQ (set.chordCellBorderWidth, 1.0f);
    // The spot checks above pin the values; this loop ties each row to what the token resolver
    // gives for the same theme.
    for (const auto& row : legacyTokenMap())
        EXPECT_EQ (set[row.field], ThemeTokens::resolveToken (theme, row.token)) << row.legacyName;
}

TEST (LegacyColourSetDerive, SharedTokenMovesAllItsFieldsTogether)
{
    Theme theme;
    theme.palette = defaultPalette();
    // One token is assigned to palette entry 12. The three fields fed by it must change together,
    // while the control border, which has another token, must not.
    theme.assignments["border.default"] = { 12, PaletteVariant::base, 1.0f };
    const auto set = deriveLegacyColourSet (theme);
    for (int field : { (int) F::shellBorder, (int) F::shellKnobTrack, (int) F::chordCellOutline })
        EXPECT_EQ (set[field].getARGB(), 0xffe04038u) << legacyFieldName (field);
    EXPECT_NE (set[F::shellControlBorder].getARGB(), 0xffe04038u);
}

TEST (LegacyColourSetFill, DarkDefaultSetTakesItsSourcesInOrder)
{
    LegacyColourSet set;
    // The empty list says that no field was named explicitly, so a field that still has its
    // default value may be filled.
    fillDerivedLegacyColours (set, {});
    const LegacyColourSet defaults;

    // Some sources are themselves filled, so the order counts. The alert accent 0xffe04038 goes to
    // the piano scale tone first and from there to the fretboard scale tone. In the same way the
    // slider track gets 0xff191924 only if the chord cell fill has taken the card colour before it
    // is read.
    struct Case
    {
        int field;
        std::uint32_t expected;
    } cases[] = {
        { F::fretboardBackground, 0xff191924 },   // shell.card
        { F::fretboardLabel, 0xffe8e8f2 },        // shell.text
        { F::fretboardMarker, 0xff8a8a9a },       // shell.textDim
        { F::fretboardMarkerDouble, 0xff8a8a9a }, // through fretboard.marker
        { F::pianoScaleTone, 0xffe04038 },        // shell.accentAlert
        { F::fretboardScaleTone, 0xffe04038 },    // through piano.scaleTone
        { F::pianoWhiteKey, 0xff22242a },
        { F::pianoBlackKey, 0xff060608 },
        { F::shellScrollbarBg, 0xff252535 }, // shell.elevated
        { F::shellSliderTrack, 0xff191924 }, // chordCell.fill, which took shell.card
        { F::chordDetailsHeaderBackground, 0xff0f0f16 },
        { F::shellAdsr2Curve, 0xff3b92f0 }, // shell.accentScale
    };
    for (const auto& k : cases)
        EXPECT_EQ (set[k.field].getARGB(), k.expected) << legacyFieldName (k.field);

    // Computed from the default border, since that source is itself left unchanged by the fill.
    EXPECT_EQ (set[F::fretboardFret], defaults[F::shellBorder].brighter (0.15f));
    // The first ten fields serve as given colours and must come out untouched.
    for (int field = 0; field <= 9; ++field)
        EXPECT_EQ (set[field], defaults[field]) << legacyFieldName (field);
}

TEST (LegacyColourSetFill, LightWindowUsesTheFixedLightColours)
{
    LegacyColourSet set;
    // The one change made is the window colour; its brightness alone moves the fill from the dark
    // rules to the light ones.
    set[F::shellWindow] = juce::Colour (0xffe1ded4);
    fillDerivedLegacyColours (set, {});
    const LegacyColourSet defaults;
    EXPECT_EQ (set[F::shellControlInactive].getARGB(), 0xffffffffu);
    EXPECT_EQ (set[F::fretboardBackground], defaults[F::fretboardBackground]);
    EXPECT_EQ (set[F::fretboardLabelDim], defaults[F::fretboardLabelDim]);
    EXPECT_EQ (set[F::pianoWhiteKey].getARGB(), 0xffffffffu);
    EXPECT_EQ (set[F::pianoBlackKey].getARGB(), 0xff000000u);
    // The header takes the window colour in the light case as in the dark one, not a fixed light
    // colour.
    EXPECT_EQ (set[F::chordDetailsHeaderBackground].getARGB(), 0xffe1ded4u);
}

TEST (LegacyColourSetFill, BrightnessThresholdBetween132And133)
{
    // 0x84 is 132 and 0x85 is 133. Both windows are neutral greys, so any weighting of red, green
    // and blue gives the same brightness.
    for (auto [window, light] : { std::pair { 0xff848484u, false }, std::pair { 0xff858585u, true } })
    {
        LegacyColourSet set;
        set[F::shellWindow] = juce::Colour (window);
        fillDerivedLegacyColours (set, {});
        // A white inactive control is the mark of the light rules, so comparing with white tells
        // which way the fill went.
        EXPECT_EQ (set[F::shellControlInactive].getARGB() == 0xffffffffu, light) << std::hex << window;
    }
}

TEST (LegacyColourSetFill, NamedOrChangedFieldsAreNeverFilled)
{
    LegacyColourSet set;
    set[F::shellKnob] = juce::Colour (0xff123456);
    // The list is needed because a field set on purpose to its default value looks the same as one
    // that was never set.
    fillDerivedLegacyColours (set, { "fretboard.background", "piano.whiteKey" });
    const LegacyColourSet defaults;
    EXPECT_EQ (set[F::fretboardBackground], defaults[F::fretboardBackground]); // named, though at its default
    EXPECT_EQ (set[F::shellKnob].getARGB(), 0xff123456u);                      // differs from its default
    // Only one of the two keys named: neither is filled.
    EXPECT_EQ (set[F::pianoWhiteKey], defaults[F::pianoWhiteKey]);
    EXPECT_EQ (set[F::pianoBlackKey], defaults[F::pianoBlackKey]);
}

TEST (PublishedColours, FortySevenFieldsStartAtTheirInitialValuesAndFollowPublishing)
{
    EXPECT_EQ (publishedColourCount(), 47);
    EXPECT_FALSE (publishedColour (F::shellAccentScale).has_value());
    EXPECT_FALSE (publishedColour (F::chordCellBorderWidth).has_value());
    EXPECT_FALSE (publishedColour (F::shellAdsr1Curve).has_value());

    // The values before the first activation.
    const PublishedColours initial;
    EXPECT_EQ (initial.shellWindow.getARGB(), 0xff0f0f16u);
    EXPECT_EQ (initial.fretboardBackground.getARGB(), 0xff171512u);
    EXPECT_EQ (initial.pianoScaleTone.getARGB(), 0xff8cc8ffu);
    EXPECT_EQ (initial.pianoWhiteKey.getARGB(), 0xffece8e0u);

    const auto natural = naturalFallbackLegacyColours();
    publishColourGlobals (natural);
    int publishedCount = 0;
    // Goes through all field numbers, unpublished ones included, so the count confirms the size of
    // the subset independently of publishedColourCount().
    for (int field = 0; field < F::count; ++field)
        if (auto colour = publishedColour (field))
        {
            ++publishedCount;
            EXPECT_EQ (*colour, natural[field]) << legacyFieldName (field);
        }
    EXPECT_EQ (publishedCount, 47);
    EXPECT_EQ (published().shellWindow.getARGB(), 0xffe1ded4u);
    EXPECT_EQ (published().fretboardBackground.getARGB(), 0xffe1ded4u);

    // A second publish replaces the first completely; the white key goes to its default white.
    publishColourGlobals (LegacyColourSet {});
    EXPECT_EQ (published().pianoWhiteKey.getARGB(), 0xffffffffu);
}
