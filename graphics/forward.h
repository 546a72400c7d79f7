// Forwarding a checked call through the PDEV's dispatch table, with the hook frames of the drawing calls.
#pragma once

#include "graphics.h"

#include <type_traits>

template <class T>
UINT_PTR GfxToWord(T value) {
  static_assert(sizeof(T) <= sizeof(UINT_PTR), "hook frames hold word-sized arguments");
  if constexpr (std::is_pointer_v<T>)
    return reinterpret_cast<UINT_PTR>(value);
  else
    return static_cast<UINT_PTR>(value);
}

template <class T>
T GfxFromWord(UINT_PTR word) {
  if constexpr (std::is_pointer_v<T>)
    return reinterpret_cast<T>(word);
  else
    return static_cast<T>(word);
}

// Calls a table slot with the arguments as given; an empty slot answers 0 with ERROR_NOT_SUPPORTED.
template <class R, class... A>
R GfxCallSlot(void* const* table, DWORD slot, A... args) {
  void* fn = table ? table[slot] : nullptr;
  if (!fn) {
    SetLastError(ERROR_NOT_SUPPORTED);
    if constexpr (std::is_void_v<R>)
      return;
    else
      return R();
  }
  return reinterpret_cast<R (*)(A...)>(fn)(args...);
}

template <class R, class... A>
R GfxForward(const GfxPdev* pPdev, DWORD slot, A... args) {
  return GfxCallSlot<R>(pPdev->pDispatch, slot, args...);
}

// A drawing call: the hook of its code is raised before and after the call when the PDEV wants it. Before,
// an answering hook may supply the result, change the arguments or skip the call; after, it may replace
// the result.
template <class... A>
BOOL GfxDrawingCall(GfxPdev* pPdev, DWORD slot, INT journalCode, A... args) {
  const INT code = pPdev->dwMode == PDEV_MODE_JOURNAL ? journalCode : journalCode + 1;
  const int index = GfxHookIndex(code);
  const bool wanted = index >= 0 && pPdev->afHookWanted[index];
  HookFrame<sizeof...(A)> frame = {};
  if (wanted) {
    frame.dwFlags = HOOKFRAME_START;
    size_t i = 0;
    ((frame.aArgs[i++] = GfxToWord(args)), ...);
    if (GfxRaiseHook(pPdev, code, &frame)) {
      BOOL result = (frame.dwFlags & HOOKFRAME_RESULT_SET) ? (frame.dwFlags & HOOKFRAME_RESULT_TRUE) != 0 : TRUE;
      if (frame.dwFlags & HOOKFRAME_ARGS_CHANGED) {
        i = 0;
        ((args = GfxFromWord<A>(frame.aArgs[i++])), ...);
      }
      if (frame.dwFlags & HOOKFRAME_SKIP_CALL) return result;
    }
  }
  BOOL result = GfxForward<BOOL>(pPdev, slot, args...);
  if (wanted) {
    frame.dwFlags &= ~HOOKFRAME_BEFORE;
    if (GfxRaiseHook(pPdev, code, &frame) && (frame.dwFlags & HOOKFRAME_RESULT_SET))
      result = (frame.dwFlags & HOOKFRAME_RESULT_TRUE) != 0;
  }
  return result;
}
