#pragma once

#include <juce_core/juce_core.h>

#include <string_view>

// JSON texts from outside (files, the network) handed to the toolkit's parser only when that
// parser can read them without harm.
namespace qel
{
// Deeper nesting counts as no JSON (the parser recurses once per level).
inline constexpr int maxJsonNesting = 64;

// True when the toolkit's JSON parser reads the text safely: nested at most maxJsonNesting
// deep, no number whose whole part has more than 18 digits or whose exponent has more than 4.
bool safeForToolkitJsonParser (const juce::String& text);

// Parses the bytes as JSON after making them well-formed UTF-8 (validUtf8); void when the
// toolkit's parser could not read them safely or they are not JSON.
juce::var parseBoundedJson (std::string_view bytes);
} // namespace qel
