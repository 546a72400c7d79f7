// The registry: values and their size rules, keys and their errors, access masks, the store shared
// by processes, and what a write cut short leaves readable.
#include <gtest/gtest.h>
#include <windows.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "qvtesting/machine_fixture.h"

namespace {

using Bytes = std::vector<BYTE>;

// Runs the Win32 registry calls against the fixture's machine folder and checks results, sizes and
// error codes, and then what the store file gives back. Values go in as raw bytes, so text is
// turned into its UTF-16 bytes with or without a terminator. QvRegistryForgetView recurs
// throughout: it makes the next call read the file again, so the checks after it test the disk and
// not this process's memory. Compaction and torn writes put the file into particular states first,
// often while a handle is held open across them. The last tests share one store with child
// processes.
Bytes textBytes(const std::u16string& text, bool terminator) {
  Bytes out(reinterpret_cast<const BYTE*>(text.data()), reinterpret_cast<const BYTE*>(text.data() + text.size()));
  if (terminator) out.insert(out.end(), 2, 0);
  return out;
}

// The helpers note a failure and carry on: create and open then return a null handle, and the
// ASSERT in setDword ends setDword alone, not the test that called it.
class Registry : public qvtest::MachineTest {
 protected:
  HKEY create(HKEY root, const char16_t* path, REGSAM access = KEY_ALL_ACCESS) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(root, path, 0, nullptr, 0, access, nullptr, &key, nullptr), ERROR_SUCCESS);
    return key;
  }
  HKEY open(HKEY root, const char16_t* path, REGSAM access = KEY_ALL_ACCESS) {
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(root, path, 0, access, &key), ERROR_SUCCESS);
    return key;
  }
  void setDword(HKEY key, const char16_t* name, DWORD value) {
    ASSERT_EQ(RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), sizeof value), ERROR_SUCCESS);
  }
  // Returns the error instead of checking it, since many tests expect a failure. The size passed
  // is 4, so longer data does not fit.
  LONG getDword(HKEY key, const char16_t* name, DWORD& value) {
    DWORD size = sizeof value;
    return RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
  }
  std::string storeFile() const { return machine() + "/registry/registry.dat"; }
  // Walks the indexes from 0 until a call fails, and checks that it failed for lack of items.
  // chars goes in as the buffer's size and comes back as the name's length without terminator, so
  // it is set anew each round; 256 holds the longest name, 255, and its terminator.
  std::vector<std::u16string> subkeys(HKEY key) {
    std::vector<std::u16string> names;
    WCHAR name[256];
    for (DWORD i = 0;; ++i) {
      DWORD chars = 256;
      LONG error = RegEnumKeyExW(key, i, name, &chars, nullptr, nullptr, nullptr, nullptr);
      if (error != ERROR_SUCCESS) {
        EXPECT_EQ(error, ERROR_NO_MORE_ITEMS);
        return names;
      }
      names.emplace_back(name, chars);
    }
  }
};

TEST_F(Registry, ValuesOfEveryTypeRoundTripWithTheSizeRules) {
  // Steps of 7 reach every byte value, since 7 is odd and 300 is more than 256, so zeros and high
  // bytes are both covered.
  Bytes binary(300);
  for (size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<BYTE>(i * 7);
  // Multi is built with an explicit length because the literal contains zero units: a, 0, b, c, 0
  // and the added terminator make 12 bytes.
  struct Case {
    const char16_t* name;
    DWORD type;
    Bytes data;
  } cases[] = {
      {u"None", REG_NONE, {}},
      {u"NoneBytes", REG_NONE, {1, 2, 3}},
      {u"Text", REG_SZ, textBytes(u"Hello", true)},
      {u"TextUnterminated", REG_SZ, textBytes(u"Hello", false)},  // kept without a terminator
      {u"TextEmpty", REG_SZ, textBytes(u"", true)},
      {u"Expand", REG_EXPAND_SZ, textBytes(u"%SystemRoot%\\x", true)},
      {u"Multi", REG_MULTI_SZ, textBytes(std::u16string(u"a\0bc\0", 5), true)},
      {u"Dword", REG_DWORD, {0x78, 0x56, 0x34, 0x12}},
      {u"DwordBig", REG_DWORD_BIG_ENDIAN, {0x12, 0x34, 0x56, 0x78}},
      {u"DwordShort", REG_DWORD, {1, 2}},  // stored as given
      {u"Binary", REG_BINARY, binary},
      {u"BinaryEmpty", REG_BINARY, {}},
      {u"Qword", REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8}},
      {u"OwnType", 0x4242, {9, 8, 7}},
  };
  // This one handle serves all the views below, so it has to outlive both a forgotten view and a
  // rewritten store.
  HKEY key = create(HKEY_LOCAL_MACHINE, u"Software\\Values");
  for (const Case& c : cases)
    ASSERT_EQ(RegSetValueExW(key, c.name, 0, c.type, c.data.data(), static_cast<DWORD>(c.data.size())), ERROR_SUCCESS)
        << qvtest::narrow(c.name);

  // As written, as a new process reads the store, and after the store is rewritten as a snapshot.
  const std::function<void()> views[] = {[] {}, [] { QvRegistryForgetView(); },
                                         [] { ASSERT_EQ(QvRegistryCompact(), ERROR_SUCCESS); QvRegistryForgetView(); }};
  // The order matters: the first pass reads the model as the writes left it, the second the
  // appended records, the third the snapshot. Compacting earlier would leave no appended records
  // to read.
  for (const auto& prepare : views) {
    prepare();
    for (const Case& c : cases) {
      SCOPED_TRACE(qvtest::narrow(c.name));
      DWORD size = c.data.size();
      // bytes starts at a number that is no case's size, and no data buffer is passed, so the
      // right answer can only come from the stored value.
      DWORD type = 0, bytes = 12345;
      EXPECT_EQ(RegQueryValueExW(key, c.name, nullptr, &type, nullptr, nullptr), ERROR_SUCCESS);
      EXPECT_EQ(type, c.type);
      EXPECT_EQ(RegQueryValueExW(key, c.name, nullptr, nullptr, nullptr, &bytes), ERROR_SUCCESS);
      EXPECT_EQ(bytes, size);

      // One byte longer than the value, while the call is told only size. The 0xEE at the end
      // shows an overrun, and an empty value still gets a real buffer.
      Bytes exact(size + 1, 0xEE);
      bytes = size;
      type = 0;
      EXPECT_EQ(RegQueryValueExW(key, c.name, nullptr, &type, exact.data(), &bytes), ERROR_SUCCESS);
      EXPECT_EQ(bytes, size);
      EXPECT_EQ(type, c.type);
      EXPECT_EQ(Bytes(exact.begin(), exact.begin() + size), c.data);
      EXPECT_EQ(exact[size], 0xEE) << "nothing beyond the stored bytes is written";

      // With room to spare, the call must report the stored size and not the buffer's.
      Bytes large(size + 16);
      bytes = large.size();
      EXPECT_EQ(RegQueryValueExW(key, c.name, nullptr, nullptr, large.data(), &bytes), ERROR_SUCCESS);
      EXPECT_EQ(bytes, size);

      // An empty value has no shorter buffer, and size - 1 would wrap around. For the others one
      // byte too few fails but still yields the type and the full size, so a caller can allocate
      // and ask again.
      if (size > 0) {
        Bytes shortBuffer(size - 1);
        bytes = size - 1;
        type = 0;
        EXPECT_EQ(RegQueryValueExW(key, c.name, nullptr, &type, shortBuffer.data(), &bytes), ERROR_MORE_DATA);
        EXPECT_EQ(bytes, size);
        EXPECT_EQ(type, c.type);
      }
    }
  }
  RegCloseKey(key);
}

TEST_F(Registry, ValueNamesAndTheDefaultValue) {
  HKEY key = create(HKEY_CURRENT_USER, u"Software\\Names");
  DWORD value = 0, size = sizeof value;
  EXPECT_EQ(getDword(key, u"Missing", value), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(getDword(key, nullptr, value), ERROR_FILE_NOT_FOUND) << "no default value until one is set";
  // A data buffer without a size cannot be bounded, so the call is refused for its arguments,
  // although the name is missing too.
  EXPECT_EQ(RegQueryValueExW(key, u"Missing", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), nullptr),
            ERROR_INVALID_PARAMETER);
  // Null data is accepted only with length 0. The refused X must leave nothing behind: it is
  // absent from the order checked below.
  EXPECT_EQ(RegSetValueExW(key, u"X", 0, REG_BINARY, nullptr, 4), ERROR_NOACCESS);
  EXPECT_EQ(RegSetValueExW(key, u"Empty", 0, REG_BINARY, nullptr, 0), ERROR_SUCCESS);

  // NULL and "" both name the default value.
  setDword(key, nullptr, 7);
  EXPECT_EQ(getDword(key, u"", value), ERROR_SUCCESS);
  EXPECT_EQ(value, 7u);

  // Names match case-insensitively; the first spelling stays, as does the place in the order.
  setDword(key, u"MixedCase", 1);
  setDword(key, u"Later", 2);
  setDword(key, u"MIXEDCASE", 3);
  EXPECT_EQ(getDword(key, u"mixedcase", value), ERROR_SUCCESS);
  EXPECT_EQ(value, 3u);
  // Setting MIXEDCASE replaced the data in place, so four names are expected and not five; the
  // default value shows up as an empty name, second because it was set second.
  std::vector<std::u16string> names;
  WCHAR name[64];
  for (DWORD i = 0;; ++i) {
    DWORD chars = 64;
    if (RegEnumValueW(key, i, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name, chars);
  }
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Empty", u"", u"MixedCase", u"Later"}));

  // A value set again takes its new type and size.
  EXPECT_EQ(RegSetValueExW(key, u"mixedCASE", 0, REG_SZ, reinterpret_cast<const BYTE*>(u"abc"), 8), ERROR_SUCCESS);
  DWORD type = 0;
  size = 0;
  EXPECT_EQ(RegQueryValueExW(key, u"MixedCase", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  // The 8 bytes are abc and its terminator, 4 units of 2 bytes.
  EXPECT_EQ(size, 8u);

  // Deletion ignores case as lookup does. The second try uses the original spelling to show that
  // the value itself is gone.
  EXPECT_EQ(RegDeleteValueW(key, u"LATER"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueW(key, u"Later"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(getDword(key, u"Later", value), ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
}

TEST_F(Registry, EnumValueNameAndDataBuffers) {
  HKEY key = create(HKEY_LOCAL_MACHINE, u"Software\\Enum");
  setDword(key, u"A", 1);
  Bytes long_(40, 0x5A);
  ASSERT_EQ(RegSetValueExW(key, u"LongerName", 0, REG_BINARY, long_.data(), 40), ERROR_SUCCESS);

  WCHAR name[32];
  BYTE data[64];
  DWORD chars, bytes, type;
  // Index 1 is the value set second, as values enumerate in the order they were first set. The
  // length that comes back, 10, leaves out the terminator.
  chars = 32, bytes = sizeof data, type = 0;
  ASSERT_EQ(RegEnumValueW(key, 1, name, &chars, nullptr, &type, data, &bytes), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"LongerName");
  EXPECT_EQ(chars, 10u);
  EXPECT_EQ(type, REG_BINARY);
  EXPECT_EQ(bytes, 40u);
  EXPECT_EQ(Bytes(data, data + 40), long_);

  // The name needs room for its terminator.
  chars = 10, bytes = sizeof data;
  // 10 units hold the letters of LongerName but not its terminator; 11 would do.
  EXPECT_EQ(RegEnumValueW(key, 1, name, &chars, nullptr, nullptr, data, &bytes), ERROR_MORE_DATA);
  // A short data buffer: the name is given, and the size the data needs.
  chars = 32, bytes = 39;
  EXPECT_EQ(RegEnumValueW(key, 1, name, &chars, nullptr, &type, data, &bytes), ERROR_MORE_DATA);
  EXPECT_EQ(bytes, 40u);
  EXPECT_EQ(std::u16string(name), u"LongerName");
  // No data buffer: the size alone.
  chars = 32, bytes = 0;
  EXPECT_EQ(RegEnumValueW(key, 0, name, &chars, nullptr, &type, nullptr, &bytes), ERROR_SUCCESS);
  EXPECT_EQ(bytes, 4u);
  EXPECT_EQ(type, REG_DWORD);

  chars = 32;
  // The two values have indexes 0 and 1, so 2 is the first past the end.
  EXPECT_EQ(RegEnumValueW(key, 2, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  // Index 0 exists, so this call and the next fail for their arguments alone: first no name
  // buffer, then data without a size.
  EXPECT_EQ(RegEnumValueW(key, 0, nullptr, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegEnumValueW(key, 0, name, &chars, nullptr, nullptr, data, nullptr), ERROR_INVALID_PARAMETER);
  RegCloseKey(key);
}

TEST_F(Registry, GetValueFiltersTypesAndEndsStrings) {
  // The Expand value refers to this variable, so it must be set before the queries; it is removed
  // at the end so that later tests do not see it.
  setenv("QV_REG_TEST_DIR", "C:\\Data", 1);
  HKEY key = create(HKEY_LOCAL_MACHINE, u"Software\\Get");
  struct Stored {
    const char16_t* name;
    DWORD type;
    Bytes data;
  } stored[] = {
      {u"Text", REG_SZ, textBytes(u"abc", false)},
      {u"Multi", REG_MULTI_SZ, textBytes(u"a", true)},
      {u"Dword", REG_DWORD, {1, 0, 0, 0}},
      {u"DwordShort", REG_DWORD, {1, 0}},
      {u"Binary4", REG_BINARY, {1, 2, 3, 4}},
      {u"Binary3", REG_BINARY, {1, 2, 3}},
      {u"Expand", REG_EXPAND_SZ, textBytes(u"%QV_REG_TEST_DIR%\\x %UNSET_QV_NAME%", true)},
  };
  for (const Stored& v : stored)
    ASSERT_EQ(RegSetValueExW(key, v.name, 0, v.type, v.data.data(), static_cast<DWORD>(v.data.size())), ERROR_SUCCESS);
  // type and data count only on success. RRF_RT_DWORD admits REG_DWORD and REG_BINARY, but only
  // with 4 bytes, so Binary4 passes and Binary3 does not. Text grows from 6 stored bytes to 8, and
  // Multi from 4 to 6 for the second terminator that ends the list. Flags of 0 allow no type at
  // all. stored[6] is Expand, which RRF_NOEXPAND returns as it was set.
  struct Case {
    const char16_t* name;
    DWORD flags;
    LONG result;
    DWORD type;
    Bytes data;
  } cases[] = {
      {u"Text", RRF_RT_REG_SZ, ERROR_SUCCESS, REG_SZ, textBytes(u"abc", true)},  // a terminator is added
      {u"Text", RRF_RT_REG_DWORD, ERROR_UNSUPPORTED_TYPE, 0, {}},
      {u"Multi", RRF_RT_REG_MULTI_SZ, ERROR_SUCCESS, REG_MULTI_SZ, textBytes(std::u16string(u"a\0", 2), true)},
      {u"Dword", RRF_RT_DWORD, ERROR_SUCCESS, REG_DWORD, {1, 0, 0, 0}},
      {u"DwordShort", RRF_RT_DWORD, ERROR_DATATYPE_MISMATCH, 0, {}},
      {u"Binary4", RRF_RT_DWORD, ERROR_SUCCESS, REG_BINARY, {1, 2, 3, 4}},
      {u"Binary3", RRF_RT_DWORD, ERROR_DATATYPE_MISMATCH, 0, {}},
      {u"Binary3", RRF_RT_REG_BINARY, ERROR_SUCCESS, REG_BINARY, {1, 2, 3}},
      {u"Expand", RRF_RT_REG_SZ, ERROR_SUCCESS, REG_SZ, textBytes(u"C:\\Data\\x %UNSET_QV_NAME%", true)},
      {u"Expand", RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, ERROR_SUCCESS, REG_EXPAND_SZ, stored[6].data},
      {u"Expand", RRF_RT_REG_EXPAND_SZ, ERROR_INVALID_PARAMETER, 0, {}},
      {u"Missing", RRF_RT_ANY, ERROR_FILE_NOT_FOUND, 0, {}},
      {u"Text", 0, ERROR_INVALID_PARAMETER, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(qvtest::narrow(c.name) + " " + std::to_string(c.flags));
    DWORD type = 0, size = 0;
    // Asked here through the root key and a path, below through the open key with a null path;
    // both routes must give the same answer.
    ASSERT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, u"Software\\Get", c.name, c.flags, &type, nullptr, &size), c.result);
    // Failed cases have nothing to compare. The size - 1 below relies on each successful case
    // holding at least one byte.
    if (c.result != ERROR_SUCCESS) continue;
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(size, c.data.size());
    Bytes buffer(size);
    DWORD shortSize = size - 1;
    // One byte too few is refused, and shortSize is raised to the full need, with added
    // terminators and expanded text counted in.
    EXPECT_EQ(RegGetValueW(key, nullptr, c.name, c.flags, nullptr, buffer.data(), &shortSize), ERROR_MORE_DATA);
    EXPECT_EQ(shortSize, size);
    EXPECT_EQ(RegGetValueW(key, nullptr, c.name, c.flags, nullptr, buffer.data(), &size), ERROR_SUCCESS);
    EXPECT_EQ(buffer, c.data);
  }
  // The 0xEE bytes show that RRF_ZEROONFAILURE clears the buffer even when the value does not
  // exist.
  Bytes zeroed(4, 0xEE);
  DWORD size = 4;
  EXPECT_EQ(RegGetValueW(key, nullptr, u"Missing", RRF_RT_ANY | RRF_ZEROONFAILURE, nullptr, zeroed.data(), &size),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(zeroed, Bytes(4, 0));
  RegCloseKey(key);
  unsetenv("QV_REG_TEST_DIR");
}

TEST_F(Registry, KeysAreCreatedWithTheirParentsAndOpenedByAnyCase) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  // One call makes the missing levels of the path; the disposition speaks of the last of them.
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Maker\\Product\\Settings", 0, nullptr,
                            REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  setDword(key, u"Level", 3);
  RegCloseKey(key);
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE) << "a closed handle";

  // The same path in another case and with a trailing backslash has to find the key, not make a
  // second one. Asking for a volatile key is no obstacle when the key is already there.
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\maker\\product\\settings\\", 0, nullptr,
                            REG_OPTION_VOLATILE, KEY_READ, nullptr, &key, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  DWORD value = 0;
  EXPECT_EQ(getDword(key, u"level", value), ERROR_SUCCESS);
  EXPECT_EQ(value, 3u);
  RegCloseKey(key);

  HKEY parent = open(HKEY_LOCAL_MACHINE, u"software\\MAKER");
  EXPECT_EQ(subkeys(parent), std::vector<std::u16string>{u"Product"}) << "names keep the case of creation";
  // A null path gives a second handle to the parent itself, which is closed on its own.
  HKEY same = open(parent, nullptr);
  EXPECT_EQ(subkeys(same), std::vector<std::u16string>{u"Product"});
  RegCloseKey(same);
  ASSERT_EQ(RegOpenKeyW(parent, u"Product\\Settings", &key), ERROR_SUCCESS);
  RegCloseKey(key);
  ASSERT_EQ(RegCreateKeyW(parent, u"Other", &key), ERROR_SUCCESS);
  RegCloseKey(key);
  RegCloseKey(parent);

  std::u16string longName = u"Software\\" + std::u16string(256, u'n');  // names stop at 255 characters
  // Each row is opened before it is created, so Missing must fail to open while it does not exist
  // yet. A leading backslash and a name of 256 units are refused by both calls.
  struct Failure {
    const char16_t* path;
    LONG open;
    LONG create;
  } failures[] = {
      {u"Software\\Maker\\Missing", ERROR_FILE_NOT_FOUND, ERROR_SUCCESS},
      {u"\\Software", ERROR_BAD_PATHNAME, ERROR_BAD_PATHNAME},
      {longName.c_str(), ERROR_INVALID_PARAMETER, ERROR_INVALID_PARAMETER},
  };
  for (const Failure& f : failures) {
    // A start value other than null gives the check below its meaning: a failed open has to clear
    // the handle.
    key = reinterpret_cast<HKEY>(1);
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, f.path, 0, KEY_READ, &key), f.open);
    if (f.open != ERROR_SUCCESS) {
      EXPECT_EQ(key, nullptr);
    }
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, f.path, 0, nullptr, 0, KEY_READ, nullptr, &key, nullptr), f.create);
    if (f.create == ERROR_SUCCESS) RegCloseKey(key);
  }
  EXPECT_EQ(RegOpenKeyExW(reinterpret_cast<HKEY>(0x1234), u"Software", 0, KEY_READ, &key), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(reinterpret_cast<HKEY>(0x1234)), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
}

TEST_F(Registry, SubkeysEnumerateInNameOrder) {
  HKEY key = create(HKEY_CURRENT_USER, u"Software\\Order");
  // Created out of order, so that creation order cannot pass for name order. The comparison
  // ignores case: by plain code units Beta would come before alpha2. ALPHA comes before alpha2
  // because it is its beginning.
  for (const char16_t* name : {u"gamma", u"Beta", u"alpha2", u"ALPHA"}) RegCloseKey(create(key, name));
  EXPECT_EQ(subkeys(key), (std::vector<std::u16string>{u"ALPHA", u"alpha2", u"Beta", u"gamma"}));

  WCHAR name[8];
  DWORD chars = 5;  // "alpha2" needs 7 with its terminator
  EXPECT_EQ(RegEnumKeyExW(key, 1, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  // This call takes the size of the whole buffer, so 6 units are too few for the 6 letters of
  // alpha2 and 7 are enough.
  EXPECT_EQ(RegEnumKeyW(key, 1, name, 6), ERROR_MORE_DATA);
  EXPECT_EQ(RegEnumKeyW(key, 1, name, 7), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"alpha2");
  // Starts with an x so that the check can tell whether an empty class name was written over it.
  WCHAR keyClass[4] = {u'x'};
  DWORD classChars = 4;
  FILETIME written = {};
  chars = 8;
  // Index 3 is gamma, 5 units and a terminator in a buffer of 8.
  EXPECT_EQ(RegEnumKeyExW(key, 3, name, &chars, nullptr, keyClass, &classChars, &written), ERROR_SUCCESS);
  EXPECT_EQ(classChars, 0u);
  EXPECT_EQ(keyClass[0], 0);
  // The present time in FILETIME ticks needs more than 32 bits, so a time that was filled in has a
  // high half other than zero.
  EXPECT_NE(written.dwHighDateTime, 0u);
  EXPECT_EQ(RegEnumKeyW(key, 4, name, 8), ERROR_NO_MORE_ITEMS);
  RegCloseKey(key);
}

TEST_F(Registry, QueryInfoKeyGivesCountsAndLongestNames) {
  HKEY key = create(HKEY_LOCAL_MACHINE, u"Software\\Info");
  // Subkeys and values come in pairs of unequal length, so a maximum taken from the wrong one
  // shows: AMuchLongerName has 15 units, LongValueName 13, and its 100 data bytes exceed the 4 of
  // V.
  RegCloseKey(create(key, u"Short"));
  RegCloseKey(create(key, u"AMuchLongerName"));
  setDword(key, u"V", 1);
  Bytes data(100, 1);
  ASSERT_EQ(RegSetValueExW(key, u"LongValueName", 0, REG_BINARY, data.data(), 100), ERROR_SUCCESS);
  // maxClass starts at 9, so the 0 expected of it must have been written by the call.
  DWORD subkeyCount = 0, maxSubkey = 0, maxClass = 9, valueCount = 0, maxName = 0, maxData = 0;
  FILETIME written = {};
  ASSERT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeyCount, &maxSubkey, &maxClass, &valueCount,
                             &maxName, &maxData, nullptr, &written),
            ERROR_SUCCESS);
  EXPECT_EQ(subkeyCount, 2u);
  // Name lengths are given without the terminator; a caller that sizes a buffer from them has to
  // add one.
  EXPECT_EQ(maxSubkey, 15u);
  EXPECT_EQ(maxClass, 0u);
  EXPECT_EQ(valueCount, 2u);
  EXPECT_EQ(maxName, 13u);
  EXPECT_EQ(maxData, 100u);
  EXPECT_NE(written.dwHighDateTime, 0u);
  RegCloseKey(key);
}

TEST_F(Registry, DeletingKeys) {
  HKEY key = create(HKEY_LOCAL_MACHINE, u"Software\\Tree\\Branch\\Leaf");
  // With a value in Leaf, the deletion below shows that only subkeys hold a key back, not values.
  setDword(key, u"V", 1);
  RegCloseKey(key);
  HKEY tree = open(HKEY_LOCAL_MACHINE, u"Software\\Tree");
  EXPECT_EQ(RegDeleteKeyW(tree, u"Branch"), ERROR_ACCESS_DENIED) << "a key with subkeys stays";
  EXPECT_EQ(RegDeleteKeyW(tree, u"Missing"), ERROR_FILE_NOT_FOUND);
  // A path of several levels removes its last key alone. With Leaf gone, Branch has no subkeys and
  // can be deleted next.
  EXPECT_EQ(RegDeleteKeyW(tree, u"branch\\LEAF"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyW(tree, u"Branch"), ERROR_SUCCESS);
  EXPECT_EQ(RegOpenKeyExW(tree, u"Branch", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u""), ERROR_ACCESS_DENIED) << "a root key stays";

  // RegDeleteTreeW takes a key with everything below it, or empties a key.
  RegCloseKey(create(tree, u"A\\B\\C"));
  RegCloseKey(create(tree, u"D"));
  setDword(tree, u"TreeValue", 1);
  // Takes B and C along with A. The second try finds nothing, and D beside it is untouched.
  EXPECT_EQ(RegDeleteTreeW(tree, u"A"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteTreeW(tree, u"A"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(subkeys(tree), std::vector<std::u16string>{u"D"});
  // With a null path the contents go, D and TreeValue alike, but the key stays, so the same handle
  // can still be queried. The counters start at 9 so that zeros must come from the call.
  EXPECT_EQ(RegDeleteTreeW(tree, nullptr), ERROR_SUCCESS);
  DWORD subkeyCount = 9, valueCount = 9;
  EXPECT_EQ(RegQueryInfoKeyW(tree, nullptr, nullptr, nullptr, &subkeyCount, nullptr, nullptr, &valueCount, nullptr,
                             nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(subkeyCount, 0u);
  EXPECT_EQ(valueCount, 0u);
  RegCloseKey(tree);
}

TEST_F(Registry, AccessMasksGuardEachOperation) {
  RegCloseKey(create(HKEY_LOCAL_MACHINE, u"Software\\Guarded"));
  HKEY full = open(HKEY_LOCAL_MACHINE, u"Software\\Guarded");
  setDword(full, u"V", 1);
  RegCloseKey(full);
  // Each row gives an access mask and the results expected of setting a value, reading or
  // enumerating values, listing subkeys and creating one. The broad masks must act like the
  // specific ones: GENERIC_READ like KEY_READ, and MAXIMUM_ALLOWED like KEY_ALL_ACCESS.
  struct Case {
    REGSAM access;
    LONG set, query, enumKeys, createSub;
  } cases[] = {
      {KEY_READ, ERROR_ACCESS_DENIED, ERROR_SUCCESS, ERROR_SUCCESS, ERROR_ACCESS_DENIED},
      {KEY_WRITE, ERROR_SUCCESS, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED, ERROR_SUCCESS},
      {KEY_QUERY_VALUE, ERROR_ACCESS_DENIED, ERROR_SUCCESS, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED},
      {KEY_SET_VALUE, ERROR_SUCCESS, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED},
      {KEY_ALL_ACCESS, ERROR_SUCCESS, ERROR_SUCCESS, ERROR_SUCCESS, ERROR_SUCCESS},
      {GENERIC_READ, ERROR_ACCESS_DENIED, ERROR_SUCCESS, ERROR_SUCCESS, ERROR_ACCESS_DENIED},
      {MAXIMUM_ALLOWED, ERROR_SUCCESS, ERROR_SUCCESS, ERROR_SUCCESS, ERROR_SUCCESS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.access);
    HKEY key = open(HKEY_LOCAL_MACHINE, u"Software\\Guarded", c.access);
    DWORD one = 1, value;
    EXPECT_EQ(RegSetValueExW(key, u"V", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4), c.set);
    // No value is called Nothing. With the right to set values the call gets as far as looking for
    // it; without that right it is refused first. V stays for the checks that follow either way.
    EXPECT_EQ(RegDeleteValueW(key, u"Nothing"), c.set == ERROR_SUCCESS ? ERROR_FILE_NOT_FOUND : c.set);
    EXPECT_EQ(getDword(key, u"V", value), c.query);
    WCHAR name[16];
    DWORD chars = 16;
    EXPECT_EQ(RegEnumValueW(key, 0, name, &chars, nullptr, nullptr, nullptr, nullptr), c.query);
    // Guarded has no subkeys at this point, so a permitted listing ends at once with
    // ERROR_NO_MORE_ITEMS.
    EXPECT_EQ(RegEnumKeyW(key, 0, name, 16), c.enumKeys == ERROR_SUCCESS ? ERROR_NO_MORE_ITEMS : c.enumKeys);
    HKEY sub = nullptr;
    EXPECT_EQ(RegCreateKeyExW(key, u"Sub", 0, nullptr, 0, KEY_READ, nullptr, &sub, nullptr), c.createSub);
    // Sub has to go before the next row, which again expects a key without subkeys.
    if (sub) {
      RegCloseKey(sub);
      EXPECT_EQ(RegDeleteKeyW(key, u"Sub"), ERROR_SUCCESS);
    }
    RegCloseKey(key);
  }
}

TEST_F(Registry, HandleToADeletedKeyAnswersKeyDeleted) {
  HKEY held = create(HKEY_LOCAL_MACHINE, u"Software\\Gone\\Child");
  setDword(held, u"V", 1);
  // Child goes with its parent although a handle to it is still open.
  ASSERT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"Software\\Gone"), ERROR_SUCCESS);
  RegCloseKey(create(HKEY_LOCAL_MACHINE, u"Software\\Gone\\Child"));  // a new key of the same name

  DWORD value = 0;
  HKEY sub;
  // The handle must not slip over to the new Child of the same name. If it did, the missing V
  // would answer ERROR_FILE_NOT_FOUND instead.
  EXPECT_EQ(getDword(held, u"V", value), ERROR_KEY_DELETED);
  EXPECT_EQ(RegSetValueExW(held, u"V", 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), 4), ERROR_KEY_DELETED);
  // A missing name buffer is reported ahead of the deleted key, so the arguments are checked
  // first.
  EXPECT_EQ(RegEnumKeyW(held, 0, nullptr, 0), ERROR_INVALID_PARAMETER);
  WCHAR name[8];
  EXPECT_EQ(RegEnumKeyW(held, 0, name, 8), ERROR_KEY_DELETED);
  EXPECT_EQ(RegCreateKeyExW(held, u"X", 0, nullptr, 0, KEY_READ, nullptr, &sub, nullptr), ERROR_KEY_DELETED);
  // The handle outlives its key and is closed in the usual way.
  EXPECT_EQ(RegCloseKey(held), ERROR_SUCCESS);
}

TEST_F(Registry, EachMachineHasItsOwnRegistry) {
  HKEY key = create(HKEY_LOCAL_MACHINE, u"Software\\PerMachine");
  setDword(key, u"V", 1);
  std::string first = machine();
  // QV_MACHINE selects the machine and is followed even when it changes in mid-test, so setting it
  // moves this process to a second, empty registry.
  std::string second = qvtest::makeMachineFolder();
  setenv("QV_MACHINE", second.c_str(), 1);
  HKEY other;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\PerMachine", 0, KEY_READ, &other), ERROR_FILE_NOT_FOUND);
  DWORD value = 0;
  EXPECT_EQ(getDword(key, u"V", value), ERROR_INVALID_HANDLE) << "a handle belongs to its machine";
  RegCloseKey(create(HKEY_LOCAL_MACHINE, u"Software\\OnlyHere"));
  setenv("QV_MACHINE", first.c_str(), 1);
  // Back on the first machine the handle works again: being refused on the other one did not close
  // it.
  EXPECT_EQ(getDword(key, u"V", value), ERROR_SUCCESS);
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\OnlyHere", 0, KEY_READ, &other), ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
  qvtest::removeTree(second);
}

TEST_F(Registry, ASnapshotKeepsEverythingAndOpenHandles) {
  HKEY key = create(HKEY_CURRENT_USER, u"Software\\Snap\\Deep");
  // Names run from VA0 to VZ0 and go on with VA1: 27 gives VB1 and 49 gives VX1.
  auto name = [](DWORD i) { return u"V" + std::u16string(1, char16_t(u'A' + i % 26)) + char16_t(u'0' + i / 26); };
  for (DWORD i = 0; i < 50; ++i) setDword(key, name(i).c_str(), i);
  // Deletes 0, 3, up to 48, which is 17 of the 50 and leaves 33. VA0 is among them and VB0, number
  // 1, is not; the checks after the snapshot use these two.
  for (DWORD i = 0; i < 50; i += 3) RegDeleteValueW(key, name(i).c_str());
  // A key made and deleted again leaves only dead records, which the snapshot must drop without
  // bringing Removed back.
  RegCloseKey(create(HKEY_CURRENT_USER, u"Software\\Snap\\Removed"));
  ASSERT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Snap\\Removed"), ERROR_SUCCESS);
  DWORD before = 0;
  ASSERT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &before, nullptr, nullptr,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(QvRegistryCompact(), ERROR_SUCCESS);
  // Without this the checks would read the model the snapshot was written from, not the snapshot.
  QvRegistryForgetView();
  DWORD after = 0, value = 0;
  ASSERT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &after, nullptr, nullptr,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(after, before);
  EXPECT_EQ(getDword(key, u"VB0", value), ERROR_SUCCESS);
  EXPECT_EQ(value, 1u);
  EXPECT_EQ(getDword(key, u"VA0", value), ERROR_FILE_NOT_FOUND);
  HKEY snap = open(HKEY_CURRENT_USER, u"Software\\Snap");
  EXPECT_EQ(subkeys(snap), std::vector<std::u16string>{u"Deep"});
  // Keys made after the snapshot get new ids: the old handle still names its own key.
  RegCloseKey(create(snap, u"Newer"));
  EXPECT_EQ(getDword(key, u"VB0", value), ERROR_SUCCESS);
  RegCloseKey(snap);
  RegCloseKey(key);
}

TEST_F(Registry, AWriteCutShortLosesNothingStoredBefore) {
  HKEY key = create(HKEY_LOCAL_MACHINE, u"Software\\Torn");
  for (DWORD i = 0; i < 5; ++i) setDword(key, (u"Kept" + std::u16string(1, char16_t(u'0' + i))).c_str(), i);
  // The next record would be 8 + 13 + 10 + 2 * 4 + 4 bytes; cut it at every kind of place.
  for (DWORD cut : {0u, 1u, 4u, 8u, 9u, 30u, 42u}) {
    SCOPED_TRACE(cut);
    // Of the 43 bytes, 0 writes none, 1 stops inside the length, 4 before the checksum, 8 before
    // the payload, 9 after the op, 30 one byte short of the name's end, and 42 lacks only the last
    // data byte.
    QvRegistryTearNextWrite(cut);
    DWORD lost = 99;
    EXPECT_EQ(RegSetValueExW(key, u"Lost", 0, REG_DWORD, reinterpret_cast<BYTE*>(&lost), 4), ERROR_REGISTRY_IO_FAILED);
    // The failed write did not change the view, so only a new read makes the store deal with the
    // remains in the file.
    QvRegistryForgetView();
    DWORD value = 0;
    for (DWORD i = 0; i < 5; ++i) {
      EXPECT_EQ(getDword(key, (u"Kept" + std::u16string(1, char16_t(u'0' + i))).c_str(), value), ERROR_SUCCESS);
      EXPECT_EQ(value, i);
    }
    // Even with 42 of its 43 bytes on disk, the value must not appear at all.
    EXPECT_EQ(getDword(key, u"Lost", value), ERROR_FILE_NOT_FOUND);
    // The next write replaces the remains, and what follows it reads back.
    setDword(key, u"After", cut);
    QvRegistryForgetView();
    // After is found only if it directly follows whole records: had the remains stayed in front of
    // it, reading would have stopped there.
    EXPECT_EQ(getDword(key, u"After", value), ERROR_SUCCESS);
    EXPECT_EQ(value, cut);
  }
  RegCloseKey(key);
}

TEST_F(Registry, AStoreTruncatedInsideARecordReadsUpToTheLastWholeOne) {
  HKEY key = create(HKEY_LOCAL_MACHINE, u"Software\\Cut");
  setDword(key, u"First", 1);
  setDword(key, u"Second", 2);
  struct stat st;
  ASSERT_EQ(stat(storeFile().c_str(), &st), 0);
  // Second is the last record, 8 + 13 + 10 + 12 + 4 = 47 bytes. Without the last 3, its frame
  // still announces 39 payload bytes but only 36 are there, so reading stops before it.
  ASSERT_EQ(truncate(storeFile().c_str(), st.st_size - 3), 0);
  QvRegistryForgetView();
  DWORD value = 0;
  EXPECT_EQ(getDword(key, u"First", value), ERROR_SUCCESS);
  EXPECT_EQ(getDword(key, u"Second", value), ERROR_FILE_NOT_FOUND);
  // This write has to cut off the 44 bytes left of Second first, or Third would lie behind them
  // where reading never arrives.
  setDword(key, u"Third", 3);
  QvRegistryForgetView();
  EXPECT_EQ(getDword(key, u"First", value), ERROR_SUCCESS);
  EXPECT_EQ(getDword(key, u"Third", value), ERROR_SUCCESS);
  EXPECT_EQ(value, 3u);
  RegCloseKey(key);
}

TEST_F(Registry, AStaleTemporaryFileBesideTheStoreIsIgnored) {
  HKEY key = create(HKEY_LOCAL_MACHINE, u"Software\\Stale");
  setDword(key, u"V", 5);
  // A snapshot cut short leaves a partial temporary file and the store as it was.
  QvRegistryTearNextWrite(20);
  // 20 bytes are half of the 40-byte header. The call fails before the rename, so the store still
  // holds V.
  EXPECT_EQ(QvRegistryCompact(), ERROR_REGISTRY_IO_FAILED);
  EXPECT_EQ(access((machine() + "/registry/registry.tmp").c_str(), F_OK), 0);
  QvRegistryForgetView();
  DWORD value = 0;
  EXPECT_EQ(getDword(key, u"V", value), ERROR_SUCCESS);
  EXPECT_EQ(value, 5u);
  // Junk in its place does no harm either, and the next snapshot replaces it.
  FILE* junk = fopen((machine() + "/registry/registry.tmp").c_str(), "wb");
  // Begins with the store's own magic, so a reader that took this file by mistake would not turn
  // it down at the first bytes.
  fputs("QVREG01\nnot a store at all", junk);
  fclose(junk);
  QvRegistryForgetView();
  EXPECT_EQ(getDword(key, u"V", value), ERROR_SUCCESS);
  setDword(key, u"W", 6);
  // The temporary file is truncated when it is opened, so none of the junk can end up in the new
  // store.
  ASSERT_EQ(QvRegistryCompact(), ERROR_SUCCESS);
  QvRegistryForgetView();
  EXPECT_EQ(getDword(key, u"W", value), ERROR_SUCCESS);
  EXPECT_EQ(value, 6u);
  RegCloseKey(key);
}

TEST_F(Registry, AnUnreadableStoreIsSetAsideNotOverwritten) {
  // No registry call has run yet, so the test makes the folder itself.
  ASSERT_EQ(mkdir((machine() + "/registry").c_str(), 0755), 0);
  FILE* junk = fopen(storeFile().c_str(), "wb");
  fputs("not a registry store", junk);
  fclose(junk);
  HKEY key;
  // The 20 bytes are too few for a header, so a read sees an empty registry and leaves the file
  // where it is. Moving it aside waits for the first change, the create below.
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  key = create(HKEY_LOCAL_MACHINE, u"Software\\Fresh");
  setDword(key, u"V", 1);
  EXPECT_EQ(RegFlushKey(key), ERROR_SUCCESS);
  EXPECT_EQ(RegFlushKey(reinterpret_cast<HKEY>(0x1234)), ERROR_INVALID_HANDLE);
  QvRegistryForgetView();
  DWORD value = 0;
  EXPECT_EQ(getDword(key, u"V", value), ERROR_SUCCESS);
  FILE* aside = fopen((machine() + "/registry/registry.unreadable").c_str(), "rb");
  ASSERT_NE(aside, nullptr);
  char text[32] = {};
  // The old file was renamed and not rewritten, so its text must come back whole; the buffer has
  // room for its 20 characters.
  EXPECT_NE(fgets(text, sizeof text, aside), nullptr);
  fclose(aside);
  EXPECT_STREQ(text, "not a registry store");
  RegCloseKey(key);
}

// Adds a program that reaches the same store from a process of its own. Each start must be paired
// with a finish, which also closes the process and thread handles.
class RegistryProcesses : public Registry {
 protected:
  void SetUp() override {
    Registry::SetUp();
    installBuilt("REGCHILD.EXE", "C:\\Tools");
  }
  // Starts the child program with arguments; the caller waits with finish().
  PROCESS_INFORMATION start(const std::u16string& arguments) {
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    // CreateProcessW may write into the command line it is given, so it gets a string of its own
    // and not a literal.
    std::u16string line = u"\"C:\\Tools\\REGCHILD.EXE\" " + arguments;
    EXPECT_TRUE(CreateProcessW(u"C:\\Tools\\REGCHILD.EXE", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &startup, &process))
        << GetLastError();
    return process;
  }
  DWORD finish(PROCESS_INFORMATION& process) {
    // Should the exit code not be readable, 0xDEAD keeps the result from looking like the 0 the
    // tests expect.
    DWORD code = 0xDEAD;
    EXPECT_EQ(WaitForSingleObject(process.hProcess, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(GetExitCodeProcess(process.hProcess, &code));
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
  }
};

TEST_F(RegistryProcesses, ASecondProcessReadsWhatTheFirstWrote) {
  HKEY key = create(HKEY_LOCAL_MACHINE, u"Software\\QvRegTest");
  Bytes text = textBytes(u"from the parent", true);
  ASSERT_EQ(RegSetValueExW(key, u"In", 0, REG_EXPAND_SZ, text.data(), static_cast<DWORD>(text.size())), ERROR_SUCCESS);
  setDword(key, u"Number", 41);
  PROCESS_INFORMATION child = start(u"copy");
  // The child has ended before its results are read below, so the checks do not race with it.
  EXPECT_EQ(finish(child), 0u);
  // And this process sees what the child wrote, through the handle it held all along.
  DWORD type = 0, value = 0;
  Bytes out(64);
  DWORD size = out.size();
  ASSERT_EQ(RegQueryValueExW(key, u"Out", nullptr, &type, out.data(), &size), ERROR_SUCCESS);
  // The type must come through both processes, and the text must come back unexpanded, as a plain
  // query returns what was stored.
  EXPECT_EQ(type, REG_EXPAND_SZ);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + size), text);
  EXPECT_EQ(getDword(key, u"NumberOut", value), ERROR_SUCCESS);
  // 42 and not 41 shows that the child worked from the number it read here.
  EXPECT_EQ(value, 42u);
  RegCloseKey(key);
}

TEST_F(RegistryProcesses, TwoProcessesWritingAtOnceLoseNothing) {
  PROCESS_INFORMATION first = start(u"write First 1000");
  // Both are started before either is waited for, so their writes can overlap. The prefixes keep
  // the names apart, so a missing value is a lost write and not one replaced by the other process.
  PROCESS_INFORMATION second = start(u"write Second 1000");
  EXPECT_EQ(finish(first), 0u);
  EXPECT_EQ(finish(second), 0u);
  HKEY key = open(HKEY_CURRENT_USER, u"Software\\QvRegTest\\Shared", KEY_READ);
  DWORD count = 0;
  ASSERT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr, nullptr,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  // Two times 1000. A process that appended at an outdated end of the file would overwrite the
  // other's records, and the count would fall short.
  EXPECT_EQ(count, 2000u);
  for (const char* prefix : {"First", "Second"}) {
    for (DWORD i = 0; i < 1000; ++i) {
      char name[32];
      // Four digits with leading zeros, First0000 to First0999, which has to match the names the
      // child writes.
      snprintf(name, sizeof name, "%s%04lu", prefix, static_cast<unsigned long>(i));
      DWORD value = 0xFFFF;
      ASSERT_EQ(getDword(key, qvtest::wide(name).c_str(), value), ERROR_SUCCESS) << name;
      // Each name must carry its own number, which catches data mixed up between records even when
      // the count is right.
      ASSERT_EQ(value, i) << name;
    }
  }
  RegCloseKey(key);
  QvRegistryForgetView();
  key = open(HKEY_CURRENT_USER, u"Software\\QvRegTest\\Shared", KEY_READ);
  ASSERT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr, nullptr,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(count, 2000u) << "as read afresh from the store";
  RegCloseKey(key);
}

TEST_F(RegistryProcesses, AKeyDeletedByAnotherProcessAnswersKeyDeleted) {
  HKEY held = create(HKEY_LOCAL_MACHINE, u"Software\\QvRegTest\\Doomed\\Inner");
  setDword(held, u"V", 1);
  PROCESS_INFORMATION child = start(u"delete");
  EXPECT_EQ(finish(child), 0u);
  DWORD value = 0;
  // This process last saw Inner alive. The call has to read the other process's change first and
  // then report the key as gone, not just the value as missing.
  EXPECT_EQ(getDword(held, u"V", value), ERROR_KEY_DELETED);
  EXPECT_EQ(RegCloseKey(held), ERROR_SUCCESS);
  HKEY key;
  // The parent Doomed must be gone as well, not only the Inner key that was held.
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\QvRegTest\\Doomed", 0, KEY_READ, &key),
            ERROR_FILE_NOT_FOUND);
}

}  // namespace
