// Small but well-formed files of each component kind for the host tests: PE images laid out
// as a linker lays them out (headers, a section table, one section holding the export
// directory and the CLR header) and type libraries with their signatures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "system/utf16.h"

namespace fl::test {

struct PeShape {
  bool pe32plus = false;
  uint16_t machine = 0;  // 0: i386 for PE32, AMD64 for PE32+
  bool clr = false;
  uint32_t clr_flags = 1;  // ILONLY
  bool signature = false;  // room for a strong-name signature
  std::vector<std::string> exports;

  // Set one field and go on: PeShape().Wide().Clr(...).Bytes().
  PeShape& Wide(bool on = true) {
    pe32plus = on;
    return *this;
  }
  PeShape& Machine(uint16_t m) {
    machine = m;
    return *this;
  }
  PeShape& Clr(uint32_t flags = 1) {
    clr = true;
    clr_flags = flags;
    return *this;
  }
  PeShape& Signature() {
    signature = true;
    return *this;
  }
  PeShape& Exports(std::vector<std::string> names) {
    exports = std::move(names);
    return *this;
  }
};

inline constexpr uint32_t kClrIlOnly = 0x1;
inline constexpr uint32_t kClr32BitRequired = 0x2;
inline constexpr uint32_t kClrStrongNameSigned = 0x8;

namespace pe_detail {
inline void Put16(Bytes& b, size_t at, uint32_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
inline void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    b[at + i] = uint8_t(v >> (8 * i));
}
}  // namespace pe_detail

// Layout: DOS header, PE header at 0x40, one section at VA 0x1000 stored at 0x200 with
// 0x1000 bytes: the export directory at its start, the CLR header at +0x800.
inline Bytes BuildPe(const PeShape& shape) {
  using pe_detail::Put16;
  using pe_detail::Put32;
  constexpr uint32_t kSectionVa = 0x1000, kSectionRaw = 0x200, kSectionSize = 0x1000;
  Bytes b(kSectionRaw + kSectionSize, 0);
  b[0] = 'M';
  b[1] = 'Z';
  Put32(b, 0x3C, 0x40);
  const size_t pe = 0x40;
  b[pe] = 'P';
  b[pe + 1] = 'E';
  const uint16_t machine = shape.machine != 0 ? shape.machine : (shape.pe32plus ? 0x8664 : 0x14C);
  Put16(b, pe + 4, machine);
  Put16(b, pe + 6, 1);
  const uint32_t dir_at = shape.pe32plus ? 112 : 96;
  const uint32_t optional_size = dir_at + 16 * 8;
  Put16(b, pe + 20, optional_size);
  Put16(b, pe + 22, 0x2102);  // executable, 32-bit machine word, DLL
  const size_t opt = pe + 24;
  Put16(b, opt, shape.pe32plus ? 0x20B : 0x10B);
  Put32(b, opt + 60, kSectionRaw);  // SizeOfHeaders
  Put32(b, opt + dir_at - 4, 16);
  const size_t section = opt + optional_size;
  const char name[] = ".data";
  for (size_t i = 0; i < 5; ++i)
    b[section + i] = uint8_t(name[i]);
  Put32(b, section + 8, kSectionSize);
  Put32(b, section + 12, kSectionVa);
  Put32(b, section + 16, kSectionSize);
  Put32(b, section + 20, kSectionRaw);

  if (!shape.exports.empty()) {
    // Directory (40 bytes), then the name pointers, then the names.
    const uint32_t n = uint32_t(shape.exports.size());
    const uint32_t names_at = 40;
    uint32_t string_at = names_at + 4 * n;
    Put32(b, kSectionRaw + 24, n);
    Put32(b, kSectionRaw + 32, kSectionVa + names_at);
    for (uint32_t i = 0; i < n; ++i) {
      Put32(b, kSectionRaw + names_at + 4 * i, kSectionVa + string_at);
      for (char c : shape.exports[i])
        b[kSectionRaw + string_at++] = uint8_t(c);
      b[kSectionRaw + string_at++] = 0;
    }
    Put32(b, opt + dir_at, kSectionVa);
    Put32(b, opt + dir_at + 4, string_at);
  }
  if (shape.clr) {
    const uint32_t cor = 0x800;
    Put32(b, kSectionRaw + cor, 72);
    Put16(b, kSectionRaw + cor + 4, 2);
    Put16(b, kSectionRaw + cor + 6, 5);
    Put32(b, kSectionRaw + cor + 16, shape.clr_flags);
    if (shape.signature) {
      Put32(b, kSectionRaw + cor + 32, kSectionVa + 0x900);
      Put32(b, kSectionRaw + cor + 36, 128);
    }
    Put32(b, opt + dir_at + 14 * 8, kSectionVa + cor);
    Put32(b, opt + dir_at + 14 * 8 + 4, 72);
  }
  return b;
}

// A type library in the form the MIDL compiler writes ("MSFT", version 2.1) or the older
// one ("SLTG"), with a header's worth of bytes.
inline Bytes BuildTypeLibrary(bool sltg = false) {
  Bytes b(0x200, 0);
  const char* magic = sltg ? "SLTG" : "MSFT";
  for (int i = 0; i < 4; ++i)
    b[i] = uint8_t(magic[i]);
  if (!sltg) pe_detail::Put32(b, 4, 0x00010002);
  return b;
}

inline Bytes ComServer(bool is64) {
  return BuildPe(PeShape().Wide(is64).Exports(
      {"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer", "DllUnregisterServer"}));
}
inline Bytes NativeLibrary(bool is64) {
  return BuildPe(PeShape().Wide(is64).Exports({"Compress", "DllRegisterServerEx"}));
}
inline Bytes Assembly(bool is64, bool strong = false) {
  PeShape shape = PeShape().Wide(is64).Clr(kClrIlOnly | (strong ? kClrStrongNameSigned : 0));
  if (strong) shape.Signature();
  return BuildPe(shape);
}

// The bytes as the fake file system's content argument.
inline std::string_view AsContent(const Bytes& b) {
  return std::string_view(reinterpret_cast<const char*>(b.data()), b.size());
}

}  // namespace fl::test
