// Test support: the machine's Fonts folder filled from the host's installed TrueType fonts.
#pragma once

#include <string>
#include <vector>

namespace qvtest {

// The TrueType files a set-up machine has in C:\WINDOWS\Fonts: the Liberation families (Sans,
// Serif, Mono, four styles each) and the upright DejaVu Sans, Serif and Sans Mono of fonts-dejavu-core.
const std::vector<std::string>& standardFontFiles();

// Where the host keeps a font file of that list ("" when it is not installed there).
std::string hostFontFile(const std::string& fileName);

// Puts the named font files (all of standardFontFiles() when the list is empty) into the
// machine's c/WINDOWS/Fonts, hard-linked where the file system allows it, else copied. Answers
// false when a file is not installed on the host or cannot be placed.
bool installFonts(const std::string& machineFolder, const std::vector<std::string>& fileNames = {});

}  // namespace qvtest
