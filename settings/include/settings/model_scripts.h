// The command scripts of both shipped models (model items 11 to 15).
#pragma once

#include <settings/script_records.h>

extern const CommandScript ModelJobStartScript[];
extern const CommandScript ModelJobEndScript[];
extern const CommandScript ModelAltEndScript[];
extern const CommandScript ModelPageStartScript[];
extern const CommandScript ModelPageEndScript[];
