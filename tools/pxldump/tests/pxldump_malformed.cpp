// Broken input ends decoding with the offset and cause of the fault; no input makes the dump read or
// report outside its bytes.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "pxldump/dump.h"
#include "stream_builder.h"

using namespace pxltest;

namespace {

struct BrokenCase {
  const char* what;
  Bytes input;
  size_t offset;
  const char* message;
};

Bytes xl(std::initializer_list<uint8_t> tokens) { return Stream().xlStart().put(tokens).bytes; }
// A case's offset is kXl plus the bytes ahead of the faulty token: in the truncated box case 0x85
// takes one byte, so the box tag is at kXl + 1.
const size_t kXl = Stream().xlStart().size();  // first PCL XL byte
const size_t kAfterEnter = Stream().uel().enterXl().size();

std::vector<BrokenCase> brokenCases() {
  // A 12-byte header and 3 payload bytes make 15 in all, so whatever is appended to this record
  // starts at offset 15.
  Bytes record1 = record(15, 3, {0x85, 0x86, 0x85});
  Bytes cutToken = Stream().xlStart().put({0xC1, 0x02}).bytes;
  std::vector<BrokenCase> cases = {
      {"truncated ubyte", xl({0xC0}), kXl, "truncated ubyte"},
      {"truncated pair", xl({0xD1, 1, 2, 3}), kXl, "truncated uint16_xy"},
      {"truncated box", xl({0x85, 0xE3, 1, 2, 3, 4, 5, 6, 7}), kXl + 1, "truncated sint16_box"},
      {"truncated real", xl({0xC5, 0, 0}), kXl, "truncated real32"},
      {"truncated array length", xl({0xC8}), kXl, "truncated ubyte_array length"},
      {"truncated uint16 array length", xl({0xC8, 0xC1, 5}), kXl, "truncated ubyte_array length"},
      {"bad array length type", xl({0xC8, 0xC3, 1, 0}), kXl + 1, "bad ubyte_array length type 0xC3"},
      {"array past the end", xl({0xC9, 0xC0, 5, 1, 0}), kXl, "uint16_array of 5 elements runs past the end"},
      {"truncated attribute id", xl({0xC0, 1, 0xF9, 1}), kXl + 2, "truncated attribute id"},
      {"truncated data length", xl({0xBF, 0xFA, 1, 0}), kXl + 1, "truncated data length"},
      {"truncated byte data length", xl({0xBF, 0xFB}), kXl + 1, "truncated data length"},
      {"data past the end", xl({0x85, 0xFA, 100, 0, 0, 0, 1, 2, 3}), kXl + 1, "data of 100 bytes runs past the end"},
      {"byte data past the end", xl({0xBF, 0xFB, 9, 1}), kXl + 1, "data of 9 bytes runs past the end"},
      {"unknown tag", xl({0x85, 0x40}), kXl + 1, "unknown tag 0x40"},
      {"unknown high tag", xl({0xFF}), kXl, "unknown tag 0xFF"},
      {"escape that is no exit", xl({0x1B, 'E', 0, 0, 0, 0, 0, 0, 0, 0}), kXl, "unknown tag 0x1B"},
      {"truncated exit in PCL XL", xl({0x85, 0x1B, '%', '-', '1'}), kXl + 1, "truncated universal exit"},
      {"truncated exit in PJL", Stream().uel().raw("\x1b%-1").bytes, 9, "truncated universal exit"},
      {"PJL line not ended", Stream().uel().raw("@PJL SET X=1").bytes, 9, "PJL line not ended by LF"},
      {"other language", Stream().uel().raw("@PJL ENTER LANGUAGE=PCL\r\n").bytes, 9, "unsupported language \"PCL\""},
      {"big-endian binding", Stream().uel().enterXl().raw("(HP-PCL XL;2;0\n").bytes, kAfterEnter,
       "unsupported binding '('"},
      {"ASCII binding", Stream().uel().enterXl().raw("`HP-PCL XL;2;0\n").bytes, kAfterEnter,
       "unsupported binding '`'"},
      {"no binding header", Stream().uel().enterXl().put({0xC0, 1}).bytes, kAfterEnter, "missing binding header"},
      {"header not ended", Stream().uel().enterXl().raw(") HP-PCL XL;2;0").bytes, kAfterEnter,
       "binding header not ended by LF"},
  };
  // Framed input.
  Stream badMagic;
  // The magic is the third four-byte field of a record header, so in the record starting at 15 it
  // is at 15 + 8 = 23.
  badMagic.append(record1).le(15, 4).le(0, 4).le(0xADD2, 4);
  cases.push_back({"bad record magic", badMagic.bytes, 15 + 8, "bad record magic 0xADD2"});
  Stream shortHeader;
  shortHeader.append(record1).put({15, 0, 0, 0, 1});
  cases.push_back({"truncated record header", shortHeader.bytes, 15, "truncated record header (5 of 12 bytes)"});
  Bytes longRecord = record(15, 100, Bytes(10, 0x85));
  cases.push_back({"record payload past the end", longRecord, 0, "record payload of 100 bytes runs past the end"});
  Stream cutInRecords;
  // The unfinished uint16 could continue in the next record, but that one claims 50 bytes and
  // holds one. The record's fault is expected, at its header, rather than the cut token's.
  cutInRecords.append(record(15, uint32_t(cutToken.size()), cutToken)).append(record(15, 50, {0x02}));
  cases.push_back({"token cut by a bad record", cutInRecords.bytes, 12 + cutToken.size(),
                   "record payload of 50 bytes runs past the end"});
  Stream tagInSecond;
  Bytes head = Stream().xlStart().bytes;
  // Offsets count the framing too: 12 for the first header, then its payload, 12 for the middle
  // record without payload, 12 for the third header and 1 for the 0x85 ahead of 0x30.
  tagInSecond.append(record(15, uint32_t(head.size()), head)).append(record(3, 1)).append(record(16, 2, {0x85, 0x30}));
  cases.push_back({"unknown tag in a later record", tagInSecond.bytes, 12 + head.size() + 12 + 12 + 1,
                   "unknown tag 0x30"});
  Bytes start = Stream().xlStart().put({0xC1, 0x02}).bytes;
  // With no further record, the unfinished value is a fault of its own, placed at its tag two
  // bytes before the end.
  cases.push_back({"truncated value at the end of framed data", record(15, uint32_t(start.size()), start),
                   12 + start.size() - 2, "truncated uint16"});
  return cases;
}

TEST(PxlDumpMalformed, BrokenInputEndsWithItsOffsetAndCause) {
  for (const BrokenCase& c : brokenCases()) {
    pxldump::Dump dump = pxldump::decode(c.input);
    ASSERT_TRUE(dump.malformed) << c.what;
    EXPECT_EQ(dump.errorOffset, c.offset) << c.what;
    EXPECT_EQ(dump.error, c.message) << c.what;
    // Truncation is reported where the cut element starts, so even input that ends too early gives
    // the offset of a byte that exists.
    EXPECT_LT(dump.errorOffset, c.input.size()) << c.what;
    std::string listing = pxldump::format(dump);
    std::string last = "error at offset " + std::to_string(c.offset) + ": " + c.message + "\n";
    // Guards the unsigned subtraction below, which would wrap if the listing were shorter than the
    // expected last line.
    ASSERT_GE(listing.size(), last.size());
    EXPECT_EQ(listing.substr(listing.size() - last.size()), last) << c.what;
  }
}

TEST(PxlDumpMalformed, WhatWasDecodedBeforeTheFaultIsKept) {
  // The tag 0xD3 with a single byte after it breaks off the stream behind two complete operators.
  // The fault is held apart from the diagnostics, which stay empty.
  Stream s = Stream().xlStart().ub(0).attr(4).op(0x63).op(0x85).put({0xD3, 1});
  pxldump::Dump dump = pxldump::decode(s.bytes);
  ASSERT_TRUE(dump.malformed);
  EXPECT_EQ(dump.operatorNames(), (std::vector<std::string>{"SetBrushSource", "NewPath"}));
  EXPECT_EQ(dump.diagnostics.size(), 0u);
}

// ---- Mutations ----

// A valid job with most kinds of token, as plain bytes and framed into records.
Bytes validJob() {
  // Operators that open something must be closed again and data sizes must fit their attributes,
  // since the mutation test first requires this job to decode without a diagnostic.
  Stream s;
  s.uel().pjl("@PJL SET RESOLUTION=600").enterXl().header("Comment fuzz");
  s.u16xy(600, 600).attr(137).ub(0).attr(134).ub(3).attr(143).op(0x41).ub(0).attr(136).ub(1).attr(130).op(0x48);
  s.ub(2).attr(37).ub(1).attr(38).ub(0).attr(40).ubArray("Plain").attr(39).op(0x43);
  s.r32xy(1, 1).attr(43).op(0x77).s16xy(10, 20).attr(42).op(0x75).ub(1).attr(3).op(0x6A);
  s.ubArray(Bytes{1, 2, 3}).attr(11).op(0x63).s16xy(100, 100).attr(76).op(0x6B).op(0x85);
  s.ub(4).attr(77).ub(1).attr(80).op(0x9D).data({1, 2, 3, 4, 5, 6, 7, 8});
  s.ub(3).attr(77).ub(3).attr(80).op(0x95).data(Bytes(12, 1)).op(0x84).op(0x86);
  s.s16box(0, 0, 50, 50).attr(66).op(0xA0).u16Array({70, 70}).attr(74).op(0x70);
  s.ub(0).attr(100).ub(0).attr(98).u16(16).attr(108).u16(2).attr(107).u16xy(16, 2).attr(103).op(0xB0);
  // Each 16-pixel row is 2 bytes at one bit a pixel, padded to 4, so the two rows take 8.
  s.u16(0).attr(109).u16(2).attr(99).ub(0).attr(101).op(0xB1).data(Bytes(8, 0xAA)).op(0xB2);
  s.ubArray("MF:1").attr(168).ub(0).attr(169).op(0x4F).u16(4).attr(167).op(0x50).data({0, 1, 2, 3}).op(0x51);
  s.ubArray("MF:1").attr(168).r32(40).attr(166).u16(590).attr(170).op(0x6F);
  s.ubArray("Hi").attr(171).ubArray(Bytes{10, 12}).attr(175).op(0xA8).op(0xBF).dataByte({'x', 'y'});
  s.u16(1).attr(49).op(0x44).op(0x49).op(0x42).uel().pjl("@PJL EOJ");
  return s.bytes;
}

// Splits the job at fixed positions and puts other records between the data records, so decoding
// has to join the data and pass over the rest. The cuts must ascend and stay inside the job; 160
// and 161 make a data record of one byte.
Bytes framedJob(const Bytes& job) {
  Stream framed;
  Bytes name = wide(u"C:\\T.PRN");
  size_t from = 0;
  for (size_t cut : {size_t(30), size_t(77), size_t(160), size_t(161), size_t(300)}) {
    framed.append(dataRecord(job, from, cut)).append(record(0, uint32_t(name.size()), name)).append(record(4, 1));
    from = cut;
  }
  Bytes adj = name;
  adj.insert(adj.end(), {12, 0, 0, 0});
  framed.append(record(7, uint32_t(adj.size()), adj)).append(dataRecord(job, from, job.size()));
  return framed.bytes;
}

// A failed ASSERT leaves only this helper, not the calling test, so the trial text is what ties a
// failure to its input. If mutation has emptied the input, no offset can be below 0, so the dump
// must then be free of faults, items and diagnostics.
void expectInside(const pxldump::Dump& dump, size_t size, const std::string& trial) {
  if (dump.malformed) {
    ASSERT_LT(dump.errorOffset, size) << trial << ": " << dump.error;
    ASSERT_FALSE(dump.error.empty()) << trial;
  }
  for (const pxldump::Item& item : dump.items) {
    ASSERT_LT(item.offset, size) << trial;
    for (const pxldump::Attribute& a : item.attributes) {
      ASSERT_LT(a.offset, size) << trial;
      ASSERT_LT(a.value.offset, size) << trial;
      // An element takes at least one byte of input, so a larger count would mean that a claimed
      // length was believed without the bytes behind it.
      ASSERT_LE(a.value.numbers.size(), size) << trial;
    }
    if (item.hasData) {
      ASSERT_LT(item.data.offset, size) << trial;
      ASSERT_LE(item.data.bytes.size(), size) << trial;
    }
  }
  for (const pxldump::Diagnostic& d : dump.diagnostics) ASSERT_LT(d.offset, size) << trial;
}

TEST(PxlDumpMalformed, SeededMutationsStayInsideTheInput) {
  const Bytes plain = validJob();
  const Bytes framed = framedJob(plain);
  ASSERT_FALSE(pxldump::decode(plain).malformed);
  ASSERT_EQ(pxldump::decode(plain).diagnostics.size(), 0u) << pxldump::format(pxldump::decode(plain));
  ASSERT_FALSE(pxldump::decode(framed).malformed) << pxldump::decode(framed).error;
  ASSERT_EQ(pxldump::decode(framed).diagnostics.size(), 0u);

  // Values such as the escape, the value tags and the data tags 0xFA and 0xFB change how the bytes
  // after them are read; a uniformly random byte would hit them far less often.
  const uint8_t interesting[] = {0x00, 0x1B, 0x29, 0x41, 0x85, 0xBF, 0xC0, 0xC1, 0xC2, 0xC5, 0xC8, 0xC9,
                                 0xCD, 0xD3, 0xE3, 0xF8, 0xF9, 0xFA, 0xFB, 0xFF, 0xD1, 0xAD, 0x0A};
  // The standard fixes this generator's output, so a trial number names the same input on each
  // run. Adding or removing a draw below changes the trials that follow.
  std::mt19937 random(20050118);
  size_t malformed = 0, clean = 0;
  for (int trial = 0; trial < 20000; ++trial) {
    Bytes input = trial % 2 ? framed : plain;
    int mutations = 1 + int(random() % 4);
    // An empty input ends the loop, because the modulus below would divide by zero.
    for (int m = 0; m < mutations && !input.empty(); ++m) {
      size_t at = random() % input.size();
      switch (random() % 6) {
        case 0: input[at] = uint8_t(random()); break;
        case 1: input[at] = interesting[random() % sizeof interesting]; break;
        case 2: input.insert(input.begin() + at, uint8_t(random())); break;
        case 3: input.erase(input.begin() + at); break;
        case 4: input.resize(at); break;
        // Flipping a bit is sure to change the byte, while the first two choices may write the
        // value it already had.
        default: input[at] ^= uint8_t(1u << (random() % 8)); break;
      }
    }
    pxldump::Dump dump = pxldump::decode(input);
    expectInside(dump, input.size(), "trial " + std::to_string(trial));
    std::string listing = pxldump::format(dump);
    EXPECT_EQ(dump.malformed, listing.find("error at offset ") != std::string::npos) << trial;
    (dump.malformed ? malformed : clean)++;
  }
  // Both outcomes are exercised.
  EXPECT_GT(malformed, 1000u);
  // Input that decodes to its end counts here even when it has diagnostics. Both floors are a
  // twentieth of the 20000 trials, so the test fails if mutations nearly always or hardly ever
  // break the job.
  EXPECT_GT(clean, 1000u);
}

}  // namespace
