#pragma once

namespace qel::platform
{
// Asks the window system to report a key held past its repeat delay as repeated presses with
// no release between them, until the key really goes up. Without it, X sends a release and a
// press for every repeat, and the toolkit tells the pair from a real release only when the
// press is already queued behind it: on a busy machine it often is not, and a held chord key
// reads as let go and pressed again. Applies to the toolkit's own display connection, so call
// it once a window is open (again is harmless). Does nothing where X is not in use or the
// server refuses; returns whether the server agreed. Message thread.
bool reportHeldKeysAsRepeatedPresses();
} // namespace qel::platform
