// FONTOBJ_cGetGlyphs over the attached glyph provider, and the STROBJ enumeration functions.
#include "engine/glyph_provider.h"

#include "kernel/handles.h"

#include <atomic>
#include <mutex>
#include <new>
#include <unordered_map>

namespace qv::engine {

namespace {

// One lock guards both maps below. It is not recursive and is held only for a lookup or a change,
// so a provider is called with it released and may itself attach or look up providers.
std::mutex& glyphLock() {
  static std::mutex lock;
  return lock;
}

std::unordered_map<const FONTOBJ*, GlyphProvider*>& providers() {
  static std::unordered_map<const FONTOBJ*, GlyphProvider*> map;
  return map;
}

// Keyed by the address of the STROBJ inside each EngineString, which is how a bare STROBJ pointer
// from a driver leads back to its owner.
std::unordered_map<const STROBJ*, EngineString*>& strings() {
  static std::unordered_map<const STROBJ*, EngineString*> map;
  return map;
}

std::atomic<ULONG> g_stringBatch{0};  // the test hook's batch size

}  // namespace

// A null provider detaches the font; attaching again replaces the earlier entry. The map does not
// own the provider, which must outlive its use through the font.
void attachGlyphProvider(FONTOBJ* pfo, GlyphProvider* provider) {
  std::lock_guard<std::mutex> guard(glyphLock());
  if (provider)
    providers()[pfo] = provider;
  else
    providers().erase(pfo);
}

GlyphProvider* glyphProviderOf(FONTOBJ* pfo) {
  std::lock_guard<std::mutex> guard(glyphLock());
  auto it = providers().find(pfo);
  return it == providers().end() ? nullptr : it->second;
}

// Copies the glyphs and fixes the batch size for this string's lifetime, so a later
// QvEngineSetStringBatch affects only strings built afterwards.
EngineString::EngineString(const GLYPHPOS* glyphs, ULONG count, LPWSTR text, ULONG codePage)
    : glyphs_(glyphs, glyphs + count), codePage_(codePage), batch_(g_stringBatch) {
  so_.cGlyphs = count;
  // A string handed out in batches has no position array: drivers must enumerate it.
  so_.pgp = glyphs_.empty() || batch_ ? nullptr : glyphs_.data();
  so_.pwszOrg = text;
  // From here the object must stay at its address, since the map holds pointers to it and to so_.
  std::lock_guard<std::mutex> guard(glyphLock());
  strings()[&so_] = this;
}

EngineString::~EngineString() {
  std::lock_guard<std::mutex> guard(glyphLock());
  strings().erase(&so_);
}

// The return value says whether glyphs remain after this batch, so the last batch arrives together
// with false. With 5 glyphs and a batch of 2, the calls give 2 (true), 2 (true) and 1 (false). A
// batch of 0 gives everything at once, and an empty string gives count 0 and a null pointer.
bool EngineString::enumNext(ULONG* count, GLYPHPOS** glyphs) {
  size_t left = next_ < glyphs_.size() ? glyphs_.size() - next_ : 0;
  size_t n = batch_ && batch_ < left ? batch_ : left;
  *count = static_cast<ULONG>(n);
  *glyphs = n ? glyphs_.data() + next_ : nullptr;
  next_ += n;
  return next_ < glyphs_.size();
}

EngineString* EngineString::from(STROBJ* pstro) {
  std::lock_guard<std::mutex> guard(glyphLock());
  auto it = strings().find(pstro);
  return it == strings().end() ? nullptr : it->second;
}

// Collects through the enumeration because pgp is null for a batched string. This moves the
// string's shared cursor, so it must not run in the middle of another enumeration of the same
// string.
std::vector<GLYPHPOS> stringGlyphs(STROBJ* pstro) {
  std::vector<GLYPHPOS> out;
  if (!pstro) return out;
  if (EngineString* string = EngineString::from(pstro)) {
    string->enumStart();
    bool more = true;
    while (more) {
      ULONG count = 0;
      GLYPHPOS* glyphs = nullptr;
      more = string->enumNext(&count, &glyphs);
      if (glyphs) out.insert(out.end(), glyphs, glyphs + count);
    }
    // Rewinds so that a driver given the string next starts at the first glyph.
    string->enumStart();
    return out;
  }
  if (pstro->pgp) out.assign(pstro->pgp, pstro->pgp + pstro->cGlyphs);
  return out;
}

}  // namespace qv::engine

using namespace qv::engine;

extern "C" {

ULONG APIENTRY FONTOBJ_cGetGlyphs(FONTOBJ* pfo, ULONG iMode, ULONG cGlyph, HGLYPH* phg, PVOID* ppvGlyph) {
  // One glyph per call, as drivers ask for them.
  if (!pfo || !phg || !ppvGlyph || cGlyph != 1 || (iMode != FO_GLYPHBITS && iMode != FO_PATHOBJ))
    return qv::fail(ERROR_INVALID_PARAMETER, ULONG(0));
  *ppvGlyph = nullptr;
  // From here on a failure returns 0 with *ppvGlyph null; rejected parameters leave it untouched.
  GlyphProvider* provider = glyphProviderOf(pfo);
  if (!provider) return qv::fail(ERROR_INVALID_HANDLE, ULONG(0));
  GLYPHDATA* data = nullptr;
  try {
    data = provider->glyph(pfo, *phg, iMode);
  } catch (const std::bad_alloc&) {
    return qv::fail(ERROR_NOT_ENOUGH_MEMORY, ULONG(0));
  }
  if (!data) return qv::fail(ERROR_NOT_FOUND, ULONG(0));
  *ppvGlyph = data;
  return 1;
}

VOID APIENTRY STROBJ_vEnumStart(STROBJ* pstro) {
  if (EngineString* string = EngineString::from(pstro)) string->enumStart();
}

BOOL APIENTRY STROBJ_bEnum(STROBJ* pstro, ULONG* pc, PGLYPHPOS* ppgpos) {
  // DDI_ERROR as a BOOL is -1, which differs from FALSE but also counts as nonzero, so callers
  // must test for it explicitly.
  if (!pc || !ppgpos) return qv::fail(ERROR_INVALID_PARAMETER, BOOL(DDI_ERROR));
  EngineString* string = EngineString::from(pstro);
  if (!string) {
    // A string the engine did not build: its array is all there is.
    *pc = pstro ? pstro->cGlyphs : 0;
    *ppgpos = pstro ? pstro->pgp : nullptr;
    return FALSE;
  }
  return string->enumNext(pc, ppgpos) ? TRUE : FALSE;
}

BOOL APIENTRY STROBJ_bEnumPositionsOnly(STROBJ* pstro, ULONG* pc, PGLYPHPOS* ppgpos) {
  return STROBJ_bEnum(pstro, pc, ppgpos);
}

VOID APIENTRY QvEngineSetStringBatch(ULONG cGlyphs) { g_stringBatch = cGlyphs; }

// A null string, or one the engine did not build, reports 1252.
DWORD APIENTRY STROBJ_dwGetCodePage(STROBJ* pstro) {
  EngineString* string = EngineString::from(pstro);
  return string ? string->codePage() : 1252;
}

}  // extern "C"
