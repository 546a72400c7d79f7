// The faces the machine knows: every TrueType face of c/WINDOWS/Fonts and those added with
// AddFontResource, in a fixed order (folder files by name, faces by index, then added files
// in the order they were added).
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace qv::fonts {

// Character sets as LOGFONT spells them.
enum : BYTE {
  kAnsiCharset = 0,
  kDefaultCharset = 1,
  kSymbolCharset = 2,
  kShiftJisCharset = 128,
  kHangulCharset = 129,
  kJohabCharset = 130,
  kGb2312Charset = 134,
  kChineseBig5Charset = 136,
  kGreekCharset = 161,
  kTurkishCharset = 162,
  kVietnameseCharset = 163,
  kHebrewCharset = 177,
  kArabicCharset = 178,
  kBalticCharset = 186,
  kRussianCharset = 204,
  kThaiCharset = 222,
  kEastEuropeCharset = 238,
  kMacCharset = 77,
};

enum class FaceKind { Sans, Serif, Mono };

struct FontFace {
  std::string hostPath;        // the TrueType file on the host
  std::u16string windowsPath;  // the same file as a Windows path
  LONG index = 0;              // face index in the file (collections have several)
  std::u16string family;       // name id 1
  std::u16string style;        // name id 2
  std::u16string fullName;     // name id 4
  USHORT weight = 400;         // OS/2 usWeightClass
  bool italic = false;         // OS/2 fsSelection italic or oblique, or the style flag
  bool fixedPitch = false;
  FaceKind kind = FaceKind::Sans;
  std::vector<BYTE> charsets;  // from the OS/2 code-page ranges, in range-bit order
  BYTE charset = kAnsiCharset; // the first of them (symbol fonts: kSymbolCharset)
  ULONG ttUniq = 0;            // one id per face and file for the life of the process
  bool supports(BYTE cs) const;
};

using FacePtr = std::shared_ptr<const FontFace>;

// Reads every face of one font file; false (last error set) when FreeType cannot open it.
bool readFontFile(const std::string& hostPath, std::vector<FontFace>& faces);

// The faces of the current machine, in the fixed order.
std::vector<FacePtr> machineFaces();

// Font resources added to or removed from the current machine (see font_files.cpp). add
// answers the number of faces of the file; remove answers false when it was not present.
int addFontFile(const std::string& hostTrueTypePath, const std::string& resourceHostPath);
bool removeFontFile(const std::string& resourceHostPath);

}  // namespace qv::fonts
