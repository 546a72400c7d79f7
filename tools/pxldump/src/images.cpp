// Image reassembly: the rows of each BeginImage ... EndImage, decoded block by block from the published
// formats of the four compressions.
#include "pxldump/images.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

namespace pxldump {

namespace {

// The row size without padding, with the bits rounded up to whole bytes: 10 pixels at 1 bit with 3
// components are 30 bits, so 4 bytes. A colorDepth beyond the table counts as 8 bits.
size_t naturalRowBytes(const Image& image) {
  static const uint32_t kBits[] = {1, 4, 8};
  // The product is taken in 64 bits, since a large width times 8 bits times 3 components would
  // wrap in 32.
  uint64_t bits = uint64_t(image.sourceWidth) * (image.colorDepth < 3 ? kBits[image.colorDepth] : 8) *
                  uint32_t(image.components);
  return size_t((bits + 7) / 8);
}

size_t paddedRowBytes(size_t n, uint32_t multiple) {
  // 0 and 1 both mean no padding, and leaving here keeps a 0 from becoming the divisor below. With
  // a multiple of 4, 10 bytes become 13 / 4 * 4 = 12, while 12 stays 12.
  if (multiple <= 1) return n;
  return (n + multiple - 1) / multiple * multiple;
}

// pub has to stay the first member: libjpeg is given a pointer to pub alone, and jpegErrorExit
// casts it back to reach jump.
struct JpegError {
  jpeg_error_mgr pub;
  jmp_buf jump;
};

// libjpeg expects error_exit not to return, so control jumps back to the setjmp in decodeJpeg.
void jpegErrorExit(j_common_ptr cinfo) { longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1); }
// Replaces the library's default output, which would print its messages to stderr.
void jpegSilent(j_common_ptr) {}

// Decodes one JPEG block into rows; no C++ object with a destructor is made between setjmp and longjmp
// other than the caller's vectors, which are only appended to.
bool decodeJpeg(const std::vector<uint8_t>& data, ImageBlock& block, std::vector<std::vector<uint8_t>>& rows,
                std::vector<uint8_t>& scratch) {
  jpeg_decompress_struct cinfo;
  JpegError err;
  // The error manager is set up before jpeg_create_decompress, because that call may already
  // report through it.
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = jpegErrorExit;
  err.pub.output_message = jpegSilent;
  // The first pass gets 0 and goes on; a libjpeg error comes back here with 1, the library's
  // memory is released and the caller sees false. Rows decoded before the error are then still in
  // the vector.
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, const_cast<unsigned char*>(data.data()), static_cast<unsigned long>(data.size()));
  jpeg_read_header(&cinfo, TRUE);
  jpeg_start_decompress(&cinfo);
  // The output sizes are worked out by jpeg_start_decompress, so they are read after it.
  block.jpegComponents = cinfo.output_components;
  block.jpegWidth = cinfo.output_width;
  block.jpegHeight = cinfo.output_height;
  size_t stride = size_t(cinfo.output_width) * size_t(cinfo.output_components);
  scratch.resize(stride);
  // jpeg_read_scanlines advances output_scanline, which ends the loop. One row is asked for at a
  // time, as scratch holds just one.
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW p = scratch.data();
    jpeg_read_scanlines(&cinfo, &p, 1);
    rows.emplace_back(scratch.begin(), scratch.end());
  }
  // Valid here because the loop has read the last scanline; libjpeg raises an error when finishing
  // earlier.
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

// Appends the rows of one block to image.rows, or sets image.error, after which images() decodes
// no further block of that image. seed belongs to the caller, so that delta rows can go on from
// one block to the next.
void decodeBlock(Image& image, ImageBlock& block, const std::vector<uint8_t>& data, std::vector<uint8_t>& seed) {
  const size_t padded = paddedRowBytes(image.rowBytes, block.padMultiple);
  const uint8_t* p = data.data();
  const size_t size = data.size();
  if (block.startLine != image.rows.size()) {
    image.error = "ReadImage starts at line " + std::to_string(block.startLine) + " after " +
                  std::to_string(image.rows.size()) + " rows";
    return;
  }
  switch (block.compression) {
    case 0:
      // Checked before the pointers below are formed. Bytes beyond the last row are ignored, and
      // the rows keep their padding, which Image::row cuts off.
      if (size < padded * block.blockHeight) {
        image.error = "uncompressed block shorter than its rows";
        return;
      }
      for (uint32_t y = 0; y < block.blockHeight; ++y)
        image.rows.emplace_back(p + y * padded, p + (y + 1) * padded);
      return;
    case 1: {
      std::vector<uint8_t> out;
      // The runs may cross row ends, so the block is unpacked as a whole and cut into rows
      // afterwards.
      if (!unpackBits(p, size, padded * block.blockHeight, out)) {
        image.error = "bad run-length data";
        return;
      }
      for (uint32_t y = 0; y < block.blockHeight; ++y)
        image.rows.emplace_back(out.begin() + long(y * padded), out.begin() + long((y + 1) * padded));
      return;
    }
    case 2: {
      std::vector<uint8_t> scratch;
      // Rows are collected aside, so a JPEG that fails halfway adds none to the image. Their
      // number and length come from the JPEG itself, without padding.
      std::vector<std::vector<uint8_t>> rows;
      if (!decodeJpeg(data, block, rows, scratch)) {
        image.error = "bad JPEG data";
        return;
      }
      for (auto& r : rows) image.rows.push_back(std::move(r));
      return;
    }
    case 3: {
      // The first delta row builds on zeros. A later block of the same width finds the last delta
      // row of the image here and goes on from it.
      if (seed.size() != padded) seed.assign(padded, 0);
      size_t at = 0;
      for (uint32_t y = 0; y < block.blockHeight; ++y) {
        size_t used = 0;
        // Changes seed from the previous row into this one and tells how many bytes the row took,
        // so that at moves to the next row's count.
        if (!applyDeltaRow(p + at, size - at, seed, &used)) {
          image.error = "bad delta-row data in row " + std::to_string(image.rows.size());
          return;
        }
        at += used;
        // Stored as a copy, because seed is still needed as the base of the next row.
        image.rows.push_back(seed);
      }
      return;
    }
    default:
      image.error = "unknown compression " + std::to_string(block.compression);
  }
}

}  // namespace

// Gives the row without its padding. A row shorter than rowBytes comes back whole, and a y past
// the last row gives an empty vector.
std::vector<uint8_t> Image::row(size_t y) const {
  if (y >= rows.size()) return {};
  const auto& r = rows[y];
  size_t n = rowBytes < r.size() ? rowBytes : r.size();
  return std::vector<uint8_t>(r.begin(), r.begin() + long(n));
}

bool unpackBits(const uint8_t* data, size_t size, size_t expected, std::vector<uint8_t>& out) {
  size_t i = 0;
  // The output is appended, so the bytes made here are counted from this point and not from the
  // start of out.
  const size_t start = out.size();
  while (i < size && out.size() - start < expected) {
    // The control byte is signed: 0 to 127 copies the next count + 1 bytes, -1 to -127 repeats the
    // next byte 1 - count times, and -128 does nothing. So FE AA gives three times AA (count -2),
    // and 02 copies the three bytes after it.
    int8_t count = int8_t(data[i++]);
    if (count >= 0) {
      size_t n = size_t(count) + 1;
      if (i + n > size) return false;
      out.insert(out.end(), data + i, data + i + n);
      i += n;
    } else if (count != -128) {
      if (i >= size) return false;
      out.insert(out.end(), size_t(1 - count), data[i++]);
    }
  }
  // Both sides must come out even: a last run that overshoots expected, output that stops short,
  // or input left over makes the block invalid.
  return out.size() - start == expected && i == size;
}

// Turns the previous row in seed into the next one, in place. The row starts with a two-byte count
// of command bytes, low byte first; a count of 0 repeats the previous row. On false, seed may be
// partly changed and consumed is not set.
bool applyDeltaRow(const uint8_t* data, size_t size, std::vector<uint8_t>& seed, size_t* consumed) {
  if (size < 2) return false;
  size_t count = size_t(data[0]) | size_t(data[1]) << 8;
  if (count + 2 > size) return false;
  const uint8_t* p = data + 2;
  const uint8_t* end = p + count;
  size_t at = 0;
  while (p < end) {
    uint8_t command = *p++;
    // The top three bits hold the number of replacement bytes less one, the low five the distance
    // to skip. 0x45 means 3 bytes after skipping 5, so at moves on by 8 in all.
    size_t n = size_t(command >> 5) + 1;
    size_t offset = command & 31;
    // 31 says that the offset goes on in further bytes, up to and including the first one below
    // 255: 31, 255, 3 skips 289 bytes.
    if (offset == 31) {
      for (;;) {
        if (p >= end) return false;
        uint8_t extra = *p++;
        offset += extra;
        if (extra < 255) break;
      }
    }
    at += offset;
    // Both ends are checked before the copy: the bytes must lie within this row's commands and
    // their target within the row.
    if (size_t(end - p) < n || at + n > seed.size()) return false;
    std::memcpy(seed.data() + at, p, n);
    p += n;
    at += n;
  }
  *consumed = count + 2;
  return true;
}

// Walks the operators once, in order. Colour space and cursor persist from one image to the next,
// and each image takes the values in force at its BeginImage.
std::vector<Image> images(const Dump& dump) {
  std::vector<Image> result;
  int colorSpace = 1;
  bool palette = false;
  int32_t x = 0, y = 0;
  // Points into result, which may move its elements when it grows. That holds because the pointer
  // is set anew right after each emplace_back.
  Image* open = nullptr;
  std::vector<uint8_t> seed;
  for (const Item* item : dump.operators()) {
    const std::string name = item->name();
    if (name == "SetColorSpace") {
      colorSpace = int(item->number("ColorSpace", 1));
      palette = item->attribute("PaletteData") != nullptr;
    } else if (name == "SetCursor") {
      if (const Value* v = item->value("Point")) {
        x = int32_t(v->integer(0));
        y = int32_t(v->integer(1));
      }
    } else if (name == "BeginImage") {
      result.emplace_back();
      open = &result.back();
      open->colorMapping = uint32_t(item->number("ColorMapping"));
      open->colorDepth = uint32_t(item->number("ColorDepth"));
      open->sourceWidth = uint32_t(item->number("SourceWidth"));
      open->sourceHeight = uint32_t(item->number("SourceHeight"));
      if (const Value* v = item->value("DestinationSize")) {
        open->destWidth = uint32_t(v->integer(0));
        open->destHeight = uint32_t(v->integer(1));
      }
      // A pixel has three components in colour space 2, unless a palette is set and ColorMapping
      // is 1; otherwise it has one. This must be known before naturalRowBytes uses it.
      open->components = colorSpace == 2 && !(palette && open->colorMapping == 1) ? 3 : 1;
      open->x = x;
      open->y = y;
      open->rowBytes = naturalRowBytes(*open);
      // Without this, the first delta row of an image as wide as the last one would build on that
      // image's final row.
      seed.clear();
    } else if (name == "ReadImage" && open) {
      ImageBlock block;
      block.startLine = uint32_t(item->number("StartLine"));
      block.blockHeight = uint32_t(item->number("BlockHeight"));
      block.compression = uint32_t(item->number("CompressMode"));
      block.padMultiple = uint32_t(item->number("PadBytesMultiple", 4));
      block.dataLength = item->hasData ? item->data.length : 0;
      // After the first error, later blocks are listed but not decoded, so the first message is
      // the one kept.
      if (open->error.empty()) decodeBlock(*open, block, item->data.bytes, seed);
      // Copied in after decoding, since decodeJpeg writes the JPEG sizes into block.
      open->blocks.push_back(block);
    } else if (name == "EndImage" && open) {
      open->ended = true;
      // The height is compared only at EndImage, and an earlier error takes precedence over this
      // message.
      if (open->error.empty() && open->rows.size() != open->sourceHeight)
        open->error = std::to_string(open->rows.size()) + " rows for a height of " +
                      std::to_string(open->sourceHeight);
      open = nullptr;
    }
  }
  return result;
}

}  // namespace pxldump
