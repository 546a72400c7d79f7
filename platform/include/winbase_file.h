// Kernel services: file.
#pragma once

#include <winbase.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif
