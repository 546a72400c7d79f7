// Tiny TrueType images for the soft-font tests: a few triangle glyphs and composites, a platform 3 cmap,
// a name table, optional hinting and vertical tables; collections of several; the tables read back.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace sftest {

using Bytes = std::vector<BYTE>;

// Builds small TrueType fonts and collections in memory, in the big-endian order of the format,
// and gives tests the means to read and patch them. A TinyFont describes the font, tables turns it
// into one byte string per tag, and assemble puts a directory in front of the padded tables.
// buildTtf places the result at offset 0, while buildTtc gives each member its place in the file,
// because table offsets count from the file's start. The be functions append, whereas rd and put
// work at a given offset that must lie inside the data.
inline void be16(Bytes& b, DWORD v) {
  b.push_back(BYTE(v >> 8));
  b.push_back(BYTE(v));
}
inline void be32(Bytes& b, DWORD v) {
  be16(b, v >> 16);
  be16(b, v & 0xFFFF);
}
inline DWORD rd32(const Bytes& b, size_t at) {
  // Widened before the shift, since a byte of 0x80 or more moved up by 24 would not fit in an int.
  return (DWORD(b[at]) << 24) | (DWORD(b[at + 1]) << 16) | (DWORD(b[at + 2]) << 8) | b[at + 3];
}
inline WORD rd16(const Bytes& b, size_t at) { return WORD((b[at] << 8) | b[at + 1]); }
inline void put16(Bytes& b, size_t at, DWORD v) {
  // Only the low 16 bits are kept, which lets callers pass wrapped negative values.
  b[at] = BYTE(v >> 8);
  b[at + 1] = BYTE(v);
}
inline void put32(Bytes& b, size_t at, DWORD v) {
  put16(b, at, v >> 16);
  put16(b, at + 2, v & 0xFFFF);
}

// A triangle of one contour, size s.
inline Bytes triangle(SHORT s) {
  Bytes g;
  be16(g, 1);
  be16(g, 0), be16(g, 0), be16(g, DWORD(s)), be16(g, DWORD(s));
  be16(g, 2);  // end point of the contour
  be16(g, 0);  // no instructions
  // On the curve with no short or repeat bits, so the coordinates below are 16-bit steps.
  g.insert(g.end(), {1, 1, 1});
  // Steps from point to point: size 100 gives x 0, 100, 50 and, from the next line, y 0, 0, 100.
  be16(g, 0), be16(g, DWORD(s)), be16(g, DWORD(-s / 2) & 0xFFFF);
  be16(g, 0), be16(g, 0), be16(g, DWORD(s));
  // 29 bytes become 30, because a short loca can only express even offsets.
  if (g.size() & 1) g.push_back(0);
  return g;
}

// A composite of the given glyphs, each moved by word offsets.
inline Bytes composite(const std::vector<WORD>& parts) {
  Bytes g;
  // A contour count of -1 marks a composite.
  be16(g, 0xFFFF);
  be16(g, 0), be16(g, 0), be16(g, 100), be16(g, 100);
  for (size_t i = 0; i < parts.size(); ++i) {
    // Word arguments that are x and y offsets; 0x0020 says another component follows, so the last
    // one lacks it.
    WORD flags = 0x0001 | 0x0002 | (i + 1 < parts.size() ? 0x0020 : 0);
    be16(g, flags);
    be16(g, parts[i]);
    be16(g, DWORD(10 * i)), be16(g, 0);
  }
  return g;
}

struct TinyFont {
  std::vector<Bytes> glyphs = {Bytes(), triangle(100), triangle(200), composite({1, 2})};
  std::vector<std::pair<WORD, WORD>> advances = {{500, 0}, {600, 10}, {700, 20}};  // last repeats
  // Keep the characters ascending: each becomes a cmap segment in this order, and format 4 wants
  // its segments sorted.
  std::vector<std::pair<WORD, WORD>> cmap = {{0x41, 1}, {0x42, 2}, {0x43, 3}};
  WORD cmapEncoding = 1;
  bool cmap3 = true;
  bool hinting = true;
  bool vertical = false;
  bool longLoca = false;
  bool symbol = false;  // the OS/2 code pages say symbol
  std::u16string family = u"Tiny";
  std::u16string full = u"Tiny Regular";
};

inline DWORD checksum(const Bytes& t) {
  DWORD sum = 0;
  for (size_t i = 0; i < t.size(); i += 4) {
    DWORD w = 0;
    // Missing bytes at the end count as zero, so the three bytes B0 01 00 add 0xB0010000.
    for (size_t k = 0; k < 4; ++k) w = (w << 8) | (i + k < t.size() ? t[i + k] : 0);
    sum += w;
  }
  return sum;
}

inline Bytes cmapFormat4(const std::vector<std::pair<WORD, WORD>>& map) {
  // One segment per character, then the closing 0xFFFF segment.
  const WORD segs = WORD(map.size() + 1);
  Bytes s;
  be16(s, 4), be16(s, 0), be16(s, 0);
  be16(s, segs * 2), be16(s, 0), be16(s, 0), be16(s, 0);
  for (auto& m : map) be16(s, m.first);
  be16(s, 0xFFFF);
  be16(s, 0);
  for (auto& m : map) be16(s, m.first);
  be16(s, 0xFFFF);
  // The delta is taken modulo 65536: 0x41 to glyph 1 gives 0xFFC0, and 0x41 + 0xFFC0 wraps back to
  // 1.
  for (auto& m : map) be16(s, WORD(m.second - m.first));
  // Maps 0xFFFF to glyph 0, as 0xFFFF + 1 wraps.
  be16(s, 1);
  for (size_t i = 0; i < segs; ++i) be16(s, 0);
  // The length is known only now; three characters make four segments and 16 + 8 * 4 = 48 bytes.
  put16(s, 2, DWORD(s.size()));
  return s;
}

inline Bytes nameTable(const TinyFont& tiny) {
  std::vector<std::pair<WORD, std::u16string>> names = {{1, tiny.family}, {2, u"Regular"}, {4, tiny.full}};
  Bytes t, storage;
  be16(t, 0), be16(t, WORD(names.size())), be16(t, WORD(6 + 12 * names.size()));
  for (auto& n : names) {
    be16(t, 3), be16(t, 1), be16(t, 0x409), be16(t, n.first);
    // Taken before the text is appended, so it is where this string begins: 0, 8 and 22 with the
    // default names.
    be16(t, WORD(n.second.size() * 2)), be16(t, WORD(storage.size()));
    for (char16_t c : n.second) be16(storage, c);
  }
  t.insert(t.end(), storage.begin(), storage.end());
  return t;
}

inline std::map<std::string, Bytes> tables(const TinyFont& tiny) {
  std::map<std::string, Bytes> t;
  const WORD n = WORD(tiny.glyphs.size());
  Bytes head;
  be32(head, 0x00010000), be32(head, 0x00010000), be32(head, 0), be32(head, 0x5F0F3CF5);
  be16(head, 0x000B), be16(head, 1000);
  for (int i = 0; i < 4; ++i) be32(head, 0);
  be16(head, 0), be16(head, 0), be16(head, 200), be16(head, 200);
  be16(head, 0), be16(head, 8), be16(head, 2), be16(head, tiny.longLoca ? 1 : 0), be16(head, 0);
  t["head"] = head;
  Bytes hhea;
  be32(hhea, 0x00010000), be16(hhea, 800), be16(hhea, DWORD(-200) & 0xFFFF), be16(hhea, 0);
  be16(hhea, 700);
  for (int i = 0; i < 11; ++i) be16(hhea, i == 3 ? 1 : 0);
  // Lands at offset 34, which the vertical table below and tests that patch the count rely on.
  be16(hhea, WORD(tiny.advances.size()));
  t["hhea"] = hhea;
  Bytes maxp;
  be32(maxp, 0x00010000), be16(maxp, n);
  be16(maxp, 3), be16(maxp, 1), be16(maxp, 6), be16(maxp, 1), be16(maxp, 2);
  for (int i = 0; i < 6; ++i) be16(maxp, 0);
  be16(maxp, 2), be16(maxp, 1);
  t["maxp"] = maxp;
  Bytes glyf, loca;
  for (const Bytes& g : tiny.glyphs) {
    // The default glyphs take 0, 30, 30 and 26 bytes, so the short form stores 0, 0, 15, 30 and,
    // with the closing entry, 43. Equal neighbours mark the empty glyph 0.
    tiny.longLoca ? be32(loca, DWORD(glyf.size())) : be16(loca, DWORD(glyf.size() / 2));
    glyf.insert(glyf.end(), g.begin(), g.end());
  }
  tiny.longLoca ? be32(loca, DWORD(glyf.size())) : be16(loca, DWORD(glyf.size() / 2));
  t["glyf"] = glyf;
  t["loca"] = loca;
  Bytes hmtx;
  for (auto& a : tiny.advances) be16(hmtx, a.first), be16(hmtx, a.second);
  // Glyphs beyond the full metrics store a bearing only; glyph 3 gets 33 and shares the last
  // advance.
  for (size_t i = tiny.advances.size(); i < n; ++i) be16(hmtx, WORD(30 + i));
  t["hmtx"] = hmtx;
  Bytes cmap;
  be16(cmap, 0), be16(cmap, tiny.cmap3 ? 1 : 1);
  be16(cmap, tiny.cmap3 ? 3 : 1), be16(cmap, tiny.cmap3 ? tiny.cmapEncoding : 0), be32(cmap, 12);
  Bytes sub = cmapFormat4(tiny.cmap);
  cmap.insert(cmap.end(), sub.begin(), sub.end());
  t["cmap"] = cmap;
  t["name"] = nameTable(tiny);
  Bytes os2(86, 0);
  put16(os2, 0, 1), put16(os2, 2, 500), put16(os2, 4, 400), put16(os2, 6, 5), put16(os2, 62, 0x40);
  put16(os2, 64, 0x20), put16(os2, 66, 0xF0FF), put16(os2, 68, 800), put16(os2, 70, DWORD(-200) & 0xFFFF);
  put16(os2, 74, 800), put16(os2, 76, 200), put32(os2, 78, tiny.symbol ? 0x80000000u : 1u);
  t["OS/2"] = os2;
  Bytes post;
  be32(post, 0x00030000);
  for (int i = 0; i < 7; ++i) be32(post, 0);
  t["post"] = post;
  if (tiny.hinting) {
    // The tag needs its trailing space, since assemble writes the key as it stands and a directory
    // entry has room for four characters.
    t["cvt "] = {0, 10, 0, 20};
    t["fpgm"] = {0xB0, 0x00};
    t["prep"] = {0xB0, 0x01, 0x00};
  }
  if (tiny.vertical) {
    // The two headers have the same layout, so only the count of full metrics is changed.
    Bytes vhea = hhea;
    put16(vhea, 34, 1);
    t["vhea"] = vhea;
    Bytes vmtx;
    be16(vmtx, 1000), be16(vmtx, 77);
    for (size_t i = 1; i < n; ++i) be16(vmtx, WORD(80 + i));
    t["vmtx"] = vmtx;
  }
  return t;
}

// The sfnt of the tables at offset `base` in the final file (0 alone; collections place fonts later).
inline Bytes assemble(const std::map<std::string, Bytes>& t, DWORD base = 0) {
  Bytes out;
  const WORD n = WORD(t.size());
  be32(out, 0x00010000), be16(out, n), be16(out, 0), be16(out, 0), be16(out, 0);
  DWORD at = 12 + 16 * n;
  // The map yields the tags in ascending order, as the directory requires, and the second loop
  // uses the same order, so the offsets computed here match where the data lands.
  for (auto& [tag, data] : t) {
    for (char c : tag) out.push_back(BYTE(c));
    be32(out, checksum(data)), be32(out, base + at), be32(out, DWORD(data.size()));
    // Rounds up to a multiple of 4, so 86 bytes take 88; the directory keeps the unpadded length.
    at += DWORD((data.size() + 3) & ~size_t(3));
  }
  for (auto& [tag, data] : t) {
    out.insert(out.end(), data.begin(), data.end());
    out.resize((out.size() + 3) & ~size_t(3), 0);
  }
  return out;
}

inline Bytes buildTtf(const TinyFont& tiny = {}) { return assemble(tables(tiny)); }

inline Bytes buildTtc(const std::vector<TinyFont>& members) {
  Bytes head;
  be32(head, 0x74746366), be32(head, 0x00010000), be32(head, DWORD(members.size()));
  DWORD at = DWORD(12 + 4 * members.size());
  std::vector<Bytes> fonts;
  for (const TinyFont& m : members) {
    be32(head, at);
    // The start of this member, 16 for the only one of a single-font collection, is added to its
    // table offsets.
    fonts.push_back(assemble(tables(m), at));
    at += DWORD(fonts.back().size());
  }
  for (Bytes& f : fonts) head.insert(head.end(), f.begin(), f.end());
  return head;
}

}  // namespace sftest
