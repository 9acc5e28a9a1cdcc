#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <string>

// The plug-in's raw component state: the bytes its IComponent writes in getState and reads in
// setState, which a host keeps in its project, without JUCE's hosting format around them.
juce::MemoryBlock getComponentState (juce::AudioPluginInstance& instance);
void setComponentState (juce::AudioPluginInstance& instance, const juce::MemoryBlock& state);

using InstanceFactory = std::function<std::unique_ptr<juce::AudioPluginInstance> (std::string& error)>;

// "qel-host component-state BUNDLE ...": feeds component states to fresh instances and reports
// what each did (see the usage text). Exit 1 when an instance's output was not finite (or a
// cut did not do what it should), 2 on a usage or load error.
int componentStateCommand (const juce::StringArray& args, int from, const InstanceFactory& newInstance);
