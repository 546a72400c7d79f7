// The spooler command stream: a sequence of records, each a 12-byte header and the payload its
// opcode calls for. The PCL XL core writes it; the spooler output module executes it.
#pragma once

#include <windows.h>

#include <stddef.h>

// The third dword of every record header.
inline constexpr DWORD SPL_STREAM_MAGIC = 0xADD1;

// Record opcodes. Stored-file indexes count from 1; -1 names the last stored file, -2 all of them.
enum SplCommand : DWORD {
  SPLCMD_SET_CAPTURE_NAME = 0,     // UTF-16 name with terminator; parameter <= 0 clears the name
  SPLCMD_OPEN_CAPTURE = 1,         // capture into the named file, or into a new temporary file
  SPLCMD_CLOSE_CAPTURE = 2,        // a named capture is closed, a temporary one becomes a stored file
  SPLCMD_DROP_STORED = 3,          // parameter n, -1 or -2
  SPLCMD_PLAY_STORED = 4,          // parameter n or -1; ends capturing
  SPLCMD_PLAY_FILE = 5,            // UTF-16 name; ends capturing
  SPLCMD_FILE_SIZE_TEXT = 6,       // UTF-16 name; the size as decimal text
  SPLCMD_FILE_SIZE_TEXT_ADJ = 7,   // UTF-16 name, then an i32 addend in the payload's last 4 bytes
  SPLCMD_FILE_SIZE_BINARY = 8,     // UTF-16 name; the size as 4 little-endian bytes
  SPLCMD_STORED_SIZE_TEXT = 9,     // parameter n or -1; the stored file's size as decimal text
  SPLCMD_DATA = 15,                // print data, to the capture while capturing, else to the output
  SPLCMD_DATA_DIRECT = 16,         // print data, always to the output
  SPLCMD_SET_PRINTER_DATA = 17,    // UTF-16 value name, UTF-16 printer name, then the binary value
  SPLCMD_COPY_FILE = 18,           // UTF-16 name; the file's bytes to the current target
};

// Stored-file index words of SPLCMD_DROP_STORED, SPLCMD_PLAY_STORED and SPLCMD_STORED_SIZE_TEXT.
inline constexpr LONG SPL_STORED_LAST = -1;
inline constexpr LONG SPL_STORED_ALL = -2;

struct SplCommandHeader {
  DWORD opcode;
  DWORD parameter;  // payload length in bytes, or a stored-file index
  DWORD magic;      // SPL_STREAM_MAGIC
};
static_assert(sizeof(SplCommandHeader) == 12, "SplCommandHeader");
static_assert(offsetof(SplCommandHeader, parameter) == 4 && offsetof(SplCommandHeader, magic) == 8,
              "SplCommandHeader fields");

inline constexpr SplCommandHeader splHeader(DWORD opcode, DWORD parameter) {
  return SplCommandHeader{opcode, parameter, SPL_STREAM_MAGIC};
}
