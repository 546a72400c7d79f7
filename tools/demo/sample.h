// The sample document: pages of text in several fonts, lines and pens, filled shapes, a gradient, a photo
// and a 1-bit image, drawn through GDI on any DC.
#pragma once

#include <windows.h>

#include <string>

namespace qvdemo {

// Pages the sample prints.
constexpr int kSamplePages = 3;

// Prints the sample as one document on a printer DC; false with a line saying which call failed.
bool PrintSample(HDC hdc, const WCHAR* documentName, std::string& error);

// Draws page n (0-based) of the sample; the DC's page is already started.
bool DrawSamplePage(HDC hdc, int page, std::string& error);

}  // namespace qvdemo
