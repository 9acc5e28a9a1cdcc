#pragma once

#include <string>

// The VST3 factory's own records (vendor, flags, classes with their ids, categories and SDK
// string) as text lines, read straight from the module: JUCE's hosting does not show them.
// Empty, with `error` set, when the module cannot be read.
std::string describeFactory (const std::string& modulePath, std::string& error);
