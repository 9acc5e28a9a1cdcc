#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>

// Every font of the interface comes from here. Heights are in pixels.
namespace qel
{
juce::Font getAppFont (float height);
juce::Font getUiFont (float height, bool bold);
juce::Font getCellFont (float height, bool bold);
juce::Font getMonoFont (float height);
juce::Font getSymbolFont (float height);
extern const char* const monoFontName;
extern const char* const uiFontName;
extern const char* const symbolFontName;

struct EmbeddedFontBlob
{
    const void* data = nullptr;
    std::size_t size = 0;
};

enum class EmbeddedFace
{
    monoRegular,
    monoBold,
    sansRegular,
    sansBold
};

// Registers the four embedded faces (JetBrains Mono regular and bold, DejaVu Sans regular and
// bold), each at most once per process. A null or empty blob is skipped and may be registered
// by a later call. The typefaces are kept alive for the life of the process: JUCE on Linux
// never adds a typeface made from memory to its font list, so the look and feel hands them
// out itself (see findEmbeddedTypefaceFor).
void registerEmbeddedFonts (EmbeddedFontBlob monoRegular, EmbeddedFontBlob monoBold,
                            EmbeddedFontBlob sansRegular, EmbeddedFontBlob sansBold);
// The same with the fonts compiled into this program.
void registerEmbeddedFonts();

// The registered face, or null when it was never registered.
juce::Typeface::Ptr getEmbeddedTypeface (EmbeddedFace face);

// The embedded face that stands for a font's family and style, or null when the font is
// not one of ours (the system then resolves it). The symbol-font family maps to the
// embedded DejaVu Sans when the platform lacks that font, and so does any other family the
// system lacks (an application font chosen on another machine), its bold kept.
juce::Typeface::Ptr findEmbeddedTypefaceFor (const juce::Font& font);
} // namespace qel
