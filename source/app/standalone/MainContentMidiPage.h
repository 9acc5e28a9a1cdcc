#pragma once

#include "app/MainContent.h"

namespace qel
{
// The standalone program's flavour of the main content: the one that brings the MIDI page.
// It lives in the standalone library so that the plug-in, which links only the shared shell,
// never links the page.
MainContent::Flavour standaloneMainContentFlavour();
} // namespace qel
