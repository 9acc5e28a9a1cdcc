#pragma once

#include "pages/ChordSheet.h"

#include <juce_core/juce_core.h>

// Chord sheets as files: a PDF of 300 dpi page images, or one 200 dpi PNG per page, on Letter
// or A4 by the user's region. Message thread only: the pages are rendered and written while
// the caller waits.
namespace qel
{
// Asks for a file ("Save Chord Sheet", in the documents folder, or at home while there is none)
// and returns at once; the answer saves its own copy of the sheet, making a missing folder.
void exportChordSheet (ChordSheetData sheet);

// Saves to the chosen file (nothing for an empty one) and opens it; a failure shows "Could not
// save " and the path. Files the user did not confirm in the chooser (the name with ".pdf" put
// in place of another extension, later PNG pages) are only replaced after asking.
void saveChordSheet (const juce::File& chosen, ChordSheetData sheet);

bool writeChordSheetPdf (const ChordSheetData& sheet, const juce::File& file, bool a4);
// The first page to the file, page p + 1 beside it as "name-(p + 1).ext" (the name cut to fit).
bool writeChordSheetPng (const ChordSheetData& sheet, const juce::File& file, bool a4);

//==============================================================================
// The steps, open for tests.

// "title - subtitle - date.pdf", made a legal file name that fits the file system.
juce::String defaultChordSheetFileName (const ChordSheetData& sheet, juce::Time today);
// Letter for the US, Canada, Mexico and the Philippines, also when the region is unknown.
bool chordSheetPaperIsA4 (const juce::String& region);
// The chosen file, with ".pdf" unless it already ends in ".pdf" or ".png" (any case), its name
// cut to what the file system takes; no file when the chosen one is not in a folder.
juce::File chordSheetTarget (const juce::File& chosen);
bool isPngChordSheet (const juce::File& target);
// Every file a save to target writes, first page first.
juce::Array<juce::File> chordSheetFiles (const ChordSheetData& sheet, const juce::File& target, bool a4);
} // namespace qel
