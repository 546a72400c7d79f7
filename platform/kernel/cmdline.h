// Command lines as Windows programs see them: splitting one into arguments and back.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qv {

// The arguments of a command line by the Windows rules (see CommandLineToArgvW).
std::vector<std::u16string> splitCommandLine(std::u16string_view line);
// A command line whose split gives back `arguments` (the first one quoted when it has white space).
std::u16string joinCommandLine(const std::vector<std::u16string>& arguments);

}  // namespace qv
