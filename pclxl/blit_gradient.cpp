// GradientFill for both device classes: the vertices' red and blue exchanged where the system's engine
// needs it, and on the bilevel vector device the gradient drawn into 24-bit strips that go out as images.
#include <pclxl/device_internal.h>
#include <pclxl/drawing.h>

#include <algorithm>
#include <new>
#include <vector>

namespace {

// Windows 2000 without a service pack or with service pack 1 or 2 swaps red and blue of the vertices.
BOOL needsExchange() {
  OSVERSIONINFOW info = {};
  info.dwOSVersionInfoSize = sizeof(info);
  if (!GetVersionExW(&info) || info.dwMajorVersion != 5 || info.dwMinorVersion != 0) return FALSE;
  if (!info.szCSDVersion[0]) return TRUE;
  for (const WCHAR* p = info.szCSDVersion; *p; ++p)
    if (*p == u'1' || *p == u'2') return TRUE;
  return FALSE;
}

// The strip bitmap: as tall as creation allows, halving from the whole height; NULL when not even one
// row can be had.
HBITMAP createStrip(LONG cx, LONG cy, LONG* pcyStrip) {
  for (LONG h = cy; h >= 1; h /= 2) {
    if (HBITMAP hbm = EngCreateBitmap(SIZEL{cx, h}, 0, BMF_24BPP, BMF_TOPDOWN, nullptr)) {
      *pcyStrip = h;
      return hbm;
    }
  }
  return nullptr;
}

// Draws the gradient strip by strip into a 24-bit bitmap and sends each through the device's CopyBits.
BOOL gradientInStrips(XlDevice* pDevice, SURFOBJ* psoDest, CLIPOBJ* pco, std::vector<TRIVERTEX>& vertices,
                      PVOID pMesh, ULONG nMesh, const RECTL& extents, ULONG ulMode) {
  LONG cx = extents.right - extents.left, cy = extents.bottom - extents.top;
  if (cx <= 0 || cy <= 0) return TRUE;
  LONG cyStrip = 0;
  HBITMAP hbm = createStrip(cx, cy, &cyStrip);
  if (!hbm) return FALSE;
  SURFOBJ* pso = EngLockSurface(reinterpret_cast<HSURF>(hbm));
  BOOL ok = pso != nullptr;
  std::vector<TRIVERTEX> shifted(vertices.size());
  for (LONG y = 0; ok && y < cy; y += cyStrip) {
    LONG h = std::min(cyStrip, cy - y);
    RECTL strip = {0, 0, cx, h};
    EngEraseSurface(pso, &strip, 0xFFFFFF);
    for (size_t i = 0; i < vertices.size(); ++i) {
      shifted[i] = vertices[i];
      shifted[i].x -= extents.left;
      shifted[i].y -= extents.top + y;
    }
    POINTL dither = {0, 0};
    ok = EngGradientFill(pso, nullptr, nullptr, shifted.data(), ULONG(shifted.size()), pMesh, nMesh, &strip, &dither,
                         ulMode);
    RECTL dest = {extents.left, extents.top + y, extents.right, extents.top + y + h};
    POINTL origin = {0, 0};
    if (ok) ok = XlOps(pDevice)->CopyBits(pDevice, psoDest, pso, pco, nullptr, &dest, &origin);
  }
  if (pso) EngUnlockSurface(pso);
  EngDeleteSurface(reinterpret_cast<HSURF>(hbm));
  return ok;
}

BOOL gradientFill(XlDevice* pDevice, SURFOBJ* psoDest, CLIPOBJ* pco, XLATEOBJ* pxlo, TRIVERTEX* pVertex,
                  ULONG nVertex, PVOID pMesh, ULONG nMesh, RECTL* prclExtents, POINTL* pptlDitherOrg, ULONG ulMode);

}  // namespace

BOOL XlDeviceGradientFill(XlDevice* pDevice, SURFOBJ* psoDest, CLIPOBJ* pco, XLATEOBJ* pxlo, TRIVERTEX* pVertex,
                          ULONG nVertex, PVOID pMesh, ULONG nMesh, RECTL* prclExtents, POINTL* pptlDitherOrg,
                          ULONG ulMode) {
  if ((!pVertex && nVertex) || !psoDest) return XlFail(ERROR_INVALID_PARAMETER, FALSE);
  try {
    return gradientFill(pDevice, psoDest, pco, pxlo, pVertex, nVertex, pMesh, nMesh, prclExtents, pptlDitherOrg,
                        ulMode);
  } catch (const std::bad_alloc&) {
    return XlFail(ERROR_NOT_ENOUGH_MEMORY, FALSE);
  }
}

namespace {

BOOL gradientFill(XlDevice* pDevice, SURFOBJ* psoDest, CLIPOBJ* pco, XLATEOBJ* pxlo, TRIVERTEX* pVertex,
                  ULONG nVertex, PVOID pMesh, ULONG nMesh, RECTL* prclExtents, POINTL* pptlDitherOrg, ULONG ulMode) {
  std::vector<TRIVERTEX> vertices(pVertex, pVertex + nVertex);
  if (needsExchange())
    for (TRIVERTEX& v : vertices) std::swap(v.Red, v.Blue);
  const BOOL fBilevelDevice = psoDest->iType != STYPE_BITMAP && psoDest->iBitmapFormat == BMF_1BPP;
  if (fBilevelDevice && prclExtents) {
    RECTL extents = *prclExtents;
    if (extents.left > extents.right) std::swap(extents.left, extents.right);
    if (extents.top > extents.bottom) std::swap(extents.top, extents.bottom);
    return gradientInStrips(pDevice, psoDest, pco, vertices, pMesh, nMesh, extents, ulMode);
  }
  return EngGradientFill(psoDest, pco, pxlo, vertices.data(), nVertex, pMesh, nMesh, prclExtents, pptlDitherOrg,
                         ulMode);
}

}  // namespace
