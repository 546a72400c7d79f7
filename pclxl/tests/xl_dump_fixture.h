// What the core wrote to the test sink, taken and decoded by the stream dump.
#pragma once

#include <gtest/gtest.h>

// The dump's tables first: the core's stream header defines a macro of the same name.
#include <pxldump/dump.h>

#include <pclxl/stream.h>

#include "stream_builder.h"
#include "xl_fixture.h"

namespace xltest {

// The bytes written to the test sink since the last look, the stream flushed first.
inline pxltest::Bytes takeSink(XlStream* pStream) {
  XlStreamFlush(pStream, TRUE);
  pxltest::Bytes out(g_sink.begin(), g_sink.end());
  g_sink.clear();
  return out;
}

// Page content decoded behind a stream header; a decoding error or a diagnostic fails the test.
inline pxldump::Dump decodeChecked(const pxltest::Bytes& body) {
  pxltest::Bytes stream = pxltest::Stream().xlStart().bytes;
  stream.insert(stream.end(), body.begin(), body.end());
  pxldump::Dump d = pxldump::decode(stream);
  EXPECT_FALSE(d.malformed) << d.error << "\n" << pxldump::format(d);
  EXPECT_EQ(d.countDiagnostics(), 0u) << pxldump::format(d);
  return d;
}

}  // namespace xltest
