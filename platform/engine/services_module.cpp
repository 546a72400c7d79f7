// EngLoadModule, EngFindResource and EngFreeModule: a module file mapped read-only, never run,
// and the resources embedded in it; EngFindResource also reads a module LoadLibraryW loaded.
#include <windows.h>
#include <winddi.h>

#include "kernel/handles.h"
#include "kernel/machine.h"
#include "kernel/modules.h"
#include "kernel/unicode.h"
#include "resources/resource_image.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <unordered_set>

namespace {

// Maps module files read-only and finds numbered resources in them without running any of their
// code. EngLoadModule maps the file, has locateResources record where its resource image lies, and
// enters the MappedModule in a set; its address is the handle. EngFindResource resolves a handle
// through that set, or else as a loaded library, and searches the image. EngFreeModule takes the
// entry out of the set before unmapping. The lock covers the set alone, not the mappings, so a
// module must not be freed while its resources are in use.
struct MappedModule {
  const BYTE* base = nullptr;
  size_t size = 0;
  const BYTE* resources = nullptr;  // the embedded resource image, when there is one
  DWORD resourcesSize = 0;
};

std::mutex& moduleLock() {
  static std::mutex lock;
  return lock;
}

std::unordered_set<MappedModule*>& modules() {
  static std::unordered_set<MappedModule*> set;
  return set;
}

// The file offset of a virtual address of an ELF image, through its loadable segments.
bool fileOffsetOf(const BYTE* base, size_t size, const Elf32_Ehdr& header, Elf32_Addr address, size_t length,
                  size_t* offset) {
  for (unsigned i = 0; i < header.e_phnum; ++i) {
    size_t at = size_t(header.e_phoff) + size_t(i) * header.e_phentsize;
    if (header.e_phentsize < sizeof(Elf32_Phdr) || at + sizeof(Elf32_Phdr) > size) return false;
    Elf32_Phdr segment;
    // Headers are copied out rather than read in place, since the file need not align them for
    // direct access.
    memcpy(&segment, base + at, sizeof segment);
    if (segment.p_type != PT_LOAD || address < segment.p_vaddr) continue;
    size_t inside = address - segment.p_vaddr;
    // Tested against the size in the file, not in memory, because a segment's zero-filled tail has
    // no bytes to read. With p_vaddr 0x2000, p_offset 0x1000 and p_filesz 0x500, address 0x2100
    // lies 0x100 inside and gives offset 0x1100.
    if (inside + length > segment.p_filesz) continue;
    size_t result = size_t(segment.p_offset) + inside;
    if (result + length > size) return false;
    *offset = result;
    return true;
  }
  return false;
}

// Finds a symbol's value in the ELF image's dynamic or full symbol table.
bool findSymbol(const BYTE* base, size_t size, const Elf32_Ehdr& header, const char* name, Elf32_Sym* found) {
  if (header.e_shentsize < sizeof(Elf32_Shdr)) return false;
  auto section = [&](unsigned index, Elf32_Shdr* out) {
    size_t at = size_t(header.e_shoff) + size_t(index) * header.e_shentsize;
    if (index >= header.e_shnum || at + sizeof(Elf32_Shdr) > size) return false;
    memcpy(out, base + at, sizeof *out);
    return true;
  };
  size_t nameLength = strlen(name);
  for (unsigned i = 0; i < header.e_shnum; ++i) {
    Elf32_Shdr symbols, strings;
    if (!section(i, &symbols)) return false;
    if (symbols.sh_type != SHT_DYNSYM && symbols.sh_type != SHT_SYMTAB) continue;
    // A symbol table's sh_link is the section index of the string table that holds its names.
    if (!section(symbols.sh_link, &strings) || size_t(strings.sh_offset) + strings.sh_size > size) continue;
    if (size_t(symbols.sh_offset) + symbols.sh_size > size) continue;
    for (size_t at = 0; at + sizeof(Elf32_Sym) <= symbols.sh_size; at += sizeof(Elf32_Sym)) {
      Elf32_Sym symbol;
      memcpy(&symbol, base + symbols.sh_offset + at, sizeof symbol);
      // An undefined symbol is only a reference to another module and has no data here. The name
      // needs its terminator too: in a 20-byte table a 5-letter name at 15 would end at byte 20,
      // outside, and is skipped.
      if (symbol.st_name + nameLength >= strings.sh_size || symbol.st_shndx == SHN_UNDEF) continue;
      const char* text = reinterpret_cast<const char*>(base + strings.sh_offset + symbol.st_name);
      // Comparing the terminating zero as well keeps __qv_module_resources from matching
      // __qv_module_resources_size, which begins with it.
      if (memcmp(text, name, nameLength + 1) == 0) {
        *found = symbol;
        return true;
      }
    }
  }
  return false;
}

// Locates the resource image a module file carries: the build's embedded image in a shared
// object, or a file that is itself a compiled resource image.
void locateResources(MappedModule& module) {
  static const BYTE kResHeader[8] = {0, 0, 0, 0, 0x20, 0, 0, 0};
  if (module.size >= 8 && memcmp(module.base, kResHeader, 8) == 0) {
    module.resources = module.base;
    module.resourcesSize = static_cast<DWORD>(module.size);
    return;
  }
  if (module.size < sizeof(Elf32_Ehdr) || memcmp(module.base, ELFMAG, SELFMAG) != 0) return;
  Elf32_Ehdr header;
  memcpy(&header, module.base, sizeof header);
  // The structures used here are the 32-bit ELF ones. A file of another class still loads, but
  // without resources.
  if (header.e_ident[EI_CLASS] != ELFCLASS32) return;
  Elf32_Sym data, length;
  if (!findSymbol(module.base, module.size, header, "__qv_module_resources", &data) ||
      !findSymbol(module.base, module.size, header, "__qv_module_resources_size", &length))
    return;
  size_t lengthAt, dataAt;
  // The symbol's value is an address, not the length itself. The four bytes stored there are read
  // first because the data lookup below needs the length.
  if (!fileOffsetOf(module.base, module.size, header, length.st_value, 4, &lengthAt)) return;
  DWORD bytes;
  memcpy(&bytes, module.base + lengthAt, 4);
  if (!fileOffsetOf(module.base, module.size, header, data.st_value, bytes, &dataAt)) return;
  // Points into the mapping, with nothing copied, so it lives only as long as the module stays
  // mapped.
  module.resources = module.base + dataAt;
  module.resourcesSize = bytes;
}

MappedModule* lookup(HANDLE h) {
  auto* module = static_cast<MappedModule*>(h);
  std::lock_guard<std::mutex> guard(moduleLock());
  // The handle is only compared with the set's members, not dereferenced, so an unknown pointer
  // simply yields null.
  return modules().count(module) ? module : nullptr;
}

// The resource image of a mapped module or of a module LoadLibraryW loaded; false with the last error
// set for any other handle or a module without resources.
bool resourcesOf(HANDLE h, const BYTE** image, DWORD* size) {
  if (MappedModule* module = lookup(h)) {
    if (!module->resources) return qv::fail(ERROR_RESOURCE_DATA_NOT_FOUND, false);
    *image = module->resources;
    *size = module->resourcesSize;
    return true;
  }
  std::u16string path;
  HMODULE loaded = static_cast<HMODULE>(h);
  // The path is not used; the call serves to tell a loaded module from an invalid handle.
  if (!loaded || !qv::moduleWindowsPath(loaded, path)) return qv::fail(ERROR_INVALID_HANDLE, false);
  if (!qv::moduleResourceImage(loaded, image, size)) return qv::fail(ERROR_RESOURCE_DATA_NOT_FOUND, false);
  return true;
}

}  // namespace

extern "C" {

HANDLE APIENTRY EngLoadModule(LPWSTR pwsz) {
  if (!pwsz || !*pwsz) return qv::fail(ERROR_INVALID_PARAMETER, HANDLE(nullptr));
  // The system root prefix drivers are given stands for the Windows folder.
  std::u16string path(pwsz);
  static const std::u16string kSystemRoot = u"\\SystemRoot\\";
  // The prefix matches in any case and includes its closing backslash, so
  // \systemroot\system32\a.dll becomes C:\WINDOWS\system32\a.dll.
  if (path.size() >= kSystemRoot.size() && qv::equalsNoCase(path.substr(0, kSystemRoot.size()), kSystemRoot))
    path = u"C:\\WINDOWS\\" + path.substr(kSystemRoot.size());
  qv::MappedPath mapped;
  DWORD error;
  if (!qv::mapPath(path, mapped, &error)) return qv::fail(error, HANDLE(nullptr));
  int fd = open(mapped.host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    DWORD openError = errno == EACCES ? ERROR_ACCESS_DENIED
                      : !mapped.folderExists ? ERROR_PATH_NOT_FOUND
                                             : ERROR_FILE_NOT_FOUND;
    return qv::fail(openError, HANDLE(nullptr));
  }
  struct stat info;
  // A folder can be opened read-only too, so anything but a regular file is turned away here.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return qv::fail(ERROR_ACCESS_DENIED, HANDLE(nullptr));
  }
  auto* module = new MappedModule;
  module->size = size_t(info.st_size);
  // mmap refuses a length of zero, so an empty file keeps a null base and still gets a handle,
  // with no resources.
  if (module->size > 0) {
    void* base = mmap(nullptr, module->size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (base == MAP_FAILED) {
      close(fd);
      delete module;
      return qv::fail(ERROR_NOT_ENOUGH_MEMORY, HANDLE(nullptr));
    }
    module->base = static_cast<const BYTE*>(base);
    locateResources(*module);
  }
  // The mapping stays valid after the descriptor is closed.
  close(fd);
  std::lock_guard<std::mutex> guard(moduleLock());
  // Entered last, so other threads can find the module only once its fields are final.
  modules().insert(module);
  return module;
}

PVOID APIENTRY EngFindResource(HANDLE h, int iName, int iType, PULONG pulSize) {
  // Cleared first, so every failure below leaves a size of 0.
  if (pulSize) *pulSize = 0;
  const BYTE* image = nullptr;
  DWORD imageSize = 0;
  if (!resourcesOf(h, &image, &imageSize)) return PVOID(nullptr);
  const BYTE* data = nullptr;
  DWORD size = 0;
  bool typeSeen = false;
  qv::forEachResource(image, imageSize, [&](const qv::ResourceEntry& entry) {
    // Only numbered types and names can match, and only the low 16 bits of the arguments count:
    // 0x10005 finds id 5.
    if (!entry.type.isOrdinal() || entry.type.id != WORD(iType)) return true;
    // Remembered so that a failed search can tell a missing name from a missing type.
    typeSeen = true;
    if (!entry.name.isOrdinal() || entry.name.id != WORD(iName)) return true;
    data = entry.data;
    size = entry.size;
    return false;
  });
  if (!data) return qv::fail(typeSeen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND, PVOID(nullptr));
  if (pulSize) *pulSize = size;
  return const_cast<BYTE*>(data);
}

VOID APIENTRY EngFreeModule(HANDLE h) {
  auto* module = static_cast<MappedModule*>(h);
  {
    std::lock_guard<std::mutex> guard(moduleLock());
    // A handle not in the set, such as one from LoadLibraryW, is left alone. Of two threads
    // freeing the same module only the one whose erase succeeds goes on to unmap it.
    if (!modules().erase(module)) return;
  }
  if (module->base) munmap(const_cast<BYTE*>(module->base), module->size);
  delete module;
}

}  // extern "C"
