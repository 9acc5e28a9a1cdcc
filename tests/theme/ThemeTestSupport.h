#pragma once

#include "theme/LegacyColourSet.h"
#include "theme/QelLookAndFeel.h"
#include "theme/ThemeFonts.h"

#include <gtest/gtest.h>

#include <memory>

namespace qel::test
{
// A colour set whose 62 colours are all different and opaque, so a sampled pixel names
// the field it came from.
inline LegacyColourSet distinctColourSet()
{
    LegacyColourSet set;
    for (int i = 0; i < LegacyField::count; ++i)
        set[i] = juce::Colour ((juce::uint8) (10 + 3 * i), (juce::uint8) (230 - 3 * i), (juce::uint8) ((i * 53) % 256),
                               (juce::uint8) 255);
    return set;
}

inline juce::File testOutputFolder()
{
    auto folder = juce::File (QEL_TEST_OUTPUT).getChildFile ("theme");
    folder.createDirectory();
    return folder;
}

inline void savePng (const juce::Image& image, const juce::String& name)
{
    auto file = testOutputFolder().getChildFile (name);
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}

// Embedded fonts registered and a look installed (it makes itself the default look).
struct LookAndFeelFixture : ::testing::Test
{
    void SetUp() override
    {
        registerEmbeddedFonts();
        publishColourGlobals (distinctColourSet());
        look = std::make_unique<QelLookAndFeel>();
    }
    void TearDown() override
    {
        look.reset();
        publishColourGlobals (LegacyColourSet {});
    }

    std::unique_ptr<QelLookAndFeel> look;
};
} // namespace qel::test
