/*
 * Lays out, draws and runs a toolbar of two cards: title, tabs, volume and MIDI lamp above, play
 * controls and the active key/scale bar below. User actions pass through small handlers that tell
 * the owner through its callbacks unless the updating flag is set. The setters write to the
 * controls without notification and then call the same handlers if asked to notify. Layout also
 * stores the areas that paint draws from, so changes to tab names, key hints or the active bar run
 * it again. The toolbar listens to the shared keybind map from the end of its construction until
 * its destruction.
 */
#include "pages/AppToolbar.h"

#include "stores/KeybindMap.h"
#include "theme/LegacyColourSet.h"
#include "theme/ProfileScope.h"
#include "theme/ThemeFonts.h"
#include "theme/ThemeTokens.h"
#include "ui/CardDrawing.h"

#include <cmath>
#include <initializer_list>

namespace qel
{

namespace
{
constexpr int cardHeight = 52;
constexpr int secondRowTop = 80;

juce::Font titleFont()
{
    return getAppFont (20.0f).boldened();
}

void noFocus (juce::Component& component)
{
    component.setWantsKeyboardFocus (false);
    component.setMouseClickGrabsKeyboardFocus (false);
}

// A free stretch of one row: items taken from either end, each limited to what is left.
struct FreeSpan
{
    // Columns from left up to but not including right. Neither take method lets the two cross.
    int left, right;

    int rest() const { return juce::jmax (0, right - left); }

    juce::Range<int> takeLeft (int width)
    {
        // With columns 30 to 100 left, a request for 104 gets 30 to 100, and later requests get
        // empty ranges. The order of the take calls is therefore the order of priority when space
        // runs out.
        const int taken = juce::jlimit (0, rest(), width);
        left += taken;
        return { left - taken, left };
    }

    juce::Range<int> takeRight (int width)
    {
        const int taken = juce::jlimit (0, rest(), width);
        right -= taken;
        return { right, right + taken };
    }
};

juce::Rectangle<int> placed (juce::Range<int> columns, int y, int height)
{
    return { columns.getStart(), y, columns.getLength(), height };
}
} // namespace

//==============================================================================
AppToolbar::AppToolbar (bool forPluginIn) : forPlugin (forPluginIn)
{
    volumeKnob.setComponentID ("volumeSlider");
    volumeKnob.setInlineLayout (true);
    volumeKnob.setRange (0.0, 100.0, 1.0, false);
    volumeKnob.setValue (75.0, juce::dontSendNotification);
    volumeKnob.setResetValue (75.0);
    volumeKnob.setTextFromValue ([] (double v) { return juce::String (juce::roundToInt (v)) + "%"; });

    legatoSwitch.setTooltip ("Hold shared notes when switching chords");
    glideSwitch.setTooltip ("Glide pitch between consecutive notes");
    randomVelocitySwitch.setTooltip ("Random velocity per note");
    rootBassSwitch.setTooltip ("Add a root bass note below the chord");
    triggerModeControl.setCompact (true);
    flatsSwitch.setComponentID ("accidentalToggle");
    flatsSwitch.setTooltip ("Flat note spelling when on; sharp spelling when off");

    for (juce::Component* control : std::initializer_list<juce::Component*> {
             &tabStrip, &volumeKnob, &legatoSwitch, &glideSwitch, &randomVelocitySwitch, &rootBassSwitch,
             &triggerModeControl, &flatsSwitch })
    {
        noFocus (*control);
        addAndMakeVisible (control);
    }

    // The segmented rows turn into drop-down lists when narrow: those keep off the focus too.
    noFocus (tabStrip.getSelectBox());
    noFocus (triggerModeControl.getSelectBox());

    // Kept for the shell's settings, not shown.
    randomVelocitySwitch.setVisible (false);
    // Hiding must come after the loop above, because addAndMakeVisible turns visibility on.
    rootBassSwitch.setVisible (false);

    tabStrip.onChange = [this] (int index) {
        if (onTabSelected)
            onTabSelected (index);
    };
    volumeKnob.onValueChange = [this] (double) { volumeChanged(); };
    // Legato, root bass and trigger mode send onPlayControlsChanged ahead of their own callback;
    // glide, random velocity and flats do not send it.
    legatoSwitch.onClick = [this] {
        firePlayControlsChanged();
        switchClicked (legatoSwitch, onLegato);
    };
    glideSwitch.onClick = [this] { switchClicked (glideSwitch, onGlide); };
    randomVelocitySwitch.onClick = [this] { switchClicked (randomVelocitySwitch, onRandVelocity); };
    rootBassSwitch.onClick = [this] {
        firePlayControlsChanged();
        switchClicked (rootBassSwitch, onRootBass);
    };
    flatsSwitch.onClick = [this] { switchClicked (flatsSwitch, onFlats); };
    triggerModeControl.onChange = [this] (int) {
        firePlayControlsChanged();
        triggerModeChanged();
    };

    auto& presets = soundPresetBar.getPresetCombo();
    presets.onChange = [this] { presetListChanged(); };
    // A right click on the list asks to delete the current preset, just as the delete button does.
    presets.onRightClick = [this] { deleteRequested(); };
    soundPresetBar.getSaveButton().onClick = [this] { saveClicked(); };
    soundPresetBar.getDeleteButton().onClick = [this] { deleteRequested(); };

    updating = true;
    volumeKnob.setValue (75.0, juce::dontSendNotification);
    legatoSwitch.setToggleState (true, juce::dontSendNotification);
    firePlayControlsChanged();
    glideSwitch.setToggleState (false, juce::dontSendNotification);
    randomVelocitySwitch.setToggleState (true, juce::dontSendNotification);
    rootBassSwitch.setToggleState (true, juce::dontSendNotification);
    firePlayControlsChanged();
    flatsSwitch.setToggleState (true, juce::dontSendNotification);
    triggerModeControl.setSelectedIndex (0, juce::dontSendNotification);
    firePlayControlsChanged();
    updating = false;

    updateKeybindHints();
    KeybindMap::getInstance().addChangeListener (this);
}

AppToolbar::~AppToolbar()
{
    // The map is shared and outlives this toolbar's use of it, so it must not keep a pointer to a
    // destroyed listener.
    KeybindMap::getInstance().removeChangeListener (this);
}

//==============================================================================
void AppToolbar::setTabNames (const juce::StringArray& names)
{
    tabStrip.setItems (names);
    // The tab strip's preferred width is measured anew here, as it can change with the names.
    layoutToolbar();
}

void AppToolbar::setSelectedTab (int index)
{
    tabStrip.setSelectedIndex (index, juce::dontSendNotification);
}

void AppToolbar::setMidiActive (bool on)
{
    if (on == midiActive)
        return;

    midiActive = on;
    // Just the lamp is redrawn, with a margin of 2 pixels for its soft edge, so MIDI activity does
    // not repaint the whole toolbar.
    repaint (midiLampArea.expanded (2));
}

int AppToolbar::getVolume() const
{
    return juce::roundToInt (volumeKnob.getValue());
}

void AppToolbar::setVolume (int value, bool notify)
{
    volumeKnob.setValue ((double) value, juce::dontSendNotification);

    if (notify)
        volumeChanged();
}

void AppToolbar::setVolumeMuted (bool muted)
{
    // A second mute in a row must stop here, or it would store the muted 0 as the volume to
    // restore. From 60, muting saves 60 and shows 0; a repeated mute changes nothing, and unmuting
    // returns to 60.
    if (muted == volumeMuted)
        return;

    volumeMuted = muted;

    if (muted)
    {
        // The knob itself goes to 0, so getVolume() returns 0 while muted. Neither direction calls
        // onVolume or onChange.
        savedVolume = volumeKnob.getValue();
        volumeKnob.setValue (0.0, juce::dontSendNotification);
        // The provider looks the accent up when it is called instead of capturing a colour, so it
        // can follow a theme change during the mute.
        volumeKnob.setColourProvider ([] { return published().shellAccent; });
    }
    else
    {
        volumeKnob.setValue (savedVolume, juce::dontSendNotification);
        volumeKnob.setColourProvider (nullptr);
    }

    volumeKnob.repaint();
}

void AppToolbar::setLegato (bool on, bool notify)
{
    legatoSwitch.setToggleState (on, juce::dontSendNotification);
    // This goes out even when notify is false; notify governs just onLegato and onChange. The
    // switch is set first so that a listener reading it back gets the new state.
    firePlayControlsChanged();

    if (notify)
        switchClicked (legatoSwitch, onLegato);
}

void AppToolbar::setRootBass (bool on, bool notify)
{
    rootBassSwitch.setToggleState (on, juce::dontSendNotification);
    firePlayControlsChanged();

    if (notify)
        switchClicked (rootBassSwitch, onRootBass);
}

void AppToolbar::setGlide (bool on, bool notify)
{
    glideSwitch.setToggleState (on, juce::dontSendNotification);

    if (notify)
        switchClicked (glideSwitch, onGlide);
}

void AppToolbar::setRandomVelocity (bool on, bool notify)
{
    randomVelocitySwitch.setToggleState (on, juce::dontSendNotification);

    if (notify)
        switchClicked (randomVelocitySwitch, onRandVelocity);
}

void AppToolbar::setFlats (bool on, bool notify)
{
    flatsSwitch.setToggleState (on, juce::dontSendNotification);

    if (notify)
        switchClicked (flatsSwitch, onFlats);
}

void AppToolbar::setTriggerMode (int mode, bool notify)
{
    // Modes count from 1 and segments from 0. Mode 1 selects segment 0 and mode 2 segment 1;
    // values outside are clamped, so 0 selects segment 0 and 5 selects segment 1.
    triggerModeControl.setSelectedIndex (juce::jlimit (0, 1, mode - 1), juce::dontSendNotification);
    firePlayControlsChanged();

    if (notify)
        triggerModeChanged();
}

void AppToolbar::setShowKeybindHints (bool show, bool notify)
{
    // An unchanged flag returns before the layout and before any report.
    if (show == showKeyHints)
        return;

    showKeyHints = show;
    updateKeybindHints();

    if (notify && ! updating && onChange)
        onChange();
}

void AppToolbar::setPresetNames (const juce::StringArray& names, const juce::String& current)
{
    // The earlier value is put back at the end instead of false, so a call made during another
    // silent update does not end that update's silence.
    const bool wasUpdating = updating;
    updating = true;

    auto& list = soundPresetBar.getPresetCombo();
    list.clear (juce::dontSendNotification);

    // Item ids start at 1 because a combo box uses id 0 for no selection.
    for (int i = 0; i < names.size(); ++i)
        list.addItem (names[i], i + 1);

    // A name that is not in the list gives -1, which jmax turns into 0, the first preset. An empty
    // list leaves nothing selected.
    const int found = names.indexOf (current);
    if (found >= 0 || ! names.isEmpty())
        list.setSelectedItemIndex (juce::jmax (found, 0), juce::dontSendNotification);

    // The silent selection above does not run presetListChanged(), so the delete button has to be
    // updated by hand.
    updateDeleteEnabled();
    updating = wasUpdating;
}

void AppToolbar::setAllControls (int volume, bool legato, bool glide, bool rootBass, bool keyHints, bool flats,
                                 int triggerMode, bool notify)
{
    updating = ! notify;

    volumeKnob.setValue ((double) volume, juce::dontSendNotification);
    legatoSwitch.setToggleState (legato, juce::dontSendNotification);
    // Sent midway: a listener reading the toolbar back here sees the new volume and legato but
    // still the old glide, root bass and trigger mode. The last of the three calls comes when the
    // new values are all in place.
    firePlayControlsChanged();
    glideSwitch.setToggleState (glide, juce::dontSendNotification);
    rootBassSwitch.setToggleState (rootBass, juce::dontSendNotification);
    firePlayControlsChanged();

    if (keyHints != showKeyHints)
    {
        showKeyHints = keyHints;
        updateKeybindHints();
    }

    flatsSwitch.setToggleState (flats, juce::dontSendNotification);
    triggerModeControl.setSelectedIndex (juce::jlimit (0, 1, triggerMode - 1), juce::dontSendNotification);
    firePlayControlsChanged();

    updating = false;

    // Flats and the key-hint flag are the shell's own settings: this path never reports them.
    if (notify)
    {
        // By now every control holds its new value, so these callbacks can read any of them. One
        // notifying call sends onChange six times: after the volume, after each of the four
        // switches and after the trigger mode. Random velocity is reported with its current state,
        // though it is not among the parameters.
        if (onVolume)
            onVolume (getVolume());
        if (onChange)
            onChange();
        switchClicked (legatoSwitch, onLegato);
        switchClicked (glideSwitch, onGlide);
        switchClicked (randomVelocitySwitch, onRandVelocity);
        switchClicked (rootBassSwitch, onRootBass);
        if (onTriggerMode)
            onTriggerMode (getTriggerMode());
        if (onChange)
            onChange();
    }

    updateKeybindHints();
    repaint();
}

//==============================================================================
int AppToolbar::getTitleWidth() const
{
    const auto font = titleFont();
    // The 14 is the padding of the accent box and the 6 the gap before the second word, as in
    // paint(); change them together. The last 4 are spare pixels against clipping.
    return juce::roundToInt (ui::measureTextWidth (font, "QEL") + 14.0f + 6.0f + ui::measureTextWidth (font, "CHORDS")) + 4;
}

int AppToolbar::getMinimumWidth() const
{
    int largestBar = 0;
    bool anyBar = false;

    for (const auto& bar : keyScaleBars)
        if (bar != nullptr)
        {
            anyBar = true;
            // The widest registered bar counts, not just the active one, so switching bars does
            // not alter the minimum.
            largestBar = juce::jmax (largestBar, bar->getMinimumWidth());
        }

    // These are the fixed widths and gaps of the top row in layoutToolbar(). Without a bar: 12 +
    // 104 + 12 + 10 + 12 = 150. The two selectors with their gaps add 150 + 8 + 64 + 12 = 234,
    // making 384.
    const int top = tabStrip.getPreferredWidth() + getTitleWidth() + (anyBar ? 384 : 150);
    // The 26 is the separator with its gaps, 12 + 2 + 12, and each 18 is the gap beside a switch.
    const int bottom = largestBar + triggerModeControl.getPreferredWidth() + 26
                       + legatoSwitch.getPreferredWidth() + 18 + glideSwitch.getPreferredWidth() + 18
                       + flatsSwitch.getPreferredWidth() + 18;

    // The 60 is the outer margin and padding that layoutToolbar() takes off the width, 32 + 28.
    return juce::jmax (top, bottom) + 60;
}

void AppToolbar::addKeyScaleToolbar (KeyScaleToolbar* bar)
{
    if (bar == nullptr)
        return;

    // Registering the same bar again adds no second entry; the steps below are simply repeated.
    bool known = false;
    for (const auto& registered : keyScaleBars)
        known = known || registered == bar;

    if (! known)
        keyScaleBars.emplace_back (bar);

    bar->setEmbedded (true);
    addChildComponent (bar);
    // The selectors become children of the toolbar itself because they sit in the top row, while
    // their bar sits in the second.
    addChildComponent (bar->keySelector);
    addChildComponent (bar->scaleSelector);

    // The first bar registered becomes active until another is chosen.
    if (activeBar == nullptr)
        activeBar = bar;

    // A bar registered behind the active one stays hidden, its selectors too.
    applyBarVisibility();
    layoutToolbar();
}

void AppToolbar::setActiveKeyScaleToolbar (KeyScaleToolbar* bar)
{
    // A bar that was never registered is not one of the toolbar's children: it counts as none.
    KeyScaleToolbar* registeredBar = nullptr;
    for (const auto& registered : keyScaleBars)
        if (registered == bar)
            registeredBar = bar;

    // With no active bar the registered ones are hidden, and the layout gives the room of the
    // selectors to the tabs.
    activeBar = registeredBar;
    applyBarVisibility();
    layoutToolbar();
}

void AppToolbar::applyBarVisibility()
{
    for (const auto& bar : keyScaleBars)
    {
        if (bar == nullptr)
            continue;

        const bool shown = bar == activeBar;
        // The selectors are siblings of the bar here, not its children, so hiding the bar would
        // not hide them.
        bar->setVisible (shown);
        bar->keySelector.setVisible (shown);
        bar->scaleSelector.setVisible (shown);
    }
}

void AppToolbar::updateKeybindHints()
{
    // Hints appear just outside the plugin form; in a plugin they are cleared even when the
    // setting is on. The texts are read from the map on each call, so a changed binding shows up.
    // While the toolbar has no size the layout is skipped, and resized() does it later.
    if (showKeyHints && ! forPlugin)
    {
        const auto& keys = KeybindMap::getInstance();
        legatoSwitch.setKeyHint (keys.getKeyText ("legato"));
        glideSwitch.setKeyHint (keys.getKeyText ("portamento"));
        flatsSwitch.setKeyHint (keys.getKeyText ("toggle_accidental"));
    }
    else
    {
        legatoSwitch.setKeyHint ({});
        glideSwitch.setKeyHint ({});
        flatsSwitch.setKeyHint ({});
    }

    // Badges change the switches' widths.
    if (! getLocalBounds().isEmpty())
        layoutToolbar();

    repaint();
}

//==============================================================================
void AppToolbar::firePlayControlsChanged()
{
    // Unlike the handlers below, this does not look at updating, so it also fires during silent
    // updates.
    if (onPlayControlsChanged)
        onPlayControlsChanged();
}

void AppToolbar::volumeChanged()
{
    if (! updating && onVolume)
        onVolume (getVolume());
    if (! updating && onChange)
        onChange();
}

void AppToolbar::switchClicked (const ui::SwitchToggle& control, const std::function<void (bool)>& callback)
{
    // The new state is read from the control, so the control must be set before this is called.
    if (! updating && callback)
        callback (control.getToggleState());
    if (! updating && onChange)
        onChange();
}

void AppToolbar::triggerModeChanged()
{
    if (! updating && onTriggerMode)
        onTriggerMode (getTriggerMode());
    if (! updating && onChange)
        onChange();
}

void AppToolbar::updateDeleteEnabled()
{
    const auto text = soundPresetBar.getPresetCombo().getText();
    // "Init" and an empty selection cannot be deleted, so the button is off for both.
    soundPresetBar.getDeleteButton().setEnabled (text.isNotEmpty() && text != "Init");
}

void AppToolbar::presetListChanged()
{
    // Done ahead of the updating checks, so the button follows the list during silent updates too.
    updateDeleteEnabled();
    const auto text = soundPresetBar.getPresetCombo().getText();

    // An empty text names no preset, so onPresetSelected is skipped, but onChange still goes out.
    if (! updating && text.isNotEmpty() && onPresetSelected)
        onPresetSelected (text);
    if (! updating && onChange)
        onChange();
}

void AppToolbar::saveClicked()
{
    // Just passes the request on: the list stays as it is here and onChange is not sent.
    if (! updating && onSavePreset)
        onSavePreset();
}

void AppToolbar::deleteRequested()
{
    if (updating)
        return;

    // "Init" is the built-in sound: it is never deleted from here.
    const auto text = soundPresetBar.getPresetCombo().getText();
    // The disabled button is not enough of a guard, because a right click on the list comes here
    // without it.
    if (text.isNotEmpty() && text != "Init" && onDeletePreset)
        onDeletePreset (text);
}

//==============================================================================
void AppToolbar::layoutToolbar()
{
    QEL_PROFILE_SCOPE ("AppToolbar::layoutToolbar");

    const auto bounds = getLocalBounds();
    const int x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth();
    // The cards stand 16 in from each side (32) and pad their content by 14 (28), so content
    // starts at x + 30. A width of 1000 leaves 940, columns 30 to 970. The inner and outer jmax
    // keep a tiny toolbar from going negative.
    const int free = juce::jmax (0, juce::jmax (0, w - 32) - 28);
    auto* bar = activeBar.getComponent();

    // Top row: the title first, then the right-hand items; the tabs get what is left.
    FreeSpan top { x + 30, x + 30 + free };
    // The title takes its width first and so is the last to shrink. The heights and offsets of
    // this row share the card's centre at y + 38: 18 + 40 / 2 here, 21 + 34 / 2 for the knob.
    titleArea = placed (top.takeLeft (getTitleWidth()), y + 18, 40);
    top.takeLeft (12);
    volumeKnob.setBounds (placed (top.takeRight (104), y + 21, 34));
    top.takeRight (12);
    midiLampArea = placed (top.takeRight (10), y + 33, 10);
    top.takeRight (12);

    if (bar != nullptr)
    {
        bar->scaleSelector.setBounds (placed (top.takeRight (150), y + 24, 28));
        top.takeRight (8);
        bar->keySelector.setBounds (placed (top.takeRight (64), y + 24, 28));
        top.takeRight (12);
    }

    // Taken from the left after the right-hand items, so the tabs are what gives way in a narrow
    // window.
    tabStrip.setBounds (placed (top.takeLeft (tabStrip.getPreferredWidth()), y + 22, 32));

    // Second row: the play controls from the right; the key/scale bar gets what is left.
    FreeSpan second { x + 30, x + 30 + free };
    // This row is centred on y + 106, the middle of the second card: 80 + 52 / 2, and likewise 94
    // + 24 / 2 for the switches.
    const int switchTop = y + 94;
    // Items are taken from the right edge inward, so the order here is the reverse of the order on
    // screen.
    flatsSwitch.setBounds (placed (second.takeRight (flatsSwitch.getPreferredWidth()), switchTop, 24));
    second.takeRight (18);
    glideSwitch.setBounds (placed (second.takeRight (glideSwitch.getPreferredWidth()), switchTop, 24));
    second.takeRight (18);
    legatoSwitch.setBounds (placed (second.takeRight (legatoSwitch.getPreferredWidth()), switchTop, 24));
    second.takeRight (18);
    triggerModeControl.setBounds (placed (second.takeRight (triggerModeControl.getPreferredWidth()), y + 93, 26));
    second.takeRight (12);
    // Placed even without an active bar; paint() decides whether to draw it.
    separatorArea = placed (second.takeRight (2), y + 92, 28);

    if (bar != nullptr)
    {
        second.takeRight (12);
        bar->setBounds (placed (second.takeLeft (bar->getPreferredWidth()), y + secondRowTop, cardHeight));
    }

    // The title, lamp, separator and cards are drawn by the toolbar itself, so moving the children
    // does not refresh them.
    repaint();
}

void AppToolbar::resized()
{
    layoutToolbar();
}

void AppToolbar::lookAndFeelChanged()
{
    for (auto* child : getChildren())
        child->repaint();

    repaint();
}

void AppToolbar::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // A new binding can have a longer or shorter text, so this may also move the controls.
    updateKeybindHints();
}

void AppToolbar::paint (juce::Graphics& g)
{
    QEL_PROFILE_SCOPE ("AppToolbar::paint");

    const auto& colours = published();
    const auto bounds = getLocalBounds();
    const int x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth();

    g.fillAll (colours.shellWindow);

    // The same 32 as in layoutToolbar(), so the cards frame the laid-out controls. The first card
    // ends at 12 + 52 = 64, leaving 16 before the second at 80.
    const int cardWidth = juce::jmax (0, w - 32);
    for (const int top : { y + 12, y + secondRowTop })
    {
        const juce::Rectangle<int> card (x + 16, top, cardWidth, cardHeight);
        ui::drawCardShadow (g, card, colours.shellBorder);
        ui::drawCardBackground (g, card.toFloat());
    }

    if (activeBar != nullptr)
    {
        g.setColour (colours.shellBorder.withAlpha (0.2f));
        g.fillRect (separatorArea);
    }

    // Title: "QEL" on an accent box, then "CHORDS".
    const auto font = titleFont();
    const auto title = titleArea.toFloat();
    const float boxWidth = ui::measureTextWidth (font, "QEL") + 14.0f;
    // With enough room the offset is 0 and the box starts at the title's left edge. If the area is
    // narrower, the box keeps its size and is centred over it: 40 for a box of 60 gives (40 - 60)
    // / 2 = -10.
    const juce::Rectangle<float> box (title.getX() + (juce::jmin (title.getWidth(), boxWidth) - boxWidth) / 2.0f,
                                      title.getY() + (title.getHeight() - 28.0f) / 2.0f, boxWidth, 28.0f);
    g.setColour (colours.shellAccent);
    g.fillRect (box);
    g.setColour (colours.shellBorder);
    g.drawRect (box, 2.0f);
    g.setFont (font);
    g.setColour (ThemeTokens::getInstance().getColour ("text.onActive"));
    g.drawText ("QEL", box, juce::Justification::centred, false);

    // What the box leaves over goes to the gap first, then to the word. A title of 63 with a box
    // of 60 leaves 3, so the gap is 3 and the word gets no width.
    const float restWidth = juce::jmax (0.0f, title.getWidth() - boxWidth);
    const float gap = juce::jmin (6.0f, restWidth);
    g.setColour (colours.shellText);
    g.drawText ("CHORDS", juce::Rectangle<float> (title.getX() + boxWidth + gap, title.getY(), restWidth - gap, title.getHeight()),
                juce::Justification::centredLeft, false);

    // MIDI lamp.
    const auto lamp = midiLampArea.toFloat();
    if (midiActive)
    {
        g.setColour (colours.shellAccent);
        g.fillEllipse (lamp);
    }

    g.setColour (colours.shellBorder.withAlpha (midiActive ? 1.0f : 0.35f));
    // The ring is inset by half its 1.5 stroke so that it stays inside the lamp area: 10 pixels
    // wide gives an ellipse of 8.5. The jmax covers a lamp squeezed to no width by the layout.
    g.drawEllipse (lamp.getX() + 0.75f, lamp.getY() + 0.75f, juce::jmax (0.0f, lamp.getWidth() - 1.5f),
                   juce::jmax (0.0f, lamp.getHeight() - 1.5f), 1.5f);
}

} // namespace qel
