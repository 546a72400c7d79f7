// Kernel services: process.
#pragma once

#include <winbase.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif
