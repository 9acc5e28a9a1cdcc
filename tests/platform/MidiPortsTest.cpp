// The port layer's own virtual outputs: left out of the inputs this program counts and offers.
#include "support/MidiTestPorts.h"

#include <gtest/gtest.h>

using qel::platform::MidiTestPorts;

namespace
{
juce::StringArray names (const juce::Array<juce::MidiDeviceInfo>& devices)
{
    juce::StringArray out;
    for (const auto& d : devices)
        out.add (d.name);
    return out;
}
} // namespace

TEST (MidiPorts, OwnVirtualOutputIsLeftOutOfTheExternalInputsWhileItIsOpen)
{
    MidiTestPorts ports;
    ports.addInput ("Keys");
    auto theirs = ports.createVirtualOutput ("Other Program");
    auto own = ports.openOwnVirtualOutput ("Qel_Chords");
    ASSERT_NE (own, nullptr);

    EXPECT_EQ (names (ports.inputDevices()), (juce::StringArray { "Keys", "Other Program", "Qel_Chords" }));
    EXPECT_EQ (names (ports.externalInputDevices()), (juce::StringArray { "Keys", "Other Program" }));

    own->sendMessageNow (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    EXPECT_EQ (ports.sentTo ("Qel_Chords").size(), 1u);

    // Once ours is closed, a port of that name belongs to someone else and counts.
    own.reset();
    auto another = ports.createVirtualOutput ("Qel_Chords");
    EXPECT_EQ (names (ports.externalInputDevices()), (juce::StringArray { "Keys", "Other Program", "Qel_Chords" }));
}

TEST (MidiPorts, AnOwnVirtualOutputThatCannotBeCreatedIsNone)
{
    MidiTestPorts ports;
    ports.setVirtualPortsSupported (false);
    EXPECT_EQ (ports.openOwnVirtualOutput ("Qel_Chords"), nullptr);
    EXPECT_TRUE (ports.externalInputDevices().isEmpty());
}
