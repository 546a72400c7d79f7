// The core options record of both shipped models: raster rendering unless iGraphicsMode is 1, no colour,
// the default band memory, no compression or JPEG tables.
#include <settings/core_options.h>
#include <settings/locator.h>

namespace {

constexpr INT kRenderModes[] = {1, 4};
constexpr INT kTextToBlack[] = {0, 1};
constexpr INT kDeviceFontMap[] = {0, 1};
constexpr OptionRecord kDeviceFonts = {OPTION_RECORD_KIND, 24, LOCATOR_OF_DOCUMENT(fUseDeviceFonts), 2,
                                       kDeviceFontMap};
constexpr OptionRecord kFontDownload = {OPTION_RECORD_KIND, sizeof(OptionRecord), 0, 0, nullptr};

static_assert(LOCATOR_OF_DOCUMENT(fUseDeviceFonts) == 0x86F8);

}  // namespace

const CoreOptions ModelCoreOptions = {
    CORE_OPTIONS_TYPE, CORE_OPTIONS_SIZE, 0,
    nullptr,          // memory sizes: iPrinterMemory is the number of megabytes
    kRenderModes,
    nullptr,          // 20: not read
    254, kTextToBlack,
    0,                // no colour
    &kDeviceFonts,
    1,                // 40: not read
    0,                // unit divisor
    0, nullptr,       // band memory: the default
    0, 200,           // italic angle (the default), bold stroke
    0, nullptr,       // gray weights: the default
    nullptr, &kFontDownload,
    0, 0, nullptr,    // compression tables
    0, 0, nullptr,    // JPEG option sets
    0, 0,             // image block and soft-font limits: the defaults
    nullptr,          // brightness and contrast
    0, 0, 0,
    nullptr,          // colour treatment
    0,                // complex paths are declined
};
