#include "green/component_kind.h"

#include <algorithm>
#include <string_view>

#include "system/pe_image.h"

#include "system/lookup.h"

namespace fl {

namespace {

constexpr uint16_t kMachineI386 = 0x14C;
constexpr uint16_t kMachineAmd64 = 0x8664;
constexpr uint32_t kDirClr = 14;
constexpr uint32_t kClrStrongNameSigned = 0x8;

uint32_t U32(const Bytes& b, size_t at) {
  return uint32_t(b[at]) | (uint32_t(b[at + 1]) << 8) | (uint32_t(b[at + 2]) << 16) |
         (uint32_t(b[at + 3]) << 24);
}

ComponentInfo Plain(TextView reason, bool is64 = false) {
  ComponentInfo info;
  info.is64 = is64;
  info.reason = Text(reason);
  return info;
}

bool Starts(const Bytes& head, std::string_view magic) {
  return head.size() >= magic.size() &&
         std::equal(magic.begin(), magic.end(), head.begin(),
                    [](char a, uint8_t b) { return uint8_t(a) == b; });
}

ComponentInfo TypeLibrary(const ReadAt& read, const Bytes& head, size_t header) {
  if (head.size() < std::min<size_t>(header, 64))
    throw PeMalformed{u"文件被截断（类型库头不完整）"};
  if (header > 64 && read(0, header).size() < header)
    throw PeMalformed{u"文件被截断（类型库头不完整）"};
  // The MSFT form names its own version after the signature.
  if (header == 0x54 && U32(head, 4) != 0x00010002) throw PeMalformed{u"类型库头的版本未知"};
  ComponentInfo info;
  info.kind = ComponentKind::TypeLibrary;
  return info;
}

ComponentInfo Classify(const ReadAt& read) {
  const Bytes head = read(0, 64);
  if (head.empty()) return Plain(u"空文件");
  if (Starts(head, "MSFT")) return TypeLibrary(read, head, 0x54);
  if (Starts(head, "SLTG")) return TypeLibrary(read, head, 0x20);
  if (!Starts(head, "MZ")) return Plain(u"不是PE文件，也不是类型库");
  const PeImage image(read);
  if (!image.IsPe()) return Plain(u"只有DOS头，不是PE文件");
  const bool is64 = image.Is64();
  if (image.Machine() != (is64 ? kMachineAmd64 : kMachineI386))
    return Plain(u"不是x86或x64的映像（机器类型不符）", is64);
  ComponentInfo info;
  info.is64 = is64;
  const PeDirectory clr = image.Directory(kDirClr);
  if (clr.rva != 0 && clr.size != 0) {
    if (clr.size < 72) throw PeMalformed{u"CLR头太短"};
    const Bytes cor = image.Need(image.Offset(clr.rva, 72, u"CLR头"), 72, u"CLR头");
    info.kind = ComponentKind::Assembly;
    const uint32_t flags = U32(cor, 16);
    const uint32_t sig_rva = U32(cor, 32), sig_size = U32(cor, 36);
    info.strong_named = (flags & kClrStrongNameSigned) != 0 && sig_rva != 0 && sig_size != 0;
    return info;
  }
  if (image.Exports("DllRegisterServer")) {
    info.kind = ComponentKind::ComServer;
    return info;
  }
  return Plain(u"没有导出DllRegisterServer", is64);
}

}  // namespace

ComponentInfo ClassifyComponent(const ReadAt& read) {
  try {
    return Classify(read);
  } catch (const PeMalformed& m) {
    return Plain(m.reason);
  }
}

ComponentInfo ClassifyComponent(const Bytes& file) {
  return ClassifyComponent(ReadFromBytes(file));
}

ComponentInfo ClassifyComponentFile(FileSystem& files, TextView path) {
  return ClassifyComponent(ReadFromFile(files, path));
}

// A plain library, the one kind without a row, takes the fallback.
constexpr std::pair<ComponentKind, TextView> kKindNames[] = {
    {ComponentKind::Assembly, u"程序集"},
    {ComponentKind::ComServer, u"COM服务器"},
    {ComponentKind::TypeLibrary, u"类型库"},
};

TextView KindName(ComponentKind kind) { return Lookup(kKindNames, kind, u"普通库"); }

Text Describe(const ComponentInfo& info) {
  Text out(KindName(info.kind));
  if (info.kind == ComponentKind::Assembly)
    out += Text(info.is64 ? u"（64位" : u"（32位") + (info.strong_named ? u"，强名称）" : u"）");
  else if (info.kind == ComponentKind::ComServer)
    out += info.is64 ? u"（64位）" : u"（32位）";
  else if (info.kind == ComponentKind::PlainLibrary && !info.reason.empty())
    out += u"（" + info.reason + u"）";
  return out;
}

}  // namespace fl
