// The image operators of the stream: BeginImage with its attributes, the head of a ReadImage block and
// EndImage, each composed whole and written through the device.
#include <pclxl/encoder.h>
#include <pclxl/images.h>
#include <pclxl/xl_tags.h>

namespace {

// A short run of stream bytes.
class Bytes {
 public:
  // Each attribute is a type tag, its value, the attribute tag and the id, so this one takes 4
  // bytes, a uint16 5 and a uint16 pair 7.
  Bytes& ubyteAttr(BYTE value, BYTE id) { return put(XlTag::UByte).put(value).attr(id); }
  Bytes& uint16Attr(LONG value, BYTE id) { return put(XlTag::UInt16).le16(value).attr(id); }
  Bytes& uint16XYAttr(LONG x, LONG y, BYTE id) { return put(XlTag::UInt16XY).le16(x).le16(y).attr(id); }
  Bytes& op(BYTE op) { return put(op); }
  void send(XlDevice* pDevice) { XlWriteBytes(pDevice, b_, n_); }

 private:
  Bytes& put(BYTE b) {
    b_[n_++] = b;
    return *this;
  }
  // Low byte first: 0x1234 goes out as 34 12. Bits above 16 are dropped, which is why XlWriteImage
  // refuses larger sizes beforehand.
  Bytes& le16(LONG v) { return put(BYTE(v)).put(BYTE(DWORD(v) >> 8)); }
  Bytes& attr(BYTE id) { return put(XlTag::AttrUByte).put(id); }

  // The longest run, BeginImage, fills 26 bytes; count again before adding attributes.
  BYTE b_[40];
  DWORD n_ = 0;
};

}  // namespace

void XlBeginImage(XlDevice* pDevice, BYTE bMapping, BYTE bDepth, LONG cxSource, LONG cySource, LONG cxDest,
                  LONG cyDest) {
  Bytes b;
  b.ubyteAttr(bMapping, XlAttr::ColorMapping).ubyteAttr(bDepth, XlAttr::ColorDepth);
  b.uint16Attr(cxSource, XlAttr::SourceWidth).uint16Attr(cySource, XlAttr::SourceHeight);
  b.uint16XYAttr(cxDest, cyDest, XlAttr::DestinationSize).op(XlOp::BeginImage);
  b.send(pDevice);
}

// Writes the operator alone; BlockWriter follows it at once with the data length and the coded
// rows.
void XlReadImage(XlDevice* pDevice, LONG iStartLine, LONG cyBlock, BYTE bCompression, BOOL fUnpadded) {
  Bytes b;
  // Sent just for unpadded rows; without it, the rows are those that rowSizes rounded up to 4
  // bytes.
  if (fUnpadded) b.ubyteAttr(1, XlAttr::PadBytesMultiple);
  b.uint16Attr(iStartLine, XlAttr::StartLine).uint16Attr(cyBlock, XlAttr::BlockHeight);
  b.ubyteAttr(bCompression, XlAttr::CompressMode).op(XlOp::ReadImage);
  b.send(pDevice);
}

void XlEndImage(XlDevice* pDevice) {
  Bytes b;
  b.op(XlOp::EndImage).send(pDevice);
}

void XlWriteBytes(XlDevice* pDevice, const void* pData, DWORD cb) { XlPutData(&pDevice->core.encoder, pData, cb); }
