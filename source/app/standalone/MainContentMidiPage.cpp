/*
 * Adapts a MidiPane to the page interface of the main content and hands out a flavour whose
 * factory makes such an adapter. The calls go straight to the pane, which the adapter holds by
 * value, so page and component live and die together.
 */
#include "app/standalone/MainContentMidiPage.h"

#include "app/standalone/MidiPane.h"

namespace qel
{
namespace
{
// The MIDI page behind the few calls the main content makes on it.
class MidiPageOfMidiPane final : public MainContent::MidiPage
{
public:
    explicit MidiPageOfMidiPane (qel_chords::MidiEngine& engine) : pane (&engine) {}

    juce::Component& getComponent() override { return pane; }

    void showPlayedNotes (const std::vector<int>& notes, const std::vector<std::uint8_t>& velocities) override
    {
        pane.showPlayedNotes (notes, velocities);
    }

    void setCcMapping (int controller, int target) override { pane.setCcMapping (controller, target); }

    void setOnClockBeat (std::function<void()> callback) override { pane.onClockBeat = std::move (callback); }

    void setOnCcMappingChanged (std::function<void (int, int)> callback) override
    {
        pane.onCcMappingChanged = std::move (callback);
    }

private:
    MidiPane pane;
};
} // namespace

MainContent::Flavour standaloneMainContentFlavour()
{
    MainContent::Flavour flavour;
    flavour.isPlugin = false;
    // No pane is built here; it comes into being when the factory is called with the engine it is
    // to use.
    flavour.makeMidiPage = [] (qel_chords::MidiEngine& engine) -> std::unique_ptr<MainContent::MidiPage> { return std::make_unique<MidiPageOfMidiPane> (engine); };
    return flavour;
}
} // namespace qel
