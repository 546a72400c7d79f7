// Choosing a face for a LOGFONT among the machine's faces, and listing faces for enumeration.
#include "fonts/font_mapper.h"

#include "kernel/handles.h"
#include "kernel/unicode.h"

#include <algorithm>
#include <cstdlib>

namespace qv::fonts {

namespace {

constexpr BYTE kFixedPitch = 1;
constexpr BYTE kFamilyRoman = 0x10;
constexpr BYTE kFamilyModern = 0x30;

struct Alias {
  const char16_t* name;
  const char16_t* family;
};

constexpr Alias kAliases[] = {
    {u"Arial", u"Liberation Sans"},
    {u"Helvetica", u"Liberation Sans"},
    {u"MS Sans Serif", u"Liberation Sans"},
    {u"MS Shell Dlg", u"Liberation Sans"},
    {u"MS Shell Dlg 2", u"Liberation Sans"},
    {u"Microsoft Sans Serif", u"Liberation Sans"},
    {u"Tahoma", u"Liberation Sans"},
    {u"Times New Roman", u"Liberation Serif"},
    {u"Times", u"Liberation Serif"},
    {u"Courier New", u"Liberation Mono"},
    {u"Courier", u"Liberation Mono"},
};

bool hasFamily(const std::vector<FacePtr>& faces, std::u16string_view family) {
  for (const FacePtr& f : faces)
    if (equalsNoCase(f->family, family)) return true;
  return false;
}

// The family the pitch and family bits ask for when the name finds none.
std::u16string_view defaultFamily(const LOGFONTW& lf, FaceKind& kind) {
  if (lf.lfCharSet == kSymbolCharset) return kind = FaceKind::Sans, u"DejaVu Sans";
  if ((lf.lfPitchAndFamily & 0xF0) == kFamilyRoman) return kind = FaceKind::Serif, u"Liberation Serif";
  if ((lf.lfPitchAndFamily & 0xF0) == kFamilyModern || (lf.lfPitchAndFamily & 3) == kFixedPitch)
    return kind = FaceKind::Mono, u"Liberation Mono";
  return kind = FaceKind::Sans, u"Liberation Sans";
}

}  // namespace

std::u16string_view aliasFamily(std::u16string_view name) {
  for (const Alias& a : kAliases)
    if (equalsNoCase(a.name, name)) return a.family;
  return {};
}

bool matchFont(const LOGFONTW& lf, FontMatch& match) {
  std::vector<FacePtr> all = machineFaces();
  if (all.empty()) return qv::fail(ERROR_FILE_NOT_FOUND);

  // 1. The character set.
  std::vector<FacePtr> candidates;
  for (const FacePtr& f : all)
    if (lf.lfCharSet == kDefaultCharset || f->supports(lf.lfCharSet)) candidates.push_back(f);
  if (candidates.empty()) candidates = all;

  // 2. The face name, its alias, 3. or the pitch and family.
  std::u16string_view name(lf.lfFaceName, wideLength(lf.lfFaceName) < LF_FACESIZE ? wideLength(lf.lfFaceName)
                                                                                  : size_t(LF_FACESIZE));
  std::u16string family;
  if (!name.empty() && hasFamily(candidates, name)) family = name;
  if (family.empty() && !name.empty() && hasFamily(candidates, aliasFamily(name))) family = aliasFamily(name);
  FaceKind kind = FaceKind::Sans;
  std::u16string_view fallback = defaultFamily(lf, kind);
  if (family.empty() && hasFamily(candidates, fallback)) family = fallback;
  if (family.empty()) {
    for (const FacePtr& f : candidates)
      if (f->kind == kind) {
        family = f->family;
        break;
      }
    if (family.empty()) family = candidates.front()->family;
  }

  // 4. The weight, 5. italic: the nearest weight, upright or italic as asked where there is a choice.
  const int weight = lf.lfWeight > 0 ? int(lf.lfWeight) : 400;
  const bool italic = lf.lfItalic != 0;
  FacePtr best;
  int bestScore = 0;
  for (const FacePtr& f : candidates) {
    if (!equalsNoCase(f->family, family)) continue;
    int score = std::abs(int(f->weight) - weight) * 2 + (f->italic != italic ? 1 : 0);
    // A face heavier than asked is only taken when nothing lighter is there (bold is simulated).
    if (weight < 600 && f->weight >= 600) score += 10000;
    if (!best || score < bestScore) best = f, bestScore = score;
  }
  match.face = best;
  match.simulateBold = weight >= 600 && best->weight < 600;
  match.simulateItalic = italic && !best->italic;
  return true;
}

std::vector<FacePtr> enumerateFaces(std::u16string_view family, BYTE charset) {
  std::vector<FacePtr> out;
  for (const FacePtr& f : machineFaces()) {
    if (charset != kDefaultCharset && !f->supports(charset)) continue;
    if (family.empty()) {
      // One face per family, in the order families first appear: the upright one nearest 400.
      auto it = std::find_if(out.begin(), out.end(), [&](const FacePtr& g) { return equalsNoCase(g->family, f->family); });
      auto rank = [](const FacePtr& g) { return (g->italic ? 10000 : 0) + std::abs(int(g->weight) - 400); };
      if (it == out.end())
        out.push_back(f);
      else if (rank(f) < rank(*it))
        *it = f;
    } else if (equalsNoCase(f->family, family)) {
      out.push_back(f);
    }
  }
  return out;
}

}  // namespace qv::fonts
