// Small but well-formed files of each component kind for the host tests: PE images laid out
// as a linker lays them out (headers, a section table, one section holding the export
// directory, the CLR header and the resource tree) and type libraries with their
// signatures.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "system/utf16.h"

namespace fl::test {

// One resource: a numeric type, a name, its data.
struct PeResource {
  uint16_t type = 10;  // RCDATA
  std::u16string name;
  Bytes data;
};

struct PeShape {
  bool pe32plus = false;
  uint16_t machine = 0;  // 0: i386 for PE32, AMD64 for PE32+
  bool clr = false;
  uint32_t clr_flags = 1;  // ILONLY
  bool signature = false;  // room for a strong-name signature
  std::vector<std::string> exports;
  std::vector<PeResource> resources;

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
  PeShape& Resource(PeResource r) {
    resources.push_back(std::move(r));
    return *this;
  }
};

// The DESCRIPTION resource a Delphi package carries: its description in UTF-16 with a NUL.
inline PeResource Description(std::u16string_view text) {
  PeResource r;
  r.name = u"DESCRIPTION";
  for (char16_t c : text) {
    r.data.push_back(uint8_t(c));
    r.data.push_back(uint8_t(c >> 8));
  }
  r.data.push_back(0);
  r.data.push_back(0);
  return r;
}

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

// The resource tree as the resource compiler writes it (type, name, language), each
// resource one language; offsets relative to the tree's start, data at rva + offset.
inline Bytes BuildResourceTree(const std::vector<PeResource>& resources, uint32_t rva) {
  using pe_detail::Put16;
  using pe_detail::Put32;
  std::vector<uint16_t> types;
  for (const PeResource& r : resources)
    if (std::find(types.begin(), types.end(), r.type) == types.end()) types.push_back(r.type);
  uint32_t at = 16 + 8 * uint32_t(types.size());
  std::vector<uint32_t> type_dir;  // per type: its name level
  for (uint16_t t : types) {
    type_dir.push_back(at);
    at += 16 + 8 * uint32_t(std::count_if(resources.begin(), resources.end(),
                                          [t](const PeResource& r) { return r.type == t; }));
  }
  std::vector<uint32_t> lang_dir, data_entry, name_at, data_at;
  for (size_t i = 0; i < resources.size(); ++i) {
    lang_dir.push_back(at);
    at += 24;
  }
  for (size_t i = 0; i < resources.size(); ++i) {
    data_entry.push_back(at);
    at += 16;
  }
  for (const PeResource& r : resources) {
    name_at.push_back(at);
    at += 2 + 2 * uint32_t(r.name.size());
  }
  for (const PeResource& r : resources) {
    at = (at + 3) & ~3u;
    data_at.push_back(at);
    at += uint32_t(r.data.size());
  }
  Bytes b(at, 0);
  Put16(b, 14, uint32_t(types.size()));
  for (size_t t = 0; t < types.size(); ++t) {
    Put32(b, 16 + 8 * t, types[t]);
    Put32(b, 16 + 8 * t + 4, 0x80000000u | type_dir[t]);
    uint32_t n = 0;
    for (size_t i = 0; i < resources.size(); ++i) {
      if (resources[i].type != types[t]) continue;
      const uint32_t e = type_dir[t] + 16 + 8 * n++;
      Put32(b, e, 0x80000000u | name_at[i]);
      Put32(b, e + 4, 0x80000000u | lang_dir[i]);
    }
    Put16(b, type_dir[t] + 12, n);
  }
  for (size_t i = 0; i < resources.size(); ++i) {
    Put16(b, lang_dir[i] + 14, 1);
    Put32(b, lang_dir[i] + 16, 0x409);
    Put32(b, lang_dir[i] + 20, data_entry[i]);
    Put32(b, data_entry[i], rva + data_at[i]);
    Put32(b, data_entry[i] + 4, uint32_t(resources[i].data.size()));
    Put16(b, name_at[i], uint32_t(resources[i].name.size()));
    for (size_t c = 0; c < resources[i].name.size(); ++c)
      Put16(b, name_at[i] + 2 + 2 * c, resources[i].name[c]);
    std::copy(resources[i].data.begin(), resources[i].data.end(), b.begin() + data_at[i]);
  }
  return b;
}

// Layout: DOS header, PE header at 0x40, one section at VA 0x1000 stored at 0x200 with
// 0x1000 bytes: the export directory at its start, the CLR header at +0x800; resources
// make the section longer, their tree at +0x1000.
inline Bytes BuildPe(const PeShape& shape) {
  using pe_detail::Put16;
  using pe_detail::Put32;
  constexpr uint32_t kSectionVa = 0x1000, kSectionRaw = 0x200;
  const Bytes tree =
      shape.resources.empty() ? Bytes() : BuildResourceTree(shape.resources, kSectionVa + 0x1000);
  const uint32_t kSectionSize = 0x1000 + uint32_t(tree.size());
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
  if (!tree.empty()) {
    std::copy(tree.begin(), tree.end(), b.begin() + kSectionRaw + 0x1000);
    Put32(b, opt + dir_at + 2 * 8, kSectionVa + 0x1000);
    Put32(b, opt + dir_at + 2 * 8 + 4, uint32_t(tree.size()));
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
