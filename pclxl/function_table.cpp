// The core's function table and the module services: the first-call set-up of the pool and the engine
// semaphore, and their release when the graphics DLL disables the driver.
#include <pclxl/core_table.h>
#include <pclxl/config.h>
#include <pclxl/drawing.h>
#include <pclxl/script.h>

#include <common/pool.h>

#include <atomic>

namespace {

// Publishes the core's operations as an array of untyped function pointers indexed by slot, and
// keeps the module-wide state behind them. XlGetFuncTable sets up the pool and the semaphore once,
// then refills the table on every call. XlDisableDriver, itself reached through a slot, releases
// both and arms the set-up again. The count of live devices is independent of that cycle.
void* g_coreFuncTable[CORE_FUNC_COUNT] = {};
BOOL g_fFirstCall = TRUE;
HSEMAPHORE g_hEngineSemaphore = nullptr;
std::atomic<LONG> g_cLiveDevices = 0;  // devices of several threads come and go

void fillTable() {
  void** t = g_coreFuncTable;
  // The casts drop the signatures, so a caller must convert each slot back to the exact type of
  // its function.
  t[CORE_SLOT_ENABLE_PDEV] = reinterpret_cast<void*>(XlEnablePDEV);
  t[CORE_SLOT_RESET_PDEV] = reinterpret_cast<void*>(XlResetPDEV);
  t[CORE_SLOT_COMPLETE_PDEV] = reinterpret_cast<void*>(XlCompletePDEV);
  t[CORE_SLOT_DISABLE_PDEV] = reinterpret_cast<void*>(XlDisablePDEV);
  t[CORE_SLOT_ENABLE_SURFACE] = reinterpret_cast<void*>(XlEnableSurface);
  t[CORE_SLOT_DISABLE_SURFACE] = reinterpret_cast<void*>(XlDisableSurface);
  t[CORE_SLOT_START_DOC] = reinterpret_cast<void*>(XlStartDoc);
  t[CORE_SLOT_START_PAGE] = reinterpret_cast<void*>(XlStartPage);
  t[CORE_SLOT_SEND_PAGE] = reinterpret_cast<void*>(XlSendPage);
  t[CORE_SLOT_END_DOC] = reinterpret_cast<void*>(XlEndDoc);
  t[CORE_SLOT_START_BANDING] = reinterpret_cast<void*>(XlStartBanding);
  t[CORE_SLOT_NEXT_BAND] = reinterpret_cast<void*>(XlNextBand);
  t[CORE_SLOT_ESCAPE] = reinterpret_cast<void*>(XlEscape);
  t[CORE_SLOT_EVALUATE_EXPRESSION] = reinterpret_cast<void*>(XlEvaluateExpression);
  t[CORE_SLOT_QUERY_MACRO_MODE] = reinterpret_cast<void*>(XlQueryMacroMode);
  t[CORE_SLOT_DISABLE_DRIVER] = reinterpret_cast<void*>(XlDisableDriver);
  XlFillPathSlots(t);
  XlFillImageSlots(t);
  XlFillFontSlots(t);
  XlFillTextSlots(t);
}

}  // namespace

void** XlGetFuncTable(HMODULE hModule) {
  XlSetCoreModule(hModule, XlCoreFolder());
  if (g_fFirstCall) {
    // The pool and semaphore exist before the table is returned, so no function is reached through
    // it without them.
    PoolInit();
    g_hEngineSemaphore = EngCreateSemaphore();
    g_fFirstCall = FALSE;
  }
  fillTable();
  return g_coreFuncTable;
}

void XlDisableDriver(void) {
  if (g_hEngineSemaphore) EngDeleteSemaphore(g_hEngineSemaphore);
  // Clearing the handle keeps a second call from deleting it twice.
  g_hEngineSemaphore = nullptr;
  PoolTeardown();
  // A module bound again after this sets everything up anew.
  g_fFirstCall = TRUE;
}

HSEMAPHORE XlEngineSemaphore(void) { return g_hEngineSemaphore; }
LONG XlLiveDeviceCount(void) { return g_cLiveDevices; }
void XlCountDevice(LONG delta) { g_cLiveDevices.fetch_add(delta); }

INT XlQueryMacroMode(const DriverInstance* pInstance, DriverDevmode* pSettings, INT_PTR, INT* pOut) {
  INT mode = XlCfgIntSetting(pInstance, pSettings, SET_MACRO_MODE);
  // The return value is the reverse of the output: mode 3 stores 1 and returns 0, mode 5 stores 0
  // and returns 1.
  BOOL fMacro = mode >= 2 && mode <= 4;
  if (pOut) *pOut = fMacro ? 1 : 0;
  return fMacro ? 0 : 1;
}
