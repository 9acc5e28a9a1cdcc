#pragma once

// Shared by the chord sheet tests: hand-made cells and sheets, renders of cells and pages for
// pixel sampling, and the command-line PDF checkers run on written files.

#include "ChordsPaneTestSupport.h"

#include "pages/ChordSheet.h"
#include "pages/ChordSheetDrawing.h"
#include "pages/ChordSheetExport.h"
#include "pages/ChordSheetPalette.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>

namespace qel::test
{
// Frets written low E first as on a chord chart ("x32010"; "a" is fret 10), stored high e
// first as the record keeps them.
inline std::array<std::optional<int>, 6> fretsLowEFirst (const std::string& chart)
{
    std::array<std::optional<int>, 6> frets;
    for (size_t s = 0; s < 6 && s < chart.size(); ++s)
    {
        const char c = chart[s];
        if (c >= '0' && c <= '9')
            frets[5 - s] = c - '0';
        else if (c >= 'a' && c <= 'o')
            frets[5 - s] = 10 + (c - 'a');
    }
    return frets;
}

// A cell with a shape, as makeChordSheetCell would fill it.
inline ChordSheetCell shapeCell (const juce::String& name, const std::string& chart, int rootPitchClass,
                                 const std::string& fingers = {})
{
    ChordSheetCell cell;
    cell.name = name;
    cell.roman = "I";
    cell.functionLabel = "Home";
    cell.colour = juce::Colour (0xff3a7bd5);
    cell.tones = { "C", "E", "G" };
    cell.rootPitchClass = rootPitchClass;
    cell.hasShape = true;
    cell.frets = fretsLowEFirst (chart);
    cell.fingers = fingers;
    return cell;
}

// A cell drawn on white at `scale` pixels per unit (600 x 860 at 5).
inline juce::Image renderCell (const ChordSheetCell& cell, bool leftHanded, float scale = 5.0f)
{
    juce::Image image (juce::Image::RGB, (int) (120 * scale), (int) (172 * scale), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (juce::Colours::white);
    g.addTransform (juce::AffineTransform::scale (scale));
    drawChordSheetCell (g, cell, leftHanded);
    return image;
}

// The pixels of a rectangle given in units of an image drawn at `scale`.
inline juce::Rectangle<int> unitsToPixels (juce::Rectangle<float> units, float scale)
{
    return (units * scale).getSmallestIntegerContainer();
}

// Pixels in `area` within `tolerance` (summed over the channels) of `colour`.
inline int countPixelsNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 60)
{
    int count = 0;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += colourDistance (image.getPixelAt (x, y), colour) <= tolerance ? 1 : 0;
    return count;
}

// Pixels in `area` that differ from white.
inline int countMarkedPixels (const juce::Image& image, juce::Rectangle<int> area)
{
    return area.getWidth() * area.getHeight() - countPixelsNear (image, area, juce::Colours::white, 24);
}

// The mean over the area of the largest channel difference between two images.
inline double meanDifference (const juce::Image& a, juce::Rectangle<int> areaInA, const juce::Image& b,
                              juce::Point<int> originInB)
{
    double total = 0;
    for (int y = 0; y < areaInA.getHeight(); ++y)
        for (int x = 0; x < areaInA.getWidth(); ++x)
        {
            const auto ca = a.getPixelAt (areaInA.getX() + x, areaInA.getY() + y);
            const auto cb = b.getPixelAt (originInB.x + x, originInB.y + y);
            total += juce::jmax (std::abs (ca.getRed() - cb.getRed()), std::abs (ca.getGreen() - cb.getGreen()),
                                 std::abs (ca.getBlue() - cb.getBlue()));
        }
    return total / juce::jmax (1, areaInA.getWidth() * areaInA.getHeight());
}

// The largest difference of mean brightness over blocks of block x block pixels: blind to a
// rasteriser's soft edges, not to a stroke that is there in one image and not in the other.
inline double largestBlockDifference (const juce::Image& a, juce::Rectangle<int> areaInA, const juce::Image& b,
                                      juce::Point<int> originInB, int block = 6)
{
    double largest = 0;
    for (int by = 0; by + block <= areaInA.getHeight(); by += block)
        for (int bx = 0; bx + block <= areaInA.getWidth(); bx += block)
        {
            double sum = 0;
            for (int y = by; y < by + block; ++y)
                for (int x = bx; x < bx + block; ++x)
                    sum += a.getPixelAt (areaInA.getX() + x, areaInA.getY() + y).getBrightness()
                           - b.getPixelAt (originInB.x + x, originInB.y + y).getBrightness();
            largest = juce::jmax (largest, std::abs (sum) / (block * block));
        }
    return largest;
}

inline juce::File sheetOutputFolder()
{
    auto folder = juce::File (QEL_TEST_OUTPUT).getChildFile ("sheets");
    folder.createDirectory();
    return folder;
}

// Runs a checker (exec, no shell); its output, with the exit code.
struct ToolRun
{
    int exitCode = -1;
    juce::String output;
};

inline ToolRun runTool (const juce::StringArray& arguments)
{
    juce::ChildProcess process;
    ToolRun run;
    if (! process.start (arguments, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return run;
    run.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    run.exitCode = (int) process.getExitCode();
    return run;
}

inline bool haveTool (const char* name)
{
    for (const auto& folder : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {}))
        if (juce::File::isAbsolutePath (folder) && juce::File (folder).getChildFile (name).existsAsFile())
            return true;
    return false;
}

#define QEL_REQUIRE_TOOL(name)                                                        \
    do                                                                                \
    {                                                                                 \
        if (! ::qel::test::haveTool (name))                                           \
            GTEST_SKIP() << name << " is not installed: run scripts/install-deps.sh"; \
    } while (false)

// The value of "Key:   value" in a checker's output.
inline juce::String fieldOf (const juce::String& output, const juce::String& key)
{
    for (const auto& line : juce::StringArray::fromLines (output))
        if (line.startsWith (key + ":"))
            return line.fromFirstOccurrenceOf (":", false, false).trim();
    return {};
}

// A sheet of `count` cells with shapes and no strip.
inline ChordSheetData sheetOfCells (int count, bool withStrip)
{
    ChordSheetData sheet;
    sheet.title = "Cells";
    sheet.subtitle = "C Major";
    for (int i = 0; i < count; ++i)
        sheet.cells.push_back (shapeCell ("C" + juce::String (i), "x32010", 0));
    if (withStrip)
        sheet.keys.resize (13);
    return sheet;
}
} // namespace qel::test
