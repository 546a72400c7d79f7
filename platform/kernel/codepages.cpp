// Code pages: MultiByteToWideChar/WideCharToMultiByte, code page information and the ANSI code page.
// Windows-1252 and Windows-1255 have their own tables; the other single-byte pages and the double-byte
// pages 932, 936, 949 and 950 are read once from glibc's iconv into tables; UTF-8 is coded here.
#include "kernel/codepages.h"

#include <errno.h>
#include <iconv.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "kernel/handles.h"
#include "kernel/unicode.h"

namespace {

constexpr WCHAR kNoChar = 0xFFFF;     // a byte sequence without a character
constexpr WORD kNoBytes = 0xFFFF;     // a character without a byte sequence
constexpr UINT kDefaultAnsi = 1252;

std::atomic<UINT> g_ansiCodePage{kDefaultAnsi};

enum class Kind { SingleByte, DoubleByte, Utf8 };

struct LeadRange {
  BYTE first, last;
};

// One code page. Single-byte pages index toWide by byte; double-byte pages by byte for single
// bytes and by (lead << 8 | trail) for pairs. fromWide holds the byte or the pair of a character.
struct Page {
  UINT id;
  Kind kind;
  const char* iconvName;
  LeadRange leads[2];
  WCHAR unicodeDefault;  // what an undecodable byte sequence becomes
  std::once_flag built;
  bool available = true;  // false when the host cannot convert it (no iconv module)
  std::vector<WCHAR> toWide;
  std::vector<WORD> fromWide;

  bool isLead(BYTE b) const {
    for (const LeadRange& r : leads)
      if (r.first && b >= r.first && b <= r.last) return true;
    return false;
  }
};

Page g_pages[] = {
    {1252, Kind::SingleByte, nullptr, {}, u'?', {}, true, {}, {}},
    {437, Kind::SingleByte, "IBM437", {}, u'?', {}, true, {}, {}},
    {850, Kind::SingleByte, "IBM850", {}, u'?', {}, true, {}, {}},
    {866, Kind::SingleByte, "IBM866", {}, u'?', {}, true, {}, {}},
    {1250, Kind::SingleByte, "CP1250", {}, u'?', {}, true, {}, {}},
    {1251, Kind::SingleByte, "CP1251", {}, u'?', {}, true, {}, {}},
    {1253, Kind::SingleByte, "CP1253", {}, u'?', {}, true, {}, {}},
    {1254, Kind::SingleByte, "CP1254", {}, u'?', {}, true, {}, {}},
    {1255, Kind::SingleByte, nullptr, {}, u'?', {}, true, {}, {}},
    {1257, Kind::SingleByte, "CP1257", {}, u'?', {}, true, {}, {}},
    {28591, Kind::SingleByte, "ISO-8859-1", {}, u'?', {}, true, {}, {}},
    {932, Kind::DoubleByte, "CP932", {{0x81, 0x9F}, {0xE0, 0xFC}}, 0x30FB, {}, true, {}, {}},
    {936, Kind::DoubleByte, "GBK", {{0x81, 0xFE}, {0, 0}}, 0x30FB, {}, true, {}, {}},
    {949, Kind::DoubleByte, "UHC", {{0x81, 0xFE}, {0, 0}}, u'?', {}, true, {}, {}},
    {950, Kind::DoubleByte, "BIG5", {{0x81, 0xFE}, {0, 0}}, u'?', {}, true, {}, {}},
    {CP_UTF8, Kind::Utf8, nullptr, {}, 0xFFFD, {}, true, {}, {}},
};

// Windows-1252 bytes 0x80-0x9F; the five bytes without a character stand for the C1 controls.
constexpr WCHAR k1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Windows-1255 (Hebrew) bytes 0x80-0xFF; kNoChar where the page has no character. Written out here as
// the host's converter composes Hebrew points with their letters and so cannot convert byte by byte.
constexpr WCHAR k1255High[128] = {
    0x20AC, kNoChar, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x02C6, 0x2030, kNoChar, 0x2039, kNoChar, kNoChar, kNoChar, kNoChar,
    kNoChar, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x02DC, 0x2122, kNoChar, 0x203A, kNoChar, kNoChar, kNoChar, kNoChar,
    0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x20AA, 0x00A5, 0x00A6, 0x00A7,  // 0xA0
    0x00A8, 0x00A9, 0x00D7, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,  // 0xB0
    0x00B8, 0x00B9, 0x00F7, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,
    0x05B0, 0x05B1, 0x05B2, 0x05B3, 0x05B4, 0x05B5, 0x05B6, 0x05B7,  // 0xC0
    0x05B8, 0x05B9, 0x05BA, 0x05BB, 0x05BC, 0x05BD, 0x05BE, 0x05BF,
    0x05C0, 0x05C1, 0x05C2, 0x05C3, 0x05F0, 0x05F1, 0x05F2, 0x05F3,  // 0xD0
    0x05F4, kNoChar, kNoChar, kNoChar, kNoChar, kNoChar, kNoChar, kNoChar,
    0x05D0, 0x05D1, 0x05D2, 0x05D3, 0x05D4, 0x05D5, 0x05D6, 0x05D7,  // 0xE0
    0x05D8, 0x05D9, 0x05DA, 0x05DB, 0x05DC, 0x05DD, 0x05DE, 0x05DF,
    0x05E0, 0x05E1, 0x05E2, 0x05E3, 0x05E4, 0x05E5, 0x05E6, 0x05E7,  // 0xF0
    0x05E8, 0x05E9, 0x05EA, kNoChar, kNoChar, 0x200E, 0x200F, kNoChar,
};

// Single bytes the double-byte pages give that iconv does not know.
struct ExtraByte {
  UINT page;
  BYTE byte;
  WCHAR ch;
};
constexpr ExtraByte kExtraBytes[] = {
    {932, 0x80, 0x0080}, {932, 0xA0, 0xF8F0}, {932, 0xFD, 0xF8F1}, {932, 0xFE, 0xF8F2}, {932, 0xFF, 0xF8F3},
    {936, 0x80, 0x20AC}, {936, 0xFF, 0xF8F5}, {949, 0x80, 0x0080}, {950, 0x80, 0x0080}, {950, 0xFF, 0xF8F8},
};

UINT resolve(UINT codePage) {
  switch (codePage) {
    case CP_ACP:
    case CP_THREAD_ACP:
      return g_ansiCodePage.load();
    case CP_OEMCP:
      return GetOEMCP();
    default:
      return codePage;
  }
}

Page* findPage(UINT id) {
  for (Page& page : g_pages)
    if (page.id == id) return &page;
  return nullptr;
}

// Decodes `count` bytes with iconv into one character; kNoChar unless exactly one comes out.
WCHAR iconvDecode(iconv_t cd, const BYTE* bytes, size_t count) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char in[2] = {static_cast<char>(bytes[0]), count > 1 ? static_cast<char>(bytes[1]) : '\0'};
  char out[8];
  char* inPtr = in;
  char* outPtr = out;
  size_t inLeft = count, outLeft = sizeof(out);
  if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) || inLeft != 0 ||
      outLeft != sizeof(out) - 4)
    return kNoChar;
  char32_t c = static_cast<BYTE>(out[0]) | static_cast<BYTE>(out[1]) << 8 | static_cast<BYTE>(out[2]) << 16 |
               static_cast<char32_t>(static_cast<BYTE>(out[3])) << 24;
  return c < 0xFFFF ? static_cast<WCHAR>(c) : kNoChar;
}

// Encodes one character with iconv; the byte or pair, or kNoBytes.
WORD iconvEncode(iconv_t cd, WCHAR c) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char in[4] = {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8), 0, 0};
  char out[8];
  char* inPtr = in;
  char* outPtr = out;
  size_t inLeft = 4, outLeft = sizeof(out);
  if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) || inLeft != 0) return kNoBytes;
  size_t produced = sizeof(out) - outLeft;
  if (produced == 1) return static_cast<BYTE>(out[0]);
  if (produced == 2) return static_cast<WORD>(static_cast<BYTE>(out[0]) << 8 | static_cast<BYTE>(out[1]));
  return kNoBytes;
}

void buildTables(Page& page) {
  if (page.kind == Kind::Utf8) return;
  page.toWide.assign(page.kind == Kind::DoubleByte ? 0x10000 : 0x100, kNoChar);
  page.fromWide.assign(0x10000, kNoBytes);
  if (page.id == 1252) {
    for (unsigned b = 0; b < 0x100; ++b) page.toWide[b] = (b >= 0x80 && b < 0xA0) ? k1252High[b - 0x80] : b;
  } else if (page.id == 1255) {
    for (unsigned b = 0; b < 0x100; ++b) page.toWide[b] = b < 0x80 ? b : k1255High[b - 0x80];
    for (unsigned b = 0x80; b < 0xA0; ++b)
      if (page.toWide[b] == kNoChar) page.toWide[b] = static_cast<WCHAR>(b);  // as Windows: the C1 control
  } else {
    iconv_t decoder = iconv_open("UCS-4LE", page.iconvName);
    iconv_t encoder = iconv_open(page.iconvName, "UCS-4LE");
    page.available = decoder != reinterpret_cast<iconv_t>(-1) && encoder != reinterpret_cast<iconv_t>(-1);
    if (decoder != reinterpret_cast<iconv_t>(-1)) {
      for (unsigned b = 0; b < 0x100; ++b) {
        BYTE byte = static_cast<BYTE>(b);
        if (page.kind == Kind::DoubleByte && page.isLead(byte)) {
          for (unsigned t = 0x40; t < 0x100; ++t) {
            BYTE pair[2] = {byte, static_cast<BYTE>(t)};
            page.toWide[b << 8 | t] = iconvDecode(decoder, pair, 2);
          }
        } else {
          page.toWide[b] = iconvDecode(decoder, &byte, 1);
        }
      }
      iconv_close(decoder);
    }
    if (page.kind == Kind::SingleByte)
      for (unsigned b = 0x80; b < 0xA0; ++b)
        if (page.toWide[b] == kNoChar) page.toWide[b] = static_cast<WCHAR>(b);  // as Windows: the C1 control
    for (const ExtraByte& extra : kExtraBytes)
      if (extra.page == page.id && page.toWide[extra.byte] == kNoChar) page.toWide[extra.byte] = extra.ch;
    // Characters encode where iconv says when that decodes back to them, so no conversion is lossy.
    if (page.kind == Kind::DoubleByte && encoder != reinterpret_cast<iconv_t>(-1)) {
      for (unsigned c = 0; c < 0x10000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        WORD bytes = iconvEncode(encoder, static_cast<WCHAR>(c));
        if (bytes != kNoBytes && page.toWide[bytes] == c) page.fromWide[c] = bytes;
      }
    }
    if (encoder != reinterpret_cast<iconv_t>(-1)) iconv_close(encoder);
  }
  // Every decoded byte or pair encodes back (the first one wins where two decode alike).
  for (size_t i = page.toWide.size(); i-- > 0;) {
    WCHAR c = page.toWide[i];
    if (c == kNoChar) continue;
    if (page.kind == Kind::DoubleByte && page.fromWide[c] != kNoBytes) continue;
    page.fromWide[c] = static_cast<WORD>(i);
  }
}

// The page with its tables built, or nullptr for a page this system does not have.
Page* tablesFor(UINT codePage) {
  Page* page = findPage(resolve(codePage));
  if (!page) return nullptr;
  std::call_once(page->built, buildTables, *page);
  return page->available ? page : nullptr;
}

// UTF-8 decoding with the maximal-subpart rule: each invalid piece becomes one U+FFFD.
bool decodeUtf8(const BYTE* s, size_t n, std::u16string& out) {
  bool valid = true;
  size_t i = 0;
  while (i < n) {
    BYTE b = s[i];
    if (b < 0x80) {
      out += static_cast<WCHAR>(b);
      ++i;
      continue;
    }
    size_t need;
    char32_t c;
    BYTE lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
      need = 1, c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 2, c = b & 0x0F;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3, c = b & 0x07;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      out += u'\uFFFD';
      valid = false;
      ++i;
      continue;
    }
    size_t k = 1;
    for (; k <= need && i + k < n; ++k) {
      BYTE t = s[i + k];
      if (t < (k == 1 ? lo : 0x80) || t > (k == 1 ? hi : 0xBF)) break;
      c = (c << 6) | (t & 0x3F);
    }
    if (k <= need) {
      out += u'\uFFFD';
      valid = false;
      i += k;
      continue;
    }
    i += need + 1;
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<WCHAR>(0xD800 + (c >> 10));
      out += static_cast<WCHAR>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<WCHAR>(c);
    }
  }
  return valid;
}

// Bytes of a table page to UTF-16; false if some byte or pair had no character.
bool decodeTable(const Page& page, const BYTE* s, size_t n, std::u16string& out) {
  bool valid = true;
  for (size_t i = 0; i < n; ++i) {
    WCHAR c;
    if (page.kind == Kind::DoubleByte && page.isLead(s[i])) {
      // A pair needs a trail byte; a lead before a NUL, an ASCII control or an ASCII symbol
      // stands alone, so the structure of the text (line ends, separators) survives.
      if (i + 1 < n && s[i + 1] >= 0x40) {
        c = page.toWide[s[i] << 8 | s[i + 1]];
        ++i;
      } else {
        c = kNoChar;
      }
    } else {
      c = page.toWide[s[i]];
    }
    if (c == kNoChar) {
      valid = false;
      c = page.unicodeDefault;
    }
    out += c;
  }
  return valid;
}

// UTF-16 to a table page; false if some character was replaced by the default.
bool encodeTable(const Page& page, const WCHAR* s, size_t n, const std::string& defaultChar, std::string& out) {
  bool exact = true;
  for (size_t i = 0; i < n; ++i) {
    WORD bytes = page.fromWide[s[i]];
    if (bytes == kNoBytes) {
      exact = false;
      out += defaultChar;
    } else if (bytes > 0xFF) {
      out += static_cast<char>(bytes >> 8);
      out += static_cast<char>(bytes & 0xFF);
    } else {
      out += static_cast<char>(bytes);
    }
  }
  return exact;
}

template <class T>
int deliver(const T* text, size_t size, T* buffer, int capacity) {
  if (size > static_cast<size_t>(MAXINT)) return qv::fail(ERROR_INVALID_PARAMETER, 0);
  if (capacity == 0) return static_cast<int>(size);
  if (size > static_cast<size_t>(capacity)) {
    for (int i = 0; i < capacity; ++i) buffer[i] = text[i];
    return qv::fail(ERROR_INSUFFICIENT_BUFFER, 0);
  }
  for (size_t i = 0; i < size; ++i) buffer[i] = text[i];
  return static_cast<int>(size);
}

}  // namespace

extern "C" {

int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                               LPWSTR lpWideCharStr, int cchWideChar) {
  if (!lpMultiByteStr || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 ||
      (cchWideChar > 0 && !lpWideCharStr) ||
      static_cast<const void*>(lpMultiByteStr) == static_cast<const void*>(lpWideCharStr))
    return qv::fail(ERROR_INVALID_PARAMETER, 0);
  Page* page = tablesFor(CodePage);
  if (!page) return qv::fail(ERROR_INVALID_PARAMETER, 0);
  if (page->kind == Kind::Utf8) {
    if (dwFlags & ~static_cast<DWORD>(MB_ERR_INVALID_CHARS)) return qv::fail(ERROR_INVALID_FLAGS, 0);
  } else if ((dwFlags & ~static_cast<DWORD>(MB_PRECOMPOSED | MB_COMPOSITE | MB_USEGLYPHCHARS | MB_ERR_INVALID_CHARS)) ||
             (dwFlags & (MB_PRECOMPOSED | MB_COMPOSITE)) == (MB_PRECOMPOSED | MB_COMPOSITE)) {
    return qv::fail(ERROR_INVALID_FLAGS, 0);
  }
  auto bytes = reinterpret_cast<const BYTE*>(lpMultiByteStr);
  size_t count = cbMultiByte;
  if (cbMultiByte == -1) {
    count = 0;
    while (bytes[count]) ++count;
    ++count;  // the terminator is converted and counted
  }
  std::u16string text;
  text.reserve(count);
  bool valid = page->kind == Kind::Utf8 ? decodeUtf8(bytes, count, text) : decodeTable(*page, bytes, count, text);
  if (!valid && (dwFlags & MB_ERR_INVALID_CHARS)) return qv::fail(ERROR_NO_UNICODE_TRANSLATION, 0);
  return deliver(text.data(), text.size(), lpWideCharStr, cchWideChar);
}

int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                               LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                               LPBOOL lpUsedDefaultChar) {
  if (!lpWideCharStr || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 ||
      (cbMultiByte > 0 && !lpMultiByteStr) ||
      static_cast<const void*>(lpMultiByteStr) == static_cast<const void*>(lpWideCharStr))
    return qv::fail(ERROR_INVALID_PARAMETER, 0);
  Page* page = tablesFor(CodePage);
  if (!page) return qv::fail(ERROR_INVALID_PARAMETER, 0);
  if (page->kind == Kind::Utf8) {
    if (dwFlags & ~static_cast<DWORD>(WC_ERR_INVALID_CHARS)) return qv::fail(ERROR_INVALID_FLAGS, 0);
    if (lpDefaultChar || lpUsedDefaultChar) return qv::fail(ERROR_INVALID_PARAMETER, 0);
  } else if (dwFlags & ~static_cast<DWORD>(WC_COMPOSITECHECK | WC_DISCARDNS | WC_SEPCHARS | WC_DEFAULTCHAR |
                                            WC_NO_BEST_FIT_CHARS)) {
    return qv::fail(ERROR_INVALID_FLAGS, 0);
  }
  size_t count = cchWideChar == -1 ? qv::wideLength(lpWideCharStr) + 1 : static_cast<size_t>(cchWideChar);
  std::string text;
  text.reserve(count);
  if (page->kind == Kind::Utf8) {
    if (!qv::encodeUtf8(std::u16string_view(lpWideCharStr, count), text) && (dwFlags & WC_ERR_INVALID_CHARS))
      return qv::fail(ERROR_NO_UNICODE_TRANSLATION, 0);
  } else {
    std::string defaultChar = "?";
    if (lpDefaultChar && *lpDefaultChar) {
      defaultChar = std::string(1, *lpDefaultChar);
      if (page->kind == Kind::DoubleByte && page->isLead(static_cast<BYTE>(*lpDefaultChar)) && lpDefaultChar[1])
        defaultChar += lpDefaultChar[1];
    }
    bool exact = encodeTable(*page, lpWideCharStr, count, defaultChar, text);
    if (lpUsedDefaultChar) *lpUsedDefaultChar = exact ? FALSE : TRUE;
  }
  return deliver(text.data(), text.size(), lpMultiByteStr, cbMultiByte);
}

UINT WINAPI GetACP(void) { return g_ansiCodePage.load(); }

UINT WINAPI GetOEMCP(void) {
  // A double-byte system uses its ANSI page for the console too; the others use the US one.
  const Page* page = findPage(g_ansiCodePage.load());
  return page && page->kind == Kind::DoubleByte ? page->id : 437;
}

BOOL WINAPI IsValidCodePage(UINT CodePage) {
  return CodePage != CP_ACP && CodePage != CP_OEMCP && CodePage != CP_MACCP && CodePage != CP_THREAD_ACP &&
         tablesFor(CodePage) != nullptr;
}

BOOL WINAPI GetCPInfo(UINT CodePage, LPCPINFO lpCPInfo) {
  if (!lpCPInfo) return qv::fail(ERROR_INVALID_PARAMETER);
  const Page* page = tablesFor(CodePage);
  if (!page) return qv::fail(ERROR_INVALID_PARAMETER);
  *lpCPInfo = {};
  lpCPInfo->MaxCharSize = page->kind == Kind::Utf8 ? 4 : page->kind == Kind::DoubleByte ? 2 : 1;
  lpCPInfo->DefaultChar[0] = '?';
  int n = 0;
  for (const LeadRange& r : page->leads) {
    if (!r.first) continue;
    lpCPInfo->LeadByte[n++] = r.first;
    lpCPInfo->LeadByte[n++] = r.last;
  }
  return TRUE;
}

BOOL WINAPI IsDBCSLeadByteEx(UINT CodePage, BYTE TestChar) {
  const Page* page = tablesFor(CodePage);
  if (!page) return qv::fail(ERROR_INVALID_PARAMETER);
  return page->kind == Kind::DoubleByte && page->isLead(TestChar);
}

BOOL WINAPI IsDBCSLeadByte(BYTE TestChar) { return IsDBCSLeadByteEx(CP_ACP, TestChar); }

void WINAPI QvSetAnsiCodePage(UINT codePage) {
  const Page* page = findPage(codePage);
  g_ansiCodePage = page && page->kind != Kind::Utf8 ? codePage : kDefaultAnsi;
}

}  // extern "C"

namespace qv {

std::u16string multiByteToWide(UINT codePage, std::string_view text) {
  std::u16string out;
  Page* page = tablesFor(codePage);
  if (!page) page = tablesFor(kDefaultAnsi);
  auto bytes = reinterpret_cast<const BYTE*>(text.data());
  if (page->kind == Kind::Utf8)
    decodeUtf8(bytes, text.size(), out);
  else
    decodeTable(*page, bytes, text.size(), out);
  return out;
}

std::string wideToMultiByte(UINT codePage, std::u16string_view text, bool* lossless) {
  std::string out;
  Page* page = tablesFor(codePage);
  if (!page) page = tablesFor(kDefaultAnsi);
  bool exact = page->kind == Kind::Utf8 ? qv::encodeUtf8(text, out)
                                        : encodeTable(*page, text.data(), text.size(), "?", out);
  if (lossless) *lossless = exact;
  return out;
}

}  // namespace qv
