#pragma once

namespace qel
{
// Writes any waiting preferences and destroys the preferences writer and the key-binding
// map while the message loop still runs. The standalone program calls it in its shut-down
// step, the plug-in when its last processor goes. Stores used afterwards start afresh.
void shutdownDataStores();
} // namespace qel
