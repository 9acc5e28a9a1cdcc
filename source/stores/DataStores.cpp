/*
 * Tears down the preferences writer first, then the key-binding map.
 */
#include "stores/DataStores.h"

#include "stores/KeybindMap.h"
#include "stores/Preferences.h"

namespace qel
{
void shutdownDataStores()
{
    shutdownPreferencesWriter();
    KeybindMap::deleteInstance();
}
} // namespace qel
