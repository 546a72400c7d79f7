// The shipped command scripts of both models over the default settings and a table of finishing
// settings: job start, page start, page end and job end give the bytes of the model's tables.
#include <gtest/gtest.h>

#include <pclxl/script.h>
#include <settings/model.h>

#include <cstring>
#include <functional>

#include "xl_fixture.h"

namespace {

using xltest::g_sink;
using xltest::header;
using xltest::hex;

// The sequence that leaves the current printer language. It opens the job ahead of the PJL lines
// and closes it after the PCL XL session.
const std::string kUel = "\x1b%-12345X";
const std::string kEnter = "@PJL ENTER LANGUAGE=PCLXL\n";
const std::string kHead = kUel + "@PJL COMMENT MPJL,WIN2000,PCL6,1.6.0.0,GRAYSCALE\r\n"
                          "@PJL SET HOSTCHARSET=\"big5\"\r\n@PJL SET DISPCHARSET=\"big5\"\r\n";
// The leading ")" of the stream header announces binary data with the low byte first, which is why
// the multi-byte values below are written that way round.
const std::string kSession = kEnter + ") HP-PCL XL;2;0;Comment QVT418 PCL XL driver\n";
// A pair of 16-bit numbers, 600 by 600 (0x0258 as 58 02 twice), followed by the attribute id 0x89.
const std::string kUnits600 = std::string("\xD1\x58\x02\x58\x02\xF8\x89", 7);
// The explicit length is needed because the bytes include zeros, at which a plain C string would
// end.
const std::string kSessionOps = std::string("\xC0\x00\xF8\x86\x41\xC0\x00\xF8\x88\xC0\x01\xF8\x82\x48", 14);
std::string ubyte(int v, int id) { return std::string{'\xC0', (char)v, '\xF8', (char)id}; }
// Low byte first, so a count of 3 for id 0x31 becomes C1 03 00 F8 31.
std::string uint16(int v, int id) { return std::string{'\xC1', (char)(v & 0xFF), (char)(v >> 8), '\xF8', (char)id}; }
// A byte array: the tag C8, its length as a one-byte number (C0 05), the five characters and then
// the attribute id 0x27.
const std::string kPlain = std::string("\xC8\xC0\x05Plain\xF8\x27", 10);
const std::string kBeginPage = "\x43", kEndPage = "\x44", kEndSession = "\x42";

// Options of the default settings, in script order; cases replace single lines.
struct Job {
  // Each field is one piece of the expected output under default settings. A case replaces just
  // the pieces that its setting should change, so an unwanted change elsewhere in the job fails
  // the comparison too.
  std::string orientation = "@PJL SET ORIENTATION=PORTRAIT\r\n";
  std::string duplex = "@PJL SET DUPLEX=OFF\r\n";
  std::string smoothing = "@PJL SET SMOOTHING=OFF\r\n";  // iETech 1
  std::string resolution = "@PJL SET RESOLUTION=600\r\n";
  std::string edge = "@PJL SET EDGETOEDGE=NO\r\n";
  std::string staple = "@PJL SET STAPLE=OFF\r\n";
  std::string punch = "@PJL SET PUNCH=OFF\r\n";
  // The default job has neither an output bin nor a quantity line, so these two stay empty until a
  // case fills them.
  std::string outbin;
  std::string quantity;
  std::string autotray = "@PJL SET AUTOTRAYCHANGE=ON\r\n";
  std::string offset = "@PJL SET JOBOFFSET=OFF\r\n";
  std::string economy = "@PJL SET ECONOMODE=OFF\r\n";  // iTonerSaver 1
  std::string errorReport = ubyte(3, 0x8F);
  std::string mediaSize = ubyte(2, 0x25);  // A4
  std::string mediaSource = ubyte(1, 0x26);
  std::string pageOrientation = ubyte(0, 0x28);
  std::string mediaType = kPlain;
  std::string copies = uint16(1, 0x31);
  std::string start() const {
    // The order is part of what is tested: the PJL lines come first, then the switch to PCL XL
    // with its stream header, and the session attributes last.
    return kHead + orientation + duplex + smoothing + resolution + edge + staple + punch + outbin + quantity +
           autotray + offset + economy + kSession + kUnits600 + errorReport + kSessionOps;
  }
  std::string page() const {
    // In PCL XL the attributes come before the operator they belong to, so the media settings
    // stand before the page begins and the copy count stands before the page ends.
    return mediaSize + mediaSource + pageOrientation + mediaType + kBeginPage + copies + kEndPage;
  }
  std::string all() const { return start() + page() + kEndSession + kUel; }
};

class ShippedScripts : public ::testing::TestWithParam<DWORD> {
 public:
  // The members are public because the case tables reach them from lambdas through a plain
  // ShippedScripts reference, which protected members wouldn't allow.
  xltest::TestInstance instance{GetParam()};
  xltest::TestDevice device{instance.get()};
  DriverDevmode* s() { return device.settings(); }
  DevmodeDeviceBlock* block() {
    return reinterpret_cast<DevmodeDeviceBlock*>(reinterpret_cast<BYTE*>(s()) + DEVMODE_DOCUMENT_END);
  }
  DevmodeModelBlock* model() {
    return reinterpret_cast<DevmodeModelBlock*>(reinterpret_cast<BYTE*>(s()) + DEVMODE_MODEL_BLOCK_OFFSET);
  }
  const CommandScript* item(int n) {
    // The model item is a slot that holds the address of the list, not the list itself, hence the
    // extra level of indirection.
    return *static_cast<const CommandScript* const*>(CfgGetModelItem(instance->pModel, n));
  }
  void SetUp() override {
    // The expected mediaSize is the one for A4, so the paper is pinned here and doesn't depend on
    // the default of the instance. FinishingSettings also calls this by hand after it restores the
    // defaults.
    s()->dm.dmPaperSize = DMPAPER_A4;
    s()->iPaperSize = 6;
  }
  void TearDown() override {
    XlSnapshotReleaseAll(device.get());
    XlClearOutputError();
  }
  // One job of one page: job start, page start, page end, job end.
  std::string job(BOOL fFramed = FALSE) {
    device.openToSink(fFramed);
    // All four scripts write to one stream without a flush in between, so the language and any
    // pending data carry over from one script to the next, as the expected job text requires.
    for (int n : {MODEL_ITEM_JOB_START_SCRIPT, MODEL_ITEM_PAGE_START_SCRIPT, MODEL_ITEM_PAGE_END_SCRIPT,
                  MODEL_ITEM_JOB_END_SCRIPT})
      XlRunScript(item(n), device.get(), s(), nullptr);
    EXPECT_TRUE(XlStreamFlush(device.main(), FALSE));
    return g_sink;
  }
};

TEST_P(ShippedScripts, DefaultSettings) {
  Job expected;
  EXPECT_EQ(hex(job()), hex(expected.all()));
}

TEST_P(ShippedScripts, FinishingSettings) {
  struct Case {
    const char* name;
    // Changes the settings before the run; its partner below makes the matching edit to the
    // expected job.
    std::function<void(ShippedScripts&)> set;
    std::function<void(Job&)> expect;
  };
  // Copies show up in one of two places. Stapling, collating, job type 1 and paper modes 1 and 7
  // give a QTY line, and the page keeps a count of 1; plain uncollated copies go into the page's
  // count without a QTY line. Collated copies with paper mode 3 or job type 3 appear in neither.
  const Case cases[] = {
      {"duplex long edge", [](ShippedScripts& t) { t.s()->iDuplex = 1; },
       [](Job& j) { j.duplex = "@PJL SET DUPLEX=ON\r\n@PJL SET BINDING=LONGEDGE\r\n"; }},
      {"duplex short edge", [](ShippedScripts& t) { t.s()->iDuplex = 2; },
       [](Job& j) { j.duplex = "@PJL SET DUPLEX=ON\r\n@PJL SET BINDING=SHORTEDGE\r\n"; }},
      {"landscape", [](ShippedScripts& t) { t.s()->iOrientation = 1; },
       [](Job& j) {
         j.orientation = "@PJL SET ORIENTATION=LANDSCAPE\r\n";
         j.pageOrientation = ubyte(1, 0x28);
       }},
      {"rotated landscape", [](ShippedScripts& t) { t.s()->iOrientation = 1; t.s()->iRotated = 1; },
       [](Job& j) {
         // Rotation leaves the PJL line as it is for landscape and changes only the page
         // attribute, from 1 to 3.
         j.orientation = "@PJL SET ORIENTATION=LANDSCAPE\r\n";
         j.pageOrientation = ubyte(3, 0x28);
       }},
      {"staple top left, copies by the printer", [](ShippedScripts& t) { t.s()->iStaple = 3; t.s()->iCopies = 4; },
       [](Job& j) {
         j.staple = "@PJL SET STAPLE=LEFTTOP\r\n";
         j.quantity = "@PJL SET QTY=4\r\n";
       }},
      {"booklet staple", [](ShippedScripts& t) { t.s()->iStaple = 9; },
       [](Job& j) {
         // A booklet staple gives a quantity line even for a single copy.
         j.staple = "@PJL SET STAPLE=BOOKLET\r\n";
         j.quantity = "@PJL SET QTY=1\r\n";
       }},
      {"punch unit 1, two holes", [](ShippedScripts& t) { t.s()->iPunch = 2; t.block()->PunchUnit = 1; },
       [](Job& j) { j.punch = "@PJL SET PUNCH=TOPPORT\r\n@PJL SET PUNCHHOLE=US2\r\n"; }},
      {"punch unit 1, three holes", [](ShippedScripts& t) { t.s()->iPunch = 4; t.block()->PunchUnit = 1; },
       [](Job& j) { j.punch = "@PJL SET PUNCH=LEFTPORT\r\n@PJL SET PUNCHHOLE=US3\r\n"; }},
      {"punch unit 2, four holes", [](ShippedScripts& t) { t.s()->iPunch = 9; t.block()->PunchUnit = 2; },
       [](Job& j) { j.punch = "@PJL SET PUNCH=RIGHTPORT\r\n@PJL SET PUNCHHOLE=EU4\r\n"; }},
      {"punch unit 2, no three-hole set", [](ShippedScripts& t) { t.s()->iPunch = 5; t.block()->PunchUnit = 2; },
       [](Job& j) { j.punch = "@PJL SET PUNCH=TOPPORT\r\n"; }},
      {"punch unit 3, four holes", [](ShippedScripts& t) { t.s()->iPunch = 7; t.block()->PunchUnit = 3; },
       [](Job& j) { j.punch = "@PJL SET PUNCH=LEFTPORT\r\n@PJL SET PUNCHHOLE=NEU4\r\n"; }},
      {"punch without a unit", [](ShippedScripts& t) { t.s()->iPunch = 1; t.block()->PunchUnit = 0; },
       [](Job& j) { j.punch = "@PJL SET PUNCH=LEFTPORT\r\n"; }},
      {"output bin upper", [](ShippedScripts& t) { t.s()->iPaperDest = 2; },
       [](Job& j) { j.outbin = "@PJL SET OUTBIN=UPPER\r\n"; }},
      {"output bin finisher shift", [](ShippedScripts& t) { t.s()->iPaperDest = 8; },
       [](Job& j) { j.outbin = "@PJL SET OUTBIN=FINISHERSHIFT\r\n"; }},
      {"output bin optional 10", [](ShippedScripts& t) { t.s()->iPaperDest = 21; },
       [](Job& j) { j.outbin = "@PJL SET OUTBIN=OPTIONALOUTPUTBIN10\r\n"; }},
      {"output bin out of range", [](ShippedScripts& t) { t.s()->iPaperDest = 22; }, [](Job&) {}},
      {"collated copies by the printer", [](ShippedScripts& t) { t.s()->iCollate = 1; t.s()->iCopies = 3; },
       [](Job& j) { j.quantity = "@PJL SET QTY=3\r\n"; }},
      {"uncollated copies per page", [](ShippedScripts& t) { t.s()->iCopies = 3; },
       [](Job& j) { j.copies = uint16(3, 0x31); }},
      {"copies with paper mode 3", [](ShippedScripts& t) { t.s()->iCollate = 1; t.s()->iCopies = 3; t.s()->iPaperMode = 3; },
       [](Job&) {}},
      {"copies with job type 3", [](ShippedScripts& t) { t.s()->iCollate = 1; t.s()->iCopies = 3; t.s()->JobType = 3; },
       [](Job&) {}},
      {"job type 1 lets the printer copy", [](ShippedScripts& t) { t.s()->JobType = 1; t.s()->iCopies = 2; },
       [](Job& j) { j.quantity = "@PJL SET QTY=2\r\n"; }},
      {"paper mode 7: no source or type", [](ShippedScripts& t) { t.s()->iPaperMode = 7; t.s()->iCopies = 2; },
       [](Job& j) {
         // Both attributes are left out entirely here, not written with a default value.
         j.quantity = "@PJL SET QTY=2\r\n";
         j.mediaSource = j.mediaType = "";
       }},
      {"paper mode 1 from cover settings", [](ShippedScripts& t) {
         // In this mode the source and type come from the cover fields: source 6 is written as 2
         // and type 3 as "Thick".
         t.s()->iPaperMode = 1;
         t.s()->PaperSource2B = 6;
         t.s()->MediaType2B = 3;
       },
       [](Job& j) {
         j.quantity = "@PJL SET QTY=1\r\n";
         j.mediaSource = ubyte(2, 0x26);
         j.mediaType = std::string("\xC8\xC0\x05Thick\xF8\x27", 10);
       }},
      {"paper mode 5: fixed source and type", [](ShippedScripts& t) { t.s()->iPaperMode = 5; t.s()->iPaperSource = 3; },
       [](Job& j) { j.autotray = "@PJL SET AUTOTRAYCHANGE=OFF\r\n"; }},
      {"tray 3", [](ShippedScripts& t) { t.s()->iPaperSource = 3; },
       [](Job& j) {
         // The number in the settings isn't the one in the stream: source 3 goes out as 7. Naming
         // a tray also turns automatic tray change off. Compare paper mode 5 above, where the same
         // source 3 still leaves the default source attribute.
         j.autotray = "@PJL SET AUTOTRAYCHANGE=OFF\r\n";
         j.mediaSource = ubyte(7, 0x26);
       }},
      {"letter at 1200 dpi, edge to edge, economy, offset", [](ShippedScripts& t) {
         t.s()->iPaperSize = 2;
         t.s()->iResolution = 1;
         t.s()->fEdge2Edge = 1;
         // The toner saver and iETech count the other way round: 0 switches the feature on, and
         // the default 1 gives OFF.
         t.s()->iTonerSaver = 0;
         t.s()->iJobOffset = 2;
         t.s()->iETech = 0;
         t.block()->iErrorReport = 0;
       },
       [](Job& j) {
         j.mediaSize = ubyte(0, 0x25);
         j.resolution = "@PJL SET RESOLUTION=1200\r\n";
         j.edge = "@PJL SET EDGETOEDGE=YES\r\n";
         j.economy = "@PJL SET ECONOMODE=ON\r\n";
         j.offset = "@PJL SET JOBOFFSET=ROTATE\r\n";
         j.smoothing = "@PJL SET SMOOTHING=ON\r\n";
         j.errorReport = ubyte(0, 0x8F);
       }},
      {"custom paper", [](ShippedScripts& t) {
         t.s()->iPaperSize = 14;
         // 2100 is 0x0834 and 2970 is 0x0B9A, which become 34 08 9A 0B in the expected bytes. This
         // size pair and its unit replace the single media size attribute.
         t.s()->dm.dmPaperWidth = 2100;
         t.s()->dm.dmPaperLength = 2970;
       },
       [](Job& j) { j.mediaSize = std::string("\xC0\x02\xF8\x30\xD1\x34\x08\x9A\x0B\xF8\x2F", 11); }},
      {"media type recycled", [](ShippedScripts& t) { t.s()->MediaType = 1; },
       [](Job& j) { j.mediaType = std::string("\xC8\xC0\x08Recycled\xF8\x27", 13); }},
  };
  for (const Case& c : cases) {
    xltest::TestDevice fresh(instance.get());
    // The order matters: the defaults remove the previous case's changes, SetUp puts A4 back, and
    // only then does the case apply its own values, some of which replace the paper size again.
    std::memcpy(s(), instance->pDefaultDevmode, DEVMODE_TOTAL_SIZE);
    SetUp();
    c.set(*this);
    Job expected;
    c.expect(expected);
    // The units aren't a field of Job, so they are swapped in the finished text. At 1200 dpi each
    // number is 0x04B0, written as B0 04.
    std::string units = s()->iResolution == 1 ? std::string("\xD1\xB0\x04\xB0\x04\xF8\x89", 7) : kUnits600;
    std::string all = expected.all();
    if (s()->iResolution == 1) all.replace(all.find(kUnits600), kUnits600.size(), units);
    EXPECT_EQ(hex(job()), hex(all)) << c.name;
  }
}

TEST_P(ShippedScripts, MacroMode1WritesOnlyTheMacroHeaderOnItsFirstPage) {
  s()->iMacroMode = 1;
  // The header is expected for page 1 of the job alone. With page 2 the same four scripts must
  // write nothing, not even the end of a session.
  model()->iJobPageNumber = 1;
  EXPECT_EQ(job(), kEnter.substr(0, 0) + ") HP-PCL XL;2;0;Overlay Macro\n");
  model()->iJobPageNumber = 2;
  EXPECT_EQ(job(), "");
}

TEST_P(ShippedScripts, TheOverlayMacroIsDefinedAtJobStartAndRunOnEachPage) {
  // Eight UTF-16 characters and the terminator make 18 bytes, the length that the type 8 and type
  // 5 records below report.
  std::memcpy(s()->szMacro, u"C:\\M.BIN", 18);
  s()->iMacroID = 5;
  model()->iPhysicalPageNumber = 1;
  std::string name(reinterpret_cast<const char*>(u"C:\\M.BIN"), 18);
  std::string out = job(TRUE);
  Job expected;
  std::string start = expected.start();
  // C2 announces a 32-bit number and FA a 32-bit data length, but neither value is in the data. In
  // both places a type 8 record with the macro's file name follows instead, and a type 5 record
  // then stands where the macro's contents belong.
  const std::string begin = "\xC8\xC0\x05MACRO\xF8\x8B\x5B\xC2", read = "\xF8\x8C\x5C\xFA";
  const std::string exec = "\xC8\xC0\x05MACRO\xF8\x8B\x5E";
  // Ends the macro definition and runs on through the page to the end of the job. No spooler
  // record interrupts these bytes, so they form a single data record although several scripts
  // write them.
  std::string rest = "\x5D" + expected.mediaSize + expected.mediaSource + expected.pageOrientation +
                     expected.mediaType + kBeginPage + exec + expected.copies + kEndPage + kEndSession + kUel;
  // Each data record has to state its exact size, so the lengths are computed from the pieces; the
  // read part, for example, gives a type 15 header with 4.
  std::string all = header(15, (DWORD)(start.size() + begin.size())) + start + begin + header(8, 18) + name +
                    header(15, (DWORD)read.size()) + read + header(8, 18) + name + header(5, 18) + name +
                    header(15, (DWORD)rest.size()) + rest;
  EXPECT_EQ(hex(out), hex(all));
}

TEST_P(ShippedScripts, TheAlternativeEndUsesRequestFour) {
  device.openToSink(FALSE);
  // No start script has run here, so the stream is told that it is already in PCL XL. The expected
  // output is then just the end of the session and the exit sequence.
  device.main()->dwLanguage = XL_LANG_PCLXL;
  XlRunScript(item(MODEL_ITEM_ALT_END_SCRIPT), device.get(), s(), nullptr);
  ASSERT_TRUE(XlStreamFlush(device.main(), FALSE));
  EXPECT_EQ(hex(g_sink), hex(kEndSession + kUel));
}

// The parameter picks the model of the instance. The expected texts don't depend on it, so both
// models must write the same bytes.
INSTANTIATE_TEST_SUITE_P(BothModels, ShippedScripts, ::testing::Values(0u, 1u));

}  // namespace
