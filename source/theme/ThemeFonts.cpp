#include "theme/ThemeFonts.h"

#include "QelThemeData.h"
#include "platform/SymbolFont.h"
#include "theme/ThemeSettings.h"

#include <array>
#include <map>
#include <mutex>

namespace qel
{
const char* const monoFontName = "JetBrains Mono";
const char* const uiFontName = "DejaVu Sans";
const char* const symbolFontName = platform::symbolFontFamily;

namespace
{
// Held until JUCE shuts down (not until static destruction, by which time JUCE's own
// bookkeeping of fonts and glyphs has gone), so the faces live as long as anything can draw.
struct EmbeddedFaces : juce::DeletedAtShutdown
{
    ~EmbeddedFaces() override { current() = nullptr; }
    static EmbeddedFaces*& current()
    {
        static EmbeddedFaces* instance = nullptr;
        return instance;
    }

    std::array<juce::Typeface::Ptr, 4> faces;
};

std::mutex& facesLock()
{
    static std::mutex lock;
    return lock;
}

// Call with the lock held.
EmbeddedFaces& embeddedFaces()
{
    auto*& instance = EmbeddedFaces::current();
    if (instance == nullptr)
        instance = new EmbeddedFaces();
    return *instance;
}

// Whether the system has a family, asked once per name: the toolkit's answer for a missing
// one is a face without metrics or bold, so such a family is drawn with our own sans instead.
bool systemHasFamily (const juce::String& family)
{
    static std::mutex lock;
    static std::map<juce::String, bool> known;
    const std::lock_guard<std::mutex> guard (lock);
    auto it = known.find (family);
    if (it == known.end())
        it = known.emplace (family, juce::Font::findAllTypefaceNames().contains (family)).first;
    return it->second;
}

// The toolkit's placeholders ("<Sans-Serif>", "<Serif>", "<Monospaced>") resolve themselves.
bool isPlaceholderFamily (const juce::String& family) { return family.startsWithChar ('<'); }
} // namespace

juce::Font getAppFont (float height) { return juce::Font (getAppFontName(), height, juce::Font::plain); }

juce::Font getUiFont (float height, bool bold)
{
    return bold ? juce::Font (uiFontName, "Bold", height) : getAppFont (height);
}

juce::Font getCellFont (float height, bool bold) { return getUiFont (height, bold); }

juce::Font getMonoFont (float height) { return juce::Font (monoFontName, height, juce::Font::plain); }

juce::Font getSymbolFont (float height) { return juce::Font (symbolFontName, height, juce::Font::plain); }

void registerEmbeddedFonts (EmbeddedFontBlob monoRegular, EmbeddedFontBlob monoBold,
                            EmbeddedFontBlob sansRegular, EmbeddedFontBlob sansBold)
{
    bool added = false;
    {
        const std::lock_guard<std::mutex> guard (facesLock());
        auto& state = embeddedFaces();
        const EmbeddedFontBlob blobs[] = { monoRegular, monoBold, sansRegular, sansBold };
        for (size_t i = 0; i < state.faces.size(); ++i)
        {
            if (state.faces[i] != nullptr || blobs[i].data == nullptr || blobs[i].size == 0)
                continue;
            state.faces[i] = juce::Typeface::createSystemTypefaceFor (blobs[i].data, blobs[i].size);
            added = added || state.faces[i] != nullptr;
        }
    }
    // Fonts resolved before now may have cached the system's faces of the same names.
    if (added)
        juce::Typeface::clearTypefaceCache();
}

void registerEmbeddedFonts()
{
    registerEmbeddedFonts ({ QelThemeData::JetBrainsMonoRegular_ttf, (size_t) QelThemeData::JetBrainsMonoRegular_ttfSize },
                           { QelThemeData::JetBrainsMonoBold_ttf, (size_t) QelThemeData::JetBrainsMonoBold_ttfSize },
                           { QelThemeData::DejaVuSans_ttf, (size_t) QelThemeData::DejaVuSans_ttfSize },
                           { QelThemeData::DejaVuSansBold_ttf, (size_t) QelThemeData::DejaVuSansBold_ttfSize });
}

juce::Typeface::Ptr getEmbeddedTypeface (EmbeddedFace face)
{
    const std::lock_guard<std::mutex> guard (facesLock());
    const auto* state = EmbeddedFaces::current();
    return state != nullptr ? state->faces[(size_t) face] : nullptr;
}

juce::Typeface::Ptr findEmbeddedTypefaceFor (const juce::Font& font)
{
    auto family = font.getTypefaceName();
    if (family == juce::Font::getDefaultSansSerifFontName())
        family = getAppFontName();

    const bool bold = font.isBold();
    if (family == uiFontName)
        return getEmbeddedTypeface (bold ? EmbeddedFace::sansBold : EmbeddedFace::sansRegular);
    if (family == monoFontName)
        return getEmbeddedTypeface (bold ? EmbeddedFace::monoBold : EmbeddedFace::monoRegular);
    if (family == symbolFontName)
        return platform::installedSymbolFontFamily().has_value() ? nullptr
                                                                 : getEmbeddedTypeface (EmbeddedFace::sansRegular);
    if (family.isNotEmpty() && ! isPlaceholderFamily (family) && ! systemHasFamily (family))
        return getEmbeddedTypeface (bold ? EmbeddedFace::sansBold : EmbeddedFace::sansRegular);
    return nullptr;
}
} // namespace qel
