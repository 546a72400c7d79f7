// A checked reading of TrueType images handed over by the engine: the collection member, the table
// directory, head, maxp, hhea, vhea, cmap and loca. Every offset and length is checked against the image
// and its table before it is read, so a broken image is refused rather than read outside.
#include "soft_font_internal.h"

#include <cstring>

namespace {

constexpr DWORD tag(const char (&s)[5]) {
  return (DWORD(BYTE(s[0])) << 24) | (DWORD(BYTE(s[1])) << 16) | (DWORD(BYTE(s[2])) << 8) | BYTE(s[3]);
}

// The position in this list is the slot index used with aTables, so the order must stay that of
// XlTtSlot.
constexpr DWORD kSlotTags[TT_SLOTS] = {tag("head"), tag("hhea"), tag("loca"), tag("maxp"), tag("cvt "), tag("prep"),
                                       tag("glyf"), tag("hmtx"), tag("cmap"), tag("fpgm"), tag("name"), tag("kern"),
                                       tag("hdmx"), tag("OS/2"), tag("post"), tag("PCLT"), tag("vhea"), tag("vmtx")};
constexpr DWORD kCollection = 0x74746366;  // "ttcf"
constexpr ULONG kMaxMembers = 256;

// A bounded view of bytes.
struct Span {
  const BYTE* p = nullptr;
  DWORD cb = 0;
  // Subtracting after the first test avoids the overflow that off + n could have. The readers
  // below do not check anything themselves, so a has() that covers the bytes must come first.
  bool has(DWORD off, DWORD n) const { return off <= cb && n <= cb - off; }
  WORD u16(DWORD off) const { return XlBe16(p + off); }
  DWORD u32(DWORD off) const { return XlBe32(p + off); }
};

Span tableOf(const XlTtFont* f, XlTtSlot slot) {
  const XlTtTable& t = f->aTables[slot];
  // A table the font lacks becomes an empty span, on which a check for one byte or more fails.
  // Callers therefore need no separate test for a missing table.
  if (!t.dwTag) return {};
  return Span{f->pFile + t.dwOffset, t.cbLength};
}

// Reads the table directory at dirOffset into the font's slots; false when it runs past the image or a
// known table lies outside it.
bool readDirectory(Span file, DWORD dirOffset, XlTtFont* f) {
  // Cleared on each call because XlTtParse reads one collection member after another into the same
  // font.
  std::memset(f->aTables, 0, sizeof(f->aTables));
  if (!file.has(dirOffset, 12)) return false;
  DWORD version = file.u32(dirOffset);
  if (version != 0x00010000 && version != tag("true")) return false;
  DWORD cTables = file.u16(dirOffset + 4);
  // The count is a 16-bit value, so the product cannot overflow.
  if (!file.has(dirOffset + 12, cTables * 16)) return false;
  for (DWORD i = 0; i < cTables; ++i) {
    DWORD e = dirOffset + 12 + 16 * i;
    DWORD t = file.u32(e);
    for (int slot = 0; slot < TT_SLOTS; ++slot) {
      if (kSlotTags[slot] != t) continue;
      // A directory record holds tag, checksum, offset and length. Offsets count from the start of
      // the image, also for a collection member.
      XlTtTable entry = {t, file.u32(e + 4), file.u32(e + 8), file.u32(e + 12)};
      if (!file.has(entry.dwOffset, entry.cbLength)) return false;
      // The first record of a tag wins; a repeated one is still checked against the image.
      if (!f->aTables[slot].dwTag) f->aTables[slot] = entry;
    }
  }
  return true;
}

// Whether the name table holds, for platform 3, name id 1 or 4 equal to the face (UTF-16 big-endian).
bool nameMatches(const XlTtFont* f, const WCHAR* pwszFace) {
  Span name = tableOf(f, TT_NAME);
  if (!name.has(0, 6) || !pwszFace) return false;
  DWORD count = name.u16(2), storage = name.u16(4);
  if (!name.has(6, count * 12) || storage > name.cb) return false;
  DWORD cchFace = 0;
  while (pwszFace[cchFace]) ++cchFace;
  for (DWORD i = 0; i < count; ++i) {
    DWORD r = 6 + 12 * i;
    WORD platform = name.u16(r), id = name.u16(r + 6), cb = name.u16(r + 8), off = name.u16(r + 10);
    // On the Windows platform, id 1 is the family name and id 4 the full name. Language and
    // encoding are not looked at, so a name in any language can match.
    if (platform != 3 || (id != 1 && id != 4)) continue;
    if (!name.has(storage + off, cb)) return false;
    // The face is counted in characters and the record in bytes; unequal lengths cannot match, so
    // a mere prefix is not accepted.
    if (cb != cchFace * 2) continue;
    const BYTE* s = name.p + storage + off;
    DWORD k = 0;
    while (k < cchFace && XlBe16(s + 2 * k) == pwszFace[k]) ++k;
    if (k == cchFace) return true;
  }
  return false;
}

// Chooses the cmap subtable: the first of platform 3; one of platform 3 with a nonzero encoding ends the
// search. The chosen subtable's header must lie in the table.
bool readCmap(XlTtFont* f) {
  f->dwCmapSubtable = 0;
  f->fNonzeroEncoding = FALSE;
  Span cmap = tableOf(f, TT_CMAP);
  if (!cmap.has(0, 4) || cmap.u16(0) != 0) return false;
  DWORD count = cmap.u16(2);
  if (!cmap.has(4, count * 8)) return false;
  for (DWORD i = 0; i < count; ++i) {
    DWORD r = 4 + 8 * i;
    if (cmap.u16(r) != 3) continue;
    DWORD off = cmap.u32(r + 4);
    if (!cmap.has(off, 4)) return false;
    // Kept as an offset from the start of the image, with 0 meaning that no subtable was chosen.
    if (!f->dwCmapSubtable) f->dwCmapSubtable = f->aTables[TT_CMAP].dwOffset + off;
    if (cmap.u16(r + 2) != 0) {
      f->fNonzeroEncoding = TRUE;
      break;
    }
  }
  return true;
}

// The chosen subtable's segments must lie inside it and it inside cmap (formats 4 and 2; other formats
// map nothing and are not read).
bool subtableFits(const XlTtFont* f) {
  const XlTtTable& t = f->aTables[TT_CMAP];
  // The subtable is given all that is left of cmap, and its own length field then narrows it.
  // Reading format and length needs 4 bytes, which readCmap has already checked.
  Span sub{f->pFile + f->dwCmapSubtable, t.dwOffset + t.cbLength - f->dwCmapSubtable};
  WORD format = sub.u16(0);
  if (format != 4 && format != 2) return true;
  DWORD length = sub.u16(2);
  if (length > sub.cb) return false;
  sub.cb = length;
  if (format == 4) {
    if (!sub.has(0, 14)) return false;
    DWORD segX2 = sub.u16(6);
    // Four arrays of segX2 bytes each follow the 14-byte head, with a 2-byte pad after the first.
    // Two segments have segX2 4 and need 18 bytes. The glyph array behind them is checked by
    // XlTtCmapLookup at each access.
    return !(segX2 & 1) && sub.has(14, segX2 * 4 + 2);
  }
  if (!sub.has(0, 6 + 512)) return false;
  for (DWORD i = 0; i < 256; ++i) {
    DWORD key = sub.u16(6 + 2 * i);
    // A key is eight times a subheader's index, so it must be a multiple of 8 and the 8 bytes it
    // leads to must exist.
    if ((key & 7) || !sub.has(6 + 512 + key, 8)) return false;
  }
  return true;
}

}  // namespace

// Fills f and reports whether characters can be mapped. f keeps pointing into the image, which has
// to outlive it. The checks made here are what the lookups below rely on, so f should not be used
// after TT_BROKEN.
XlTtResult XlTtParse(const BYTE* pFile, ULONG cbFile, const WCHAR* pwszFace, XlTtFont* f) {
  std::memset(f, 0, sizeof(*f));
  f->pFile = pFile;
  f->cbFile = cbFile;
  // -1 stands for a font without a usable head table, and XlTtGlyphExtent then refuses all glyphs.
  f->iLocaFormat = -1;
  Span file{pFile, cbFile};
  if (!pFile || !file.has(0, 12)) return TT_BROKEN;

  if (file.u32(0) == kCollection) {
    DWORD version = file.u32(4);
    if (version != 0x00010000 && version != 0x00020000) return TT_BROKEN;
    DWORD members = file.u32(8);
    if (members == 0 || members > kMaxMembers || !file.has(12, members * 4)) return TT_BROKEN;
    bool found = false;
    for (DWORD i = 0; i < members && !found; ++i) {
      if (!readDirectory(file, file.u32(12 + 4 * i), f)) return TT_BROKEN;
      // The loop ends at the match, so f is left with the directory of the member that was found.
      found = nameMatches(f, pwszFace);
    }
    if (!found) return TT_NO_MEMBER;
  } else if (!readDirectory(file, 0, f)) {
    return TT_BROKEN;
  }

  Span head = tableOf(f, TT_HEAD), maxp = tableOf(f, TT_MAXP), hhea = tableOf(f, TT_HHEA);
  if (head.has(50, 2)) {
    WORD format = head.u16(50);
    if (format > 1) return TT_BROKEN;
    f->iLocaFormat = format;
  }
  if (maxp.has(4, 2)) f->cGlyphs = maxp.u16(4);
  // The metrics counts must fit the glyph count and their tables.
  if (hhea.has(34, 2)) f->cHMetrics = hhea.u16(34);
  Span hmtx = tableOf(f, TT_HMTX);
  // XlTtHMetrics reads its four-byte entries without further checks because of this test. A font
  // without maxp has no glyphs, so any metrics count then makes it broken.
  if (f->cHMetrics > f->cGlyphs || !hmtx.has(0, f->cHMetrics * 4)) return TT_BROKEN;
  Span vhea = tableOf(f, TT_VHEA), vmtx = tableOf(f, TT_VMTX);
  if (vhea.has(34, 2) && XlTtHas(f, TT_VMTX)) f->cVMetrics = vhea.u16(34);
  if (f->cVMetrics > f->cGlyphs || !vmtx.has(0, f->cVMetrics * 4)) return TT_BROKEN;

  // loca must hold an entry for every glyph and one more.
  if (f->iLocaFormat >= 0 && f->cGlyphs) {
    Span loca = tableOf(f, TT_LOCA);
    // The extra entry marks the end of the last glyph: 100 glyphs need 101 entries, 404 bytes in
    // the long format and 202 in the short one.
    if (!loca.has(0, (f->cGlyphs + 1) * (f->iLocaFormat ? 4 : 2)) || !XlTtHas(f, TT_GLYF)) return TT_BROKEN;
  }
  // By now the glyph and metrics fields are filled in, so they hold good for TT_NO_CMAP too.
  if (!XlTtHas(f, TT_CMAP)) return TT_NO_CMAP;
  if (!readCmap(f)) return TT_BROKEN;
  if (f->dwCmapSubtable && !subtableFits(f)) return TT_BROKEN;
  return f->dwCmapSubtable ? TT_OK : TT_NO_CMAP;
}

// Maps a character to a glyph index, with 0 for a character the font does not map or a table that
// points outside itself.
ULONG XlTtCmapLookup(const XlTtFont* f, ULONG ch) {
  if (!f->dwCmapSubtable) return 0;
  const XlTtTable& cmapTable = f->aTables[TT_CMAP];
  // The subtable lies inside cmap; its length is bounded by what is left of the table.
  DWORD start = f->dwCmapSubtable;
  Span cmap{f->pFile + start, cmapTable.dwOffset + cmapTable.cbLength - start};
  WORD format = cmap.u16(0);
  if (format == 4) {
    if (!cmap.has(0, 14) || ch > 0xFFFF) return 0;
    DWORD length = cmap.u16(2);
    if (length > cmap.cb) return 0;
    Span sub{cmap.p, length};
    DWORD segX2 = sub.u16(6);
    if (segX2 & 1 || !sub.has(14, segX2 * 4 + 2)) return 0;
    DWORD ends = 14, starts = ends + segX2 + 2, deltas = starts + segX2, ranges = deltas + segX2;
    for (DWORD s = 0; s < segX2; s += 2) {
      WORD end = sub.u16(ends + s);
      // Segments are ordered by their last character, so the first one whose end reaches ch is the
      // only candidate.
      if (ch > end) continue;
      WORD first = sub.u16(starts + s);
      if (ch < first) return 0;
      WORD delta = sub.u16(deltas + s), range = sub.u16(ranges + s);
      // The sum wraps at 16 bits, which lets delta act as a negative number: 0x41 + 0xFFE3 is
      // 0x10024 and gives glyph 0x24.
      if (range == 0) return WORD(ch + delta);
      // The range counts from the position of its own entry. With segX2 4 the ranges start at 28,
      // so segment 0 with range 4 and a character 3 past the first reads at 28 + 4 + 6 = 38.
      DWORD at = ranges + s + range + 2 * (ch - first);
      if (!sub.has(at, 2)) return 0;
      WORD g = sub.u16(at);
      // A zero in the glyph array means no glyph, and adding delta would turn it into a wrong one.
      return g ? WORD(g + delta) : 0;
    }
    return 0;
  }
  if (format == 2) {
    if (!cmap.has(0, 6 + 512) || ch > 0xFFFF) return 0;
    DWORD length = cmap.u16(2);
    if (length > cmap.cb || length < 6 + 512) return 0;
    Span sub{cmap.p, length};
    BYTE high = BYTE(ch >> 8), low = BYTE(ch);
    DWORD key = sub.u16(6 + 2 * high);
    if (key & 7) return 0;
    if (key == 0 && high) return 0;  // one-byte characters come through subheader 0
    DWORD subHeaders = 6 + 512, h = subHeaders + key;
    if (!sub.has(h, 8)) return 0;
    WORD firstCode = sub.u16(h), entryCount = sub.u16(h + 2);
    WORD delta = sub.u16(h + 4), rangeOffset = sub.u16(h + 6);
    if (low < firstCode || low >= firstCode + entryCount) return 0;
    // rangeOffset counts from its own field, 6 bytes into the subheader. Key 8 puts h at 526; with
    // rangeOffset 10 and a low byte 3 past firstCode, the entry is at 526 + 6 + 10 + 6 = 548.
    DWORD at = h + 6 + rangeOffset + 2 * (low - firstCode);
    if (!sub.has(at, 2)) return 0;
    WORD g = sub.u16(at);
    return g ? WORD(g + delta) : 0;
  }
  return 0;
}

// Gives a glyph's place as an offset in the whole image. The entry after the glyph's own exists
// because XlTtParse checked loca for one more than cGlyphs.
BOOL XlTtGlyphExtent(const XlTtFont* f, ULONG iGlyph, DWORD* pdwOffset, DWORD* pcb) {
  *pdwOffset = *pcb = 0;
  if (f->iLocaFormat < 0 || iGlyph >= f->cGlyphs) return FALSE;
  Span loca = tableOf(f, TT_LOCA);
  DWORD from, to;
  if (f->iLocaFormat) {
    from = loca.u32(4 * iGlyph);
    to = loca.u32(4 * iGlyph + 4);
  } else {
    // The short format stores half the offset: entries 100 and 130 mean bytes 200 to 260, a glyph
    // of 60 bytes.
    from = DWORD(loca.u16(2 * iGlyph)) * 2;
    to = DWORD(loca.u16(2 * iGlyph + 2)) * 2;
  }
  Span glyf = tableOf(f, TT_GLYF);
  if (to < from || !glyf.has(from, to - from)) return FALSE;
  // An empty glyph, such as a blank, is valid and reports offset and size 0.
  if (to == from) return TRUE;
  if (to - from < 10) return FALSE;  // shorter than a glyph head
  *pdwOffset = f->aTables[TT_GLYF].dwOffset + from;
  *pcb = to - from;
  return TRUE;
}

BOOL XlTtHMetrics(const XlTtFont* f, ULONG iGlyph, WORD* pwAdvance, SHORT* psLeft) {
  *pwAdvance = 0;
  *psLeft = 0;
  Span hmtx = tableOf(f, TT_HMTX);
  if (!f->cHMetrics) return FALSE;
  if (iGlyph < f->cHMetrics) {
    *pwAdvance = hmtx.u16(4 * iGlyph);
    *psLeft = SHORT(hmtx.u16(4 * iGlyph + 2));
    return TRUE;
  }
  *pwAdvance = hmtx.u16(4 * (f->cHMetrics - 1));
  // Glyphs past the full entries share the last advance and have only a bearing, two bytes each.
  // With 3 full entries, glyph 5 has its bearing at 12 + 4 = 16.
  DWORD at = 4 * f->cHMetrics + 2 * (iGlyph - f->cHMetrics);
  if (hmtx.has(at, 2)) *psLeft = SHORT(hmtx.u16(at));
  return TRUE;
}

SHORT XlTtTopBearing(const XlTtFont* f, ULONG iGlyph) {
  Span vmtx = tableOf(f, TT_VMTX);
  if (!f->cVMetrics) return 0;
  // The first word of an entry is the advance height, so the bearing is read 2 bytes in.
  if (iGlyph < f->cVMetrics) return SHORT(vmtx.u16(4 * iGlyph + 2));
  DWORD at = 4 * f->cVMetrics + 2 * (iGlyph - f->cVMetrics);
  return vmtx.has(at, 2) ? SHORT(vmtx.u16(at)) : 0;
}

// Lists the glyph indices a composite glyph is built from and returns their number, or -1 when the
// data ends early or there are more than cMax. The caller must know that the glyph is composite,
// as the contour count is not read.
INT XlTtComponents(const BYTE* pGlyph, DWORD cb, WORD* piComponents, INT cMax) {
  constexpr WORD kArgWords = 0x0001, kScale = 0x0008, kMore = 0x0020, kXYScale = 0x0040, kTwoByTwo = 0x0080;
  Span g{pGlyph, cb};
  // The component records follow the 10-byte glyph head.
  DWORD at = 10;
  INT n = 0;
  for (;;) {
    if (!g.has(at, 4) || n >= cMax) return -1;
    WORD flags = g.u16(at);
    piComponents[n++] = g.u16(at + 2);
    DWORD words = (flags & kArgWords) ? 2 : 1;
    if (flags & kScale) words += 1;
    if (flags & kXYScale) words += 2;
    if (flags & kTwoByTwo) words += 4;
    // Flags and index take 4 bytes, then come the arguments and any scale. Word arguments with a
    // two-by-two matrix make 6 words, so that record is 16 bytes long.
    at += 4 + 2 * words;
    if (at > cb) return -1;
    if (!(flags & kMore)) return n;
  }
}
