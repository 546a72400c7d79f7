// GetUserNameW: the size protocol and the name.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <windows.h>

#include <string>

// Checks that a missing or short buffer makes GetUserNameW fail and report the size needed,
// terminator included, so "User" needs 5. USERNAME supplies the name when set, and "User" stands
// in when it is unset.
TEST(UserName, SizeProtocolAndName) {
  unsetenv("USERNAME");
  DWORD size = 0;
  EXPECT_FALSE(GetUserNameW(nullptr, &size));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(size, 5u);
  WCHAR small[4];
  size = 4;
  EXPECT_FALSE(GetUserNameW(small, &size));
  EXPECT_EQ(size, 5u);
  WCHAR name[16];
  size = 16;
  ASSERT_TRUE(GetUserNameW(name, &size));
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(std::u16string(name), u"User");
  setenv("USERNAME", "Alice", 1);
  size = 16;
  ASSERT_TRUE(GetUserNameW(name, &size));
  EXPECT_EQ(std::u16string(name), u"Alice");
  unsetenv("USERNAME");
}
