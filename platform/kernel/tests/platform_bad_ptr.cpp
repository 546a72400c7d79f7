// IsBadReadPtr and IsBadWritePtr on mapped, read-only, reserved and freed ranges.
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

namespace {

TEST(BadPointer, ReadableAndWritableBlocks) {
  std::vector<BYTE> block(548, 0x5a);
  EXPECT_FALSE(IsBadReadPtr(block.data(), block.size()));
  EXPECT_FALSE(IsBadWritePtr(block.data(), block.size()));
  EXPECT_EQ(block[0], 0x5a);  // the write probe keeps what was there
  EXPECT_EQ(block[547], 0x5a);
}

TEST(BadPointer, NullAndEmptyRanges) {
  EXPECT_TRUE(IsBadReadPtr(nullptr, 1));
  EXPECT_TRUE(IsBadWritePtr(nullptr, 4));
  EXPECT_FALSE(IsBadReadPtr(nullptr, 0));
  EXPECT_FALSE(IsBadWritePtr(nullptr, 0));
  EXPECT_TRUE(IsBadReadPtr(reinterpret_cast<void*>(~UINT_PTR(0) - 2), 16));  // wraps
}

TEST(BadPointer, PagesByProtection) {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  const DWORD page = info.dwPageSize;
  BYTE* base = static_cast<BYTE*>(VirtualAlloc(nullptr, 3 * page, MEM_RESERVE, PAGE_NOACCESS));
  ASSERT_NE(base, nullptr);
  ASSERT_NE(VirtualAlloc(base, page, MEM_COMMIT, PAGE_READWRITE), nullptr);
  ASSERT_NE(VirtualAlloc(base + page, page, MEM_COMMIT, PAGE_READONLY), nullptr);
  // page 0 read-write, page 1 read-only, page 2 reserved only
  struct Case {
    size_t offset;
    size_t cb;
    bool badRead;
    bool badWrite;
  } cases[] = {
      {0, page, false, false},
      {page - 8, 16, false, true},       // runs from the writable page into the read-only one
      {page, page, false, true},
      {2 * page - 4, 8, true, true},     // ends in the reserved page
      {2 * page, 1, true, true},
      {0, 3 * page, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "offset " << c.offset << " size " << c.cb);
    EXPECT_EQ(IsBadReadPtr(base + c.offset, c.cb) != FALSE, c.badRead);
    EXPECT_EQ(IsBadWritePtr(base + c.offset, c.cb) != FALSE, c.badWrite);
  }
  ASSERT_TRUE(VirtualFree(base, 0, MEM_RELEASE));
  EXPECT_TRUE(IsBadReadPtr(base, 1));  // released
}

}  // namespace
