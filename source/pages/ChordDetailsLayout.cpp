// The chord card's layouts, its painting and that of its labels and step buttons, and the
// rules that fit the keyboard and the two fret views into their space.

#include "pages/ChordDetails.h"

#include "theme/LegacyColourSet.h"
#include "theme/ProfileScope.h"
#include "theme/ThemeFonts.h"
#include "ui/CardDrawing.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace qel
{
namespace
{
// Turns the card's size into child bounds and card rectangles, then paints from those rectangles.
// The resized method empties the rectangles and picks one of three layouts, which share the
// fitting helpers below and the stepper row code. The paint method reads the rectangles the layout
// left behind, so a layout has to run before painting shows anything useful. The labels and step
// buttons paint themselves with the current theme colours, while the card draws the boxes behind
// the stepper values.
constexpr int cardMargin = 14;
constexpr int rowHeight = 28;

// Nearest integer, ties to even.
int roundEven (double value)
{
    // With the default rounding mode 2.5 gives 2 and 3.5 gives 4, where std::round would give 3
    // and 4.
    return (int) std::nearbyint (value);
}

// A card's size less its margins, 0 when nothing is left.
int innerSize (int size)
{
    // The test keeps the result from going negative: a size of 28 or less gives 0, 29 gives 1.
    return size < 2 * cardMargin + 1 ? 0 : size - 2 * cardMargin;
}

// Fitted to an aspect k (width / height) with the smallest height and width given.
juce::Rectangle<int> fitBox (juce::Rectangle<int> area, float k, int minimumHeight, int minimumWidth)
{
    // Returning early also keeps the division by the height below away from zero.
    if (area.getWidth() <= 0 || area.getHeight() <= 0)
        return area;
    const float w = (float) area.getWidth(), h = (float) area.getHeight();
    // An area wider than the aspect is limited by its height, otherwise by its width. For the
    // horizontal neck (k = 24/7), 1000 x 200 keeps height 200 and becomes 686 wide.
    const float fitted = w / h > k ? h : w / k;
    // The width is derived from the height after the minimum is applied, so the aspect survives a
    // minimum. A 300 x 100 area for the horizontal neck gives height 87, raised to 140, and so
    // width 480, which is larger than the area; callers have to allow for that.
    const int height = std::max ((int) std::trunc (fitted), minimumHeight);
    const int width = std::max (roundEven ((float) height * k), minimumWidth);
    return area.withSize (width, height);
}

// Octaves for a keyboard content area: trunc(w / (a7 h) + 0.25) within 2..5. A content area
// without height (every card at most 311 px high) gets the fewest.
int octavesForArea (int width, int height)
{
    if (height <= 0)
        return 2;
    const double a7 = PianoWidget::getAspectRatioForOctaves (7);
    // Adding 0.25 before truncating moves the step up to three quarters: a quotient of 2.75 gives
    // 3 octaves, 2.7 still gives 2.
    const double octaves = std::trunc ((double) width / (a7 * (double) height) + 0.25);
    return (int) std::clamp (octaves, 2.0, 5.0);
}

// The keyboard's lowest note: the preferred octave roughly in the middle.
int lowestNoteFor (int preferredOctave, int octaves)
{
    // This is the C that starts the preferred octave (octave 4 is note 60) less half the
    // keyboard's span. For octave 4 and 3 octaves it is 60 - 18 = 42.
    const int t = 12 * preferredOctave - 6 * octaves + 12;
    // Rounds down to a multiple of 12 so that the keyboard starts on a C: 42 becomes 36. Integer
    // division truncates towards zero, so negative values need their own branch: -5 becomes -12,
    // not 0.
    const int rounded = t >= 0 ? t / 12 * 12 : -((-t + 11) / 12) * 12;
    // The range is held between note 24 and note 120: with 5 octaves the lowest note can be at
    // most 60, with 2 octaves at most 96.
    return rounded < 24 ? 24 : std::min (120 - 12 * octaves, rounded);
}
} // namespace

juce::Rectangle<int> fitFret5Box (juce::Rectangle<int> area, bool upright)
{
    // Turning the diagram swaps its aspect and its two minimums together, so the smallest box is
    // 150 x 143 upright and 143 x 150 otherwise.
    return upright ? fitBox (area, 23.0f / 22.0f, 143, 150) : fitBox (area, 22.0f / 23.0f, 150, 143);
}

juce::Rectangle<int> fitNeckBox (juce::Rectangle<int> area, bool horizontal)
{
    // The minimums match the aspect exactly: 140 * 24 / 7 = 480.
    return horizontal ? fitBox (area, 24.0f / 7.0f, 140, 480) : fitBox (area, 7.0f / 24.0f, 480, 140);
}

//==============================================================================
ChordDetailsHeaderLabel::ChordDetailsHeaderLabel (int labelKind) : kind (labelKind)
{
    fontHeight = 12.0f;
    bold = false;
}

ChordDetailsHeaderLabel::~ChordDetailsHeaderLabel() = default;

// The colour is looked up on each call and not stored, so a changed theme shows at the next paint.
// The kind is a plain int, and a value outside the enum gives a transparent ink, which draws
// nothing visible.
juce::Colour ChordDetailsHeaderLabel::getInk() const
{
    const auto& colours = published();
    switch (kind)
    {
        case accent: return colours.shellAccent;
        case primary: return colours.shellText;
        case dim: return colours.shellTextDim;
        default: return juce::Colours::transparentBlack;
    }
}

void ChordDetailsHeaderLabel::paint (juce::Graphics& g)
{
    QEL_PROFILE_SCOPE ("ChordDetailsHeaderLabel::paint");
    drawAccidentalText (g, getText(), getLocalBounds(), getJustificationType(), fontHeight, bold, getInk());
}

//==============================================================================
StepperTagLabel::StepperTagLabel() = default;
StepperTagLabel::~StepperTagLabel() = default;

// The combined text exists for measuring; paint draws the tag and the hint separately. Two spaces
// on each side of the hint leave room for the gap and the badge's padding. A change to the text
// format here has to agree with getBadgeBounds.
void StepperTagLabel::setTexts (const juce::String& newTag, const juce::String& newHint)
{
    if (newTag == tag && newHint == hint)
        return;
    tag = newTag;
    hint = newHint;
    setText (hint.isNotEmpty() ? tag + "  " + hint + "  " : tag, juce::dontSendNotification);
    repaint();
}

// Places the badge after the measured tag with a gap of up to 6 px, using the hint at 80 % of the
// label's font size plus 4 px of padding on either side. The paint method uses the same factor, so
// the text fits its frame.
juce::Rectangle<float> StepperTagLabel::getBadgeBounds() const
{
    if (hint.isEmpty())
        return {};
    const auto font = getFont();
    const auto small = font.withHeight (font.getHeight() * 0.8f);
    const float width = (float) getWidth();
    const float e = ui::measureTextWidth (font, tag);
    const float gap = std::min (width - e, 6.0f);
    const float badgeWidth = ui::measureTextWidth (small, hint) + 8.0f;
    const float badgeHeight = small.getHeight() + 4.0f;
    float x = e + gap;
    // A badge that does not fit moves left by half of what is missing, sharing the overlap between
    // the gap and the right edge. With width 80, tag 50 and hint 20, the badge is 28 wide at x =
    // 56, 4 px too far, and so moves to 54.
    const float overflow = badgeWidth - (width - x);
    if (overflow > 0.0f)
        x -= overflow / 2.0f;
    return { x, ((float) getHeight() - badgeHeight) / 2.0f, badgeWidth, badgeHeight };
}

void StepperTagLabel::paint (juce::Graphics& g)
{
    QEL_PROFILE_SCOPE ("StepperTagLabel::paint");

    const auto& colours = published();
    const auto font = getFont();
    const float e = ui::measureTextWidth (font, tag);
    g.setColour (colours.shellText);
    g.setFont (font);
    // The 2 px beyond the measured width keep the last letter from being cut by rounding; the
    // label's own width is still the limit.
    g.drawText (tag, juce::Rectangle<float> (0.0f, 0.0f, std::min ((float) getWidth(), e + 2.0f), (float) getHeight()),
                juce::Justification::centredLeft, false);

    const auto badge = getBadgeBounds();
    if (badge.isEmpty())
        return;
    g.setColour (colours.shellTextDim);
    g.drawRect (badge, 1.0f);
    g.setFont (font.withHeight (font.getHeight() * 0.8f));
    g.drawText (hint, badge, juce::Justification::centred, false);
}

//==============================================================================
StepButton::StepButton (int buttonDirection)
    : juce::TextButton (buttonDirection == 0 ? leftTriangleGlyph() : rightTriangleGlyph()), direction (buttonDirection)
{
}

StepButton::~StepButton() = default;

// Replaces the whole button painting, so the triangle glyph passed to the base class as the
// button's text is not drawn. The disabled look takes precedence over hover and press.
void StepButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    QEL_PROFILE_SCOPE ("StepButton::paintButton");

    const auto& colours = published();
    const auto bounds = getLocalBounds().toFloat();
    const bool enabled = isEnabled();
    g.setColour (! enabled                                                 ? colours.chordCellFill
                 : shouldDrawButtonAsHighlighted || shouldDrawButtonAsDown ? colours.shellElevated
                                                                           : colours.shellControlInactive);
    g.fillRect (bounds);
    g.setColour (colours.shellBorder);
    g.drawRect (bounds, 2.0f);

    const float cx = bounds.getCentreX(), cy = bounds.getCentreY();
    // The chevron scales with the shorter side: on a 28 x 28 button it reaches about 5 px above
    // and below the centre and 3 px to each side.
    const float d = 0.18f * std::min (bounds.getWidth(), bounds.getHeight());
    // The sign of this offset sets the direction. When it is positive the two ends lie right of
    // the centre and the tip left of it, so the chevron points left.
    const float o = direction == 0 ? 0.6f * d : -0.6f * d;
    juce::Path chevron;
    chevron.startNewSubPath (cx + o, cy - d);
    chevron.lineTo (cx - o, cy);
    chevron.lineTo (cx + o, cy + d);
    g.setColour (enabled ? colours.shellText : colours.shellTextDim);
    g.strokePath (chevron, juce::PathStrokeType (2.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::square));
}

//==============================================================================
ChordDetails::LayoutMetrics ChordDetails::getLayoutMetrics() const
{
    // Measures on each call, so the width follows the current font. All three steppers share this
    // one width, which keeps their buttons aligned in a column and in place while the values
    // change.
    LayoutMetrics metrics;
    const auto font = getAppFont (14.0f);
    float widest = 0.0f;
    // These samples stand for the texts the three values can show. A longer kind of value text has
    // to be added here, or its box will be too narrow for it.
    for (const auto& text : { juce::String ("Root"), juce::String ("1st"), juce::String ("2nd"), juce::String ("3rd"),
                              juce::String ("10th"), juce::String ("7"), juce::String ("10/10"), kEmptyValueText })
        widest = std::max (widest, ui::measureTextWidth (font, text));
    metrics.valueWidth = (int) std::ceil (widest) + 12;
    return metrics;
}

void ChordDetails::layoutStepperRow (StepperTagLabel& tag, StepButton& down, juce::Label& value, StepButton& up, int x,
                                     int y, int tagWidth, const LayoutMetrics& metrics)
{
    // The row is tagWidth + valueWidth + 60 wide: a gap of 8, two buttons of 28 and the value box,
    // less 4 px of overlap. Callers therefore pass their width - valueWidth - 60 as tagWidth. With
    // 262 available and a value width of 43, the tag gets 159.
    const int h = metrics.stepperRowHeight, b = metrics.stepButtonWidth, vw = metrics.valueWidth;
    tag.setBounds (x, y, tagWidth, h);
    const int d = x + tagWidth + 8;
    down.setBounds (d, y, b, h);
    // The value box overlaps each button by 2 px, so their outlines merge.
    value.setBounds (d + 26, y, vw, h);
    up.setBounds (d + 24 + vw, y, b, h);
}

void ChordDetails::clearLayoutRectangles()
{
    topCard = keysCard = voicingCard = fretboardCard = degreeArea = valueBoxArea = {};
}

void ChordDetails::resized()
{
    QEL_PROFILE_SCOPE ("ChordDetails::resized");

    // Each layout fills in just the rectangles it uses, so leftovers from another mode would
    // otherwise still be painted and reported to the page.
    clearLayoutRectangles();
    const auto area = getLocalBounds();
    // Being editable overrides the compact flag. A card that is editable without a piano gets the
    // three-column layout, and the remaining combinations are stacked.
    if (compactLayout && ! editable)
    {
        header.setVisible (true);
        for (auto* label : { &titleLabel, &chordNameLabel, &notesLabel })
            label->setVisible (false);
        layoutCompact (area);
        return;
    }

    // Visibility has to be settled before layoutStacked runs, because that method asks the header
    // whether it is visible to decide what goes in the top row.
    header.setVisible (! editable);
    for (auto* label : { &titleLabel, &chordNameLabel, &notesLabel })
        label->setVisible (editable);

    if (editable && pianoHidden)
    {
        header.setVisible (true);
        for (auto* label : { &titleLabel, &chordNameLabel, &notesLabel })
            label->setVisible (false);
        layoutEditableNoPiano (area);
        return;
    }
    layoutStacked (area);
}

void ChordDetails::layoutKeysCard (juce::Rectangle<int> content)
{
    // The octave count comes first, since both the lowest note and the number of white keys (seven
    // per octave) to fit depend on it.
    const int octaves = octavesForArea (content.getWidth(), content.getHeight());
    piano.setOctaveCount (octaves);
    piano.setLowestNote (lowestNoteFor (model.getPreferredOctave(), octaves));
    piano.setBounds (fitKeyboardBounds (content, 7 * octaves, 5.0f));
}

void ChordDetails::layoutCompact (juce::Rectangle<int> area)
{
    const auto metrics = getLayoutMetrics();
    const int x0 = area.getX(), y0 = area.getY();
    // The last 5 px on the right and at the bottom hold the cards' shadows.
    const int width = area.getWidth() < 6 ? 0 : area.getWidth() - ui::cardShadowOffset;
    // Clamping at 0 also keeps the upper limit of the std::clamp below from dropping under its
    // lower one, which std::clamp does not allow.
    const int height = area.getHeight() < 6 ? 0 : area.getHeight() - ui::cardShadowOffset;

    // Top card: the header, and below it the degree area that the page fills.
    const int th = std::clamp (compactWidth + 126, 0, height);
    topCard = { x0, y0, width, th };
    const int ih = std::max (th - 2 * cardMargin, 0);
    const int hh = std::min (ih, 88);
    const int rest = ih - hh, gap = std::min (rest, 10);
    header.setBounds (x0 + cardMargin, y0 + cardMargin, std::max (width - 2 * cardMargin, 0), hh);
    degreeArea = { x0 + cardMargin, y0 + cardMargin + hh + gap, std::max (width - 2 * cardMargin, 0), rest - gap };

    // Keys and Voicing side by side, the Fretboard card below them.
    int remaining = height - th;
    const int g = std::min (remaining, 16);
    const int rh = std::min (remaining - g, 218);
    remaining -= g + rh;
    // The Voicing card takes its width first, up to 360 px at the right edge; the Keys card gets
    // the rest less a gap and can shrink to nothing.
    const int vw = std::min (width, 360);
    voicingCard = { x0 + width - vw, y0 + th + g, vw, rh };
    keysCard = { x0, y0 + th + g, (width - vw) - std::min (width - vw, 16), rh };
    const int g2 = std::min (remaining, 16);
    fretboardCard = { x0, y0 + th + g + rh + g2, width, remaining - g2 };

    struct Inner
    {
        int x, top, width, height, strip, contentTop, contentHeight;
    };
    const auto inner = [] (juce::Rectangle<int> card) {
        const int w = innerSize (card.getWidth()), h = innerSize (card.getHeight());
        // The top 40 px inside a card are kept for its title and any toggles beside it; the
        // content starts below.
        const int strip = std::min (h, 40);
        return Inner { card.getX() + cardMargin, card.getY() + cardMargin, w, h, strip,
                       card.getY() + strip + cardMargin, h - strip };
    };

    // Keys: the piano.
    const auto keys = inner (keysCard);
    layoutKeysCard ({ keys.x, keys.contentTop, keys.width, keys.contentHeight });

    // Voicing: the three steppers, and the Lock toggle in the title row.
    const auto voicing = inner (voicingCard);
    const int tagWidth = voicing.width - metrics.valueWidth - 60;
    // Spreads three rows of 28 over the content height. In a card 218 high the inside is 190 and
    // the strip 40, so the pitch is 28 + 66 / 2 = 61, and the last row ends at 150, the bottom of
    // the content.
    const int pitch = 28 + (voicing.height - 84 - voicing.strip) / 2;
    layoutStepperRow (inversionTag, inversionDown, inversionValue, inversionUp, voicing.x, voicing.contentTop, tagWidth,
                      metrics);
    layoutStepperRow (octaveTag, octaveDown, octaveValue, octaveUp, voicing.x, voicing.contentTop + pitch, tagWidth,
                      metrics);
    layoutStepperRow (voicingTag, voicingPrevious, voicingValue, voicingNext, voicing.x, voicing.contentTop + 2 * pitch,
                      tagWidth, metrics);
    // This layout has no place for the Save toggle; empty bounds take it off the card without
    // touching its visibility flag.
    saveToggle.setBounds ({});
    // The 42 is the margin plus the button's 28. Vertically, the margin and half the button's
    // height are both 14 and cancel out, which leaves half the title height to centre the button
    // on the title.
    lockToggle.setBounds (voicingCard.getRight() - 42, voicingCard.getY() + std::min (voicing.height, 30) / 2, 28, 28);

    // Fretboard: the neck and the chord diagram side by side, centred together.
    const auto fret = inner (fretboardCard);
    chordDiagram.setVisible (true);
    neckView.setVisible (true);
    const int fw = fret.width, G = fret.contentHeight;
    // The diagram is offered two fifths of the width, the neck the rest less the 32 px between
    // them. With fw = 1000 that is 400 and 568.
    const int share = 2 * fw / 5;
    const int nw = std::max (fw - share - 32, 0);
    const auto neckBox = nw > 0 && G > 0 ? fitNeckBox ({ 0, 0, nw, G }, true) : juce::Rectangle<int> (0, 0, nw, G);
    const auto diagramBox = share > 0 && G > 0 ? fitFret5Box ({ 0, 0, share, G }, true)
                                               : juce::Rectangle<int> (0, 0, std::max (share, 0), G);
    // Whatever the fitted boxes leave unused is split between both sides. With boxes of 240 and
    // 566 in a width of 1000 the offset is 81. Boxes at their minimum size can be wider than the
    // card's inside, and then the neck starts at the left edge.
    const int offset = std::max ((fw - diagramBox.getWidth() - neckBox.getWidth() - 32) / 2, 0);
    const int neckX = fret.x + offset;
    neckView.setBounds (neckX, fret.contentTop + (G - neckBox.getHeight()) / 2, neckBox.getWidth(), neckBox.getHeight());
    chordDiagram.setBounds (neckX + neckBox.getWidth() + 32, fret.contentTop + (G - diagramBox.getHeight()) / 2,
                            diagramBox.getWidth(), diagramBox.getHeight());

    // Toggle row in the title strip, centred over the neck's frets but right of the title.
    const int l = leftHandedToggle.getPreferredWidth();
    // Both toggles get the wider one's width, so the two columns are equal.
    const int n = std::max (showNotesToggle.getPreferredWidth(), showScaleToggle.getPreferredWidth());
    const int groupWidth = l + 2 * n + 16;
    // Read after the neck has its bounds. The span is taken as relative to the neck, so neckX is
    // added to it.
    const auto span = neckView.getFretSpan();
    const int centred = neckX + (span.first + span.second) / 2 - groupWidth / 2;
    const int start = fret.x;
    // The lower limit leaves room for the title (112) and the hovered note's name (64), the same
    // figures used for fretViewLabel below. The upper limit puts the group flush with the right
    // edge.
    const int lo = start + 176, hi = start + fw - groupWidth;
    int groupX = hi;
    // The clamp needs lo <= hi. When there is less room the group stays flush right and may reach
    // into the title's space.
    if (hi >= lo)
        groupX = std::clamp (centred, lo, hi);
    else if (hi < start && centred >= start)
        groupX = start;

    fretViewButton.setVisible (false);
    leftHandedToggle.setVisible (true);
    showScaleToggle.setEnabled (true);
    showScaleToggle.setVisible (true);
    const int rowY = fretboardCard.getY() + cardMargin + (std::min (fret.height, 30) - 28) / 2;
    const int groupEnd = groupX + groupWidth;
    int x = groupX;
    const int leftWidth = std::min (std::max (groupWidth, 0), l);
    leftHandedToggle.setBounds (x, rowY, leftWidth, rowHeight);
    x += leftWidth + 8;
    // Each toggle is cut off at the group's end, and a width never goes below 0.
    const int notesWidth = std::min (n, std::max (groupEnd - x, 0));
    showNotesToggle.setBounds (x, rowY, notesWidth, rowHeight);
    x += notesWidth + 8;
    showScaleToggle.setBounds (x, rowY, std::min (n, std::max (groupEnd - x, 0)), rowHeight);

    // The hovered note's name, right of the card's title.
    const int titleRoom = std::min (fw, 112);
    fretViewLabel.setBounds (start + titleRoom, fretboardCard.getY() + cardMargin, std::min (fw - titleRoom, 64),
                             std::min (fret.height, 30));

    // Comes after layoutKeysCard, which may have changed the keyboard's octave count and lowest
    // note.
    if (! model.isEmpty())
        updatePianoAndScale();
    // The card backgrounds and value boxes are painted from the rectangles set above, so moving
    // the children alone would not refresh them.
    repaint();
}

void ChordDetails::layoutEditableNoPiano (juce::Rectangle<int> area)
{
    const auto metrics = getLayoutMetrics();
    const int x = area.getX(), y = area.getY(), W = area.getWidth(), H = area.getHeight();

    piano.setVisible (false);
    chordDiagram.setVisible (false);
    neckView.setVisible (true);
    shapeLabel.setVisible (false);
    // A non-empty area here is what makes paint draw the value boxes outside the compact layout.
    valueBoxArea = area;

    // Header, controls and neck from the left; each takes what is left when the card is narrow.
    int left = W;
    const int headerWidth = std::min (left, 280);
    left -= headerWidth;
    const int gap1 = std::min (left, 28);
    left -= gap1;
    const int cx = x + headerWidth + gap1;
    const int cw = std::min (left, 262);
    left -= cw;
    const int gap2 = std::min (left, 28);
    left -= gap2;
    const int nx = cx + cw + gap2, ny = y, nw = left, nh = H;
    header.setBounds (x, y, headerWidth, H);

    // Controls column: root, quality and the two toggles, then the three steppers.
    const int r0 = std::min (H, 28);
    const int rootWidth = std::min (cw, 76);
    rootSelector.setBounds (cx, y, rootWidth, r0);
    int room = cw - rootWidth;
    const int qualityGap = std::min (room, 8);
    room -= qualityGap;
    qualitySelector.setBounds (cx + rootWidth + qualityGap, y, std::min (room, 108), r0);
    // Lock and Save are placed from the right. In the full 262 px column, quality ends at 192,
    // Save covers 200 to 228 and Lock 234 to 262. In a very narrow column Save shrinks to nothing
    // before Lock does.
    const int lockWidth = std::min (cw, 28);
    const int lockX = cx + cw - lockWidth;
    lockToggle.setBounds (lockX, y, lockWidth, r0);
    const int saveRight = lockX - 6;
    const int saveWidth = std::min (28, std::max (saveRight - cx, 0));
    saveToggle.setBounds (saveRight - saveWidth, y, saveWidth, r0);

    // Three equal gaps spread the steppers down to the bottom edge: with H = 184 the gap is 24 and
    // the rows start at 52, 104 and 156. The gap stays at least 6, so on a low card the rows keep
    // their distance and extend below it.
    int m = (H - 3 * 28 - r0) / 3;
    if (m <= 6)
        m = 6;
    const int tagWidth = cw - metrics.valueWidth - 60;
    const int firstRow = y + r0 + m;
    layoutStepperRow (inversionTag, inversionDown, inversionValue, inversionUp, cx, firstRow, tagWidth, metrics);
    layoutStepperRow (octaveTag, octaveDown, octaveValue, octaveUp, cx, firstRow + 28 + m, tagWidth, metrics);
    layoutStepperRow (voicingTag, voicingPrevious, voicingValue, voicingNext, cx, firstRow + 2 * (28 + m), tagWidth,
                      metrics);

    // Neck area: a strip for the toggles, then the neck centred in what remains.
    const int strip = std::min (nh, 28);
    const int stripGap = std::min (nh - strip, 8);
    const int boxTop = ny + strip + stripGap, boxHeight = nh - strip - stripGap;
    auto neckBox = nw > 0 && boxHeight > 0 ? fitNeckBox ({ 0, 0, nw, boxHeight }, true)
                                           : juce::Rectangle<int> (0, 0, std::max (nw, 0), std::max (boxHeight, 0));
    // The progression page's card leaves the neck about 400 px, less than its smallest width:
    // kept at that width it ran off the card, and shapes up at frets 10 to 12 lost their
    // notes. There the whole neck is scaled into the area instead.
    if (nw > 0 && boxHeight > 0 && neckBox.getWidth() > nw)
    {
        // Minimums of 1 switch off the smallest size. An area of 402 x 148 gives a neck of 401 x
        // 117 in place of 480 x 140.
        neckBox = fitBox ({ 0, 0, nw, boxHeight }, 24.0f / 7.0f, 1, 1);
        // Matters for areas a few pixels wide, where the minimum height of 1 already gives a width
        // of 3.
        neckBox.setWidth (std::min (neckBox.getWidth(), nw));
    }
    neckView.setBounds (nx + (nw - neckBox.getWidth()) / 2, boxTop + (boxHeight - neckBox.getHeight()) / 2,
                        neckBox.getWidth(), neckBox.getHeight());

    const int l = leftHandedToggle.getPreferredWidth();
    const int n = std::max (showNotesToggle.getPreferredWidth(), showScaleToggle.getPreferredWidth());
    const int groupWidth = 2 * (n + 8) + l;
    const auto span = neckView.getFretSpan();
    const int centred = neckView.getX() + (span.first + span.second) / 2 - groupWidth / 2;
    // Over the frets where there is room, never left of the neck area.
    const int groupX = centred >= nx ? std::max (nx, std::min (centred, nx + nw - groupWidth)) : nx;
    const int end = nx + std::max (nw, 0);
    int tx = groupX;
    const int leftWidth = std::max (std::min (groupWidth, l), 0);
    leftHandedToggle.setVisible (true);
    leftHandedToggle.setBounds (tx, ny, leftWidth, strip);
    // The gap shrinks to what is left, so the next toggle does not start beyond the end of the
    // neck area unless this one already reaches past it.
    tx += leftWidth + std::min (8, std::max (end - tx - leftWidth, 0));
    const int scaleWidth = std::min (n, std::max (end - tx, 0));
    showScaleToggle.setBounds (tx, ny, scaleWidth, strip);
    tx += scaleWidth + std::min (8, std::max (end - tx - scaleWidth, 0));
    showNotesToggle.setBounds (tx, ny, std::min (n, std::max (end - tx, 0)), strip);

    // The note's name uses the space left of the toggles, and gets no width when they start at the
    // neck area's left edge.
    fretViewLabel.setBounds (nx, ny, std::max (std::min (groupX - nx, 64), 0), strip);
    repaint();
}

void ChordDetails::layoutStacked (juce::Rectangle<int> area)
{
    // Neither page uses these modes: everything in one column, top to bottom.
    const auto metrics = getLayoutMetrics();
    valueBoxArea = area;
    auto rest = area;

    if (header.isVisible())
        header.setBounds (rest.removeFromTop (std::min (rest.getHeight(), 88)));
    else
    {
        auto row = rest.removeFromTop (std::min (rest.getHeight(), 32));
        // A third of the row, then half of the remainder, gives the three labels equal widths: 300
        // px becomes 100 each.
        titleLabel.setBounds (row.removeFromLeft (row.getWidth() / 3));
        notesLabel.setBounds (row.removeFromRight (row.getWidth() / 2));
        chordNameLabel.setBounds (row);
    }
    rest.removeFromTop (std::min (rest.getHeight(), 8));

    if (editable)
    {
        auto row = rest.removeFromTop (std::min (rest.getHeight(), rowHeight));
        rootSelector.setBounds (row.removeFromLeft (std::min (row.getWidth(), 76)));
        row.removeFromLeft (std::min (row.getWidth(), 8));
        qualitySelector.setBounds (row.removeFromLeft (std::min (row.getWidth(), 108)));
        lockToggle.setBounds (row.removeFromRight (std::min (row.getWidth(), 28)));
        row.removeFromRight (std::min (row.getWidth(), 6));
        saveToggle.setBounds (row.removeFromRight (std::min (row.getWidth(), 28)));
        row.removeFromLeft (std::min (row.getWidth(), 8));
        shapeLabel.setBounds (row);
        rest.removeFromTop (std::min (rest.getHeight(), 8));
    }
    else
    {
        // This row is a copy and is not taken out of the remaining area, so Lock and Save share
        // the line of the first stepper. They need 62 px at the right and the steppers take up to
        // 360 from the left, so the two do not meet from a width of 422 on.
        auto row = rest.withHeight (std::min (rest.getHeight(), rowHeight));
        lockToggle.setBounds (row.removeFromRight (std::min (row.getWidth(), 28)));
        row.removeFromRight (std::min (row.getWidth(), 6));
        saveToggle.setBounds (row.removeFromRight (std::min (row.getWidth(), 28)));
    }

    const int columnWidth = std::min (rest.getWidth(), 360);
    const int tagWidth = columnWidth - metrics.valueWidth - 60;
    // Pointers let one loop place all three rows; structured bindings unpack each tuple.
    for (auto [tag, down, value, up] : { std::tuple { &inversionTag, &inversionDown, &inversionValue, &inversionUp },
                                         std::tuple { &octaveTag, &octaveDown, &octaveValue, &octaveUp },
                                         std::tuple { &voicingTag, &voicingPrevious, &voicingValue, &voicingNext } })
    {
        layoutStepperRow (*tag, *down, *value, *up, rest.getX(), rest.getY(), tagWidth, metrics);
        rest.removeFromTop (std::min (rest.getHeight(), rowHeight + 8));
    }

    auto toggles = rest.removeFromTop (std::min (rest.getHeight(), rowHeight));
    rest.removeFromTop (std::min (rest.getHeight(), 8));
    if (! editable)
    {
        fretViewButton.setBounds (toggles.removeFromLeft (std::min (toggles.getWidth(), fretViewButton.getPreferredWidth())));
        toggles.removeFromLeft (std::min (toggles.getWidth(), 8));
    }
    leftHandedToggle.setVisible (true);
    for (auto* toggle : { &leftHandedToggle, &showNotesToggle, &showScaleToggle })
    {
        toggle->setBounds (toggles.removeFromLeft (std::min (toggles.getWidth(), toggle->getPreferredWidth())));
        toggles.removeFromLeft (std::min (toggles.getWidth(), 8));
    }
    fretViewLabel.setBounds (toggles.withWidth (std::min (toggles.getWidth(), 64)));

    piano.setVisible (! pianoHidden);
    if (! pianoHidden)
        layoutKeysCard (rest.removeFromTop (std::min (rest.getHeight(), 160)));
    rest.removeFromTop (std::min (rest.getHeight(), 8));

    chordDiagram.setVisible (! neckViewShown);
    neckView.setVisible (neckViewShown);
    // Only the view that is shown gets new bounds. The fitted box is centred on the remaining
    // area, so one larger than the area sticks out equally on opposite sides.
    if (neckViewShown)
        neckView.setBounds (fitNeckBox (rest, neckView.getOrientation() == 0).withCentre (rest.getCentre()));
    else
        chordDiagram.setBounds (
            fitFret5Box (rest, chordDiagram.getFretLayout().vertical != 0).withCentre (rest.getCentre()));

    if (! model.isEmpty())
        updatePianoAndScale();
    repaint();
}

//==============================================================================
void ChordDetails::paint (juce::Graphics& g)
{
    QEL_PROFILE_SCOPE ("ChordDetails::paint");

    // The compact branch already draws the value boxes, and layoutCompact leaves valueBoxArea
    // empty, so they are not drawn twice.
    if (compactLayout && ! editable)
        paintCompactCards (g);
    if (! valueBoxArea.isEmpty())
        paintValueBoxes (g);
}

void ChordDetails::paintCompactCards (juce::Graphics& g)
{
    const auto& colours = published();
    // All shadows go down before the first background, so no shadow can cover a neighbouring card.
    for (const auto& card : { topCard, keysCard, voicingCard, fretboardCard })
        ui::drawCardShadow (g, card, colours.shellBorder);

    // The top card gets no title, since the chord header takes its place.
    if (! topCard.isEmpty())
        ui::drawCardBackground (g, topCard.toFloat());
    const std::pair<juce::Rectangle<int>, const char*> titled[] = { { keysCard, "Keys" },
                                                                    { voicingCard, "Voicing" },
                                                                    { fretboardCard, "Fretboard" } };
    for (const auto& [card, title] : titled)
    {
        if (card.isEmpty())
            continue;
        ui::drawCardBackground (g, card.toFloat());
        const int innerHeight = innerSize (card.getHeight());
        ui::drawCardTitle (g, title,
                           juce::Rectangle<int> (card.getX() + cardMargin, card.getY() + cardMargin,
                                                 innerSize (card.getWidth()), std::min (innerHeight, 30))
                               .toFloat());
    }
    paintValueBoxes (g);
}

void ChordDetails::paintValueBoxes (juce::Graphics& g)
{
    const auto& colours = published();
    // JUCE paints a component before its children, so the boxes lie under the value texts and the
    // step buttons. The 2 px outline is as thick as the buttons' own and as the overlap set in
    // layoutStepperRow, which makes the borders read as one line.
    for (auto* value : { &inversionValue, &octaveValue, &voicingValue })
    {
        if (! value->isVisible() || value->getWidth() <= 0 || value->getHeight() <= 0)
            continue;
        const auto box = value->getBounds().toFloat();
        g.setColour (colours.shellControlInactive);
        g.fillRect (box);
        g.setColour (colours.shellBorder);
        g.drawRect (box, 2.0f);
    }
}
} // namespace qel
