// The binding of the spooler output module: loaded from the core's own folder on the first stream open of
// a document, ended and freed at the end of the document.
#include <pclxl/stream.h>

#include <cstring>

namespace {

HMODULE g_hCoreModule = nullptr;
WCHAR g_szCoreFolder[MAX_PATH] = {0};
BOOL g_fFolderTooLong = FALSE;  // a folder that does not fit fails every bind

size_t wideLength(const WCHAR* p) {
  size_t n = 0;
  while (p[n]) ++n;
  return n;
}

template <typename T>
T lookUp(HMODULE hModule, const char* name) {
  return reinterpret_cast<T>(GetProcAddress(hModule, name));
}

}  // namespace

void XlSetCoreModule(HMODULE hModule, const WCHAR* pszFolder) {
  g_hCoreModule = hModule;
  g_szCoreFolder[0] = 0;
  g_fFolderTooLong = pszFolder && wideLength(pszFolder) >= MAX_PATH;
  if (pszFolder && !g_fFolderTooLong)
    std::memcpy(g_szCoreFolder, pszFolder, (wideLength(pszFolder) + 1) * sizeof(WCHAR));
}

HMODULE XlCoreModule(void) { return g_hCoreModule; }
const WCHAR* XlCoreFolder(void) { return g_szCoreFolder; }

void XlSplBindingInit(SplBinding* pBinding) {
  std::memset(pBinding, 0, sizeof(*pBinding));
  pBinding->dwState = SPL_STATE_READY;
}

BOOL XlSplIsBound(const SplBinding* pBinding) { return pBinding->hModule != nullptr; }

BOOL XlSplBind(SplBinding* pBinding, const WCHAR* pszFile, HANDLE hPrinter, DWORD jobId) {
  if ((pBinding->dwState & 0xFF) == SPL_STATE_NONE || pBinding->hModule) return TRUE;
  pBinding->dwState = SPL_STATE_NONE;
  if (!pszFile || !*pszFile) return TRUE;

  // A failed bind leaves the binding unattempted, so that every later open fails the same way instead
  // of writing past the module.
  WCHAR szPath[MAX_PATH];
  size_t cchFolder = wideLength(g_szCoreFolder), cchFile = wideLength(pszFile);
  if (g_fFolderTooLong || cchFolder + cchFile >= MAX_PATH) {
    XlSplBindingInit(pBinding);
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return FALSE;
  }
  std::memcpy(szPath, g_szCoreFolder, cchFolder * sizeof(WCHAR));
  std::memcpy(szPath + cchFolder, pszFile, (cchFile + 1) * sizeof(WCHAR));
  HMODULE hModule = LoadLibraryW(szPath);
  if (!hModule) {
    XlSplBindingInit(pBinding);
    return FALSE;
  }
  SplBinding b{};
  b.hModule = hModule;
  b.pfnAbort = lookUp<PFN_DRV_SPL_ABORT>(hModule, "DrvSplAbort");
  b.pfnClose = lookUp<PFN_DRV_SPL_CLOSE>(hModule, "DrvSplClose");
  b.pfnEndDoc = lookUp<PFN_DRV_SPL_END_DOC>(hModule, "DrvSplEndDoc");
  b.pfnEndPage = lookUp<PFN_DRV_SPL_END_PAGE>(hModule, "DrvSplEndPage");
  b.pfnStartDoc = lookUp<PFN_DRV_SPL_START_DOC>(hModule, "DrvSplStartDoc");
  b.pfnStartPage = lookUp<PFN_DRV_SPL_START_PAGE>(hModule, "DrvSplStartPage");
  b.pfnWritePrinter = lookUp<PFN_DRV_SPL_WRITE_PRINTER>(hModule, "DrvSplWritePrinter");
  // A module without the calls every job needs counts as one that could not be loaded.
  if (!b.pfnStartDoc || !b.pfnClose || !b.pfnEndDoc || !b.pfnWritePrinter) {
    FreeLibrary(hModule);
    XlSplBindingInit(pBinding);
    SetLastError(ERROR_PROC_NOT_FOUND);
    return FALSE;
  }
  b.hJob = b.pfnStartDoc(hPrinter, jobId);
  if (!b.hJob) {
    FreeLibrary(hModule);
    XlSplBindingInit(pBinding);
    return FALSE;
  }
  b.dwState = SPL_STATE_READY;
  *pBinding = b;
  return TRUE;
}

void XlSplUnbind(SplBinding* pBinding, BOOL fAbort) {
  if (pBinding->hModule) {
    if (fAbort) {
      if (pBinding->pfnAbort) pBinding->pfnAbort(pBinding->hJob);
    } else {
      pBinding->pfnEndDoc(pBinding->hJob);
    }
    pBinding->pfnClose(pBinding->hJob);
    FreeLibrary(pBinding->hModule);
  }
  // The next document binds again.
  XlSplBindingInit(pBinding);
}

void XlSplBindingCopy(SplBinding* pTarget, const SplBinding* pSource) { *pTarget = *pSource; }
