// Glyph sets of the device fonts: the sets of the font-resource module, the choice of a set for a font's
// symbol-set mask, the merge of several sets into one, and the process-wide cache of merged sets that all
// devices share under the engine semaphore.
#include "device_fonts_internal.h"

#include <common/pool.h>
#include <pclxl/core_table.h>

#include <cstring>

namespace {

constexpr DWORD kDefaultMaskLow = 0x05803816;
constexpr DWORD kDefaultMaskHigh = 0x08000000;
constexpr ULONG kListStep = 10;
// Glyph-set ids tried in the module: from 1 up to the first missing one, at most this many.
constexpr int kMaxGlyphSetId = 1024;

// The process-wide merged sets.
struct GlyphSetCache {
  ULONG cSets;
  ULONG cCapacity;
  XlGlyphSet** ppSets;
};
XlGlyphSetCacheStats g_stats = {0, 0, 0, 0};

GlyphSetCache g_cacheStore = {0, 0, nullptr};

// The cache, for every read and write of it: each access is counted, with those made without the
// engine semaphore, which the tests expect never to happen.
GlyphSetCache& cache() {
  ++g_stats.cAccesses;
  if (!QvEngineSemaphoreHeldByThread(XlEngineSemaphore())) ++g_stats.cUnlockedAccesses;
  return g_cacheStore;
}

// Holds the engine semaphore while the cache is used.
class CacheLock {
 public:
  CacheLock() : hsem_(XlEngineSemaphore()) { EngAcquireSemaphore(hsem_); }
  ~CacheLock() { EngReleaseSemaphore(hsem_); }
  CacheLock(const CacheLock&) = delete;
  CacheLock& operator=(const CacheLock&) = delete;

 private:
  HSEMAPHORE hsem_;
};

// Grows a pointer array by kListStep entries when it is full.
template <class T>
bool growList(T*** pppItems, ULONG count, ULONG* pcCapacity) {
  if (count < *pcCapacity) return true;
  void* grown = PoolRealloc(*pppItems, (*pcCapacity + kListStep) * sizeof(T*));
  if (!grown) return false;
  *pppItems = static_cast<T**>(grown);
  *pcCapacity += kListStep;
  return true;
}

bool isDefaultMask(DWORD low, DWORD high) {
  return (high & 0x10000000) || (low == 0x07FFFFFF && high == 0);
}

bool sameMask(const XlGlyphSet* p, DWORD low, DWORD high) { return p->dwMaskLow == low && p->dwMaskHigh == high; }

const XlGlyphSet* findExact(const XlDeviceFontTable* pTable, DWORD low, DWORD high) {
  for (ULONG i = 0; i < pTable->cGlyphSets; ++i)
    if (sameMask(pTable->ppGlyphSets[i], low, high)) return pTable->ppGlyphSets[i];
  return nullptr;
}

// The cached merged set of exactly this mask, or NULL.
const XlGlyphSet* findCached(DWORD low, DWORD high) {
  CacheLock lock;
  GlyphSetCache& c = cache();
  for (ULONG i = 0; i < c.cSets; ++i)
    if (sameMask(c.ppSets[i], low, high)) return c.ppSets[i];
  return nullptr;
}

// The glyph number, printer code and symbol-set bit of every code a set covers.
struct CodeMap {
  DWORD* pCodes;   // 65536: printer code, or 0xFFFFFFFF when the code is not covered
  BYTE* pBits;     // 65536: symbol-set bit
};

void mapSet(const XlGlyphSet* pSet, CodeMap& map) {
  const XlGlyphRun* runs = XlSetRuns(pSet);
  const XlGlyphEntry* entries = XlSetEntries(pSet);
  const BYTE* bits = XlSetSymbolBytes(pSet);
  ULONG glyph = 0;
  for (ULONG i = 0; i < pSet->cRuns; ++i) {
    for (ULONG wc = runs[i].wcFirst; wc <= runs[i].wcLast; ++wc, ++glyph) {
      ULONG index = runs[i].iFirstGlyph + (wc - runs[i].wcFirst);
      map.pCodes[wc] = pSet->dwMappingType == XL_GLYPHSET_MAP_RUNS ? index : entries[index].dwCode;
      map.pBits[wc] = bits[glyph];
    }
  }
}

const XlSymbolSetDescriptor* descriptorOfBit(const XlGlyphSet* pSet, ULONG bit) {
  const XlSymbolSetDescriptor* d = XlSetDescriptors(pSet);
  for (ULONG i = 0; i < pSet->cDescriptors; ++i) {
    DWORD word = bit < 32 ? d[i].dwMaskLow : d[i].dwMaskHigh;
    if (word & (1u << (bit % 32))) return &d[i];
  }
  return nullptr;
}

}  // namespace

BOOL XlAddKnownGlyphSet(XlDeviceFontTable* pTable, const XlGlyphSet* pSet) {
  if (!growList(const_cast<XlGlyphSet***>(&pTable->ppGlyphSets), pTable->cGlyphSets, &pTable->cGlyphSetCapacity))
    return FALSE;
  pTable->ppGlyphSets[pTable->cGlyphSets++] = pSet;
  return TRUE;
}

BOOL XlLoadGlyphSets(XlDeviceFontTable* pTable) {
  for (int id = 1; id <= kMaxGlyphSetId; ++id) {
    ULONG cb = 0;
    auto* pSet = static_cast<const XlGlyphSet*>(EngFindResource(pTable->hModule, id, XL_RT_GLYPH_SET, &cb));
    if (!pSet) break;
    if (!XlCheckGlyphSet(pSet, cb)) continue;
    if (!XlAddKnownGlyphSet(pTable, pSet)) return FALSE;
  }
  if (!XlCacheListGlyphSets(pTable)) return FALSE;
  pTable->pDefaultGlyphSet = findExact(pTable, kDefaultMaskLow, kDefaultMaskHigh);
  if (!pTable->pDefaultGlyphSet && pTable->cGlyphSets) pTable->pDefaultGlyphSet = pTable->ppGlyphSets[0];
  return TRUE;
}

const XlGlyphSet* XlFindGlyphSet(XlDeviceFontTable* pTable, DWORD low, DWORD high) {
  if (isDefaultMask(low, high)) return pTable->pDefaultGlyphSet;
  if (low == 0 && high == 0) return nullptr;
  if (const XlGlyphSet* known = findExact(pTable, low, high)) return known;
  if (const XlGlyphSet* cached = findCached(low, high)) return XlAddKnownGlyphSet(pTable, cached) ? cached : nullptr;

  // Merge, two at a time, every mergeable set that meets the request.
  XlGlyphSet* merged = nullptr;
  const XlGlyphSet* first = nullptr;
  for (ULONG i = 0; i < pTable->cGlyphSets; ++i) {
    const XlGlyphSet* p = pTable->ppGlyphSets[i];
    if (p->dwMappingType != XL_GLYPHSET_MAP_RUNS || p->dwKind == XL_GLYPHSET_KIND_NO_MERGE) continue;
    if (!(p->dwMaskLow & low) && !(p->dwMaskHigh & high)) continue;
    if (!first) {
      first = p;
      continue;
    }
    XlGlyphSet* next = XlMergeGlyphSets(merged ? merged : first, p);
    PoolFree(merged);
    if (!next) return nullptr;
    merged = next;
  }
  if (!merged || !sameMask(merged, low, high)) {
    PoolFree(merged);
    return nullptr;
  }
  const XlGlyphSet* cached = XlCacheAddGlyphSet(merged);
  if (!cached) return nullptr;
  return XlAddKnownGlyphSet(pTable, cached) ? cached : nullptr;
}

XlGlyphSet* XlMergeGlyphSets(const XlGlyphSet* pFirst, const XlGlyphSet* pSecond) {
  CodeMap map = {static_cast<DWORD*>(PoolAlloc(65536 * sizeof(DWORD))), static_cast<BYTE*>(PoolAlloc(65536))};
  if (!map.pCodes || !map.pBits) {
    PoolFree(map.pCodes);
    PoolFree(map.pBits);
    return nullptr;
  }
  std::memset(map.pCodes, 0xFF, 65536 * sizeof(DWORD));
  // The second set first, so that the first overwrites every code both cover.
  mapSet(pSecond, map);
  mapSet(pFirst, map);

  ULONG cRuns = 0, cGlyphs = 0;
  for (ULONG wc = 0; wc < 65536; ++wc) {
    if (map.pCodes[wc] == 0xFFFFFFFF) continue;
    if (wc == 0 || map.pCodes[wc - 1] == 0xFFFFFFFF) ++cRuns;
    ++cGlyphs;
  }
  const DWORD maskLow = pFirst->dwMaskLow | pSecond->dwMaskLow;
  const DWORD maskHigh = pFirst->dwMaskHigh | pSecond->dwMaskHigh;
  // Descriptors from bit 63 down to bit 0, each taken once.
  const XlSymbolSetDescriptor* order[64];
  ULONG cDescriptors = 0;
  for (int bit = 63; bit >= 0; --bit) {
    DWORD word = bit < 32 ? maskLow : maskHigh;
    if (!(word & (1u << (bit % 32)))) continue;
    const XlSymbolSetDescriptor* d = descriptorOfBit(pFirst, ULONG(bit));
    if (!d) d = descriptorOfBit(pSecond, ULONG(bit));
    bool seen = !d;
    for (ULONG i = 0; i < cDescriptors && !seen; ++i) seen = std::memcmp(order[i], d, sizeof *d) == 0;
    if (!seen) order[cDescriptors++] = d;
  }

  ULONG dpRuns = sizeof(XlGlyphSet);
  ULONG dpEntries = dpRuns + cRuns * sizeof(XlGlyphRun);
  ULONG dpDescriptors = dpEntries + cGlyphs * sizeof(XlGlyphEntry);
  ULONG dpBytes = dpDescriptors + cDescriptors * sizeof(XlSymbolSetDescriptor);
  ULONG cb = (dpBytes + cGlyphs + 3) & ~3u;
  XlGlyphSet* p = static_cast<XlGlyphSet*>(PoolAlloc(cb));
  if (!p) {
    PoolFree(map.pCodes);
    PoolFree(map.pBits);
    return nullptr;
  }
  std::memset(p, 0, cb);
  *p = {XL_GLYPHSET_KIND_PLAIN, cb,      XL_GLYPHSET_MAP_ENTRIES, maskLow, maskHigh, cRuns,        dpRuns,
        cGlyphs,                dpEntries, cGlyphs,               dpBytes, cDescriptors, dpDescriptors};
  BYTE* base = reinterpret_cast<BYTE*>(p);
  XlGlyphRun* runs = reinterpret_cast<XlGlyphRun*>(base + dpRuns);
  XlGlyphEntry* entries = reinterpret_cast<XlGlyphEntry*>(base + dpEntries);
  BYTE* bits = base + dpBytes;
  ULONG run = 0, glyph = 0;
  for (ULONG wc = 0; wc < 65536; ++wc) {
    if (map.pCodes[wc] == 0xFFFFFFFF) continue;
    if (wc == 0 || map.pCodes[wc - 1] == 0xFFFFFFFF) runs[run++] = {WORD(wc), WORD(wc), glyph};
    runs[run - 1].wcLast = WORD(wc);
    entries[glyph] = {wc, 0, map.pCodes[wc], 0};
    bits[glyph] = map.pBits[wc];
    ++glyph;
  }
  auto* descriptors = reinterpret_cast<XlSymbolSetDescriptor*>(base + dpDescriptors);
  for (ULONG i = 0; i < cDescriptors; ++i) descriptors[i] = *order[i];
  PoolFree(map.pCodes);
  PoolFree(map.pBits);
  return p;
}

BOOL XlGlyphSetLookup(const XlGlyphSet* pSet, WCHAR wc, ULONG* piGlyph, ULONG* piIndex) {
  const XlGlyphRun* runs = XlSetRuns(pSet);
  ULONG glyph = 0;
  for (ULONG i = 0; i < pSet->cRuns; ++i) {
    ULONG n = ULONG(runs[i].wcLast - runs[i].wcFirst) + 1;
    if (wc >= runs[i].wcFirst && wc <= runs[i].wcLast) {
      *piGlyph = glyph + (wc - runs[i].wcFirst);
      *piIndex = runs[i].iFirstGlyph + (wc - runs[i].wcFirst);
      return TRUE;
    }
    glyph += n;
  }
  return FALSE;
}

WORD XlGlyphSetSymbolSet(const XlGlyphSet* pSet, ULONG iBit) {
  const XlSymbolSetDescriptor* d = iBit < 64 ? descriptorOfBit(pSet, iBit) : nullptr;
  if (!d) return 0;
  return WORD(d->dwNumber * 32 + (d->dwLetter - 64));
}

const XlGlyphSet* XlCacheAddGlyphSet(XlGlyphSet* pSet) {
  CacheLock lock;
  GlyphSetCache& c = cache();
  // Another device may have entered the same combination meanwhile: that one is kept.
  for (ULONG i = 0; i < c.cSets; ++i) {
    if (!sameMask(c.ppSets[i], pSet->dwMaskLow, pSet->dwMaskHigh)) continue;
    PoolFree(pSet);
    return c.ppSets[i];
  }
  if (!growList(&c.ppSets, c.cSets, &c.cCapacity)) {
    PoolFree(pSet);
    return nullptr;
  }
  c.ppSets[c.cSets++] = pSet;
  ++g_stats.cMerged;
  g_stats.cCached = LONG(c.cSets);
  return pSet;
}

BOOL XlCacheListGlyphSets(XlDeviceFontTable* pTable) {
  CacheLock lock;
  GlyphSetCache& c = cache();
  for (ULONG i = 0; i < c.cSets; ++i)
    if (!XlAddKnownGlyphSet(pTable, c.ppSets[i])) return FALSE;
  return TRUE;
}

void XlDeviceFontCacheRelease(void) {
  CacheLock lock;
  GlyphSetCache& c = cache();
  for (ULONG i = 0; i < c.cSets; ++i) PoolFree(c.ppSets[i]);
  PoolFree(c.ppSets);
  c = {0, 0, nullptr};
  g_stats.cCached = 0;
}

XlGlyphSetCacheStats XlGlyphSetCacheStatistics(void) { return g_stats; }
