// The user-defined page list: entries of page words, the page-list parser and formatter, and the overlap
// rules between trays.
#include <settings/udp.h>

#include <cstring>

namespace {

// Turns page-list text such as "1-3,7" into the page words of an entry, turns those words back
// into text, and tests entries for shared pages. A range takes two words, its start and then its
// end marked with UDP_RANGE_END; the overlap tests first rebuild such pairs into items. Parsing
// works on local copies and replaces the caller's entry as its last step. Storing into an area
// does not test for overlap, so a caller that needs disjoint entries runs CfgUdpCheckOverlap
// before CfgUdpStoreEntry. Results are mostly UDP_LOG codes, which CfgUdpLogText turns into text.
constexpr const char* kLogTexts[] = {
    "Successful",
    "The String contains some non-digit characters.",
    "The String causes an value overflow during the conversion.",
    "The Integer String has exceeded the maximum length that the Parser buffer allows.",
    "There is no Input Data.",
    "The parsed string contains some invalid characters.",
    "The parsed string's format is invalid.",
    "The parsed string contains some overlapped page range.",
    "The UDP Rule structure is invalid.",
    "The Generated String exceeds the Output Buffer.",
    "The UDP List structure is Full.",
    "There is no Entry in UDP List structure.",
    "Undefined Index Number in this UDP List structure.",
    "The Contents in the Registry are incorrect.",
    "Cannot Load a UDP List from Registry.",
    "Cannot Save a UDP List to Registry.",
    "The Last Entry of the defined UDP_LOG value.",
};

bool isBlank(WCHAR c) { return c == u' ' || c == u'\t'; }

// Decimal digits as Windows classifies them: every script's, so that they reach the number check.
bool isDigit(WCHAR c) {
  WORD type = 0;
  return GetStringTypeW(CT_CTYPE1, &c, 1, &type) && (type & C1_DIGIT);
}

bool isRangeEnd(WORD word) { return (word & UDP_RANGE_END) != 0; }

// One number or range of an entry.
struct Item {
  UINT first;
  UINT last;
  bool valid;  // false when it starts at a range end
};

// Splits the words of an entry into items; FALSE when the count is beyond the entry.
bool itemsOf(const UdpEntry* entry, Item* items, UINT* count) {
  *count = 0;
  if (entry->cWords > UDP_MAX_WORDS) return false;
  for (UINT i = 0; i < entry->cWords;) {
    WORD word = entry->awPages[i];
    // A range end met here has no start before it, so it becomes an invalid item. The words 3, 5
    // with UDP_RANGE_END, 9 give the items 3-5 and 9-9. There are never more items than words, so
    // arrays of UDP_MAX_WORDS items suffice.
    Item item = {(UINT)(word & UDP_PAGE_MASK), (UINT)(word & UDP_PAGE_MASK), !isRangeEnd(word)};
    ++i;
    if (item.valid && i < entry->cWords && isRangeEnd(entry->awPages[i]))
      item.last = entry->awPages[i++] & UDP_PAGE_MASK;
    items[(*count)++] = item;
  }
  return true;
}

bool within(UINT v, const Item& r) { return v >= r.first && v <= r.last; }

bool overlap(const Item& a, const Item& b) {
  // The last two tests catch a range lying wholly inside the other: for 1-10 and 3-5 neither end
  // of the first is within the second, but 3 is within 1-10. Bounds are inclusive, so 1-3 and 3-5
  // overlap.
  return within(a.first, b) || within(a.last, b) || within(b.first, a) || within(b.last, a);
}

bool selfOverlap(const Item* items, UINT count) {
  for (UINT i = 0; i < count; ++i) {
    for (UINT j = 0; j < count; ++j) {
      // Pairs are visited in both orders, so one valid member is enough for a pair to count; two
      // invalid items are not held against each other.
      if (i != j && items[j].valid && overlap(items[i], items[j])) return true;
    }
  }
  return false;
}

// Appends a piece when it and a terminator still fit.
bool append(WCHAR* text, INT capacity, INT* length, const WCHAR* piece) {
  INT cch = 0;
  while (piece[cch]) ++cch;
  // On failure the text keeps the pieces already appended, still terminated.
  if (*length + cch + 1 > capacity) return false;
  std::memcpy(text + *length, piece, cch * sizeof(WCHAR));
  *length += cch;
  text[*length] = 0;
  return true;
}

}  // namespace

// Indexed by tray number, so the row order matters. Row 0 has neither an entry nor an in-use
// field, which makes the tray operations treat it as a tray without pages.
const UserDefInputTray UserDefInputTrayTable[UDP_TRAY_COUNT] = {
    {UDP_NO_ENTRY, 0, UDP_NO_FIELD, -1},
    {0, 0, offsetof(DriverDevmode, UDefTray1InUse), 0},
    {1, 0, offsetof(DriverDevmode, UDefTray2InUse), 1},
    {2, 0, offsetof(DriverDevmode, UDefTray3InUse), 2},
    {3, 0, offsetof(DriverDevmode, UDefTray4InUse), 3},
    {4, 0, offsetof(DriverDevmode, UDefLCTInUse), 8},
    {5, 0, offsetof(DriverDevmode, UDefBypassInUse), 7},
};

// The third column holds a different single bit in each row, but not in row order: index 3 has
// 4096 and index 5 has 8. It cannot be computed from the index.
const UdpMedia UdpMediaTable[UDP_MEDIA_COUNT] = {
    {7191, 7203, 1},   {7192, 7204, 2},  {7193, 7205, 4},   {7194, 7206, 4096},
    {7195, 7207, 2048}, {7196, 7208, 8}, {7197, 7209, 16},  {7198, 7210, 32},
    {7199, 7211, 64},  {7200, 7212, 128}, {7201, 7213, 256}, {7202, 7214, 512},
};

const char* CfgUdpLogText(INT code) {
  // The code is the index into kLogTexts, so the texts must stay in the order of the UDP_LOG
  // values.
  if (code < 0 || code >= (INT)ARRAYSIZE(kLogTexts)) return "Undefined UDP_LOG number";
  return kLogTexts[code];
}

UdpEntry* CfgUdpClearEntry(UdpEntry* pEntry) {
  // The old page words stay in awPages; the readers here stop at cWords.
  pEntry->cWords = 0;
  pEntry->bReserved = 0;
  pEntry->bMedia = 0;
  return pEntry;
}

INT CfgUdpGetPageCount(const UdpEntry* pEntry) { return pEntry->cWords; }
INT CfgUdpGetMedia(const UdpEntry* pEntry) { return pEntry->bMedia; }
// The index is kept as one byte, so it must lie in 0 to 255.
void CfgUdpSetMedia(UdpEntry* pEntry, INT index) { pEntry->bMedia = (BYTE)index; }

INT CfgUdpParseNumber(WORD* pwPage, const WCHAR* pszText) {
  const WCHAR* p = pszText;
  while (*p == u'0') ++p;
  if (*p == 0) {
    *pwPage = 0;
    // Zero is no page number: "0", "000" and an empty string end here, while "007" goes on as 7.
    return UDP_LOG_OVERFLOW;
  }
  INT length = 0;
  for (const WCHAR* q = p; *q; ++q, ++length) {
    // Digits of other scripts pass isDigit in the page-list parser and are refused here, with a
    // different code than a stray letter gets.
    if (*q < u'0' || *q > u'9') return UDP_LOG_NON_DIGIT;
  }
  if (length > 10) return UDP_LOG_OVERFLOW;
  // Ten digits fit a 64-bit value, so nothing wraps before the range check.
  unsigned long long value = 0;
  for (; *p; ++p) value = value * 10 + (unsigned)(*p - u'0');
  if (value > UDP_MAX_PAGE) return UDP_LOG_OVERFLOW;
  *pwPage = (WORD)value;
  return UDP_LOG_SUCCESS;
}

INT CfgUdpParsePages(UdpEntry* pEntry, const WCHAR* pszText) {
  if (!pszText || *pszText == 0) return UDP_LOG_NO_INPUT;
  enum { kExpectNumber, kInNumber, kExpectRangeEnd, kInRangeEnd } state = kExpectNumber;
  WORD words[UDP_MAX_WORDS];
  UINT cWords = 0;
  WCHAR number[UDP_NUMBER_BUFFER + 1];
  UINT cchNumber = 0;

  // Converts the number buffer into the next page word.
  auto store = [&](WORD flag) -> INT {
    number[cchNumber] = 0;
    WORD page = 0;
    INT code = CfgUdpParseNumber(&page, number);
    if (code != UDP_LOG_SUCCESS) return code;
    words[cWords++] = (WORD)(page | flag);
    cchNumber = 0;
    return UDP_LOG_SUCCESS;
  };

  for (const WCHAR* p = pszText;; ++p) {
    // Tested before the next character is looked at, which leaves room for the terminator that
    // store writes. Leading zeros count towards this limit.
    if (cchNumber >= UDP_NUMBER_BUFFER) return UDP_LOG_TOO_LONG;
    WCHAR c = *p;
    // The terminator goes through the switch like a comma, so the last number is stored by the
    // same cases as the others.
    bool end = c == 0;
    INT code = UDP_LOG_SUCCESS;
    switch (state) {
      case kExpectNumber:
      case kExpectRangeEnd:
        if (isDigit(c)) {
          number[cchNumber++] = c;
          state = state == kExpectNumber ? kInNumber : kInRangeEnd;
        } else if (!isBlank(c)) {
          // The terminator also lands here, so "3,", "3-" and a text of blanks are refused.
          return UDP_LOG_BAD_CHARACTER;
        }
        break;
      case kInNumber:
        if (isDigit(c)) {
          number[cchNumber++] = c;
        } else if (end || c == u',' || c == u'-') {
          code = store(0);
          state = c == u'-' ? kExpectRangeEnd : kExpectNumber;
        } else if (!isBlank(c)) {
          return UDP_LOG_BAD_CHARACTER;
        }
        break;
      case kInRangeEnd:
        if (isDigit(c)) {
          number[cchNumber++] = c;
        } else if (end || c == u',') {
          code = store(UDP_RANGE_END);
          state = kExpectNumber;
        } else if (!isBlank(c)) {
          // A second hyphen is refused here, as in "1-3-5".
          return UDP_LOG_BAD_CHARACTER;
        }
        break;
    }
    if (code != UDP_LOG_SUCCESS) return code;
    if (end) break;
    // Keeps store from writing past words: once they are full, further text ends the parse.
    if (cWords >= UDP_MAX_WORDS && p[1] != 0) return UDP_LOG_OVERFLOW;
  }

  for (UINT i = 1; i < cWords; ++i) {
    // Refuses "5-3" but takes "5-5". The word before a range end is always a plain start, so it
    // needs no masking. The overlap test below relies on first not exceeding last.
    if (isRangeEnd(words[i]) && (words[i] & UDP_PAGE_MASK) < words[i - 1]) return UDP_LOG_BAD_FORMAT;
  }
  // The entry changes only when the whole list stands.
  UdpEntry parsed = *pEntry;
  // Starting from a copy of the entry keeps its media and other fields.
  std::memcpy(parsed.awPages, words, cWords * sizeof(WORD));
  parsed.cWords = (WORD)cWords;
  if (CfgUdpSelfOverlap(&parsed)) return UDP_LOG_OVERLAP;
  *pEntry = parsed;
  return UDP_LOG_SUCCESS;
}

INT CfgUdpFormatPages(const UdpEntry* pEntry, WCHAR* pszText, INT cchText) {
  if (pEntry->cWords > UDP_MAX_WORDS) return UDP_LOG_BAD_RULE;
  if (!pszText || cchText < 1) return UDP_LOG_BUFFER_TOO_SMALL;
  pszText[0] = 0;
  INT length = 0;
  UINT count = pEntry->cWords;
  for (UINT i = 0; i < count;) {
    WORD word = pEntry->awPages[i];
    // A range end is consumed together with its start below, so one met here has no start.
    if (isRangeEnd(word)) return UDP_LOG_BAD_RULE;
    // The longest piece, "65535-65535", takes 12 characters with its terminator.
    WCHAR piece[16];
    if (i + 1 < count && isRangeEnd(pEntry->awPages[i + 1])) {
      wsprintfW(piece, u"%u-%u", (UINT)word, (UINT)(pEntry->awPages[i + 1] & UDP_PAGE_MASK));
      if (!append(pszText, cchText, &length, piece)) return UDP_LOG_BUFFER_TOO_SMALL;
      i += 2;
      if (i < count && !append(pszText, cchText, &length, u",")) return UDP_LOG_BUFFER_TOO_SMALL;
    } else {
      wsprintfW(piece, i + 1 == count ? u"%u" : u"%u,", (UINT)word);
      if (!append(pszText, cchText, &length, piece)) return UDP_LOG_BUFFER_TOO_SMALL;
      i += 1;
    }
  }
  return UDP_LOG_SUCCESS;
}

WCHAR* CfgUdpCopyText(WCHAR* pszDest, const WCHAR* pszSource, INT cchDest) {
  if (!pszDest || cchDest < 1) return pszDest;
  INT i = 0;
  // The terminator counts in cchDest: with 4, "abcdef" becomes "abc". A null source gives an empty
  // text.
  for (; pszSource && i < cchDest - 1 && pszSource[i]; ++i) pszDest[i] = pszSource[i];
  pszDest[i] = 0;
  return pszDest;
}

// Answers 1 or 0, not a UDP_LOG code.
INT CfgUdpSelfOverlap(const UdpEntry* pEntry) {
  Item items[UDP_MAX_WORDS];
  UINT count = 0;
  if (!itemsOf(pEntry, items, &count)) return 1;  // an entry beyond its words cannot stand
  return selfOverlap(items, count) ? 1 : 0;
}

INT CfgUdpEntriesOverlap(const UdpEntry* pA, const UdpEntry* pB) {
  Item a[UDP_MAX_WORDS], b[UDP_MAX_WORDS];
  UINT ca = 0, cb = 0;
  if (!itemsOf(pA, a, &ca) || !itemsOf(pB, b, &cb)) return UDP_LOG_BAD_RULE;
  // An entry that overlaps itself is reported as an overlap even when the two entries share no
  // page.
  if (selfOverlap(a, ca) || selfOverlap(b, cb)) return UDP_LOG_OVERLAP;
  for (UINT i = 0; i < ca; ++i) {
    if (!a[i].valid) return UDP_LOG_BAD_RULE;
    for (UINT j = 0; j < cb; ++j) {
      if (!b[j].valid) return UDP_LOG_BAD_RULE;
      if (overlap(a[i], b[j])) return UDP_LOG_OVERLAP;
    }
  }
  return UDP_LOG_SUCCESS;
}

// Area operations use at most the entries the area has room for, whatever count it stores.
INT CfgUdpGetCount(const UdpArea* pArea) {
  return pArea->cEntries < UDP_MAX_ENTRIES ? pArea->cEntries : UDP_MAX_ENTRIES;
}

UdpEntry* CfgUdpGetEntry(UdpArea* pArea, INT index) {
  // The index is cut to 16 bits before the test, so -1 is compared as 65535.
  WORD i = (WORD)index;
  if (i >= CfgUdpGetCount(pArea)) return nullptr;
  return &pArea->aEntries[i];
}

INT CfgUdpStoreEntry(UdpArea* pArea, INT index, const UdpEntry* pEntry) {
  INT count = CfgUdpGetCount(pArea);
  if (count == 0) return UDP_LOG_NO_ENTRY;
  if (index < 0 || index >= count) return UDP_LOG_BAD_INDEX;
  // The source may lie in the area itself, hence memmove. The count stays as it is: this replaces
  // an entry and never adds one.
  std::memmove(&pArea->aEntries[index], pEntry, sizeof(UdpEntry));
  return UDP_LOG_SUCCESS;
}

INT CfgUdpCheckOverlap(const UdpArea* pArea, const UdpEntry* pEntry, INT index) {
  INT count = CfgUdpGetCount(pArea);
  if (index != UDP_NEW_ENTRY && (index < 0 || index >= count)) return UDP_LOG_BAD_INDEX;
  // Must come before the self-overlap test, which also answers 1 for too many words and would turn
  // this code into UDP_LOG_OVERLAP.
  if (pEntry->cWords > UDP_MAX_WORDS) return UDP_LOG_BAD_RULE;
  if (CfgUdpSelfOverlap(pEntry)) return UDP_LOG_OVERLAP;
  for (INT i = 0; i < count; ++i) {
    // The entry being replaced is not compared with its own old pages, so 1-5 can become 1-6.
    if (i == index) continue;
    // A malformed entry already in the area fails the check too, so the code may concern that
    // entry and not the candidate.
    INT code = CfgUdpEntriesOverlap(&pArea->aEntries[i], pEntry);
    if (code != UDP_LOG_SUCCESS) return code;
  }
  return UDP_LOG_SUCCESS;
}
