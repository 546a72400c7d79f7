// Vector drawing shared with the image and text code.
#pragma once

#include <pclxl/device.h>

// Fills the rectangle (corners in any order) with the brush under the clip and the ROP3; a complex clip
// is painted as outlines of its region. FALSE when the brush cannot be set or an outline cannot be built.
BOOL XlFillRectangle(XlDevice* pDevice, RECTL* prcl, BRUSHOBJ* pbo, CLIPOBJ* pco, BYTE rop);
