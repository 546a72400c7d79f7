// GDI's font resource calls (declared with the text calls in wingdi_text.h).
#pragma once

#include <windows.h>

#include <wingdi_text.h>
