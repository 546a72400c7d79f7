// National language support: code pages, conversions and locale information.
#pragma once

#include <winbase.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif
