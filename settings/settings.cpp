// The settings record in memory, all zero until it is loaded.
#include "settings.h"

SettingsRecord Settings;
