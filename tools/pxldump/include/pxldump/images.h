// Images of a decoded stream reassembled into rows: BeginImage, its ReadImage blocks decompressed (none,
// PackBits run length, delta row against the seed row, JPEG) and EndImage.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pxldump/dump.h"

namespace pxldump {

struct ImageBlock {
  uint32_t startLine = 0;
  uint32_t blockHeight = 0;
  uint32_t compression = 0;  // CompressMode: 0 none, 1 RLE, 2 JPEG, 3 delta row
  uint32_t padMultiple = 4;  // PadBytesMultiple
  uint32_t dataLength = 0;
  int jpegComponents = 0;    // JPEG: components of the decoded image
  uint32_t jpegWidth = 0;
  uint32_t jpegHeight = 0;
};

struct Image {
  uint32_t colorMapping = 0;  // 0 direct, 1 indexed
  uint32_t colorDepth = 0;    // 0 1-bit, 1 4-bit, 2 8-bit
  uint32_t sourceWidth = 0;
  uint32_t sourceHeight = 0;
  uint32_t destWidth = 0;
  uint32_t destHeight = 0;
  int components = 1;         // bytes a pixel component count: 3 for direct RGB, else 1
  int32_t x = 0;              // the cursor at BeginImage
  int32_t y = 0;
  size_t rowBytes = 0;        // a row's bytes without padding
  std::vector<ImageBlock> blocks;
  std::vector<std::vector<uint8_t>> rows;  // each row as decoded, its padding included
  bool ended = false;         // EndImage was seen
  std::string error;          // empty when every block decoded

  // Row y without its padding.
  std::vector<uint8_t> row(size_t y) const;
};

// Every image of the stream, in order.
std::vector<Image> images(const Dump& dump);

// The coders' inverses, usable on their own. Each appends the decoded bytes to out; false on bad data.
bool unpackBits(const uint8_t* data, size_t size, size_t expected, std::vector<uint8_t>& out);
// One delta-row coded row (with its uint16 count) applied to the seed; *consumed takes its coded length.
bool applyDeltaRow(const uint8_t* data, size_t size, std::vector<uint8_t>& seed, size_t* consumed);

}  // namespace pxldump
