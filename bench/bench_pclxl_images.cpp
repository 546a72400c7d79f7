// Times the image writer: PackBits over a 600 dpi A4 page of 1-bit text-like rows, the whole page through
// the writer, and JPEG over a 24-bit photo. Output is discarded; the best of the repeats is printed.
#include <pclxl/config.h>
#include <pclxl/drawing.h>
#include <pclxl/encoder.h>
#include <pclxl/images.h>

#include <common/pool.h>
#include <settings/defaults.h>
#include <settings/model.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace {

// Builds one driver device in memory, then times three workloads and prints a line for each. The
// page and the photo are generated before their timed runs, so their cost stays out of the
// figures. Both writer runs share the device, and g_jpeg changes what itemService hands to the
// driver between them, so the 1-bit runs must finish before main sets the flag.
constexpr LONG kPageWidth = 4960;   // A4 at 600 dpi
constexpr LONG kPageHeight = 7016;
constexpr LONG kPhotoWidth = 1800;
constexpr LONG kPhotoHeight = 1200;

CoreOptions g_options;
BOOL g_jpeg = FALSE;

// Model items with the compression selector of the core options set to JPEG when asked.
const void* itemService(const DriverInstance* pInstance, const ModelRecord* pModel, INT item) {
  // The caller receives the address of a pointer to the options, so both this pointer and
  // g_options need static lifetime to outlast the call.
  static const CoreOptions* s_pointer;
  // The flag is tested on each call, so main can switch compression after the device has been
  // built. Other items still come from the model tables.
  if (item != MODEL_ITEM_CORE_OPTIONS || !g_jpeg) return CfgGetModelItemService(pInstance, pModel, item);
  g_options = ModelCoreOptions;
  g_options.compressionIndex = XL_METHOD_JPEG;
  s_pointer = &g_options;
  return &s_pointer;
}

// A device of model 0 whose streams discard what they are given.
struct BenchDevice {
  std::vector<BYTE> instanceBytes = std::vector<BYTE>(sizeof(DriverInstance));
  std::vector<BYTE> defaults = std::vector<BYTE>(DEVMODE_TOTAL_SIZE);
  XlDevice* device = nullptr;

  BenchDevice() {
    // PoolAlloc returns NULL until the pool is set up, so this has to precede the allocation of
    // the device block.
    PoolInit();
    DriverInstance* p = instance();
    std::memset(p, 0, sizeof(*p));
    p->dwMagic = DRIVER_INSTANCE_MAGIC;
    p->cbHeader = DRIVER_INSTANCE_HEADER_SIZE;
    p->pModel = ModelTableData.aEntries[0].pRecord;
    p->pszModelName = ModelTableData.aEntries[0].szName;
    p->cbDocumentPart = DEVMODE_DOCUMENT_END;
    p->cbModelBlockOffset = DEVMODE_MODEL_BLOCK_OFFSET;
    p->cbDevmodeTotal = DEVMODE_TOTAL_SIZE;
    p->pfnGetModelItem = itemService;
    p->pfnLocateSetting = CfgGetSettingLocator;
    p->pDefaultDevmode = reinterpret_cast<DriverDevmode*>(defaults.data());
    // The default devmode and the device block size are both worked out from the instance, so its
    // fields are filled in first.
    CfgBuildDefaultDevmode(p, 0, nullptr, nullptr);
    DWORD cb = XlDeviceBlockSize(p);
    device = static_cast<XlDevice*>(PoolAlloc(cb));
    std::memset(device, 0, cb);
    XlDeviceInitHeader(device, p, nullptr);
    XlDevicePrivate& c = device->core;
    c.binding.dwState = SPL_STATE_NONE;
    XlStreamOpen(&c.mainStream, device, FALSE, 1);
    c.mainStream.fDiscard = TRUE;
    XlStreamSetCapacity(&c.jpegStream, 32 * 1024);
    XlStreamOpen(&c.jpegStream, device, FALSE, 1);
    XlStreamOpenFrame(&c.jpegStream, 0);
    c.jpegStream.fDiscard = TRUE;
    XlEncoderInit(&c.encoder, device);
    XlEncoderStartDoc(&c.encoder, 0);
    XlJpegSetup(device);
  }
  ~BenchDevice() {
    // The encoder and both streams live inside the device block, so what they hold is released
    // before the block itself goes back to the pool.
    XlJpegRelease(device);
    XlEncoderFree(&device->core.encoder);
    for (XlStream* s : {&device->core.mainStream, &device->core.jpegStream}) XlStreamFreeBuffer(s);
    PoolFree(device);
  }
  DriverInstance* instance() { return reinterpret_cast<DriverInstance*>(instanceBytes.data()); }
};

// Lines of "text": runs of black and white along rows, blank lines between.
std::vector<BYTE> textPage(LONG stride) {
  std::vector<BYTE> bits(size_t(stride) * kPageHeight, 0xFF);
  std::mt19937 rng(42);
  // Bands of 50 printed rows start every 100 rows, from 300 to 6600, which gives 64 bands and
  // leaves the last row written at 6649. The fixed seed makes the page the same on every run, so
  // timings can be compared.
  for (LONG y = 300; y + 60 < kPageHeight - 300; y += 100)
    for (LONG line = 0; line < 50; ++line) {
      BYTE* row = bits.data() + size_t(y + line) * size_t(stride);
      // About two bytes in three stay white, which mixes repeat runs with literal bytes. The 40
      // bytes left alone at each side are margins of 320 pixels.
      for (LONG x = 40; x < stride - 40; ++x) row[x] = rng() % 3 ? 0xFF : BYTE(rng());
    }
  return bits;
}

std::vector<BYTE> photo() {
  std::vector<BYTE> bits(size_t(kPhotoWidth) * 3 * kPhotoHeight);
  std::mt19937 rng(7);
  for (LONG y = 0; y < kPhotoHeight; ++y)
    for (LONG x = 0; x < kPhotoWidth; ++x) {
      BYTE* px = bits.data() + (size_t(y) * kPhotoWidth + size_t(x)) * 3;
      double d = std::hypot(x - kPhotoWidth / 2.0, y - kPhotoHeight / 2.0);
      // The sine keeps this channel between 28 and 228, so the conversion to BYTE never goes out
      // of range.
      px[0] = BYTE(128 + 100 * std::sin(d / 40));
      px[1] = BYTE(255 * y / kPhotoHeight);
      px[2] = BYTE((x * 255 / kPhotoWidth + rng() % 8) & 0xFF);
    }
  return bits;
}

void report(const char* name, int repeats, double bytes, const std::function<bool()>& run) {
  double best = 1e30;
  bool ok = true;
  for (int i = 0; i < repeats; ++i) {
    auto start = std::chrono::steady_clock::now();
    // run() stands first because && would otherwise skip the work on every repeat after a failure
    // and time nothing.
    ok = run() && ok;
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (ms < best) best = ms;
  }
  // The rate counts uncompressed input in units of 1,000,000 bytes: 4,349,920 bytes in 10 ms print
  // as 435.0 MB/s.
  std::printf("%-32s %9.2f ms  %8.1f MB/s%s\n", name, best, bytes / (best / 1000) / 1e6, ok ? "" : "  (failed)");
}

}  // namespace

int main(int argc, char** argv) {
  // atoi gives 0 for text that is not a number, and the lower bound of 1 turns that into a single
  // repeat.
  int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  BenchDevice bench;
  const LONG stride = ((kPageWidth + 31) / 32) * 4;
  // Rows are padded to 4 bytes in memory, but only cbRow bytes are compressed. At 4960 pixels both
  // come to 620.
  const DWORD cbRow = DWORD(kPageWidth + 7) / 8;
  std::vector<BYTE> page = textPage(stride);
  std::vector<BYTE> out(XlPackBitsBound(cbRow));
  const double pageBytes = double(cbRow) * kPageHeight;

  report("packbits rows, A4 600 dpi 1-bit", repeats, pageBytes, [&] {
    DWORD total = 0;
    for (LONG y = 0; y < kPageHeight; ++y)
      total += XlPackBits(page.data() + size_t(y) * size_t(stride), cbRow, FALSE, out.data(), FALSE);
    return total > 0;
  });
  report("writer, A4 600 dpi 1-bit page", repeats, pageBytes, [&] {
    XlImageSource source = {BMF_1BPP, page.data(), stride, kPageWidth, kPageHeight};
    RECTL dest = {0, 0, kPageWidth, kPageHeight};
    return XlWriteImage(bench.device, &source, nullptr, &dest, FALSE, FALSE, TRUE, FALSE, FALSE, FALSE) != FALSE;
  });

  std::vector<BYTE> picture = photo();
  // Set only now, so that the page run above used the model's own compression selector.
  g_jpeg = TRUE;
  XlSetColorSpaceRGB(&bench.device->core.encoder);
  report("jpeg, 1800 x 1200 24-bit photo", repeats, double(picture.size()), [&] {
    // A row takes 5400 bytes, already a multiple of 4, so photo() can pack its rows without
    // padding.
    XlImageSource source = {BMF_24BPP, picture.data(), kPhotoWidth * 3, kPhotoWidth, kPhotoHeight};
    RECTL dest = {0, 0, kPhotoWidth, kPhotoHeight};
    return XlWriteImage(bench.device, &source, nullptr, &dest, FALSE, FALSE, FALSE, FALSE, FALSE, FALSE) != FALSE;
  });
  return 0;
}
