// Virtual memory over mmap/mprotect. A reservation is an inaccessible host mapping starting on a
// 64 KB boundary; its pages are committed, protected and decommitted one 4 KB page at a time,
// with each page's state kept here so that queries and checks answer as Windows does.
// Decommitted pages are replaced by a fresh mapping, so they read zero when committed again.
#include "kernel/handles.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

namespace {

// Implements the Windows virtual memory calls on host mappings, with one mutex-guarded table that
// records every reservation made here and the state of its pages. The entry points check their
// arguments, take the lock, then work through helpers that expect it to be held. An allocation
// either creates a region or changes pages of an existing one, and the host call comes before the
// bookkeeping, so a failed host call leaves the table as it was. Queries are answered from the
// table when a region holds the address, and otherwise from the unused tail of a reservation or
// the host's own list of mappings.
constexpr ULONG_PTR kPage = 0x1000;
constexpr ULONG_PTR kGranule = 0x10000;
constexpr ULONG_PTR kMinAddress = 0x10000;
constexpr ULONG_PTR kMaxAddress = 0xFFFEFFFF;  // a 32-bit process on a 64-bit system

ULONG_PTR pageDown(ULONG_PTR a) { return a & ~(kPage - 1); }
// Both pairs of rounding helpers rely on the unit being a power of two. For 0x12345 the page
// helpers give 0x12000 and 0x13000, the granule helpers 0x10000 and 0x20000; a multiple of the
// unit stays as it is.
ULONG_PTR pageUp(ULONG_PTR a) { return (a + kPage - 1) & ~(kPage - 1); }
ULONG_PTR granuleDown(ULONG_PTR a) { return a & ~(kGranule - 1); }
ULONG_PTR granuleUp(ULONG_PTR a) { return (a + kGranule - 1) & ~(kGranule - 1); }

// While committed is false, protect stays 0, so reserved pages compare equal when runs are
// measured.
struct Page {
  bool committed = false;
  DWORD protect = 0;
};

// One reservation. Addresses between end() and base + hostSize are mapped on the host but have no
// Page entry, so page() may be called only for addresses below end().
struct Region {
  ULONG_PTR base = 0;
  SIZE_T size = 0;      // pages the caller reserved
  SIZE_T hostSize = 0;  // the host mapping: size rounded up to the granularity
  DWORD allocationProtect = 0;
  std::vector<Page> pages;
  ULONG_PTR end() const { return base + size; }
  Page& page(ULONG_PTR address) { return pages[(address - base) / kPage]; }
};

// Every field is read and written with lock held. Regions are keyed by base and do not overlap,
// host tails included, which lets the lookups examine just the neighbouring entries.
struct VirtualTable {
  std::mutex lock;
  std::map<ULONG_PTR, Region> regions;
  UINT failCountdown = 0;  // the test hook: the commit that brings it to zero fails
  bool placeAfterPrevious = false;  // the test hook: new reservations follow the last one
  ULONG_PTR previousEnd = 0;        // end of the most recent reservation's host mapping
};

// Allocated once and not destroyed, so calls made while static objects are being torn down still
// find a valid table and mutex.
VirtualTable& table() {
  static VirtualTable* t = new VirtualTable;  // lives for the process
  return *t;
}

// The host protection for a Windows one, or -1 when the value is not one this memory supports.
int hostProtection(DWORD protect) {
  // The caching flags are masked off just for this choice; the full value is what gets stored in
  // the page and reported later.
  switch (protect & ~DWORD(PAGE_NOCACHE | PAGE_WRITECOMBINE)) {
    case PAGE_NOACCESS: return PROT_NONE;
    case PAGE_READONLY: return PROT_READ;
    case PAGE_READWRITE: return PROT_READ | PROT_WRITE;
    case PAGE_EXECUTE: return PROT_EXEC;
    case PAGE_EXECUTE_READ: return PROT_READ | PROT_EXEC;
    case PAGE_EXECUTE_READWRITE: return PROT_READ | PROT_WRITE | PROT_EXEC;
    default: return -1;  // copy-on-write needs a mapped view; guard pages are not emulated
  }
}

// upper_bound gives the first region starting above the address, so the one before it is the only
// candidate. The test uses end(), not the host size: an address in the unused tail belongs to no
// region.
Region* regionContaining(VirtualTable& t, ULONG_PTR address) {
  auto it = t.regions.upper_bound(address);
  if (it == t.regions.begin()) return nullptr;
  --it;
  return address < it->second.end() ? &it->second : nullptr;
}

bool overlapsRegion(VirtualTable& t, ULONG_PTR start, ULONG_PTR end) {
  // Two neighbours are enough: the first region starting at or after start, and the one just
  // before it. The second is measured by hostSize, because its tail occupies the host's address
  // space too.
  auto it = t.regions.lower_bound(start);
  if (it != t.regions.end() && it->first < end) return true;
  if (it == t.regions.begin()) return false;
  --it;
  return it->first + it->second.hostSize > start;
}

// Whether the test hook makes this commit fail.
bool commitFailsByHook(VirtualTable& t) {
  if (t.failCountdown == 0) return false;
  // With a countdown of 2 the first commit lowers it to 1 and succeeds, the second lowers it to 0
  // and fails. From then on 0 means the hook is off.
  return --t.failCountdown == 0;
}

// Puts each page of [start, end) back to the host protection its state says.
void restoreProtection(Region& r, ULONG_PTR start, ULONG_PTR end) {
  // Goes page by page because neighbouring pages may have different states.
  for (ULONG_PTR a = start; a < end; a += kPage) {
    Page& p = r.page(a);
    mprotect(reinterpret_cast<void*>(a), kPage, p.committed ? hostProtection(p.protect) : PROT_NONE);
  }
}

// Makes the range accessible and records it. Pages already committed keep their contents and just
// change protection, which is why VirtualProtect uses this too. The caller must have checked the
// protection value and that the range lies inside the region.
bool commitPages(Region& r, ULONG_PTR start, ULONG_PTR end, DWORD protect) {
  if (mprotect(reinterpret_cast<void*>(start), end - start, hostProtection(protect)) != 0) {
    // The host may have changed part of the range before failing. The page records are still the
    // old ones here, so they can be used to undo it.
    restoreProtection(r, start, end);
    return qv::fail(ERROR_NOT_ENOUGH_MEMORY);
  }
  for (ULONG_PTR a = start; a < end; a += kPage) r.page(a) = {true, protect};
  return true;
}

// A fresh inaccessible mapping over [start, end): the pages' contents are gone.
bool replaceWithReserved(ULONG_PTR start, ULONG_PTR end) {
  // MAP_FIXED replaces whatever is mapped in the range, so the range must lie wholly inside a
  // region of the table.
  void* p = mmap(reinterpret_cast<void*>(start), end - start, PROT_NONE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0);
  return p != MAP_FAILED;
}

// Maps `size` inaccessible bytes at `base` (exactly there) or, for 0, on any 64 KB boundary.
ULONG_PTR hostReserve(ULONG_PTR base, SIZE_T size) {
  const int flags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;
  if (base) {
    // Without MAP_FIXED the address is just a hint: if something already lies there, the host
    // picks another place instead of overwriting it. A mapping that landed elsewhere is given back
    // and counts as failure.
    void* p = mmap(reinterpret_cast<void*>(base), size, PROT_NONE, flags, -1, 0);
    if (p == MAP_FAILED) return 0;
    if (reinterpret_cast<ULONG_PTR>(p) != base) {
      munmap(p, size);
      return 0;
    }
    return base;
  }
  // Keeps the enlarged size below from wrapping around.
  if (size > ~SIZE_T(0) - kGranule) return 0;
  // The host aligns to its own pages only, so one extra granule is mapped and the excess cut off.
  // For a size of 0x20000 placed at 0x12345000, the mapping ends at 0x12375000 and the aligned
  // start is 0x12350000; 0xB000 bytes are released in front and 0x5000 behind.
  void* p = mmap(nullptr, size + kGranule, PROT_NONE, flags, -1, 0);
  if (p == MAP_FAILED) return 0;
  ULONG_PTR start = reinterpret_cast<ULONG_PTR>(p);
  ULONG_PTR aligned = granuleUp(start);
  if (aligned > start) munmap(p, aligned - start);
  ULONG_PTR tail = aligned + size;
  ULONG_PTR mapEnd = start + size + kGranule;
  if (mapEnd > tail) munmap(reinterpret_cast<void*>(tail), mapEnd - tail);
  return aligned;
}

// What VirtualQuery says of an address that is not in a reservation: read from the host's map.
struct HostArea {
  ULONG_PTR start = 0, end = 0;
  bool mapped = false;
  bool file = false;
  int protection = 0;
};

// Finds the mapping or the gap that holds an address. The list is in ascending order, so the scan
// can stop at the first mapping that ends above the address.
HostArea hostArea(ULONG_PTR address) {
  HostArea area;
  // Until a mapping is found the answer is a free area up to the top of the address range; that is
  // also the answer when the list cannot be opened.
  area.end = kMaxAddress + 1;
  FILE* maps = std::fopen("/proc/self/maps", "r");
  if (!maps) return area;
  char line[512];
  while (std::fgets(line, sizeof line, maps)) {
    unsigned long long start = 0, end = 0, inode = 0;
    char perms[8] = {};
    // The skipped fields do not count, so 3 means that start, end and permissions were read. A
    // missing inode stays 0 and the area is then taken as not backed by a file.
    if (std::sscanf(line, "%llx-%llx %7s %*s %*s %llu", &start, &end, perms, &inode) < 3) continue;
    if (end <= address) {
      area.start = end;
      continue;
    }
    if (start > address) {  // in a gap: free up to the next mapping
      area.end = start;
      break;
    }
    // The end is clamped to the top of the application range, so a mapping reaching past
    // 0xFFFF0000 is described only up to there.
    area = {ULONG_PTR(start), ULONG_PTR(end > kMaxAddress + 1ULL ? kMaxAddress + 1ULL : end), true, inode != 0, 0};
    if (perms[0] == 'r') area.protection |= PROT_READ;
    if (perms[1] == 'w') area.protection |= PROT_WRITE;
    if (perms[2] == 'x') area.protection |= PROT_EXEC;
    break;
  }
  std::fclose(maps);
  return area;
}

DWORD windowsProtection(int host) {
  bool r = host & PROT_READ, w = host & PROT_WRITE, x = host & PROT_EXEC;
  // Windows has no write-only protections, so a writable mapping is reported as readable too.
  // Execute is tested first because it selects the other family of constants.
  if (x) return w ? PAGE_EXECUTE_READWRITE : r ? PAGE_EXECUTE_READ : PAGE_EXECUTE;
  if (w) return PAGE_READWRITE;
  return r ? PAGE_READONLY : PAGE_NOACCESS;
}

// Describes the run of like pages from the queried page forward; equal pages before it are not
// included. With pages 0 and 1 committed read-write and page 2 reserved, a query for page 1 gives
// a size of 0x1000. The run stops at the region's end even if another region follows directly.
void describeRegion(Region& r, ULONG_PTR page, MEMORY_BASIC_INFORMATION& info) {
  const Page first = r.page(page);
  ULONG_PTR end = page + kPage;
  while (end < r.end() && r.page(end).committed == first.committed && r.page(end).protect == first.protect)
    end += kPage;
  info.BaseAddress = reinterpret_cast<PVOID>(page);
  info.AllocationBase = reinterpret_cast<PVOID>(r.base);
  info.AllocationProtect = r.allocationProtect;
  info.RegionSize = end - page;
  info.State = first.committed ? MEM_COMMIT : MEM_RESERVE;
  info.Protect = first.committed ? first.protect : 0;
  info.Type = MEM_PRIVATE;
}

// Called when no region holds the page. Fields left unset here keep the zeros the caller put
// there.
void describeOutside(VirtualTable& t, ULONG_PTR page, MEMORY_BASIC_INFORMATION& info) {
  info.BaseAddress = reinterpret_cast<PVOID>(page);
  // The unused end of a reservation's last 64 KB is free but cannot be allocated.
  auto next = t.regions.upper_bound(page);
  if (next != t.regions.begin()) {
    auto previous = std::prev(next);
    ULONG_PTR hostEnd = previous->first + previous->second.hostSize;
    // The page is past the reserved pages of this region, so anything below hostEnd is its tail. A
    // reservation of 0x3000 bytes at 0x20000000 leaves 0xD000 bytes from 0x20003000, reported as
    // free.
    if (page < hostEnd) {
      info.RegionSize = hostEnd - page;
      info.State = MEM_FREE;
      info.Protect = PAGE_NOACCESS;
      return;
    }
  }
  HostArea area = hostArea(page);
  if (!area.mapped) {
    ULONG_PTR end = area.end;
    // The gap must not run into the next reservation, which matters when the host's list could not
    // be read and area.end is the top of the range.
    if (next != t.regions.end() && next->first < end) end = next->first;
    info.RegionSize = end - page;
    info.State = MEM_FREE;
    info.Protect = PAGE_NOACCESS;
    return;
  }
  info.AllocationBase = reinterpret_cast<PVOID>(area.start);
  info.RegionSize = area.end - page;
  // An inaccessible mapping made elsewhere in the process looks like a reservation, so Protect
  // stays 0 for it.
  if (area.protection == PROT_NONE) {
    info.State = MEM_RESERVE;
  } else {
    info.State = MEM_COMMIT;
    info.Protect = windowsProtection(area.protection);
  }
  info.AllocationProtect = info.State == MEM_COMMIT ? info.Protect : PAGE_NOACCESS;
  info.Type = area.file ? (area.protection & PROT_EXEC ? MEM_IMAGE : MEM_MAPPED) : MEM_PRIVATE;
}

// Creates a region and, if asked, commits the requested pages. With an address, the base goes down
// to 64 KB while the end is rounded to a page: 0x100 bytes at 0x12345678 give base 0x12340000 and
// size 0x6000, of which only the page at 0x12345000 is committed.
LPVOID reserve(VirtualTable& t, ULONG_PTR address, SIZE_T size, bool commit, DWORD protect) {
  ULONG_PTR base = address ? granuleDown(address) : 0;
  SIZE_T regionSize = address ? pageUp(address + size) - base : pageUp(size);
  SIZE_T hostSize = granuleUp(regionSize);
  // Rounding up can wrap to 0 for sizes near the top of the integer range.
  if (regionSize == 0 || hostSize == 0) return qv::fail(ERROR_NOT_ENOUGH_MEMORY, LPVOID(nullptr));
  if (base && overlapsRegion(t, base, base + hostSize)) return qv::fail(ERROR_INVALID_ADDRESS, LPVOID(nullptr));
  // The hook is counted before anything is mapped, so a forced failure has nothing to undo.
  if (commit && commitFailsByHook(t)) return qv::fail(ERROR_NOT_ENOUGH_MEMORY, LPVOID(nullptr));
  ULONG_PTR placed = 0;
  // The sum is compared with previousEnd to catch wrapping. Releasing a region does not reset
  // previousEnd, so the place after a released one is still tried.
  if (!base && t.placeAfterPrevious && t.previousEnd && t.previousEnd + hostSize > t.previousEnd &&
      !overlapsRegion(t, t.previousEnd, t.previousEnd + hostSize))
    placed = hostReserve(t.previousEnd, hostSize);  // 0 when the host has that range in use
  // When the preferred place was not obtained, base is still 0 here and the host chooses.
  base = placed ? placed : hostReserve(base, hostSize);
  if (!base) return qv::fail(address ? ERROR_INVALID_ADDRESS : ERROR_NOT_ENOUGH_MEMORY, LPVOID(nullptr));

  Region r;
  r.base = base;
  r.size = regionSize;
  r.hostSize = hostSize;
  r.allocationProtect = protect;
  r.pages.resize(regionSize / kPage);
  if (commit) {
    ULONG_PTR start = address ? pageDown(address) : base;
    ULONG_PTR end = address ? pageUp(address + size) : base + regionSize;
    // The region is not in the table yet, so the mapping has to be released here. commitPages has
    // already set the error.
    if (!commitPages(r, start, end, protect)) {
      munmap(reinterpret_cast<void*>(base), hostSize);
      return nullptr;
    }
  }
  t.regions.emplace(base, std::move(r));
  t.previousEnd = base + hostSize;
  return reinterpret_cast<LPVOID>(base);
}

// Commits pages of an existing region. The range must lie inside one region: two that touch are
// not treated as one. The result is the start of the first page, not the address passed in.
LPVOID commitExisting(VirtualTable& t, ULONG_PTR address, SIZE_T size, DWORD protect) {
  ULONG_PTR start = pageDown(address), end = pageUp(address + size);
  Region* r = regionContaining(t, start);
  if (!r || end > r->end()) return qv::fail(ERROR_INVALID_ADDRESS, LPVOID(nullptr));
  if (commitFailsByHook(t)) return qv::fail(ERROR_NOT_ENOUGH_MEMORY, LPVOID(nullptr));
  if (!commitPages(*r, start, end, protect)) return nullptr;
  return reinterpret_cast<LPVOID>(start);
}

// Requires the whole range to be committed before any page is touched. Page states and protections
// stay unchanged, and the address comes back unrounded.
LPVOID resetPages(VirtualTable& t, ULONG_PTR address, SIZE_T size) {
  ULONG_PTR start = pageDown(address), end = pageUp(address + size);
  Region* r = regionContaining(t, start);
  if (!r || end > r->end()) return qv::fail(ERROR_INVALID_ADDRESS, LPVOID(nullptr));
  for (ULONG_PTR a = start; a < end; a += kPage)
    if (!r->page(a).committed) return qv::fail(ERROR_INVALID_ADDRESS, LPVOID(nullptr));
  // The contents are no longer needed: the host may drop them (they then read zero).
  madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);
  return reinterpret_cast<LPVOID>(address);
}

}  // namespace

extern "C" {

LPVOID WINAPI VirtualAlloc(LPVOID lpAddress, SIZE_T dwSize, DWORD flAllocationType, DWORD flProtect) {
  const ULONG_PTR address = reinterpret_cast<ULONG_PTR>(lpAddress);
  const DWORD known = MEM_COMMIT | MEM_RESERVE | MEM_RESET | MEM_TOP_DOWN;
  const DWORD kind = flAllocationType & (MEM_COMMIT | MEM_RESERVE | MEM_RESET);
  // MEM_RESET cannot be combined with commit or reserve. MEM_TOP_DOWN is accepted but does not
  // influence the placement.
  if (dwSize == 0 || (flAllocationType & ~known) || kind == 0 || ((kind & MEM_RESET) && kind != MEM_RESET))
    return qv::fail(ERROR_INVALID_PARAMETER, LPVOID(nullptr));
  // The size is compared with the room left above the address rather than added to it, so nothing
  // can wrap. The later sums therefore stay at or below 0xFFFF0000, even after rounding up to 64
  // KB.
  if (address && (address < kMinAddress || address > kMaxAddress || dwSize > kMaxAddress + 1 - address))
    return qv::fail(ERROR_INVALID_PARAMETER, LPVOID(nullptr));
  if (dwSize > kMaxAddress) return qv::fail(ERROR_NOT_ENOUGH_MEMORY, LPVOID(nullptr));

  VirtualTable& t = table();
  std::lock_guard<std::mutex> guard(t.lock);
  if (kind == MEM_RESET) {
    if (!address) return qv::fail(ERROR_INVALID_ADDRESS, LPVOID(nullptr));
    return resetPages(t, address, dwSize);
  }
  // Checked after the reset branch, so a reset ignores flProtect.
  if (hostProtection(flProtect) < 0) return qv::fail(ERROR_INVALID_PARAMETER, LPVOID(nullptr));
  const bool commit = kind & MEM_COMMIT;
  // A commit without an address reserves its own region first, as on Windows.
  if ((kind & MEM_RESERVE) || !address) return reserve(t, address, dwSize, commit, flProtect);
  return commitExisting(t, address, dwSize, flProtect);
}

BOOL WINAPI VirtualFree(LPVOID lpAddress, SIZE_T dwSize, DWORD dwFreeType) {
  const ULONG_PTR address = reinterpret_cast<ULONG_PTR>(lpAddress);
  if (dwFreeType != MEM_RELEASE && dwFreeType != MEM_DECOMMIT) return qv::fail(ERROR_INVALID_PARAMETER);
  VirtualTable& t = table();
  std::lock_guard<std::mutex> guard(t.lock);
  // The address is rounded down for the lookup only; a release still demands the exact base below.
  Region* r = regionContaining(t, pageDown(address));
  if (dwFreeType == MEM_RELEASE) {
    if (dwSize != 0) return qv::fail(ERROR_INVALID_PARAMETER);
    if (!r) return qv::fail(ERROR_INVALID_ADDRESS);
    if (r->base != address) return qv::fail(ERROR_INVALID_PARAMETER);
    // The whole host mapping goes, tail included. The lock covers both steps, so no other call
    // here sees the table entry without its mapping.
    munmap(reinterpret_cast<void*>(r->base), r->hostSize);
    t.regions.erase(r->base);
    return TRUE;
  }
  if (!r) return qv::fail(ERROR_INVALID_ADDRESS);
  // No size decommits from the address to the end of the region (all of it from the base).
  ULONG_PTR start = pageDown(address);
  ULONG_PTR end = dwSize ? pageUp(address + dwSize) : r->end();
  // The address is below the region's end, so the subtraction cannot wrap, and it also catches a
  // size large enough to wrap the sum above. Partly covered pages count whole: 0x1000 bytes from
  // offset 0x1800 decommit the two pages at 0x1000 and 0x2000.
  if (dwSize > r->end() - address || end > r->end()) return qv::fail(ERROR_INVALID_ADDRESS);
  if (!replaceWithReserved(start, end)) return qv::fail(ERROR_NOT_ENOUGH_MEMORY);
  // Also drops the recorded protection, to match the inaccessible mapping now in place.
  for (ULONG_PTR a = start; a < end; a += kPage) r->page(a) = {};
  return TRUE;
}

BOOL WINAPI VirtualProtect(LPVOID lpAddress, SIZE_T dwSize, DWORD flNewProtect, PDWORD lpflOldProtect) {
  const ULONG_PTR address = reinterpret_cast<ULONG_PTR>(lpAddress);
  if (!lpflOldProtect) return qv::fail(ERROR_NOACCESS);
  if (hostProtection(flNewProtect) < 0) return qv::fail(ERROR_INVALID_PARAMETER);
  VirtualTable& t = table();
  std::lock_guard<std::mutex> guard(t.lock);
  ULONG_PTR start = pageDown(address);
  Region* r = regionContaining(t, start);
  if (!r || dwSize > r->end() - address) return qv::fail(ERROR_INVALID_ADDRESS);
  // A size of 0 is treated as one byte, so it affects the page holding the address.
  ULONG_PTR end = pageUp(address + (dwSize ? dwSize : 1));
  // All pages are checked before the first change, so a range with a reserved page in it fails
  // without effect.
  for (ULONG_PTR a = start; a < end; a += kPage)
    if (!r->page(a).committed) return qv::fail(ERROR_INVALID_ADDRESS);
  // Only the first page's old value is returned, even when the pages differ. It must be read
  // before commitPages overwrites the record.
  DWORD old = r->page(start).protect;
  if (!commitPages(*r, start, end, flNewProtect)) return FALSE;
  *lpflOldProtect = old;
  return TRUE;
}

SIZE_T WINAPI VirtualQuery(LPCVOID lpAddress, PMEMORY_BASIC_INFORMATION lpBuffer, SIZE_T dwLength) {
  const ULONG_PTR address = reinterpret_cast<ULONG_PTR>(lpAddress);
  if (!lpBuffer) return qv::fail(ERROR_NOACCESS, SIZE_T(0));
  if (dwLength < sizeof(MEMORY_BASIC_INFORMATION)) return qv::fail(ERROR_BAD_LENGTH, SIZE_T(0));
  if (address > kMaxAddress) return qv::fail(ERROR_INVALID_PARAMETER, SIZE_T(0));
  // Zeroed because a free area sets neither AllocationBase, AllocationProtect nor Type.
  MEMORY_BASIC_INFORMATION info = {};
  VirtualTable& t = table();
  {
    // Only the local copy is filled under the lock; the caller's buffer is written after it is
    // released.
    std::lock_guard<std::mutex> guard(t.lock);
    ULONG_PTR page = pageDown(address);
    if (Region* r = regionContaining(t, page))
      describeRegion(*r, page, info);
    else
      describeOutside(t, page, info);
  }
  *lpBuffer = info;
  return sizeof(MEMORY_BASIC_INFORMATION);
}

void WINAPI GetSystemInfo(LPSYSTEM_INFO lpSystemInfo) {
  if (!lpSystemInfo) return;
  long processors = sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf returns -1 when it cannot tell; at least one processor is reported.
  if (processors < 1) processors = 1;
  // The affinity mask below has 32 bits, one per processor.
  if (processors > 32) processors = 32;
  SYSTEM_INFO info = {};
  info.wProcessorArchitecture = PROCESSOR_ARCHITECTURE_INTEL;
  info.dwPageSize = kPage;
  info.lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(kMinAddress);
  info.lpMaximumApplicationAddress = reinterpret_cast<LPVOID>(kMaxAddress);
  // Shifting a 32-bit value by 32 is undefined, so the full mask is written out. Four processors
  // give (1 << 4) - 1 = 0xF.
  info.dwActiveProcessorMask = processors == 32 ? 0xFFFFFFFFUL : (1UL << processors) - 1;
  info.dwNumberOfProcessors = DWORD(processors);
  info.dwProcessorType = PROCESSOR_INTEL_PENTIUM;
  info.dwAllocationGranularity = kGranule;
  info.wProcessorLevel = 6;
  *lpSystemInfo = info;
}

// Stays in force until switched off, and affects only reservations made without an address.
void WINAPI QvPlaceNextReservationAfterPrevious(BOOL enable) {
  VirtualTable& t = table();
  std::lock_guard<std::mutex> guard(t.lock);
  t.placeAfterPrevious = enable != FALSE;
}

// 1 makes the next commit fail, 0 turns the hook off. Commits count when they come with a new
// reservation or go to an existing one, but not when their range was refused first.
void WINAPI QvFailVirtualCommit(UINT nth) {
  VirtualTable& t = table();
  std::lock_guard<std::mutex> guard(t.lock);
  t.failCountdown = nth;
}

}  // extern "C"
