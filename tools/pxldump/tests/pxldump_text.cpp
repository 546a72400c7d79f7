// The dump's check of text selection: SetFont's SymbolSet must be a uint16; any other type is a
// protocol error the printer would refuse.
#include <gtest/gtest.h>

#include <pxldump/dump.h>

#include "stream_builder.h"

namespace {

using namespace pxltest;

TEST(PxlDumpText, SymbolSetIsUInt16Only) {
  const struct {
    const char* name;
    Stream value;
    size_t findings;
  } cases[] = {
      {"uint16", Stream().u16(590), 0},
      {"sint16", Stream().s16(590), 1},
      {"ubyte", Stream().ub(14), 1},
      {"real32", Stream().r32(590), 1},
  };
  for (const auto& c : cases) {
    Stream s = Stream().xlStart();
    s.ubArray("MF:1").attr(A::FontName).r32(40).attr(A::CharSize).append(c.value.bytes).attr(A::SymbolSet);
    s.op(Op::SetFont);
    pxldump::Dump d = pxldump::decode(s.bytes);
    EXPECT_FALSE(d.malformed) << c.name;
    EXPECT_EQ(d.countDiagnostics("SymbolSet"), c.findings) << c.name << "\n" << pxldump::format(d);
  }
}

}  // namespace
