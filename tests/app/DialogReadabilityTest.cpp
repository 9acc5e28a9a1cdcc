// Every text of the program's dialogs, rendered in every built-in theme: the file chooser
// (the toolkit's dialog box around a file browser), an alert window with a text field, and
// the theme studio's New Theme dialog. Each text is measured against the background it is
// drawn on, by the relative luminance of its pixels.
#include "ThemeStudioTestSupport.h"

#include "app/ThemeStudio.h"

#include <cmath>
#include <map>

using namespace qel;
using namespace qel::test;

namespace
{
// Renders at twice the size, so that the strokes of small text have fully covered pixels.
constexpr float renderScale = 2.0f;
// The least contrast that passes. On this scale equal colours give 1 and black on white gives 21.
constexpr double minimumRatio = 4.5;

// Undoes the sRGB transfer curve per channel, then weights the channels by their share of
// brightness. The weights add up to 1, so black gives 0 and white 1. Alpha is not considered.
double luminance (juce::Colour c)
{
    const auto linear = [] (juce::uint8 byte) {
        const double v = byte / 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow ((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear (c.getRed()) + 0.7152 * linear (c.getGreen()) + 0.0722 * linear (c.getBlue());
}

// The order of the arguments does not matter. The 0.05 keeps the divisor above zero: white against
// black is 1.05 / 0.05 = 21.
double ratio (juce::Colour a, juce::Colour b)
{
    const double la = luminance (a) + 0.05, lb = luminance (b) + 0.05;
    return la > lb ? la / lb : lb / la;
}

// One text as drawn: its background is the commonest colour of the area, its ink the
// commonest of the colours clearly apart from that (the filled inside of the strokes; a
// caret or the odd edge pixel is outnumbered).
struct Measured
{
    juce::Colour background, ink;
    // Counts every pixel clearly apart from the background, not only those in the ink colour.
    int inkPixels = 0;
    // Stays at 1 when no ink is found, which is below the required minimum.
    double contrast = 1.0;
};

// The area comes in component units and is scaled to image pixels: { 10, 5, 20, 10 } becomes { 20,
// 10, 40, 20 }. Parts outside the image are cut off, and an empty area gives no ink.
Measured measure (const juce::Image& image, juce::Rectangle<int> area)
{
    area = (area.toFloat() * renderScale).toNearestInt().getIntersection (image.getBounds());
    std::map<juce::uint32, int> counts;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            ++counts[image.getPixelAt (x, y).getARGB()];

    Measured m;
    // The map is sorted by colour value and only a larger count replaces the best, so a tie goes
    // to the lower value and repeated runs agree.
    int best = 0;
    for (const auto& [argb, n] : counts)
        if (n > best)
        {
            best = n;
            m.background = juce::Colour (argb);
        }
    int inkBest = 0;
    for (const auto& [argb, n] : counts)
    {
        // Leaves out the background itself and the faint edge pixels close to it, which would
        // otherwise pass for ink.
        if (ratio (juce::Colour (argb), m.background) < 1.5)
            continue;
        m.inkPixels += n;
        if (n > inkBest)
        {
            inkBest = n;
            m.ink = juce::Colour (argb);
        }
    }
    if (m.inkPixels > 0)
        m.contrast = ratio (m.ink, m.background);
    return m;
}

// Has to use the same scale as measure, or the measured areas miss their texts.
juce::Image snapshot (juce::Component& c) { return c.createComponentSnapshot (c.getLocalBounds(), true, renderScale); }

// The inset cuts off a control's frame, whose lines would otherwise be counted as ink.
juce::Rectangle<int> boundsIn (juce::Component& top, juce::Component& child, int inset = 0)
{
    return top.getLocalArea (&child, child.getLocalBounds()).reduced (inset);
}

// A text that must be there and be readable.
void expectReadable (const juce::Image& image, juce::Rectangle<int> area, const juce::String& what,
                     const juce::String& theme)
{
    const auto m = measure (image, area);
    // An empty area has to fail as missing text, not just as poor contrast. Both checks are
    // EXPECTs, so one bad text does not hide the others in the same theme.
    EXPECT_GE (m.inkPixels, 6) << theme << ": " << what << " draws no text";
    EXPECT_GE (m.contrast, minimumRatio) << theme << ": " << what << ", " << m.ink.toDisplayString (false) << " on "
                                         << m.background.toDisplayString (false);
}

template <typename Type>
Type* findChild (juce::Component& parent, std::function<bool (Type&)> matches = {})
{
    // Depth first: a child is tested before its own descendants, and those before the next
    // sibling. The parent itself is not tested. Without a predicate the first component of the
    // type wins; null means that there is none.
    for (auto* child : parent.getChildren())
    {
        if (auto* typed = dynamic_cast<Type*> (child))
            if (! matches || matches (*typed))
                return typed;
        if (auto* deeper = findChild<Type> (*child, matches))
            return deeper;
    }
    return nullptr;
}

// Gives the field the keyboard focus as a click would, once the dialog's window has it.
bool focusOn (juce::Component& dialog, juce::Component& field)
{
    // The window system can grant focus late or not at all, so the request is repeated, with
    // messages handled in between, and given up after 100 rounds.
    for (int i = 0; i < 100 && ! field.hasKeyboardFocus (true); ++i)
    {
        // The peer is null as long as the dialog has no window of its own.
        if (auto* peer = dialog.getPeer())
            peer->grabFocus();
        field.grabKeyboardFocus();
        pump (20);
    }
    return field.hasKeyboardFocus (true);
}

void expectButtonsReadable (const juce::Image& image, juce::Component& top, const juce::String& theme)
{
    // Looks at direct children only, so a button nested deeper is not measured. The inset of 3
    // keeps the button's outline out.
    for (auto* child : top.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->isVisible())
            expectReadable (image, boundsIn (top, *button, 3), "button " + button->getButtonText(), theme);
}

class DialogReadability : public StudioTest
{
protected:
    void SetUp() override
    {
        StudioTest::SetUp();
        // GoogleTest still calls TearDown after a skip here, so TearDown has to cope with an unset
        // folder and an empty lock.
        if (! haveDisplay())
            GTEST_SKIP() << "dialogs need an X display";
        lock = std::make_unique<ScopedDisplayLock>();

        folder = juce::File::createTempFile ("dialogs");
        // One folder and two PDFs make the three rows the chooser test waits for. The first PDF
        // holds 4000 bytes, the second a single one.
        folder.createDirectory();
        folder.getChildFile ("Sheets").createDirectory();
        folder.getChildFile ("Chord Sheet - C Major - 2026-12-27.pdf").replaceWithText (juce::String::repeatedString ("x", 4000));
        folder.getChildFile ("Chord Sheet - A Minor.pdf").replaceWithText ("y");
    }

    void TearDown() override
    {
        // Undoes SetUp in reverse order: the files, then the lock, then the base fixture.
        folder.deleteRecursively();
        lock.reset();
        StudioTest::TearDown();
    }

    static std::vector<juce::String> themeIds()
    {
        // The tests loop over this copy of the ids while they switch themes.
        std::vector<juce::String> ids;
        for (const auto& info : getThemeList())
            ids.push_back (info.id);
        return ids;
    }

    juce::File folder;
    std::unique_ptr<ScopedDisplayLock> lock;
};
} // namespace

TEST_F (DialogReadability, FileChooserTextsReadInEveryTheme)
{
    const auto ids = themeIds();
    // Pins the number of themes. With an empty list the loop would render nothing and the test
    // would still pass.
    ASSERT_EQ (ids.size(), 8u);
    for (const auto& id : ids)
    {
        selectTheme (id, programLook());

        // As the toolkit builds its own chooser when the system has none.
        juce::WildcardFileFilter filter ("*.pdf", "*", "Chord sheets");
        // The box keeps references to the browser, and the browser a pointer to the filter.
        // Declared in this order, they are destroyed after whatever uses them.
        juce::FileBrowserComponent browser (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                                | juce::FileBrowserComponent::warnAboutOverwriting,
                                            folder.getChildFile ("Chord Sheet - E Harmonic Minor.pdf"), &filter, nullptr);
        juce::FileChooserDialogBox box ("Save Chord Sheet", {}, browser, true,
                                        browser.findColour (juce::AlertWindow::backgroundColourId), nullptr);
        box.centreWithSize (640, 480);
        // Returns at once instead of running a modal loop, so the test has to pump messages
        // itself.
        box.enterModalState (true);
        pump (50);

        auto* list = findChild<juce::FileListComponent> (browser);
        ASSERT_NE (list, nullptr);
        const auto rows = [list] { return static_cast<juce::ListBox*> (list)->getModel()->getNumRows(); };
        // The browser reads the folder on a background thread, so the rows turn up some time after
        // the box opens.
        ASSERT_TRUE (waitFor ([&] { return rows() == 3; })) << rows();
        // Which rows hold files (they show a size and a date); the first file is highlighted.
        std::vector<bool> isFile;
        for (int row = 0; row < rows(); ++row)
        {
            // The kind of a row is found by selecting it and asking for the selected file.
            list->selectRow (row);
            isFile.push_back (! list->getSelectedFile().isDirectory());
        }
        // Equals the number of rows when no file was found, which the next assertion catches.
        const auto firstFile = (int) (std::find (isFile.begin(), isFile.end(), true) - isFile.begin());
        ASSERT_LT (firstFile, rows());
        list->selectRow (firstFile);

        auto* filename = findChild<juce::TextEditor> (browser);
        ASSERT_NE (filename, nullptr);
        // Has to come after the row selections, because the browser copies a selected file's name
        // into this box.
        filename->setText ("Chord Sheet - E Harmonic Minor.pdf");
        ASSERT_TRUE (focusOn (box, *filename)) << id;
        // Clears the selection, so that the first picture shows the name on the plain field. The
        // selected state is measured further down.
        filename->setHighlightedRegion ({});
        pump (20);

        auto image = snapshot (box);
        saveAppPng (image, "dialog-file-chooser-" + id);

        auto* content = box.getContentComponent();
        ASSERT_NE (content, nullptr);
        const auto contentArea = boundsIn (box, *content);
        // The browser's y is relative to the content, so this strip runs from the content's top to
        // 4 pixels above the browser.
        expectReadable (image, contentArea.withHeight (browser.getY() - 4), "title", id);

        auto* path = findChild<juce::ComboBox> (browser);
        ASSERT_NE (path, nullptr);
        // The right-hand 24 pixels are left out, since a combo box has its arrow there and the
        // arrow is not text.
        expectReadable (image, boundsIn (box, *path, 3).withTrimmedRight (24), "folder box", id);
        expectReadable (image, boundsIn (box, *filename, 3), "file name", id);
        // Looked up by its text, because a combo box holds a label of its own that the search
        // could meet first.
        auto* fileLabel = findChild<juce::Label> (browser, [] (juce::Label& l) { return l.getText() == "file:"; });
        ASSERT_NE (fileLabel, nullptr);
        expectReadable (image, boundsIn (box, *fileLabel), "file label", id);

        // Rows: the name from the icon column on; a file's size and date in their columns.
        for (int row = 0; row < rows(); ++row)
        {
            // With true the row's position is relative to the list component, scrolling included,
            // as getLocalArea expects.
            const auto rowArea = box.getLocalArea (list, list->getRowPosition (row, true));
            const int w = rowArea.getWidth();
            // Columns by share of the row's width. In a row 500 wide the name covers 32 to 350,
            // the size 350 to 400 and the date 400 to 492.
            const auto name = juce::Rectangle<int> (rowArea.getX() + 32, rowArea.getY(), juce::roundToInt (w * 0.7) - 32,
                                                    rowArea.getHeight());
            expectReadable (image, name, "row " + juce::String (row) + " name", id);
            if (isFile[(size_t) row])
            {
                expectReadable (image, name.withX (rowArea.getX() + juce::roundToInt (w * 0.7)).withWidth (juce::roundToInt (w * 0.1)),
                                "row " + juce::String (row) + " size", id);
                expectReadable (image, name.withX (rowArea.getX() + juce::roundToInt (w * 0.8)).withWidth (juce::roundToInt (w * 0.2) - 8),
                                "row " + juce::String (row) + " date", id);
            }
        }
        expectButtonsReadable (image, *content, id);

        // The name selected in its box, as the box shows it when it takes the focus.
        filename->selectAll();
        pump (20);
        image = snapshot (box);
        saveAppPng (image, "dialog-file-chooser-selected-" + id);
        // Only the area behind the letters. There the highlight is the commonest colour and counts
        // as the background; over the whole field the plain fill could win instead.
        const auto selected = filename->getTextBounds ({ 0, filename->getTotalNumChars() }).getBounds();
        expectReadable (image, box.getLocalArea (filename, selected), "selected file name", id);
        // Ends the modal state before the box goes out of scope and the next theme starts.
        box.exitModalState (0);
        pump (20);
    }
}

TEST_F (DialogReadability, AlertWindowWithATextFieldReadsInEveryTheme)
{
    for (const auto& id : themeIds())
    {
        selectTheme (id, programLook());

        juce::AlertWindow box ("Save Sound Preset", "Preset name:", juce::MessageBoxIconType::NoIcon, nullptr);
        box.addTextEditor ("name", "Warm Pad", "Name");
        box.addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
        box.addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
        box.enterModalState (true);
        auto* field = box.getTextEditor ("name");
        ASSERT_NE (field, nullptr);
        ASSERT_TRUE (focusOn (box, *field)) << id;

        auto image = snapshot (box);
        saveAppPng (image, "dialog-alert-" + id);
        const auto fieldArea = boundsIn (box, *field);
        // Title and message are measured as one area. It starts at 8 and ends 14 pixels above the
        // field, exactly where the strip with the field's label begins.
        expectReadable (image, { 8, 8, box.getWidth() - 16, fieldArea.getY() - 22 }, "title and message", id);
        expectReadable (image, fieldArea.withY (fieldArea.getY() - 14).withHeight (14), "field label", id);
        expectButtonsReadable (image, box, id);

        // The field's text, plain and then selected (on the highlight).
        field->setHighlightedRegion ({});
        pump (20);
        image = snapshot (box);
        expectReadable (image, fieldArea.reduced (3), "field text", id);
        field->selectAll();
        pump (20);
        image = snapshot (box);
        saveAppPng (image, "dialog-alert-selected-" + id);
        // Also used after the focus is gone, since losing it does not move the text.
        const auto selected = field->getTextBounds ({ 0, field->getTotalNumChars() }).getBounds();
        expectReadable (image, box.getLocalArea (field, selected), "selected field text", id);

        // A field that loses the focus keeps its selection, drawn at half strength.
        field->giveAwayKeyboardFocus();
        pump (20);
        // Without this check the last picture could show the focused highlight again and prove
        // nothing new.
        ASSERT_FALSE (field->hasKeyboardFocus (true));
        image = snapshot (box);
        saveAppPng (image, "dialog-alert-unfocused-" + id);
        expectReadable (image, box.getLocalArea (field, selected), "selected text without the focus", id);
        box.exitModalState (0);
        pump (20);
    }
}

TEST_F (DialogReadability, NewThemeNameFieldReadsInEveryTheme)
{
    for (const auto& id : themeIds())
    {
        selectTheme (id, programLook());
        // Created after the theme is selected, and anew for each theme, so nothing carries over
        // from the previous one.
        QelThemeStudio studio;
        studio.setSize (900, 600);
        studio.showNewThemeDialog();
        auto* dialog = studio.getOpenDialog();
        ASSERT_NE (dialog, nullptr);
        pump (50);
        auto* field = dialog->getTextEditor ("name");
        ASSERT_NE (field, nullptr);
        ASSERT_TRUE (focusOn (*dialog, *field)) << id;
        // The test makes no selection itself. The area measured below comes from this region, and
        // an empty one would leave nothing to measure.
        ASSERT_GT (field->getHighlightedRegion().getLength(), 0) << id << ": the name opens selected";

        const auto image = snapshot (*dialog);
        saveAppPng (image, "dialog-new-theme-" + id);
        const auto fieldArea = boundsIn (*dialog, *field);
        // The same split as in the alert window: the title area ends where the label's 14-pixel
        // strip above the field starts.
        expectReadable (image, { 8, 8, dialog->getWidth() - 16, fieldArea.getY() - 22 }, "title", id);
        expectReadable (image, fieldArea.withY (fieldArea.getY() - 14).withHeight (14), "field label", id);
        const auto selected = field->getTextBounds (field->getHighlightedRegion()).getBounds();
        expectReadable (image, dialog->getLocalArea (field, selected), "selected name", id);
        expectButtonsReadable (image, *dialog, id);
        answer (studio, 0);
    }
}
