// The kind of a component file, read from its headers: each kind in both bitnesses, and
// files that are cut short, damaged or no image at all, which are plain libraries with a
// reason and never a crash.
#include <gtest/gtest.h>

#include "green/component_kind.h"
#include "tests/host/fakes.h"
#include "tests/host/pe_builder.h"

namespace fl {
namespace {

using test::BuildPe;
using test::PeShape;

Bytes Text8(std::string_view s) { return Bytes(s.begin(), s.end()); }

TEST(ComponentKind, EachKindFromItsHeaders) {
  struct Case {
    const char* name;
    Bytes file;
    ComponentKind kind;
    bool is64;
    bool strong;
  };
  using K = ComponentKind;
  const Case cases[] = {
      {"32-bit COM server", test::ComServer(false), K::ComServer, false, false},
      {"64-bit COM server", test::ComServer(true), K::ComServer, true, false},
      {"COM server whose only export is the entry point",
       BuildPe(PeShape().Exports({"DllRegisterServer"})), K::ComServer, false, false},
      {"assembly for any processor", test::Assembly(false), K::Assembly, false, false},
      {"assembly for x86 only", BuildPe(PeShape().Clr(test::kClrIlOnly | test::kClr32BitRequired)),
       K::Assembly, false, false},
      {"64-bit assembly", test::Assembly(true), K::Assembly, true, false},
      {"strong-named assembly", test::Assembly(false, true), K::Assembly, false, true},
      {"strong-named 64-bit assembly", test::Assembly(true, true), K::Assembly, true, true},
      // Room for a signature but not signed: gacutil refuses such an assembly.
      {"delay-signed assembly", BuildPe(PeShape().Clr().Signature()), K::Assembly, false, false},
      // A mixed assembly may export the entry point too; it is an assembly all the same.
      {"mixed assembly with the entry point",
       BuildPe(PeShape().Clr().Exports({"DllRegisterServer"})), K::Assembly, false, false},
      {"type library", test::BuildTypeLibrary(), K::TypeLibrary, false, false},
      {"old-form type library", test::BuildTypeLibrary(true), K::TypeLibrary, false, false},
      {"32-bit library without the entry point", test::NativeLibrary(false), K::PlainLibrary, false,
       false},
      {"64-bit library without the entry point", test::NativeLibrary(true), K::PlainLibrary, true,
       false},
      {"library without exports", BuildPe(PeShape()), K::PlainLibrary, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ComponentInfo info = ClassifyComponent(c.file);
    EXPECT_EQ(info.kind, c.kind);
    if (c.kind != K::TypeLibrary) {
      EXPECT_EQ(info.is64, c.is64);
    }
    EXPECT_EQ(info.strong_named, c.strong);
    EXPECT_EQ(info.reason.empty(), c.kind != K::PlainLibrary) << ToUtf8(info.reason);
  }
}

TEST(ComponentKind, DamagedOrForeignFilesArePlainWithTheirReason) {
  const Bytes server = test::ComServer(false);
  Bytes far = server;
  far[0x3C] = 0xF0;  // the PE header far behind the file's end
  far[0x3F] = 0x00;
  far[0x3E] = 0x10;
  Bytes many_sections = test::ComServer(false);
  many_sections[0x46] = 0xFF;
  many_sections[0x47] = 0xFF;
  Bytes dos_only = test::ComServer(false);
  dos_only[0x40] = 'N';
  Bytes names_elsewhere = test::ComServer(false);
  names_elsewhere[0x200 + 32 + 3] = 0x7F;  // the name table's address past every section
  Bytes huge_names = test::ComServer(false);
  huge_names[0x200 + 24 + 3] = 0x40;
  Bytes bad_magic = test::ComServer(false);
  bad_magic[0x58] = 0x07;
  Bytes clr_short = test::Assembly(false);
  clr_short[0x40 + 24 + 96 + 14 * 8 + 4] = 8;
  Bytes tlb_version = test::BuildTypeLibrary();
  tlb_version[4] = 9;
  const std::pair<const char*, Bytes> cases[] = {
      {"zero bytes", {}},
      {"text", Text8("[Settings]\r\nKey=Value\r\n")},
      {"two bytes of a DOS header", Text8("MZ")},
      {"a DOS header cut short", Bytes(server.begin(), server.begin() + 40)},
      {"a type library cut short", Text8("MSFT\x02\x00\x01\x00")},
      {"a type library of an unknown version", tlb_version},
      {"PE header past the end", far},
      {"65535 sections", many_sections},
      {"DOS program without a PE header", dos_only},
      {"export names outside the image", names_elsewhere},
      {"a billion export names", huge_names},
      {"unknown optional header", bad_magic},
      {"CLR header too short", clr_short},
      {"ARM image", BuildPe(PeShape().Machine(0x1C4).Exports({"DllRegisterServer"}))},
      {"64-bit header on an x86 machine",
       BuildPe(PeShape().Wide().Machine(0x14C).Exports({"DllRegisterServer"}))},
  };
  for (const auto& [name, file] : cases) {
    SCOPED_TRACE(name);
    const ComponentInfo info = ClassifyComponent(file);
    EXPECT_EQ(info.kind, ComponentKind::PlainLibrary);
    EXPECT_FALSE(info.reason.empty());
    EXPECT_FALSE(info.strong_named);
  }
  EXPECT_EQ(ClassifyComponent(Bytes()).reason, u"空文件");
  EXPECT_EQ(ClassifyComponent(Text8("MZ")).reason, u"文件被截断（DOS头不完整）");
  EXPECT_EQ(ClassifyComponent(Text8("hello")).reason, u"不是PE文件，也不是类型库");
}

// Every shorter prefix of each kind of file, down to nothing: never mistaken for the kind,
// always with a reason.
TEST(ComponentKind, EveryTruncationIsPlainWithAReason) {
  for (const Bytes& whole : {test::ComServer(false), test::ComServer(true), test::Assembly(true),
                             test::BuildTypeLibrary()}) {
    const ComponentKind kind = ClassifyComponent(whole).kind;
    ASSERT_NE(kind, ComponentKind::PlainLibrary);
    // Past its last header byte a file may end without loss; an image's section must be whole.
    const size_t keep = kind == ComponentKind::TypeLibrary ? 0x54 : whole.size();
    for (size_t n = 0; n < keep; ++n) {
      const ComponentInfo info = ClassifyComponent(Bytes(whole.begin(), whole.begin() + n));
      ASSERT_EQ(info.kind, ComponentKind::PlainLibrary) << n;
      ASSERT_FALSE(info.reason.empty()) << n;
    }
  }
}

// One byte of the headers changed at a time: whatever it becomes, a plain library has its
// reason and nothing reads outside the file (the sanitizer builds would see it).
TEST(ComponentKind, DamagedHeaderBytesNeverCrash) {
  for (const Bytes& whole : {test::ComServer(false), test::Assembly(true, true)}) {
    for (size_t at = 0; at < 0x200 + 0x100; ++at) {
      for (uint8_t value : {uint8_t(0x00), uint8_t(0xFF), uint8_t(0x80)}) {
        Bytes b = whole;
        b[at] = value;
        const ComponentInfo info = ClassifyComponent(b);
        if (info.kind == ComponentKind::PlainLibrary) {
          ASSERT_FALSE(info.reason.empty()) << at;
        }
      }
    }
  }
}

// A huge file is not read whole: only the headers, the export block and the CLR header.
TEST(ComponentKind, ReadsOnlyTheHeaders) {
  const Bytes image = test::ComServer(false);
  const uint64_t file_size = uint64_t(3) << 30;
  size_t asked = 0;
  const ComponentInfo info = ClassifyComponent([&](uint64_t offset, size_t size) {
    asked += size;
    if (offset >= file_size) return Bytes();
    Bytes out(std::min<uint64_t>(size, file_size - offset), 0);
    for (size_t i = 0; i < out.size() && offset + i < image.size(); ++i)
      out[i] = image[offset + i];
    return out;
  });
  EXPECT_EQ(info.kind, ComponentKind::ComServer);
  EXPECT_LT(asked, 4096u);
}

TEST(ComponentKind, ReadThroughTheFileSystem) {
  test::FakeMachine m;
  const Bytes assembly = test::Assembly(true, true);
  m.files.AddFile(u"C:\\RAD\\bin\\a.dll", test::AsContent(assembly));
  const ComponentInfo info = ClassifyComponentFile(m.files, u"C:\\RAD\\bin\\a.dll");
  EXPECT_EQ(info.kind, ComponentKind::Assembly);
  EXPECT_TRUE(info.is64);
  EXPECT_TRUE(info.strong_named);
  EXPECT_EQ(Describe(info), u"程序集（64位，强名称）");
  EXPECT_THROW(ClassifyComponentFile(m.files, u"C:\\RAD\\bin\\gone.dll"), SystemError);
  EXPECT_EQ(Describe(ClassifyComponent(test::ComServer(false))), u"COM服务器（32位）");
  EXPECT_EQ(Describe(ClassifyComponent(Bytes())), u"普通库（空文件）");
}

}  // namespace
}  // namespace fl
