// The sample unpacked RAD Studio 11 of the host tests, laid out on the fakes.
#pragma once

#include "green/components.h"
#include "system/reg_script.h"
#include "templates/store.h"
#include "tests/host/fakes.h"
#include "tests/host/pe_builder.h"

namespace fl::test {

inline constexpr char16_t kRoot[] = u"C:\\RAD\\Studio";
inline constexpr char16_t kSdk[] =
    u"C:\\RAD\\Studio\\Extra\\CatalogRepository\\AndroidSDK-2525-22.0.47991.2819";
inline constexpr char16_t kNdk[] =
    u"C:\\RAD\\Studio\\Extra\\CatalogRepository\\AndroidNDK-21-22.0.47991.2819\\android-ndk-r21";
inline constexpr char16_t kJdk[] =
    u"C:\\RAD\\Studio\\Extra\\Eclipse Adoptium\\jdk-11.0.15.10-hotspot";

// The files the built-in image's packages, experts and tools name below $(BDS), each package
// carrying the list's text as its own description: greening writes the image as it stands.
inline void LayOutImageFiles(FakeMachine& m, TextView root) {
  const Text image = TemplateStore().Get(u"BDS+");
  for (const RegScriptEntry& e : ReadRegScript(image).entries) {
    if (e.kind != RegScriptEntry::Value || !e.quoted) continue;
    const bool package = e.key.find(u"\\Known ") != Text::npos;
    const bool other = e.key.ends_with(u"\\Experts") ||
                       (e.key.find(u"\\Transfer\\") != Text::npos && EqualsNoCase(e.name, u"Path"));
    if (!package && !other) continue;
    const Text& named = package ? e.name : e.string;
    if (!StartsWith(named, u"$(BDS)\\")) continue;
    const Text file = Text(root) + named.substr(6);
    if (package)
      m.files.AddFile(file, AsContent(BuildPe(PeShape().Resource(Description(e.string)))));
    else
      m.files.AddFile(file, "MZ");
  }
}

// A complete installation of 11.3 at root with the program in it: the IDE and compilers,
// the files the image's package, expert and tool entries name, the add-ins (without the
// 64-bit Compiler Speed Pack), the help registration tool, the InterBase service tools, the
// BDE, the dbExpress files, an empty Extra\ConfigOrg, the bundled JDK and the catalog's
// Android SDK and NDK; a registered owner and organisation, the Document Explorer, and the
// SysWOW64 and Sysnative folders on 64-bit Windows.
inline void LayOutInstallation(FakeMachine& m, TextView root = kRoot, bool is64 = true) {
  const Text r(root);
  m.env.exe = r + u"\\fernlight.exe";
  for (const char16_t* f : {u"\\bin\\bds.exe", u"\\bin\\bcc32.exe", u"\\bin\\cpp32.exe",
                            u"\\Help\\Doc\\H2Reg.exe", u"\\instsvc.exe", u"\\instreg.exe",
                            u"\\Extra\\Common Files\\Borland Shared\\BDE\\bdeadmin.exe",
                            u"\\Extra\\Experts\\IDEFixPack\\IDEFixPack.dll",
                            u"\\Extra\\Experts\\IDEFixPack\\IDEFixPackStartup.bpl",
                            u"\\Extra\\Experts\\IDEFixPack\\CompilerSpeedPack32.dll"})
    m.files.AddFile(r + f);
  LayOutImageFiles(m, r);
  m.files.AddFile(r + u"\\Extra\\dbExpress\\dbxconnections.ini", "[IBConnection]\r\n");
  m.files.AddFile(r + u"\\Extra\\dbExpress\\dbxdrivers.ini", "[Installed Drivers]\r\n");
  m.files.AddDirectory(r + u"\\Extra\\ConfigOrg");
  m.files.AddDirectory(r + u"\\Extra\\Eclipse Adoptium\\jdk-11.0.15.10-hotspot");
  m.files.AddDirectory(r + u"\\Extra\\CatalogRepository\\AndroidSDK-2525-22.0.47991.2819");
  m.files.AddDirectory(
      r + u"\\Extra\\CatalogRepository\\AndroidNDK-21-22.0.47991.2819\\android-ndk-r21");
  m.shell.versions[r + u"\\bin\\bds.exe"] = {VersionQuery::Ok, (28u << 16) | 0u,
                                             (47991u << 16) | 2819u};
  if (is64) {
    m.files.AddDirectory(u"C:\\Windows\\SysWOW64");
    // The real System32 as the 32-bit program reaches it.
    m.files.AddDirectory(u"C:\\Windows\\Sysnative");
  }
  m.registry.SetString(RegRoot::LocalMachine, u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
                       u"RegisteredOwner", u"Ada");
  m.registry.SetString(RegRoot::LocalMachine, u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
                       u"RegisteredOrganization", u"Analytical Engines");
  m.registry.Ensure(RegRoot::ClassesRoot, u"AppID\\dexplore.exe");
}

// The component files of the sample, each of the kind its kin in a real bin folder is: the
// Borland.* and Embarcadero.* libraries are assemblies for any processor (the Borland ones
// strong-named), the type libraries are type libraries, three libraries in bin are 32-bit
// COM servers and one in bin64 a 64-bit one; every other library is a plain library of
// its folder's bitness.
inline constexpr int kSampleAssemblies = 66;
inline constexpr int kSampleStrongNamed = 16;
inline constexpr int kSampleTypeLibraries = 8;
inline constexpr int kSampleServers32 = 3;
inline constexpr int kSampleServers64 = 1;
inline constexpr int kSampleListed = 175;
inline constexpr const char16_t* kSampleServers[] = {u"bin\\bordbk280.dll", u"bin\\bordbk280N.dll",
                                                     u"bin\\stdvcl40.dll", u"bin64\\midas.dll"};

inline Bytes SampleComponent(TextView listed) {
  for (const char16_t* server : kSampleServers)
    if (EqualsNoCase(listed, server)) return ComServer(StartsWith(listed, u"bin64\\"));
  if (EndsWith(listed, u".tlb")) return BuildTypeLibrary();
  const TextView name = listed.substr(listed.find(u'\\') + 1);
  if (StartsWith(name, u"Borland.")) return Assembly(false, true);
  if (StartsWith(name, u"Embarcadero.")) return Assembly(false);
  return NativeLibrary(StartsWith(listed, u"bin64\\"));
}

inline void LayOutComponents(FakeMachine& m, TextView root = kRoot) {
  for (const Text& listed : ListedFiles(TemplateStore())) {
    const Bytes file = SampleComponent(listed);
    m.files.AddFile(Text(root) + u"\\" + listed, AsContent(file));
  }
}

}  // namespace fl::test
