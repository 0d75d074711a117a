// The prior-state record: what a registry script touches, what is recorded, how it goes
// back, its file form, and what ungreening may delete without one.
#include <gtest/gtest.h>

#include "record/prior_state.h"
#include "record/record_file.h"
#include "record/replay.h"
#include "record/targets.h"
#include "system/protected_folder.h"
#include "tests/host/fakes.h"

namespace fl {
namespace {

using test::FakeMachine;

constexpr char16_t kKey[] = u"SOFTWARE\\Vendor\\Product";

Bytes Utf16(TextView text) {
  Bytes out;
  for (char16_t c : text) {
    out.push_back(uint8_t(c & 0xFF));
    out.push_back(uint8_t(c >> 8));
  }
  out.push_back(0);
  out.push_back(0);
  return out;
}

// The record's own policy on top of the reader: roots it does not write to are passed
// over, and a line the reader refuses is an error naming the line.
TEST(RegTextParse, KnownRootsOnlyAndNoUncertainLine) {
  const Text text =
      u"Windows Registry Editor Version 5.00\r\n\r\n"
      u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\A]\r\n"
      u"\"Path\"=\"C:\\\\x \\\"y\\\"\"\r\n"
      u"[HKEY_USERS\\.DEFAULT\\X]\n"
      u"\"Other\"=\"root not handled\"\n"
      u"[-HKEY_CURRENT_USER\\Software\\B\\]\n"
      u"[HKEY_CLASSES_ROOT\\.pas]\r@=\"BDS.PasFile\"";
  const auto e = ParseRegText(text);
  ASSERT_EQ(e.size(), 5u);
  EXPECT_EQ(e[0].kind, RegScriptEntry::Key);
  EXPECT_EQ(e[0].path, u"SOFTWARE\\A");
  EXPECT_EQ(e[1].string, u"C:\\x \"y\"");
  EXPECT_EQ(e[2].kind, RegScriptEntry::DeleteKey);
  EXPECT_EQ(e[2].root, RegRoot::CurrentUser);
  EXPECT_EQ(e[2].path, u"Software\\B");
  EXPECT_EQ(e[3].root, RegRoot::ClassesRoot);
  EXPECT_EQ(e[4].string, u"BDS.PasFile");

  try {
    ParseRegText(text + u"\r\n\"A\\B\"=\"x\"");
    ADD_FAILURE() << "a name with an unknown escape was read";
  } catch (const SystemError& error) {
    EXPECT_EQ(error.Message(), u"第10行无法识别：\"A\\B\"=\"x\"");
  }
}

TEST(RegTextFilter, KeepsOnlyAcceptedDeletionsUnderTheirKeys) {
  const Text text =
      u"Windows Registry Editor Version 5.00\r\n\r\n"
      u"[-HKEY_CURRENT_USER\\Software\\Borland]\r\n"
      u"[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\.pas]\r\n"
      u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Fonts]\r\n"
      u"\"Mine (TrueType)\"=-\r\n"
      u"\"Theirs (TrueType)\"=-\r\n"
      u"\"Set\"=\"added\"\r\n"
      u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other]\r\n"
      u"\"Theirs too\"=-";
  const Text kept = FilterRegText(text, [](const RegScriptEntry& e) {
    return !ContainsNoCase(e.path, u"Borland") && !ContainsNoCase(e.name, u"Theirs");
  });
  EXPECT_EQ(kept,
            u"Windows Registry Editor Version 5.00\r\n\r\n"
            u"[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\.pas]\r\n\r\n"
            u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Fonts]\r\n"
            u"\"Mine (TrueType)\"=-\r\n");
}

TEST(Targets, ParentsListedAndTreesHoldWhatLiesBelowThem) {
  Targets t;
  t.AddRegText(
      u"REGEDIT4\r[HKEY_LOCAL_MACHINE\\SOFTWARE\\E\\BDS\\22.0\\Known]\r\"a\"=\"1\"\r"
      u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\E\\Locales]\r\"b\"=-\r"
      u"[-HKEY_LOCAL_MACHINE\\SOFTWARE\\E\\BDS\\22.0\\PlatformSDKs]\r"
      u"[-hkey_local_machine\\software\\e\\bds\\22.0]\r");
  std::vector<Text> keys;
  for (const RegKeyRef& k : t.Keys())
    keys.push_back(k.path);
  EXPECT_EQ(keys, (std::vector<Text>{u"SOFTWARE", u"SOFTWARE\\E", u"SOFTWARE\\E\\BDS",
                                     u"SOFTWARE\\E\\Locales"}));
  ASSERT_EQ(t.Values().size(), 1u);
  EXPECT_EQ(t.Values()[0].name, u"b");
  ASSERT_EQ(t.Trees().size(), 1u);
  EXPECT_EQ(t.Trees()[0].path, u"software\\e\\bds\\22.0");
}

// One case: the machine before greening, what greening does, and whether a record exists
// when ungreening. The expected end is always the machine before greening, except where a
// case says otherwise.
struct RecordCase {
  const char* name;
  std::function<void(FakeMachine&)> before;
  std::function<void(FakeMachine&)> green;
  bool second_green = false;  // greening again records nothing new
  std::function<void(FakeMachine&)> check_after;
};

constexpr char16_t kFont[] = u"C:\\Windows\\Fonts\\Roboto-Regular.ttf";
constexpr char16_t kShippedFont[] = u"C:\\RAD\\Extra\\Fonts\\Roboto-Regular.ttf";
constexpr char16_t kStyles[] = u"C:\\Users\\Public\\Documents\\Embarcadero\\Studio\\22.0\\Styles";

Targets CaseTargets() {
  Targets t;
  t.AddRegText(
      u"Windows Registry Editor Version 5.00\r\n"
      u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor\\Product\\Sub]\r\n\"New\"=\"v\"\r\n"
      u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts]\r\n"
      u"\"Roboto (TrueType)\"=\"Roboto-Regular.ttf\"\r\n"
      u"[-HKEY_CURRENT_USER\\Software\\Vendor\\22.0]\r\n");
  t.AddFile(kFont);
  t.AddDirectory(u"C:\\Users\\Public\\Documents\\Embarcadero");
  t.AddDirectory(u"C:\\Users\\Public\\Documents\\Embarcadero\\Studio");
  t.AddDirectory(u"C:\\Users\\Public\\Documents\\Embarcadero\\Studio\\22.0");
  t.AddDirectory(kStyles);
  t.AddFile(Text(kStyles) + u"\\Glow.vsf");
  return t;
}

void GreenWrites(FakeMachine& m) {
  m.registry.SetString(RegRoot::LocalMachine, u"SOFTWARE\\Vendor\\Product\\Sub", u"New", u"v");
  m.registry.SetString(RegRoot::LocalMachine,
                       u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts",
                       u"Roboto (TrueType)", u"Roboto-Regular.ttf");
  m.registry.SetString(RegRoot::CurrentUser, u"Software\\Vendor\\22.0\\Globals", u"Theme", u"Dark");
  m.files.AddFile(kFont, "shipped font");
  m.files.AddFile(Text(kStyles) + u"\\Glow.vsf", "style");
}

// Registry and files as one comparable text.
std::string Picture(FakeMachine& m) {
  std::string out;
  std::function<void(RegRoot, const Text&)> walk = [&](RegRoot root, const Text& path) {
    auto key = m.registry.Open(root, path, RegAccess::ReadOnly);
    if (!key) return;
    out += "[" + std::to_string(int(root)) + "\\" + ToUtf8(path) + "]\n";
    for (const RegValue& v : key->ReadValues())
      out += ToUtf8(v.name) + "=" + std::to_string(v.type) + ":" +
             std::string(v.data.begin(), v.data.end()) + "\n";
    for (const Text& sub : key->SubKeyNames())
      walk(root, path.empty() ? sub : path + u"\\" + sub);
  };
  for (RegRoot root : {RegRoot::LocalMachine, RegRoot::CurrentUser})
    for (const char16_t* top : {u"SOFTWARE", u"Software"})
      if (root == RegRoot::LocalMachine ? top[1] == u'O' : top[1] == u'o') walk(root, top);
  for (const Text& p : {Text(kFont), Text(kStyles), Text(kStyles) + u"\\Glow.vsf",
                        Text(u"C:\\Users\\Public\\Documents\\Embarcadero")})
    out += ToUtf8(p) +
           (m.files.DirectoryExists(p) ? " dir"
            : m.files.FileExists(p)    ? " file " + m.files.Content(p)
                                       : " -") +
           "\n";
  return out;
}

TEST(PriorStateRecord, UngreenGivesBackWhatGreeningFound) {
  const RecordCase cases[] = {
      {"nothing there before: all of it goes, parents greening created too",
       [](FakeMachine& m) { m.files.AddDirectory(u"C:\\Users\\Public\\Documents"); },
       GreenWrites,
       false,
       {}},
      {"everything there before, with other content: all of it comes back",
       [](FakeMachine& m) {
         m.registry.SetString(RegRoot::LocalMachine, u"SOFTWARE\\Vendor\\Product\\Sub", u"New",
                              u"theirs");
         m.registry.SetDword(RegRoot::LocalMachine, u"SOFTWARE\\Vendor\\Product\\Sub", u"Kept", 7);
         m.registry.SetString(RegRoot::LocalMachine,
                              u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts",
                              u"Roboto (TrueType)", u"their-roboto.ttf");
         m.registry.SetRaw(RegRoot::CurrentUser, u"Software\\Vendor\\22.0\\Old", u"Blob",
                           kRegBinary, Bytes{0, 1, 2, 0});
         m.files.AddFile(kFont, "their own font");
         m.files.AddFile(Text(kStyles) + u"\\Glow.vsf", "their style");
       },
       GreenWrites,
       false,
       {}},
      {"greening twice: the second record would hold greening's own state",
       [](FakeMachine& m) {
         m.registry.SetString(RegRoot::LocalMachine,
                              u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts",
                              u"Other (TrueType)", u"other.ttf");
         m.files.AddFile(kFont, "their own font");
       },
       GreenWrites,
       true,
       {}},
      {"a key greening created that someone else filled since stays, with their value only",
       [](FakeMachine&) {},
       [](FakeMachine& m) {
         GreenWrites(m);
         m.registry.SetString(RegRoot::LocalMachine, u"SOFTWARE\\Vendor\\Product", u"Later",
                              u"someone else");
       },
       false,
       [](FakeMachine& m) {
         EXPECT_EQ(m.registry.GetString(RegRoot::LocalMachine, kKey, u"Later"), u"someone else");
         EXPECT_FALSE(m.registry.Exists(RegRoot::LocalMachine, Text(kKey) + u"\\Sub"));
       }},
  };
  for (const RecordCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeMachine m;
    m.env.vars[u"ProgramData"] = u"C:\\ProgramData";
    Services sv = m.services();
    c.before(m);
    const std::string before = Picture(m);
    const Text path = RecordPath(m.env, u"C:\\RAD");
    PriorState first = CaptureState(sv, u"C:\\RAD", CaseTargets());
    SaveState(m.files, path, first);
    c.green(m);
    if (c.second_green) {
      // What a second capture would see is greening's work, not the machine before.
      PriorState second = CaptureState(sv, u"C:\\RAD", CaseTargets());
      EXPECT_NE(SerializeState(second), SerializeState(first));
      c.green(m);
    }
    PriorState loaded;
    ASSERT_TRUE(LoadState(m.files, path, u"c:\\rad", loaded));
    EXPECT_EQ(SerializeState(loaded), SerializeState(first));
    EXPECT_FALSE(CompareState(sv, loaded).empty());
    EXPECT_EQ(RestoreState(sv, loaded), std::vector<Text>{});
    EXPECT_EQ(CompareState(sv, loaded), std::vector<Text>{});
    if (c.check_after) {
      c.check_after(m);
    } else {
      EXPECT_EQ(Picture(m), before);
    }
    // Twice is harmless: nothing left to do, nothing changes.
    EXPECT_EQ(RestoreState(sv, loaded), std::vector<Text>{});
    if (!c.check_after) {
      EXPECT_EQ(Picture(m), before);
    }
    EXPECT_TRUE(RemoveState(m.files, path));
    EXPECT_FALSE(m.files.FileExists(path));
    EXPECT_FALSE(m.files.DirectoryExists(u"C:\\ProgramData\\Fernlight"));
  }
}

TEST(PriorStateRecord, DifferencesAreNamed) {
  FakeMachine m;
  Services sv = m.services();
  m.registry.SetString(RegRoot::CurrentUser, u"Software\\Vendor\\22.0", u"Theme", u"Light");
  const PriorState state = CaptureState(sv, u"C:\\RAD", CaseTargets());
  GreenWrites(m);
  const std::vector<Text> diff = CompareState(sv, state);
  EXPECT_EQ(diff, (std::vector<Text>{
                      u"HKCU\\Software\\Vendor\\22.0\\Globals",
                      u"HKLM\\SOFTWARE\\Vendor\\Product\\Sub \"New\"",
                      u"HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts \"Roboto "
                      u"(TrueType)\"",
                      kFont,
                      Text(kStyles) + u"\\Glow.vsf",
                  }));
}

TEST(PriorStateFile, RoundTripKeepsEveryByteAndACutFileIsNoRecord) {
  PriorState s;
  s.folder = u"D:\\RAD 11\\tab\there";
  s.keys = {{RegRoot::ClassesRoot, u".pas", true}, {RegRoot::LocalMachine, u"SOFTWARE\\X", false}};
  s.values = {{RegRoot::CurrentUser, u"Software\\line\r\nbreak", u"na\\me\t", true, kRegSz,
               Utf16(u"中文\0after")},
              {RegRoot::LocalMachine, u"SOFTWARE\\X", u"", false, 0, {}}};
  s.trees = {{RegRoot::CurrentUser,
              u"Software\\T",
              true,
              {{u"", {RegValue{u"odd", kRegBinary, Bytes{1, 2, 3}}}}, {u"Sub", {}}}}};
  s.files = {{u"C:\\Windows\\Fonts\\a.ttf", true, Bytes{0, 255, 10, 13}},
             {u"C:\\b.dll", false, {}}};
  s.dirs = {{u"C:\\Users\\Public\\Documents\\Embarcadero", false}};
  s.registrations_listed = true;
  s.registrations = {{u"regasm64", u"bin64\\a\tb.dll"}, {u"tregsvr32", u"bin\\stdvcl40.dll"}};
  s.securities = {
      {u"D:\\RAD 11\\tab\there", u"O:S-1-5-21-1-2-3-1001D:AI(A;OICIID;0x1f01ff;;;S-1-5-18)"},
      {u"D:\\RAD 11\\bin\\tregsvr.exe", u"O:S-1-5-32-544D:PAI"}};
  const std::string text = SerializeState(s);
  PriorState back;
  ASSERT_TRUE(ParseState(text, back));
  EXPECT_EQ(SerializeState(back), text);
  ASSERT_EQ(back.securities.size(), 2u);
  EXPECT_EQ(back.securities[0].path, s.securities[0].path);
  EXPECT_EQ(back.securities[0].descriptor, s.securities[0].descriptor);
  EXPECT_TRUE(back.registrations_listed);
  ASSERT_EQ(back.registrations.size(), 2u);
  EXPECT_EQ(back.registrations[0].tool, u"regasm64");
  EXPECT_EQ(back.registrations[0].file, u"bin64\\a\tb.dll");
  // A record written without the list reads as one without it, an empty list as a list.
  PriorState plain = s;
  plain.registrations_listed = false;
  plain.registrations.clear();
  ASSERT_TRUE(ParseState(SerializeState(plain), back));
  EXPECT_FALSE(back.registrations_listed);
  plain.registrations_listed = true;
  ASSERT_TRUE(ParseState(SerializeState(plain), back));
  EXPECT_TRUE(back.registrations_listed);
  EXPECT_TRUE(back.registrations.empty());
  ASSERT_TRUE(ParseState(text, back));
  EXPECT_EQ(back.values[0].data, s.values[0].data);
  EXPECT_EQ(back.values[0].path, s.values[0].path);
  EXPECT_EQ(back.trees[0].keys[1].relative, u"Sub");
  EXPECT_EQ(back.files[0].data, s.files[0].data);

  // Every cut, and one changed byte, reads as no record.
  for (size_t cut = 0; cut < text.size(); cut += 7)
    EXPECT_FALSE(ParseState(text.substr(0, cut), back)) << cut;
  std::string changed = text;
  changed[changed.find("a.ttf")] = 'b';
  EXPECT_FALSE(ParseState(changed, back));
}

// A record as the versions before the descriptors wrote it still reads, with none.
TEST(PriorStateFile, AnOlderRecordWithoutDescriptorsStillReads) {
  // Backslashes stand doubled in the record's fields.
  const std::string body =
      "folder\tC:\\\\RAD\n"
      "K\tHKLM\t0\tSOFTWARE\\\\Vendor\n"
      "F\t0\t\tC:\\\\Windows\\\\Fonts\\\\a.ttf\n"
      "registrations\n"
      "R\ttregsvr32\tbin\\\\stdvcl40.dll\n";
  // The trailer as it is computed: the count of lines and the FNV-1a of the body.
  uint32_t hash = 2166136261u;
  for (char c : body) {
    hash ^= uint8_t(c);
    hash *= 16777619u;
  }
  const std::string text =
      "Fernlight prior state 1\n" + body + "end\t5\t" + ToUtf8(HexText(hash, 8, false)) + "\n";
  PriorState back;
  ASSERT_TRUE(ParseState(text, back));
  EXPECT_EQ(back.folder, u"C:\\RAD");
  EXPECT_EQ(back.registrations.size(), 1u);
  EXPECT_TRUE(back.securities.empty());
}

// The descriptors greening changed go back last changed first, each with its owner and its
// own ACEs; one that differs after is named.
TEST(PriorStateRecord, DescriptorsGoBackInTurn) {
  FakeMachine m;
  Services sv = m.services();
  const Text user = m.env.user_sid;
  m.files.AddFile(u"C:\\RAD\\bin\\tregsvr.exe");
  const Text root_was = u"O:" + user + u"D:AI(A;OICIID;FA;;;BA)(A;OICIID;0x1301bf;;;AU)";
  const Text file_was = u"O:" + user + u"D:AI(A;;FW;;;BU)(A;ID;FA;;;BA)";
  m.files.SetSecurity(u"C:\\RAD", root_was);
  m.files.SetSecurity(u"C:\\RAD\\bin\\tregsvr.exe", file_was);
  PriorState state;
  state.folder = u"C:\\RAD";
  state.securities = {{u"C:\\RAD", root_was}, {u"C:\\RAD\\bin\\tregsvr.exe", file_was}};
  m.files.WriteSecurity(u"C:\\RAD", SecuredFolderDescriptor());
  m.files.WriteSecurity(u"C:\\RAD\\bin\\tregsvr.exe", InheritingDescriptor());
  EXPECT_EQ(CompareState(sv, state),
            (std::vector<Text>{u"权限：C:\\RAD", u"权限：C:\\RAD\\bin\\tregsvr.exe"}));
  m.files.security_writes.clear();
  EXPECT_EQ(RestoreState(sv, state), std::vector<Text>{});
  EXPECT_EQ(m.files.security_writes,
            (std::vector<Text>{
                u"C:\\RAD\\bin\\tregsvr.exe O:" + user + u"D:AI(A;;0x00120116;;;S-1-5-32-545)",
                u"C:\\RAD O:" + user + u"D:AI",
            }));
  EXPECT_EQ(CompareState(sv, state), std::vector<Text>{});
  // A descriptor that cannot be read back is named, the others still go back.
  state.securities[1].descriptor = u"?";
  const std::vector<Text> problems = RestoreState(sv, state);
  EXPECT_EQ(problems, std::vector<Text>{u"权限：C:\\RAD\\bin\\tregsvr.exe"});
}

TEST(PriorStateFile, KeptPerFolderAndWrittenWholeOrNotAtAll) {
  FakeMachine m;
  m.env.vars[u"ProgramData"] = u"C:\\ProgramData";
  const Text a = RecordPath(m.env, u"C:\\RAD\\Studio");
  EXPECT_EQ(a, RecordPath(m.env, u"c:\\rad\\studio\\"));
  EXPECT_NE(a, RecordPath(m.env, u"C:\\RAD\\Studio2"));
  EXPECT_TRUE(StartsWith(a, u"C:\\ProgramData\\Fernlight\\"));

  PriorState s;
  s.folder = u"C:\\RAD\\Studio";
  // A record of another folder at the same place is not this folder's record.
  SaveState(m.files, a, s);
  PriorState back;
  EXPECT_TRUE(LoadState(m.files, a, u"C:\\RAD\\Studio", back));
  EXPECT_FALSE(LoadState(m.files, a, u"C:\\RAD\\Other", back));

  // A write that fails leaves the complete record in place.
  m.files.read_only_prefixes = {a + u".part"};
  s.folder = u"C:\\RAD\\Studio";
  s.files = {{u"C:\\x", true, Bytes{1}}};
  EXPECT_THROW(SaveState(m.files, a, s), SystemError);
  EXPECT_TRUE(LoadState(m.files, a, u"C:\\RAD\\Studio", back));
  EXPECT_TRUE(back.files.empty());
  // A part-written file left by an interrupted write is not read as the record.
  m.files.read_only_prefixes.clear();
  m.files.AddFile(a + u".part", "Fernlight prior state 1\nfolder\tC:\\RAD\\Studio\n");
  EXPECT_TRUE(LoadState(m.files, a, u"C:\\RAD\\Studio", back));
  // A part that cannot be removed is a record not removed.
  m.files.read_only_prefixes = {a + u".part"};
  EXPECT_FALSE(RemoveState(m.files, a));
  m.files.read_only_prefixes.clear();
  EXPECT_TRUE(RemoveState(m.files, a));
  EXPECT_FALSE(m.files.FileExists(a + u".part"));
}

TEST(WithoutRecord, OnlyAnIdenticalCopyGoes) {
  struct Case {
    const char* name;
    const char* installed;  // nullptr: missing
    const char* shipped;
    FileAction expected;
  };
  const Case cases[] = {
      {"the same bytes as the shipped copy", "font", "font", FileAction::Delete},
      {"a font of the same name with other bytes", "their font", "font", FileAction::Keep},
      {"a library of another product", "gds32 v9", "gds32 v14", FileAction::Keep},
      {"nothing installed", nullptr, "font", FileAction::Keep},
      {"no shipped copy to compare with", "font", nullptr, FileAction::Keep},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeMachine m;
    if (c.installed) m.files.AddFile(kFont, c.installed);
    if (c.shipped) m.files.AddFile(kShippedFont, c.shipped);
    EXPECT_EQ(WithoutRecord(m.files, kFont, kShippedFont), c.expected);
  }
}

}  // namespace
}  // namespace fl
