// The encoder's byte builder: tokens collected into a small buffer and sent through the device's write
// in one piece (or whenever the buffer fills).
#pragma once

#include <pclxl/encoder.h>
#include <pclxl/xl_tags.h>

#include <cstring>

namespace xlenc {

class Out {
 public:
  explicit Out(XlEncoder* pEnc) : enc_(pEnc) {}
  ~Out() { send(); }
  Out(const Out&) = delete;
  Out& operator=(const Out&) = delete;

  Out& raw(BYTE b) {
    if (n_ == sizeof(bytes_)) send();
    bytes_[n_++] = b;
    return *this;
  }
  Out& le16(DWORD v) { return raw(BYTE(v)).raw(BYTE(v >> 8)); }
  Out& le32(DWORD v) { return le16(v & 0xFFFF).le16(v >> 16); }
  Out& ubyte(BYTE v) { return raw(XlTag::UByte).raw(v); }
  Out& uint16(DWORD v) { return raw(XlTag::UInt16).le16(v); }
  Out& sint16(LONG v) { return raw(XlTag::SInt16).le16(DWORD(v)); }
  Out& real32(FLOAT f) {
    DWORD bits;
    std::memcpy(&bits, &f, sizeof(bits));
    return le32(bits);
  }
  Out& attr(BYTE id) { return raw(XlTag::AttrUByte).raw(id); }
  Out& op(BYTE tag) { return raw(tag); }
  // A count as NumberOfPoints and array lengths are written: ubyte up to 255, else uint16.
  Out& count(DWORD n) { return n <= 255 ? ubyte(BYTE(n)) : uint16(n); }
  Out& ubyteAttr(BYTE v, BYTE id) { return ubyte(v).attr(id); }
  Out& uint16Attr(DWORD v, BYTE id) { return uint16(v).attr(id); }
  Out& sint16Attr(LONG v, BYTE id) { return sint16(v).attr(id); }
  Out& sint16xy(LONG x, LONG y) { return raw(XlTag::SInt16XY).le16(DWORD(x)).le16(DWORD(y)); }
  // A ubyte_array header with its length as a tagged uint16.
  Out& ubyteArray(DWORD n) { return raw(XlTag::UByteArray).uint16(n); }
  Out& dataLength(DWORD cb) { return raw(XlTag::DataLength).le32(cb); }

  void send() {
    if (n_) XlPutData(enc_, bytes_, n_);
    n_ = 0;
  }

 private:
  XlEncoder* enc_;
  BYTE bytes_[128];
  DWORD n_ = 0;
};

}  // namespace xlenc
