// The dump decodes hand-built jobs, plain and framed, into the expected items and finds protocol faults.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pxldump/dump.h"
#include "stream_builder.h"

using namespace pxltest;
using pxldump::ItemKind;

namespace {

// A small job: PJL header, a session with one page that strokes a path and runs a stream.
Stream sampleJob() {
  // Offsets of this job are written out in kSampleListing and in the cuts of the framed test, so a
  // byte added or removed here shifts both. After the PJL lines and the header, the first PCL XL
  // value starts at 113; the last UEL starts at 228.
  Stream s;
  s.uel().pjl("@PJL COMMENT pxldump").pjl("@PJL SET RESOLUTION=600").enterXl().header("Comment sample");
  s.u16xy(600, 600).attr(A::UnitsPerMeasure).ub(0).attr(A::Measure).ub(3).attr(A::ErrorReport).op(Op::BeginSession);
  s.ub(0).attr(A::SourceType).ub(1).attr(A::DataOrg).op(Op::OpenDataSource);
  s.ub(2).attr(A::MediaSize).ub(4).attr(A::MediaSource).ub(0).attr(A::Orientation).op(Op::BeginPage);
  s.r32xy(1, 1).attr(A::PageScale).op(Op::SetPageScale);
  s.ub(1).attr(A::ColorSpace).op(Op::SetColorSpace);
  s.ub(0).attr(A::TxMode).op(Op::SetPaintTxMode);
  s.ub(128).attr(A::GrayLevel).op(Op::SetBrushSource);
  s.s16xy(100, -200).attr(A::Point).op(Op::SetCursor);
  s.op(Op::NewPath);
  // eSByte points are pairs of signed bytes: 0xFF is -1 and 0xFB is -5, which gives (1, 2), (-1,
  // 3) and (4, -5). The data token takes a marker, a four-byte length and 6 bytes, 11 together, so
  // it runs from 196 to 206 and PaintPath stands at 207.
  s.ub(3).attr(A::NumberOfPoints).ub(1).attr(A::PointType).op(Op::LineRelPath).data({1, 2, 0xFF, 3, 4, 0xFB});
  s.op(Op::PaintPath);
  s.ubArray("MACRO").attr(A::StreamName).op(Op::ExecStream);
  s.u16(1).attr(A::PageCopies).op(Op::EndPage);
  s.op(Op::CloseDataSource).op(Op::EndSession).uel();
  return s;
}

// The number on the left is a byte offset in the input. An operator is listed before its
// attributes although they precede it in the stream, so the offsets run backwards there. An
// attribute's offset is that of its marker, not of its value: the UnitsPerMeasure value fills 113
// to 117 (a type tag and two 16-bit numbers) and the marker follows at 118.
const char kSampleListing[] =
    "       0 UEL\n"
    "       9 PJL @PJL COMMENT pxldump\n"
    "      31 PJL @PJL SET RESOLUTION=600\n"
    "      56 ENTER LANGUAGE=PCLXL\n"
    "      82 HEADER ) HP-PCL XL;2;0;Comment sample\n"
    "     128 OP BeginSession\n"
    "     118   ATTR UnitsPerMeasure uint16_xy (600, 600)\n"
    "     122   ATTR Measure ubyte eInch\n"
    "     126   ATTR ErrorReport ubyte eBackChAndErrPage\n"
    "     137 OP OpenDataSource\n"
    "     131   ATTR SourceType ubyte eDefaultDataSource\n"
    "     135   ATTR DataOrg ubyte eBinaryLowByteFirst\n"
    "     150 OP BeginPage\n"
    "     140   ATTR MediaSize ubyte eA4Paper\n"
    "     144   ATTR MediaSource ubyte eUpperCassette\n"
    "     148   ATTR Orientation ubyte ePortraitOrientation\n"
    "     162 OP SetPageScale\n"
    "     160   ATTR PageScale real32_xy (1, 1)\n"
    "     167 OP SetColorSpace\n"
    "     165   ATTR ColorSpace ubyte eGray\n"
    "     172 OP SetPaintTxMode\n"
    "     170   ATTR TxMode ubyte eOpaque\n"
    "     177 OP SetBrushSource\n"
    "     175   ATTR GrayLevel ubyte 128\n"
    "     185 OP SetCursor\n"
    "     183   ATTR Point sint16_xy (100, -200)\n"
    "     186 OP NewPath\n"
    "     195 OP LineRelPath\n"
    "     189   ATTR NumberOfPoints ubyte 3\n"
    "     193   ATTR PointType ubyte eSByte\n"
    "     196   DATA 6 bytes points (1, 2) (-1, 3) (4, -5)\n"
    "     207 OP PaintPath\n"
    "     219 OP ExecStream\n"
    "     217   ATTR StreamName ubyte_array \"MACRO\"\n"
    "     225 OP EndPage\n"
    "     223   ATTR PageCopies uint16 1\n"
    "     226 OP CloseDataSource\n"
    "     227 OP EndSession\n"
    "     228 UEL\n";

TEST(PxlDumpDecode, HandBuiltJobGivesTheExpectedListing) {
  pxldump::Dump dump = pxldump::decode(sampleJob().bytes);
  EXPECT_FALSE(dump.framed);
  EXPECT_FALSE(dump.malformed) << dump.error;
  EXPECT_EQ(dump.diagnostics.size(), 0u);
  EXPECT_EQ(pxldump::format(dump), kSampleListing);
}

TEST(PxlDumpDecode, QueryHelpersFindOperatorsAndValues) {
  pxldump::Dump dump = pxldump::decode(sampleJob().bytes);
  EXPECT_EQ(dump.countOperators("SetCursor"), 1u);
  EXPECT_EQ(dump.operators().size(), 15u);
  const pxldump::Item* cursor = dump.firstOperator("SetCursor");
  ASSERT_NE(cursor, nullptr);
  ASSERT_NE(cursor->value("Point"), nullptr);
  EXPECT_EQ(cursor->value("Point")->integer(1), -200);
  EXPECT_EQ(cursor->value("Missing"), nullptr);
  EXPECT_EQ(dump.firstOperator("ExecStream")->value("StreamName")->text(), "MACRO");
  // The fallback is -1 because the true value is 0 (eInch): a fallback of 0 would hide a failed
  // search.
  EXPECT_EQ(dump.firstOperator("BeginSession")->number("Measure", -1), 0);
  // Orientation belongs to BeginPage in this job. The search stays within the item's own
  // attributes, so EndPage yields the fallback.
  EXPECT_EQ(dump.firstOperator("EndPage")->number("Orientation", -1), -1);
  const pxldump::Item* path = dump.firstOperator("LineRelPath");
  ASSERT_TRUE(path->hasData);
  EXPECT_EQ(path->data.points, (std::vector<pxldump::Point>{{1, 2}, {-1, 3}, {4, -5}}));
  // The job has three PJL lines, but the one that enters PCL XL becomes an item of another kind,
  // which leaves two.
  EXPECT_EQ(dump.ofKind(ItemKind::Pjl).size(), 2u);
  EXPECT_EQ(dump.ofKind(ItemKind::Uel).size(), 2u);
  std::vector<std::string> names = dump.operatorNames();
  EXPECT_EQ(names.front(), "BeginSession");
  EXPECT_EQ(names.back(), "EndSession");
  EXPECT_EQ(pxldump::formatOperators(dump).substr(0, 28), "BeginSession\nOpenDataSource\n");
}

// ---- Framed input ----

// Compares everything of two print items but their offsets.
void expectSameItem(const pxldump::Item& a, const pxldump::Item& b) {
  // An ASSERT in a helper leaves only the helper, so the caller goes on with the next pair.
  // Offsets are left out of the comparison because framing moves them.
  ASSERT_EQ(a.kind, b.kind);
  EXPECT_EQ(a.text, b.text);
  EXPECT_EQ(a.op, b.op);
  ASSERT_EQ(a.attributes.size(), b.attributes.size()) << a.name();
  for (size_t i = 0; i < a.attributes.size(); ++i) {
    EXPECT_EQ(a.attributes[i].id, b.attributes[i].id);
    EXPECT_EQ(a.attributes[i].value.type, b.attributes[i].value.type);
    EXPECT_EQ(a.attributes[i].value.numbers, b.attributes[i].value.numbers);
  }
  EXPECT_EQ(a.hasData, b.hasData);
  EXPECT_EQ(a.data.bytes, b.data.bytes);
  EXPECT_EQ(a.data.points, b.data.points);
}

// Wraps the sample job in spooler records, splitting tokens across them and putting commands
// between the parts, then expects the same print items as from the unframed bytes. Record
// boundaries must carry no meaning for the print stream.
TEST(PxlDumpDecode, FramedJobGivesTheSamePrintItemsWithCommandsInPlace) {
  // In the offsets of kSampleListing, cut 20 falls within the PJL line at 9, 115 within the value
  // that starts at 113, 151 directly after BeginPage at 150, 200 within the length field of the
  // data token at 196, and 228 directly before the last UEL.
  Bytes job = sampleJob().bytes;
  // Cuts: inside the second PJL line, inside the UnitsPerMeasure pair, between two operators (with
  // commands), inside the LineRelPath data, and before the last UEL (with a command).
  const size_t cuts[] = {20, 115, 151, 200, 228};
  Bytes printerData = wide(u"MacroData");
  Bytes printer = wide(u"QV Printer");
  // Payload of opcode 17: two strings back to back, then raw data. The two-byte terminator that
  // ends each string separates them: 20 bytes for MacroData, 22 for the printer and 8 of data make
  // the 50 that the listing shows.
  Bytes setData = printerData;
  setData.insert(setData.end(), printer.begin(), printer.end());
  setData.insert(setData.end(), {1, 2, 3, 4, 5, 6, 7, 8});
  // The 17 characters and their terminator take 36 bytes; the 32-bit little-endian 12 after them
  // makes 40 and is read back as the addend.
  Bytes sizeAdj = wide(u"C:\\TEMP\\MACRO.PRN");
  sizeAdj.insert(sizeAdj.end(), {12, 0, 0, 0});

  Stream framed;
  size_t from = 0;
  for (size_t cut : cuts) {
    framed.append(dataRecord(job, from, cut));
    from = cut;
    if (cut == 151) {
      framed.append(record(0, uint32_t(wide(u"C:\\TEMP\\CAP.PRN").size()), wide(u"C:\\TEMP\\CAP.PRN")));
      // Opcode 4 has no payload; the field that holds a size in other records holds its parameter
      // instead, and 0xFFFFFFFF is read as the signed number -1.
      framed.append(record(4, 0xFFFFFFFF));
    }
    if (cut == 228) {
      framed.append(record(7, uint32_t(sizeAdj.size()), sizeAdj));
      framed.append(record(17, uint32_t(setData.size()), setData));
    }
  }
  framed.append(dataRecord(job, from, job.size()));

  pxldump::Dump plain = pxldump::decode(job);
  pxldump::Dump dump = pxldump::decode(framed.bytes);
  EXPECT_TRUE(dump.framed);
  EXPECT_FALSE(dump.malformed) << dump.error;
  EXPECT_EQ(dump.diagnostics.size(), 0u);

  std::vector<const pxldump::Item*> print;
  std::vector<std::string> sequence;
  for (const pxldump::Item& item : dump.items) {
    if (item.kind != ItemKind::Command) print.push_back(&item);
    sequence.push_back(item.name());
  }
  ASSERT_EQ(print.size(), plain.items.size());
  for (size_t i = 0; i < print.size(); ++i) expectSameItem(*print[i], plain.items[i]);

  // Commands stand where they were written: before SetPageScale and before the last UEL; the cut
  // inside the data shows the data whole.
  auto at = [&](const std::string& name) { return std::find(sequence.begin(), sequence.end(), name) - sequence.begin(); };
  // A name that is missing gives the length of sequence, so two missing names do not pass as
  // neighbours: length + 1 differs from length.
  EXPECT_EQ(at("SPLCMD_SET_CAPTURE_NAME") + 1, at("SPLCMD_PLAY_STORED"));
  EXPECT_EQ(at("SPLCMD_PLAY_STORED") + 1, at("SetPageScale"));
  EXPECT_EQ(sequence[sequence.size() - 3], "SPLCMD_FILE_SIZE_TEXT_ADJ");
  EXPECT_EQ(sequence[sequence.size() - 2], "SPLCMD_SET_PRINTER_DATA");
  EXPECT_EQ(sequence.back(), "UEL");

  std::vector<const pxldump::Item*> commands = dump.commands();
  ASSERT_EQ(commands.size(), 4u);
  EXPECT_EQ(commands[0]->command.fileName, "C:\\TEMP\\CAP.PRN");
  EXPECT_EQ(commands[1]->command.parameter, -1);
  EXPECT_EQ(commands[2]->command.fileName, "C:\\TEMP\\MACRO.PRN");
  EXPECT_EQ(commands[2]->command.addend, 12);
  // For opcode 17 fileName holds the first string of the payload, which is the value being set and
  // not a file.
  EXPECT_EQ(commands[3]->command.fileName, "MacroData");
  EXPECT_EQ(commands[3]->command.printerName, "QV Printer");
  EXPECT_EQ(commands[3]->command.dataSize, 8u);

  // Every offset is one in the framed input.
  for (const pxldump::Item* item : dump.operators()) {
    // The print stream is decoded across records, yet offsets must lead back into the framed
    // input, where the record headers push later bytes along. The byte found there must be the
    // operator's own tag.
    EXPECT_EQ(framed.bytes[item->offset], item->op) << item->name();
    for (const pxldump::Attribute& a : item->attributes) EXPECT_EQ(framed.bytes[a.offset], 0xF8);
  }
  // The ninth byte of these records is 0xD1, which ties a command's offset to the first byte of
  // its record.
  for (const pxldump::Item* item : commands) EXPECT_EQ(framed.bytes[item->offset + 8], 0xD1);

  std::string listing = pxldump::format(dump);
  // Backslashes are doubled in the listing and again in this literal. 32 is the payload size: 15
  // characters and a terminator, two bytes each.
  EXPECT_NE(listing.find(" SPL SPLCMD_SET_CAPTURE_NAME 32 \"C:\\\\TEMP\\\\CAP.PRN\"\n"), std::string::npos) << listing;
  EXPECT_NE(listing.find(" SPL SPLCMD_PLAY_STORED -1\n"), std::string::npos);
  EXPECT_NE(listing.find(" SPL SPLCMD_FILE_SIZE_TEXT_ADJ 40 \"C:\\\\TEMP\\\\MACRO.PRN\" addend 12\n"), std::string::npos);
  EXPECT_NE(listing.find(" SPL SPLCMD_SET_PRINTER_DATA 50 value \"MacroData\" printer \"QV Printer\" data 8\n"),
            std::string::npos);
}

TEST(PxlDumpDecode, FramedCommandsWithoutPayloadAndUnknownOpcodesAreBareHeaders) {
  Stream body = Stream().xlStart().op(Op::EndSession);
  Stream framed;
  framed.append(record(1, 0)).append(record(2, 0)).append(record(3, 0xFFFFFFFE)).append(record(9, 2));
  // An empty name (opcode 0, size 0) is listed as "clear". For the unknown opcode 42 the 7 is not
  // taken as a length: the next record follows directly and must still be recognised. Opcode 16
  // carries print data, so it yields the items of its payload and none of its own.
  framed.append(record(0, 0)).append(record(42, 7)).append(record(16, uint32_t(body.size()), body.bytes));
  Bytes size = wide(u"F");
  framed.append(record(5, uint32_t(size.size()), size)).append(record(6, uint32_t(size.size()), size));
  framed.append(record(18, uint32_t(size.size()), size));
  pxldump::Dump dump = pxldump::decode(framed.bytes);
  ASSERT_FALSE(dump.malformed) << dump.error;
  std::vector<std::string> names;
  for (const pxldump::Item& item : dump.items) names.push_back(item.name());
  EXPECT_EQ(names, (std::vector<std::string>{"SPLCMD_OPEN_CAPTURE", "SPLCMD_CLOSE_CAPTURE", "SPLCMD_DROP_STORED",
                                             "SPLCMD_STORED_SIZE_TEXT", "SPLCMD_SET_CAPTURE_NAME", "SPLCMD 42",
                                             "UEL", "ENTER LANGUAGE", "HEADER", "EndSession",
                                             "SPLCMD_PLAY_FILE", "SPLCMD_FILE_SIZE_TEXT", "SPLCMD_COPY_FILE"}));
  EXPECT_EQ(dump.items[2].command.parameter, -2);
  EXPECT_NE(pxldump::format(dump).find("SPL SPLCMD_SET_CAPTURE_NAME 0 clear\n"), std::string::npos);
}

TEST(PxlDumpDecode, BinaryFileSizeStandsForFourBytesOfTheStream) {
  // A stream definition whose length the spooler fills in from a file's size.
  Stream head = Stream().xlStart().ubArray("MACRO").attr(A::StreamName).op(Op::BeginStream).put({0xC2});
  // head ends with the uint32 tag 0xC2 and no number; the four bytes come from the first opcode 8
  // record. middle ends with the data marker 0xFA, and its four-byte length comes from the second.
  // The decoder has to let these records complete a token that the print bytes leave open.
  Stream middle = Stream().attr(A::StreamDataLength).op(Op::ReadStream).put({0xFA});
  Stream tail = Stream().op(Op::EndStream);
  Bytes name = wide(u"M.PXL");
  Stream framed;
  framed.append(record(15, uint32_t(head.size()), head.bytes)).append(record(8, uint32_t(name.size()), name));
  framed.append(record(15, uint32_t(middle.size()), middle.bytes)).append(record(8, uint32_t(name.size()), name));
  // Opcode 5 stands for the contents of the file, that is, the data the second length announces.
  // The tail must therefore be read as operators again and not as stream data.
  framed.append(record(5, uint32_t(name.size()), name)).append(record(15, uint32_t(tail.size()), tail.bytes));
  pxldump::Dump dump = pxldump::decode(framed.bytes);
  ASSERT_FALSE(dump.malformed) << dump.error;
  // Neither length is known from the input, so the check of data length against StreamDataLength
  // must stay silent here.
  EXPECT_EQ(dump.diagnostics.size(), 0u) << pxldump::format(dump);
  EXPECT_EQ(dump.operatorNames(), (std::vector<std::string>{"BeginStream", "ReadStream", "EndStream"}));
  EXPECT_EQ(dump.commands().size(), 3u);
}

TEST(PxlDumpDecode, ShortOrUnmarkedInputIsThePrintStreamItself) {
  // The first two inputs are too short to hold a ninth byte, where a record has its 0xD1; the
  // third is long enough but starts as a plain job.
  for (Bytes input : {Bytes{}, Bytes{0x1B, '%'}, Stream().xlStart().bytes}) {
    pxldump::Dump dump = pxldump::decode(input);
    EXPECT_FALSE(dump.framed);
  }
  EXPECT_FALSE(pxldump::decode(Bytes{}).malformed);
}

// ---- Streams, headers and values ----

TEST(PxlDumpDecode, PjlLinesDropCarriageReturnsAndLanguagesSwitch) {
  Stream s;
  // Covers both line endings, a bare @PJL, and an ENTER LANGUAGE line in lower case with spaces
  // around the equals sign and at the end; the item's text must still be PCLXL.
  s.uel().raw("@PJL SET A=1\r\n").raw("@PJL\n").raw("@pjl enter language = PCLXL \r\n").header("Comment x");
  s.op(Op::EndSession).uel().raw("@PJL EOJ\r\n");
  pxldump::Dump dump = pxldump::decode(s.bytes);
  ASSERT_FALSE(dump.malformed) << dump.error;
  std::vector<std::string> texts;
  for (const pxldump::Item& item : dump.items) texts.push_back(item.name() + ":" + item.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"UEL:", "PJL:@PJL SET A=1", "PJL:@PJL", "ENTER LANGUAGE:PCLXL",
                                             "HEADER:) HP-PCL XL;2;0;Comment x", "EndSession:", "UEL:",
                                             "PJL:@PJL EOJ"}));
}

TEST(PxlDumpDecode, MacroStreamWithoutJobHeaderStartsAtItsBindingHeader) {
  Stream s;
  // The first header stands at offset 0 with no UEL or PJL before it, and the second follows an
  // operator. Both must be recognised as headers.
  s.header("Overlay Macro").op(Op::NewPath).header("Overlay Macro").op(Op::PaintPath);
  pxldump::Dump dump = pxldump::decode(s.bytes);
  ASSERT_FALSE(dump.malformed) << dump.error;
  EXPECT_EQ(dump.ofKind(ItemKind::Header).size(), 2u);
  EXPECT_EQ(dump.operatorNames(), (std::vector<std::string>{"NewPath", "PaintPath"}));
}

TEST(PxlDumpDecode, ValuesAreListedByType) {
  struct Case {
    Stream value;
    uint8_t attribute;
    const char* expected;
  };
  // The attribute shapes the text as well as the type does: 2 on PatternPersistence becomes
  // eSessionPattern, while 99 on MediaSize has no row and stays a number. "Plain" is quoted as
  // text, but 0x01 is not printable, so {0x41, 0x01} is listed as [65 1].
  const Case cases[] = {
      {Stream().r32(0.01f), A::CharBoldValue, "real32 0.01"},
      {Stream().s16(-90), A::CharAngle, "sint16 -90"},
      {Stream().u32(70000), A::StreamDataLength, "uint32 70000"},
      {Stream().ub(2), A::PatternPersistence, "ubyte eSessionPattern"},
      {Stream().ub(99), A::MediaSize, "ubyte 99"},
      {Stream().ubxy(1, 1), A::CharScale, "ubyte_xy (1, 1)"},
      {Stream().r32xy(-1.5f, 2), A::CharScale, "real32_xy (-1.5, 2)"},
      {Stream().s16box(-1, 2, 300, 400), A::BoundingBox, "sint16_box (-1, 2, 300, 400)"},
      {Stream().ubArray("Plain"), A::MediaType, "ubyte_array \"Plain\""},
      {Stream().ubArray(Bytes{0x41, 0x01}), A::TextData, "ubyte_array [65 1]"},
      {Stream().u16Array({3, 70}), A::LineDashStyle, "uint16_array [3 70]"},
      {Stream().s16Array({-3, 4}), A::XSpacingData, "sint16_array [-3 4]"},
  };
  for (const Case& c : cases) {
    // The Comment operator serves as a carrier for whichever attribute is under test, whether or
    // not it normally takes it, so this test looks at malformed but not at the diagnostics.
    Stream s = Stream().xlStart().append(c.value.bytes).attr(c.attribute).op(Op::Comment);
    pxldump::Dump dump = pxldump::decode(s.bytes);
    ASSERT_FALSE(dump.malformed) << dump.error;
    const pxldump::Item* op = dump.firstOperator("Comment");
    ASSERT_NE(op, nullptr);
    ASSERT_EQ(op->attributes.size(), 1u);
    const pxldump::Value& v = op->attributes[0].value;
    EXPECT_EQ(std::string(pxldump::dataTypeName(v.type)) + " " + pxldump::formatValue(v, c.attribute), c.expected);
  }
}

TEST(PxlDumpDecode, EmbeddedDataTakesBothLengthForms) {
  // dataByte writes a one-byte length and data a four-byte one. Misreading the first form would
  // swallow the second PassThrough, so finding both operators matters as much as the bytes.
  Stream s = Stream().xlStart().op(Op::PassThrough).dataByte({'E', 'x'}).op(Op::PassThrough).data({1, 2, 3});
  pxldump::Dump dump = pxldump::decode(s.bytes);
  ASSERT_FALSE(dump.malformed) << dump.error;
  std::vector<const pxldump::Item*> ops = dump.operators("PassThrough");
  ASSERT_EQ(ops.size(), 2u);
  EXPECT_EQ(ops[0]->data.bytes, (Bytes{'E', 'x'}));
  EXPECT_EQ(ops[1]->data.length, 3u);
  EXPECT_EQ(dump.diagnostics.size(), 0u);
}

// ---- Tables ----

TEST(PxlDumpDecode, TablesNameEveryTagTheCoreWrites) {
  // Inclusive ranges, so a single tag appears as a pair of equal numbers. The gaps are tags this
  // loop makes no claim about, even where the table has a name, as for 0x57.
  const std::pair<int, int> operatorRanges[] = {
      {0x41, 0x44}, {0x47, 0x49}, {0x4F, 0x56}, {0x58, 0x58}, {0x5B, 0x5E}, {0x62, 0x66}, {0x68, 0x6B},
      {0x6E, 0x73}, {0x75, 0x75}, {0x77, 0x7D}, {0x7F, 0x7F}, {0x84, 0x86}, {0x95, 0x95}, {0x9D, 0x9D},
      {0xA0, 0xA0}, {0xA8, 0xA9}, {0xB0, 0xB5}, {0xBF, 0xBF}};
  for (auto [first, last] : operatorRanges) {
    for (int tag = first; tag <= last; ++tag) EXPECT_NE(pxldump::operatorName(uint8_t(tag)), nullptr) << tag;
  }
  const std::pair<int, int> attributeRanges[] = {
      {2, 6}, {8, 9}, {11, 11}, {37, 45}, {47, 49}, {66, 66}, {69, 78}, {80, 80}, {83, 84}, {98, 101},
      {103, 105}, {107, 110}, {120, 120}, {129, 130}, {134, 134}, {136, 137}, {139, 141}, {143, 143}, {161, 177}};
  for (auto [first, last] : attributeRanges) {
    for (int id = first; id <= last; ++id) {
      EXPECT_NE(pxldump::attributeName(uint16_t(id)), nullptr) << id;
      // A row with a name but an empty mask would pass the line above; 0 is also what an unknown
      // id returns.
      EXPECT_NE(pxldump::attributeTypes(uint16_t(id)), 0u) << id;
    }
  }
  EXPECT_EQ(pxldump::operatorName(0x40), nullptr);
  EXPECT_EQ(pxldump::operatorTag("LineRelPath"), 0x9D);
  EXPECT_EQ(pxldump::attributeId("PCLSelectFont"), 141);
}

TEST(PxlDumpDecode, EnumerationsGoByPublishedName) {
  struct Case {
    uint16_t attribute;
    uint32_t value;
    const char* name;
  };
  // ClipMode and CustomMediaSizeUnits share the tables of FillMode and Measure, so their cases
  // check the links in the attribute table and not just the names.
  const Case cases[] = {
      {A::MediaSize, 0, "eLetterPaper"},       {A::MediaSize, 20, "eJIS16KPaper"},
      {A::MediaSource, 7, "eThirdCassette"},   {A::Orientation, 3, "eReverseLandscape"},
      {A::CustomMediaSizeUnits, 2, "eTenthsOfAMillimeter"}, {A::ErrorReport, 0, "eNoReporting"},
      {A::DataOrg, 0, "eBinaryHighByteFirst"}, {A::ColorSpace, 2, "eRGB"},
      {A::PaletteDepth, 2, "e8Bit"},           {A::ColorDepth, 1, "e4Bit"},
      {A::ColorMapping, 1, "eIndexedPixel"},   {A::CompressMode, 1, "eRLECompression"},
      {A::CompressMode, 2, "eJPEGCompression"}, {A::CompressMode, 3, "eDeltaRowCompression"},
      {A::PatternPersistence, 2, "eSessionPattern"}, {A::PointType, 3, "eSInt16"},
      {A::FillMode, 0, "eNonZeroWinding"},     {A::ClipMode, 1, "eEvenOdd"},
      {A::ClipRegion, 0, "eInterior"},         {A::LineJoinStyle, 3, "eNoJoin"},
      {A::LineCapStyle, 2, "eSquareCap"},      {A::TxMode, 1, "eTransparent"},
      {A::WritingMode, 1, "eVertical"},        {A::Measure, 1, "eMillimeter"},
  };
  for (const Case& c : cases) {
    const char* name = pxldump::enumerationName(c.attribute, c.value);
    EXPECT_STREQ(name ? name : "(none)", c.name) << c.attribute << " " << c.value;
  }
  EXPECT_EQ(pxldump::enumerationName(A::PageCopies, 1), nullptr);
}

// ---- Protocol check ----

// A page with every operator the core writes, each with the attributes the core gives it.
TEST(PxlDumpDecode, CoreOperatorsWithTheirAttributesPassTheCheck) {
  // No diagnostics are expected, so the operators below must have their required attributes, no
  // foreign ones, and data of the length those attributes imply. Several operators appear more
  // than once to cover alternative sets of attributes.
  Stream s = Stream().xlStart();
  s.u16xy(600, 600).attr(A::UnitsPerMeasure).ub(0).attr(A::Measure).ub(0).attr(A::ErrorReport).op(Op::BeginSession);
  s.ub(0).attr(A::SourceType).ub(1).attr(A::DataOrg).op(Op::OpenDataSource);
  s.ubArray("MACRO").attr(A::StreamName).op(Op::BeginStream);
  s.u32(2).attr(A::StreamDataLength).op(Op::ReadStream).data({0x85, 0x86}).op(Op::EndStream);
  // A page may give its size by CustomMediaSize and units in place of MediaSize: 2100 by 2970
  // tenths of a millimetre is 210 by 297 mm, which is A4.
  s.ub(2).attr(A::CustomMediaSizeUnits).u16xy(2100, 2970).attr(A::CustomMediaSize).ub(1).attr(A::MediaSource);
  s.ub(1).attr(A::Orientation).ubArray("Plain").attr(A::MediaType).op(Op::BeginPage);
  s.ubArray("MACRO").attr(A::StreamName).op(Op::ExecStream);
  s.r32xy(1, 1).attr(A::PageScale).op(Op::SetPageScale).s16xy(0, 0).attr(A::PageOrigin).op(Op::SetPageOrigin);
  s.ub(1).attr(A::ColorSpace).op(Op::SetColorSpace);
  s.ub(1).attr(A::ColorSpace).ub(2).attr(A::PaletteDepth).ubArray(Bytes{0, 255}).attr(A::PaletteData)
      .op(Op::SetColorSpace);
  s.ub(0).attr(A::TxMode).op(Op::SetPaintTxMode).ub(0).attr(A::TxMode).op(Op::SetSourceTxMode);
  s.ub(1).attr(A::ColorTreatment).op(Op::SetColorTreatment);
  // A brush or pen needs just one source, be it null, gray level, pattern or RGB colour; using one
  // must not be reported as lacking the others.
  s.ub(0).attr(A::NullBrush).op(Op::SetBrushSource).ub(0).attr(A::NullPen).op(Op::SetPenSource);
  s.ub(9).attr(A::GrayLevel).op(Op::SetPenSource).s16(4).attr(A::PatternSelectID).op(Op::SetBrushSource);
  s.ubArray(Bytes{1, 2, 3}).attr(A::RGBColor).op(Op::SetBrushSource);
  s.ub(0xFC).attr(A::ROP3).op(Op::SetROP).ub(1).attr(A::FillMode).op(Op::SetFillMode);
  s.ub(1).attr(A::ClipMode).op(Op::SetClipMode).ub(0).attr(A::LineJoinStyle).op(Op::SetLineJoin);
  s.u16(10).attr(A::MiterLength).op(Op::SetMiterLimit).ub(2).attr(A::LineCapStyle).op(Op::SetLineCap);
  s.u16(3).attr(A::PenWidth).op(Op::SetPenWidth).u16Array({70, 70}).attr(A::LineDashStyle).op(Op::SetLineDash);
  s.ub(0).attr(A::SolidLine).op(Op::SetLineDash);
  s.ub(0).attr(A::ClipRegion).s16box(0, 0, 100, 100).attr(A::BoundingBox).op(Op::SetClipRectangle);
  s.op(Op::SetClipToPage).op(Op::NewPath).s16xy(10, 10).attr(A::Point).op(Op::SetCursor);
  s.s16xy(5, 5).attr(A::EndPoint).op(Op::LineRelPath);
  // 256 points of two sint16 numbers take 256 * 4 = 1024 bytes. The count no longer fits a ubyte,
  // so it is sent as uint16.
  s.u16(256).attr(A::NumberOfPoints).ub(3).attr(A::PointType).op(Op::LineRelPath).data(Bytes(1024, 0));
  s.ub(3).attr(A::NumberOfPoints).ub(1).attr(A::PointType).op(Op::BezierRelPath).data({1, 1, 2, 2, 3, 3});
  s.op(Op::CloseSubPath).ub(0).attr(A::ClipRegion).op(Op::SetClipReplace).op(Op::PaintPath);
  s.s16box(0, 0, 10, 10).attr(A::BoundingBox).op(Op::Rectangle);
  // Pattern: 8 x 2 pixels of 8 bits, indexed, rows padded to 4.
  s.ub(1).attr(A::ColorMapping).ub(2).attr(A::ColorDepth).u16(5).attr(A::SourceWidth).u16(2).attr(A::SourceHeight);
  s.u16xy(20, 8).attr(A::DestinationSize).s16(4).attr(A::PatternDefineID).ub(2).attr(A::PatternPersistence);
  s.op(Op::BeginRastPattern).u16(0).attr(A::StartLine).u16(2).attr(A::BlockHeight).ub(0).attr(A::CompressMode);
  // SourceWidth is 5 at one byte per pixel, so a row is padded from 5 to 8 bytes, and two rows
  // make 16.
  s.op(Op::ReadRastPattern).data(Bytes(16, 0)).op(Op::EndRastPattern);
  // Images: 1 bit gray, padded; then RGB 8 bit direct, unpadded.
  s.ub(0).attr(A::ColorMapping).ub(0).attr(A::ColorDepth).u16(10).attr(A::SourceWidth).u16(3).attr(A::SourceHeight);
  s.u16xy(10, 3).attr(A::DestinationSize).op(Op::BeginImage);
  s.u16(0).attr(A::StartLine).u16(3).attr(A::BlockHeight).ub(0).attr(A::CompressMode).op(Op::ReadImage);
  // 10 pixels of 1 bit need 2 bytes, padded to 4; three rows make 12.
  s.data(Bytes(12, 0xFF)).op(Op::EndImage);
  // The row size depends on the current colour space, so RGB is set before the image: 3 pixels of
  // 3 bytes are 9, and PadBytesMultiple 1 keeps them at 9 instead of 12.
  s.ub(2).attr(A::ColorSpace).op(Op::SetColorSpace);
  s.ub(0).attr(A::ColorMapping).ub(2).attr(A::ColorDepth).u16(3).attr(A::SourceWidth).u16(1).attr(A::SourceHeight);
  s.u16xy(3, 1).attr(A::DestinationSize).op(Op::BeginImage).ub(1).attr(A::PadBytesMultiple);
  s.u16(0).attr(A::StartLine).u16(1).attr(A::BlockHeight).ub(0).attr(A::CompressMode).op(Op::ReadImage);
  s.data(Bytes(9, 0)).op(Op::EndImage);
  // Compressed data has no length that follows from the rows, so 100 arbitrary bytes must pass
  // with eJPEGCompression.
  s.u16(0).attr(A::StartLine).u16(1).attr(A::BlockHeight).ub(2).attr(A::CompressMode).op(Op::ReadImage);
  s.data(Bytes(100, 0)).op(Op::EndImage);
  // Soft font and text.
  s.ubArray("MArial:1").attr(A::FontName).ub(0).attr(A::FontFormat).op(Op::BeginFontHeader);
  s.u16(4).attr(A::FontHeaderLength).op(Op::ReadFontHeader).data({0, 0, 0, 1}).op(Op::EndFontHeader);
  s.ubArray("MArial:1").attr(A::FontName).op(Op::BeginChar);
  s.u16(65).attr(A::CharCode).u16(3).attr(A::CharDataSize).op(Op::ReadChar).data({1, 2, 3}).op(Op::EndChar);
  s.ubArray("MArial:1").attr(A::FontName).r32(50).attr(A::CharSize).u16(590).attr(A::SymbolSet).op(Op::SetFont);
  s.ubArray("\x1b(s12H").attr(A::PCLSelectFont).op(Op::SetFont);
  s.r32xy(1, 1).attr(A::CharScale).op(Op::SetCharScale).ubxy(0, 0).attr(A::CharShear).op(Op::SetCharShear);
  s.r32(0.01f).attr(A::CharBoldValue).op(Op::SetCharBoldValue).s16(90).attr(A::CharAngle).op(Op::SetCharAngle);
  s.ub(0).attr(A::WritingMode).op(Op::SetCharAttributes);
  s.ubArray("AB").attr(A::TextData).ubArray(Bytes{10, 10}).attr(A::XSpacingData).op(Op::Text);
  s.u16Array({300, 301}).attr(A::TextData).s16Array({-1, 2}).attr(A::YSpacingData).op(Op::TextPath);
  s.ubArray("MArial:1").attr(A::FontName).op(Op::RemoveFont);
  s.ubArray("note").attr(A::CommentData).op(Op::Comment).op(Op::PassThrough).dataByte({'x'});
  s.u16(1).attr(A::PageCopies).op(Op::EndPage).op(Op::CloseDataSource).op(Op::EndSession).uel();

  pxldump::Dump dump = pxldump::decode(s.bytes);
  ASSERT_FALSE(dump.malformed) << dump.error;
  std::string listing = pxldump::format(dump);
  EXPECT_EQ(dump.diagnostics.size(), 0u) << listing;
  // No name in the operator or attribute tables begins with these words, so a known name cannot
  // trip the searches.
  EXPECT_EQ(listing.find(" Operator"), std::string::npos);
  EXPECT_EQ(listing.find(" Attribute"), std::string::npos);
}

struct Finding {
  size_t offset;  // from the first PCL XL token
  const char* message;
};

// findings lists the expected diagnostics in the order they are reported and must not be empty,
// since the test reads its first element.
struct CheckCase {
  const char* what;
  Stream body;
  std::vector<Finding> findings;
};

std::vector<CheckCase> checkCases() {
  std::vector<CheckCase> cases;
  cases.push_back({"missing", Stream().op(Op::SetCursor), {{0, "SetCursor: missing attribute Point"}}});
  // The second occurrence is the one reported: the first value fills 0 to 4 with its marker at 5,
  // the second value 7 to 11 with its marker at 12.
  cases.push_back({"repeated", Stream().s16xy(1, 1).attr(A::Point).s16xy(2, 2).attr(A::Point).op(Op::SetCursor),
                   {{12, "SetCursor: repeated attribute Point"}}});
  cases.push_back({"foreign", Stream().s16xy(1, 1).attr(A::Point).ub(1).attr(A::FillMode).op(Op::SetCursor),
                   {{9, "SetCursor: foreign attribute FillMode"}}});
  cases.push_back({"unknown attribute", Stream().ub(1).attr(250).op(Op::NewPath),
                   {{2, "NewPath: unknown attribute 250"}}});
  cases.push_back({"mistyped", Stream().ub(5).attr(A::Point).op(Op::SetCursor),
                   {{2, "SetCursor: attribute Point is ubyte"}}});
  // Several attributes would satisfy SetBrushSource, but the message names only RGBColor, and
  // there is one finding, not one per alternative.
  cases.push_back({"brush with no source", Stream().op(Op::SetBrushSource),
                   {{0, "SetBrushSource: missing attribute RGBColor"}}});
  cases.push_back({"font half named", Stream().ubArray("F").attr(A::FontName).op(Op::SetFont),
                   {{7, "SetFont: missing attribute CharSize"}, {7, "SetFont: missing attribute SymbolSet"}}});
  cases.push_back({"value with no attribute id", Stream().ub(1).op(Op::SetClipToPage),
                   {{0, "value with no attribute id"}}});
  // A second value displaces the first, which alone is reported; the second still goes to
  // FillMode, so SetFillMode is complete.
  cases.push_back({"value followed by a value", Stream().ub(1).ub(0).attr(A::FillMode).op(Op::SetFillMode),
                   {{0, "value with no attribute id"}}});
  cases.push_back({"attribute with no value", Stream().attr(A::Point).op(Op::NewPath), {{0, "Point with no value"}}});
  // At the end of input the leftover pair is reported at its value (0), not at its marker (2).
  cases.push_back({"attributes with no operator", Stream().ub(1).attr(A::FillMode),
                   {{0, "attributes with no operator"}}});
  // Length faults are reported at the data token: two value and attribute pairs of 4 bytes put the
  // operator at 8 and the data at 9. Three points of 2 bytes would need 6.
  cases.push_back({"sbyte points",
                   Stream().ub(3).attr(A::NumberOfPoints).ub(1).attr(A::PointType).op(Op::LineRelPath).data({1, 2, 3, 4}),
                   {{9, "LineRelPath: data length 4, 3 points of 2 bytes"}}});
  cases.push_back({"sint16 points",
                   Stream().ub(2).attr(A::NumberOfPoints).ub(3).attr(A::PointType).op(Op::LineRelPath).data(Bytes(6, 0)),
                   {{9, "LineRelPath: data length 6, 2 points of 4 bytes"}}});
  // 4 bytes are right for two eSByte points, so only the count is reported; a Bezier segment takes
  // three points.
  cases.push_back({"partial Bezier",
                   Stream().ub(2).attr(A::NumberOfPoints).ub(1).attr(A::PointType).op(Op::BezierRelPath).data(Bytes(4, 0)),
                   {{8, "BezierRelPath: 2 points, not whole Bezier segments"}}});
  cases.push_back({"font header",
                   Stream().u16(10).attr(A::FontHeaderLength).op(Op::ReadFontHeader).data(Bytes(8, 0)),
                   {{6, "ReadFontHeader: data length 8, FontHeaderLength 10"}}});
  cases.push_back({"character",
                   Stream().u16(65).attr(A::CharCode).u16(20).attr(A::CharDataSize).op(Op::ReadChar).data(Bytes(19, 0)),
                   {{11, "ReadChar: data length 19, CharDataSize 20"}}});
  cases.push_back({"stream", Stream().u32(5).attr(A::StreamDataLength).op(Op::ReadStream).data(Bytes(4, 0)),
                   {{8, "ReadStream: data length 4, StreamDataLength 5"}}});
  // Shared prefix of the next two cases. After the first 26 bytes ReadImage's own attributes take
  // 14, which puts the operator at 40 and its data at 41.
  Stream image;
  image.ub(0).attr(A::ColorMapping).ub(0).attr(A::ColorDepth).u16(10).attr(A::SourceWidth).u16(2).attr(A::SourceHeight);
  image.u16xy(10, 2).attr(A::DestinationSize).op(Op::BeginImage);  // 26 bytes
  image.u16(0).attr(A::StartLine).u16(2).attr(A::BlockHeight).ub(0).attr(A::CompressMode).op(Op::ReadImage);
  // The copy matters: the builder appends in place, so using image directly would leave these 6
  // data bytes in the next case. A row of 10 bits pads to 4 bytes, so two rows need 8.
  cases.push_back({"image rows", Stream(image).data(Bytes(6, 0)), {{41, "ReadImage: data length 6, 2 rows of 4 bytes"}}});
  cases.push_back({"image data missing", Stream(image).op(Op::EndImage), {{40, "ReadImage: data missing"}}});
  cases.push_back({"path data missing", Stream().ub(1).attr(A::NumberOfPoints).ub(1).attr(A::PointType).op(Op::LineRelPath),
                   {{8, "LineRelPath: data missing"}}});
  cases.push_back({"data where none is taken", Stream().op(Op::NewPath).data({1, 2}), {{1, "NewPath: takes no data"}}});
  cases.push_back({"data with no operator", Stream().data({1}), {{0, "data with no operator"}}});
  // An operator takes one data token. The first fills 1 to 3 (marker, length, one byte), so the
  // second, at 4, has no owner.
  cases.push_back({"data twice", Stream().op(Op::PassThrough).dataByte({1}).dataByte({2}), {{4, "data with no operator"}}});
  return cases;
}

TEST(PxlDumpDecode, ProtocolCheckReportsEachFaultWithItsOffset) {
  for (const CheckCase& c : checkCases()) {
    Stream s = Stream().xlStart();
    // The cases count offsets from the first token after the prologue, while decode reports them
    // from the start of the input; base converts between the two.
    size_t base = s.size();
    s.append(c.body.bytes);
    pxldump::Dump dump = pxldump::decode(s.bytes);
    ASSERT_FALSE(dump.malformed) << c.what << ": " << dump.error;
    ASSERT_EQ(dump.diagnostics.size(), c.findings.size()) << c.what << "\n" << pxldump::format(dump);
    for (size_t i = 0; i < c.findings.size(); ++i) {
      EXPECT_EQ(dump.diagnostics[i].message, c.findings[i].message) << c.what;
      EXPECT_EQ(dump.diagnostics[i].offset, base + c.findings[i].offset) << c.what;
    }
    // Expects 1, or 2 when the second finding has the same text as the first. One side is made a
    // std::string because comparing two const char* would compare addresses.
    EXPECT_EQ(dump.countDiagnostics(c.findings[0].message), 1u + (c.findings.size() > 1 &&
                                                                   std::string(c.findings[1].message) == c.findings[0].message));
  }
}

TEST(PxlDumpDecode, DiagnosticsAreListedAfterTheirItem) {
  Stream s = Stream().xlStart().op(Op::SetCursor).op(Op::NewPath);
  // The prologue is 64 bytes, so SetCursor stands at 64. Its diagnostic has the same offset and
  // must come before NewPath at 65, not at the end of the listing.
  std::string listing = pxldump::format(pxldump::decode(s.bytes));
  EXPECT_NE(listing.find("OP SetCursor\n      64 DIAG SetCursor: missing attribute Point\n      65 OP NewPath\n"),
            std::string::npos)
      << listing;
}

}  // namespace
