#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>
#include <string_view>

// Names for the cases of parameterised suites, so that test names read as words and
// `ctest -R` finds them.
namespace qel::test
{
// The text as a test name: letters and digits kept, every run of anything else one '_', none
// at either end ("single new input connects" gives "single_new_input_connects").
inline std::string testName (std::string_view text)
{
    std::string name;
    bool gap = false;
    for (const auto c : text)
    {
        if (std::isalnum (static_cast<unsigned char> (c)) != 0)
        {
            if (gap && ! name.empty())
                name += '_';
            name += c;
            gap = false;
        }
        else
        {
            gap = true;
        }
    }
    return name.empty() ? std::string ("none") : name;
}

// A field's text in a name: "empty" for none, "spaced_" before one with blanks around it (a
// case of its own beside the bare text), '#' read as "sharp".
inline std::string fieldName (std::string_view text)
{
    if (text.empty())
        return "empty";
    std::string words;
    for (const auto c : text)
    {
        if (c == '#')
            words += " sharp";
        else
            words += c;
    }
    std::string name = text.front() == ' ' || text.back() == ' ' ? "spaced_" : "";
    name += testName (words);
    return name;
}

// A number in a name: "2_5" for 2.5, "minus30" for -30.
inline std::string numberName (double value)
{
    std::ostringstream text;
    text << (value < 0 ? -value : value);
    std::string name = value < 0 ? "minus" : "";
    name += testName (text.str());
    return name;
}

// The case's own `name` field as its test's name.
struct NameField
{
    template <typename Case>
    std::string operator() (const testing::TestParamInfo<Case>& info) const
    {
        return testName (info.param.name);
    }
};
inline constexpr NameField nameField;
} // namespace qel::test
