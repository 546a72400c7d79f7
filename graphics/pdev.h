// The part of the core's device object (the PDEV) that the graphics DLL reads and writes, the drawing hook
// codes and the hook frame handed to the instance's hook service.
#pragma once

#include <settings/instance.h>
#include <winddi.h>

#include <cstddef>

#define PDEV_SIGNATURE 0x00565158
#define PDEV_CHECK_SIZE 548  // bytes of a PDEV that must be readable before the frame looks at it
#define PDEV_MODE_JOURNAL 1

// Drawing hook codes: the first of each pair is raised for a device being recorded, the second otherwise.
#define HOOK_BITBLT_JOURNAL 7
#define HOOK_COPYBITS_JOURNAL 9
#define HOOK_FILLPATH_JOURNAL 11
#define HOOK_PAINT_JOURNAL 13
#define HOOK_STRETCHBLT_JOURNAL 15
#define HOOK_STROKEPATH_JOURNAL 17
#define HOOK_STROKEANDFILLPATH_JOURNAL 19
#define HOOK_TEXTOUT_JOURNAL 21
#define HOOK_ALPHABLEND_JOURNAL 26
#define HOOK_GRADIENTFILL_JOURNAL 28
#define HOOK_PLGBLT_JOURNAL 30
#define HOOK_STRETCHBLTROP_JOURNAL 32
#define HOOK_TRANSPARENTBLT_JOURNAL 34
#define HOOK_TRANSPARENTBLT_DIRECT 35  // the last code of the range
#define GFX_HOOK_COUNT 26

// Hook frame flags.
#define HOOKFRAME_BEFORE 0x01
#define HOOKFRAME_RESULT_SET 0x02
#define HOOKFRAME_RESULT_TRUE 0x04
#define HOOKFRAME_SKIP_CALL 0x08
#define HOOKFRAME_ARGS_CHANGED 0x10
#define HOOKFRAME_START (HOOKFRAME_BEFORE | HOOKFRAME_RESULT_TRUE)

// The frame of a drawing call with n arguments: the flags, then the call's arguments in their order.
template <size_t N>
struct HookFrame {
  DWORD dwFlags;
  UINT_PTR aArgs[N];
};

struct GfxPdev {
  DWORD dwSignature;                  // 0x000 PDEV_SIGNATURE
  DWORD adwReserved04[2];             // 0x004
  const DriverInstance* pInstance;    // 0x00c
  void* const* pDispatch;             // 0x010 the core's table or the recorder's copy of it
  DWORD cbSettingsOffset;             // 0x014
  BYTE abReserved18[0x4c - 0x18];     // 0x018
  BOOL fCancelled;                    // 0x04c
  BYTE abReserved50[0x198 - 0x50];    // 0x050
  DWORD dwMode;                       // 0x198 0 plain, 1 recorded, 2 replayed
  DriverDevmode* pSettings;           // 0x19c
  SURFOBJ* pDocumentSurface;          // 0x1a0 the surface of a document or page call while it runs
  BOOL fSettingsChanged;              // 0x1a4
  BOOL afHookWanted[GFX_HOOK_COUNT];  // 0x1a8 codes 7-22 and 26-35 in order
};
static_assert(offsetof(GfxPdev, pInstance) == 0x0c && offsetof(GfxPdev, pDispatch) == 0x10);
static_assert(offsetof(GfxPdev, cbSettingsOffset) == 0x14 && offsetof(GfxPdev, fCancelled) == 0x4c);
static_assert(offsetof(GfxPdev, dwMode) == 0x198 && offsetof(GfxPdev, pSettings) == 0x19c);
static_assert(offsetof(GfxPdev, pDocumentSurface) == 0x1a0 && offsetof(GfxPdev, fSettingsChanged) == 0x1a4);
static_assert(offsetof(GfxPdev, afHookWanted) == 0x1a8 && sizeof(GfxPdev) <= PDEV_CHECK_SIZE);

// The index of a drawing hook code among the hook-wanted flags, -1 for a code outside 7-22 and 26-35.
inline int GfxHookIndex(INT code) {
  if (code >= 7 && code <= 22) return code - 7;
  if (code >= 26 && code <= 35) return code - 26 + 16;
  return -1;
}
