// Surfaces: row order and strides, erasing at every depth, the allocation cap, device surfaces
// and their association, locking and deletion, and the engine semaphore.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/surface.h"
#include "engine_core_support.h"

using enginetest::Bitmap;

namespace {

// Runs the same 10x3 bitmap through both row orders. Size and stride come out alike; only the sign
// of lDelta and the place of pvScan0 differ.
TEST(Bitmaps, BottomUpBitmapsStartAtTheTopRowAndStepBackwards) {
  const struct {
    FLONG flags;
    bool topDown;
  } cases[] = {{0, false}, {BMF_TOPDOWN, true}};
  for (const auto& c : cases) {
    // A stride of 0 and null bits leave both to the engine, which rounds each 10-byte row up to a
    // multiple of four: 3 rows of 12 bytes make 36.
    HSURF hsurf = reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{10, 3}, 0, BMF_8BPP, c.flags, nullptr));
    ASSERT_NE(hsurf, nullptr);
    SURFOBJ* so = EngLockSurface(hsurf);
    ASSERT_NE(so, nullptr);
    BYTE* bits = static_cast<BYTE*>(so->pvBits);
    EXPECT_EQ(so->cjBits, 36u);  // rows of 10 bytes padded to 12
    EXPECT_EQ(so->lDelta, c.topDown ? 12 : -12);
    // pvScan0 is the top row of the picture. Bottom-up, that is the third row in memory, 2 * 12 =
    // 24 bytes in, and the negative lDelta walks from there back to pvBits.
    EXPECT_EQ(so->pvScan0, c.topDown ? bits : bits + 24);
    EXPECT_EQ(so->iType, STYPE_BITMAP);
    EXPECT_EQ((so->fjBitmap & BMF_TOPDOWN) != 0, c.topDown);
    for (ULONG i = 0; i < so->cjBits; ++i) ASSERT_EQ(bits[i], 0) << "engine bits start zeroed";
    // The top row in the picture is the last row in memory of a bottom-up bitmap.
    RECTL top{0, 0, 10, 1};
    ASSERT_TRUE(EngEraseSurface(so, &top, 0x5A));
    EXPECT_EQ(bits[c.topDown ? 0 : 24], 0x5A);
    EXPECT_EQ(bits[c.topDown ? 24 : 0], 0x00);
    EngUnlockSurface(so);
    EXPECT_TRUE(EngDeleteSurface(hsurf));
  }
}

// The stride of 16 is exactly 8 pixels of 2 bytes, and the surface draws straight into the local
// array, so the surface must be deleted before the array goes out of scope.
TEST(Bitmaps, CallersBitsAndStridesAreUsedAsGiven) {
  BYTE bits[2 * 16] = {};
  HSURF hsurf = reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{8, 2}, 16, BMF_16BPP, BMF_TOPDOWN | BMF_USERMEM, bits));
  ASSERT_NE(hsurf, nullptr);
  SURFOBJ* so = EngLockSurface(hsurf);
  EXPECT_EQ(so->pvBits, bits);
  EXPECT_EQ(so->lDelta, 16);
  // Right and bottom are exclusive, so this is a single pixel: the first of the second row, at
  // byte offset 16.
  RECTL second{0, 1, 1, 2};
  EngEraseSurface(so, &second, 0xBEEF);
  // A 16-bit pixel is stored low byte first, so 0xBEEF appears as EF, BE.
  EXPECT_EQ(bits[16], 0xEF);
  EXPECT_EQ(bits[17], 0xBE);
  EngUnlockSurface(so);
  EngDeleteSurface(hsurf);
}

// A row of 100 pixels at 8 bpp needs 100 bytes, so a stride of 99 is too short; -100 is refused as
// well, because direction is chosen by BMF_TOPDOWN and not by the sign. The two huge sizes fail
// differently: 0x10000 squared at 32 bpp has a valid stride but needs 2^34 bytes in total, while a
// row of 0x7FFFFFFF such pixels already exceeds what a LONG stride can hold.
TEST(Bitmaps, BadSizesFormatsAndStridesAreRefused) {
  const struct {
    SIZEL size;
    LONG stride;
    ULONG format;
    DWORD error;
  } cases[] = {
      {{0, 5}, 0, BMF_8BPP, ERROR_INVALID_PARAMETER},          {{5, -1}, 0, BMF_8BPP, ERROR_INVALID_PARAMETER},
      {{5, 5}, 0, BMF_8RLE, ERROR_INVALID_PARAMETER},          {{5, 5}, 0, 99, ERROR_INVALID_PARAMETER},
      {{100, 5}, 99, BMF_8BPP, ERROR_INVALID_PARAMETER},       {{100, 5}, -100, BMF_8BPP, ERROR_INVALID_PARAMETER},
      {{0x10000, 0x10000}, 0, BMF_32BPP, ERROR_NOT_ENOUGH_MEMORY}, {{0x7FFFFFFF, 1}, 0, BMF_32BPP, ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    // Cleared for each case, so that an error left by the previous one cannot satisfy the check
    // below.
    SetLastError(0);
    EXPECT_EQ(EngCreateBitmap(c.size, c.stride, c.format, 0, nullptr), nullptr) << c.size.cx << "x" << c.size.cy;
    EXPECT_EQ(GetLastError(), c.error) << c.size.cx << "x" << c.size.cy;
  }
}

// With a cap of 1000 bytes, 100x100 at 8 bpp (10000 bytes) fails and 10x10 (10 rows of 12, 120
// bytes) passes. The same 100x100 bitmap succeeds over the caller's own memory, since the engine
// allocates no bits for it.
TEST(Bitmaps, TheAllocationCapLimitsEngineBitsOnly) {
  QvEngineSetAllocationCap(1000);
  SetLastError(0);
  EXPECT_EQ(EngCreateBitmap(SIZEL{100, 100}, 0, BMF_8BPP, 0, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_ENOUGH_MEMORY);
  HBITMAP small = EngCreateBitmap(SIZEL{10, 10}, 0, BMF_8BPP, 0, nullptr);
  EXPECT_NE(small, nullptr);
  std::vector<BYTE> own(100 * 100);
  HBITMAP given = EngCreateBitmap(SIZEL{100, 100}, 100, BMF_8BPP, 0, own.data());
  EXPECT_NE(given, nullptr);
  // Zero lifts the cap. The setting outlives this test, so it has to be put back before other
  // tests create bitmaps; the checks above are EXPECTs, which don't return early and skip this.
  QvEngineSetAllocationCap(0);
  HBITMAP large = EngCreateBitmap(SIZEL{100, 100}, 0, BMF_8BPP, 0, nullptr);
  EXPECT_NE(large, nullptr);
  for (HBITMAP h : {small, given, large}) EngDeleteSurface(reinterpret_cast<HSURF>(h));
}

// Erasing columns 1-2 of a 4x1 bitmap: the raw bytes at each depth.
TEST(Erase, EveryDepthFillsExactlyTheRectangle) {
  // At 1 bpp the leftmost pixel is the high bit, so columns 1 and 2 are 0x40 | 0x20 = 0x60. At 4
  // bpp the high nibble comes first: column 1 is the low half of byte 0 and column 2 the high half
  // of byte 1. Wider pixels are stored low byte first.
  const struct {
    ULONG format;
    ULONG color;
    // The expected row without its padding; its length also decides how many bytes are compared.
    std::vector<BYTE> bytes;
  } cases[] = {
      {BMF_1BPP, 1, {0x60}},
      {BMF_4BPP, 0xA, {0x0A, 0xA0}},
      {BMF_8BPP, 0x5A, {0x00, 0x5A, 0x5A, 0x00}},
      {BMF_16BPP, 0x1234, {0, 0, 0x34, 0x12, 0x34, 0x12, 0, 0}},
      {BMF_24BPP, 0x123456, {0, 0, 0, 0x56, 0x34, 0x12, 0x56, 0x34, 0x12, 0, 0, 0}},
      {BMF_32BPP, 0x89ABCDEF, {0, 0, 0, 0, 0xEF, 0xCD, 0xAB, 0x89, 0xEF, 0xCD, 0xAB, 0x89, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    Bitmap bitmap(c.format, 4, 1);
    ULONG before = bitmap.so()->iUniq;
    RECTL rc{1, 0, 3, 1};
    ASSERT_TRUE(EngEraseSurface(bitmap.so(), &rc, c.color));
    const BYTE* bits = static_cast<const BYTE*>(bitmap.so()->pvScan0);
    EXPECT_EQ(std::vector<BYTE>(bits, bits + c.bytes.size()), c.bytes) << "format " << c.format;
    // iUniq has to change with the bits, because a driver that caches a surface uses it to tell
    // whether its copy is stale.
    EXPECT_NE(bitmap.so()->iUniq, before) << "format " << c.format;
  }
}

TEST(Erase, RectanglesBeyondTheBitsAreClipped) {
  for (bool topDown : {true, false}) {
    Bitmap bitmap(BMF_1BPP, 13, 3, topDown);
    RECTL huge{-1000, -1000, 1000, 1000};
    ASSERT_TRUE(EngEraseSurface(bitmap.so(), &huge, 1));
    std::vector<std::string> all(3, std::string(13, '#'));
    enginetest::expectPicture(bitmap, all, "erase_clipped");
    // Starts at column 20 of a 13-wide bitmap, so clipping leaves nothing. That counts as success,
    // and the picture must stay as it was.
    RECTL outside{20, 0, 30, 3};
    EXPECT_TRUE(EngEraseSurface(bitmap.so(), &outside, 0));
    enginetest::expectPicture(bitmap, all, "erase_outside");
  }
  EXPECT_FALSE(EngEraseSurface(nullptr, nullptr, 0));
}

// Gives each test a device of its own and deletes it afterwards, so tests must delete their
// surfaces before they end.
class DeviceSurfaces : public ::testing::Test {
 protected:
  void SetUp() override { hdev_ = qv::engine::createDevice(nullptr); }
  void TearDown() override { qv::engine::deleteDevice(hdev_); }
  HDEV hdev_ = nullptr;
};

TEST_F(DeviceSurfaces, HaveNoBitsAndTakeTheDevicesInstanceAndHooks) {
  // This value and the surface's own one below are arbitrary; the test only compares them and
  // never follows them as pointers.
  DHPDEV instance = reinterpret_cast<DHPDEV>(0x1234);
  // Set before the association, after which the locked surface reports it as dhpdev.
  qv::engine::setDeviceInstance(hdev_, instance);
  DHSURF own = reinterpret_cast<DHSURF>(0x5678);
  HSURF hsurf = EngCreateDeviceSurface(own, SIZEL{4960, 7016}, BMF_1BPP);
  ASSERT_NE(hsurf, nullptr);
  ASSERT_TRUE(EngAssociateSurface(hsurf, hdev_, HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_COPYBITS));
  EXPECT_FALSE(qv::engine::isBandingSurface(hsurf));
  ASSERT_TRUE(EngMarkBandingSurface(hsurf));
  SURFOBJ* so = EngLockSurface(hsurf);
  ASSERT_NE(so, nullptr);
  EXPECT_EQ(so->iType, STYPE_DEVICE);
  EXPECT_EQ(so->pvBits, nullptr);
  EXPECT_EQ(so->dhsurf, own);
  EXPECT_EQ(so->hdev, hdev_);
  EXPECT_EQ(so->dhpdev, instance);
  EXPECT_EQ(so->iBitmapFormat, (ULONG)BMF_1BPP);
  EXPECT_EQ(qv::engine::surfaceHooks(so), (FLONG)(HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_COPYBITS));
  EXPECT_TRUE(qv::engine::isBandingSurface(hsurf));
  // Drawing needs bits: a device surface is the driver's to draw on.
  RECTL rc{0, 0, 10, 10};
  SetLastError(0);
  EXPECT_FALSE(EngEraseSurface(so, &rc, 0));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_SUPPORTED);
  EngUnlockSurface(so);
  EXPECT_TRUE(EngDeleteSurface(hsurf));
}

// The two failures carry different codes: an unknown device is an invalid parameter, an unknown
// surface an invalid handle. That difference also proves the second code is fresh, as the last
// error isn't cleared in between.
TEST_F(DeviceSurfaces, AssociationNeedsAKnownSurfaceAndDevice) {
  HSURF hsurf = EngCreateDeviceSurface(nullptr, SIZEL{10, 10}, BMF_24BPP);
  SetLastError(0);
  EXPECT_FALSE(EngAssociateSurface(hsurf, reinterpret_cast<HDEV>(0x999), HOOK_BITBLT));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(EngAssociateSurface(reinterpret_cast<HSURF>(0x4444), hdev_, HOOK_BITBLT));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
  EXPECT_FALSE(EngMarkBandingSurface(reinterpret_cast<HSURF>(0x4444)));
  EXPECT_EQ(EngCreateDeviceSurface(nullptr, SIZEL{0, 10}, BMF_24BPP), nullptr);
  EngDeleteSurface(hsurf);
}

TEST(Surfaces, ASurfaceDeletedWhileLockedLastsUntilItsUnlock) {
  HSURF hsurf = reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{4, 4}, 0, BMF_8BPP, 0, nullptr));
  SURFOBJ* first = EngLockSurface(hsurf);
  SURFOBJ* second = EngLockSurface(hsurf);
  // Locking twice yields the same SURFOBJ, and each lock needs its own unlock.
  ASSERT_EQ(first, second);
  // Deletion succeeds at once as far as the handle goes: it can no longer be locked or deleted
  // again. The memory stays until the second of the two unlocks.
  ASSERT_TRUE(EngDeleteSurface(hsurf));
  EXPECT_EQ(EngLockSurface(hsurf), nullptr);
  EXPECT_FALSE(EngDeleteSurface(hsurf));
  // Still usable by its lockers.
  RECTL rc{0, 0, 4, 4};
  EXPECT_TRUE(EngEraseSurface(first, &rc, 3));
  EngUnlockSurface(first);
  // One lock is still held here, so the pixel written through the other pointer can be read back.
  EXPECT_EQ(qv::engine::readPixel(second, 3, 3), 3u);
  EngUnlockSurface(second);
  EXPECT_EQ(qv::engine::lookupSurface(hsurf), nullptr);
}

// The main thread takes the semaphore twice, so a second thread may enter only after two releases.
// The flags then keep that thread inside while the main thread tries a release it has no right to.
TEST(Semaphore, ReentersOnItsThreadAndHoldsOffOthers) {
  HSEMAPHORE semaphore = EngCreateSemaphore();
  ASSERT_NE(semaphore, nullptr);
  EXPECT_FALSE(QvEngineSemaphoreHeld(semaphore));
  EngAcquireSemaphore(semaphore);
  EngAcquireSemaphore(semaphore);
  EXPECT_TRUE(QvEngineSemaphoreHeld(semaphore));

  // started only says that the thread is running, not that it is already waiting; acquired is what
  // shows whether it got in.
  std::atomic<bool> started{false}, acquired{false}, release{false};
  std::thread other([&] {
    started = true;
    EngAcquireSemaphore(semaphore);
    acquired = true;
    while (!release) std::this_thread::yield();
    EngReleaseSemaphore(semaphore);
  });
  while (!started) std::this_thread::yield();
  // Whenever the other thread got here, it cannot be inside while this thread holds it.
  EXPECT_FALSE(acquired);
  EngReleaseSemaphore(semaphore);
  EXPECT_FALSE(acquired) << "one release of two leaves it held";
  EngReleaseSemaphore(semaphore);
  while (!acquired) std::this_thread::yield();
  // Held by the other thread now, so the query reports any holder, not just the calling thread.
  EXPECT_TRUE(QvEngineSemaphoreHeld(semaphore));
  EngReleaseSemaphore(semaphore);  // not the holder: ignored
  EXPECT_TRUE(QvEngineSemaphoreHeld(semaphore));
  release = true;
  // The other thread must have finished its release before the semaphore is checked as free and
  // deleted.
  other.join();
  EXPECT_FALSE(QvEngineSemaphoreHeld(semaphore));
  EngDeleteSemaphore(semaphore);
}

}  // namespace
