// Every prepared registry text imported into Wine's registry with regedit, the way the
// program imports them: all add texts, then all delete texts. Each key an add text names
// must exist afterwards, each key or value a delete text removes must be gone, and what the
// delete texts leave of the add texts is only what they are meant to leave.
#include "tests/win/win_support.h"

#include <set>
#include <vector>

#include "system/commands.h"
#include "templates/prepare.h"
#include "templates/store.h"

namespace fl {
namespace {

// Nothing is shown by the imports.
class NoUserInterface : public WindowlessInterface {
 public:
  void ShowMessage(TextView, MessageIcon) override { ADD_FAILURE() << "message shown"; }
  bool SaveFileDialog(const FileDialogRequest&, Text&) override { return false; }
  bool OpenFileDialog(const FileDialogRequest&, Text&) override { return false; }
};

struct KeyName {
  RegRoot root;
  Text path;
  Text full;  // as the text names it
};

bool Parse(TextView full, KeyName& key) {
  const struct {
    TextView prefix;
    RegRoot root;
  } roots[] = {{u"HKEY_LOCAL_MACHINE\\", RegRoot::LocalMachine},
               {u"HKEY_CURRENT_USER\\", RegRoot::CurrentUser},
               {u"HKEY_CLASSES_ROOT\\", RegRoot::ClassesRoot}};
  for (const auto& r : roots) {
    if (full.size() > r.prefix.size() && EqualsNoCase(full.substr(0, r.prefix.size()), r.prefix)) {
      key = {r.root, Text(full.substr(r.prefix.size())), Text(full)};
      // What is written to the classes root lands in the machine's classes.
      if (r.root == RegRoot::ClassesRoot)
        key = {RegRoot::LocalMachine, u"SOFTWARE\\Classes\\" + key.path, key.full};
      return true;
    }
  }
  return false;
}

struct Named {
  std::vector<KeyName> keys;                             // key lines of an add text
  std::vector<KeyName> removed;                          // [-KEY] lines
  std::vector<std::pair<KeyName, Text>> removed_values;  // "name"=- below a key
  std::set<std::string> added_values;                    // "KEY\tname", lower case
};

Text Unescaped(TextView name) {
  return ReplaceAllNoCase(ReplaceAllNoCase(name, u"\\\\", u"\\"), u"\\\"", u"\"");
}

std::string ValueId(const KeyName& key, TextView name) {
  std::string id = std::to_string(int(key.root)) + ToUtf8(Text(key.path) + u"\t" + Text(name));
  for (char& c : id)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return id;
}

// A delete text's plain key lines only say where its value removals are.
void Collect(TextView text, bool deletes, Named& named) {
  KeyName current{};
  bool in_key = false;
  for (const Text& line : SplitLines(text)) {
    if (StartsWith(line, u"[") && EndsWith(line, u"]")) {
      const bool removal = StartsWith(line, u"[-");
      KeyName key;
      in_key = Parse(TextView(line).substr(removal ? 2 : 1, line.size() - (removal ? 3 : 2)), key);
      EXPECT_TRUE(in_key) << "a key of an unknown root: " << ToUtf8(line);
      if (!in_key) continue;
      if (removal) {
        named.removed.push_back(key);
      } else if (!deletes) {
        named.keys.push_back(key);
      }
      current = key;
      in_key = !removal;
    } else if (in_key && deletes && StartsWith(line, u"\"") && EndsWith(line, u"\"=-")) {
      named.removed_values.emplace_back(current, Unescaped(line.substr(1, line.size() - 4)));
    } else if (in_key && !deletes && StartsWith(line, u"\"")) {
      size_t end = 1;
      while (end < line.size() && line[end] != u'"')
        end += line[end] == u'\\' ? 2 : 1;
      named.added_values.insert(ValueId(current, Unescaped(line.substr(1, end - 1))));
    }
  }
}

bool Below(const KeyName& key, const KeyName& tree) {
  return key.root == tree.root &&
         (EqualsNoCase(key.path, tree.path) ||
          (key.path.size() > tree.path.size() &&
           EqualsNoCase(TextView(key.path).substr(0, tree.path.size() + 1), tree.path + u"\\")));
}

TEST(PreparedTexts, EveryAddTextCreatesItsKeysAndTheDeleteTextsRemoveThem) {
  // A 64-bit prefix puts a 32-bit program's explicit Wow6432Node paths one level deeper
  // than Windows does; the registry effects are proven in the 32-bit prefix.
  if (test::g_prefix_bits != 32)
    GTEST_SKIP() << "registry effects are checked in the 32-bit prefix";
  test::TempDir dir;
  test::CwdGuard cwd;
  ASSERT_TRUE(SetCurrentDirectoryW(ToWide(dir.path()).c_str()));
  Win32Registry registry;
  Win32FileSystem files;
  Win32Processes processes;
  Win32Shell shell;
  Win32Environment env;
  NoUserInterface ui;
  Services sv{registry, files, processes, shell, env, ui};
  const ProgramContext ctx{sv, dir.path(), Text()};

  const TemplateStore store;
  PreparedRegTexts p;
  InitReg(store, ReplaceAllNoCase(dir.path(), u"\\", u"\\\\"), false, p);
  std::vector<Text> adds = {p.bds_add,           p.bds_launcher_add,  p.firedac_add,
                            p.font_add,          p.interbase_add,     p.locales_add,
                            p.platform_sdks_add, p.openjdk_add,       p.ide_fix_pack_export,
                            p.compiler32_export, p.compiler64_export, p.compiler_android_export};
  // The file associations, rewritten for the folder as greening rewrites them.
  for (const TemplateCatalogEntry& entry : TemplateCatalog())
    if (StartsWith(entry.name, u"."))
      adds.push_back(ReplaceAllNoCase(store.Get(entry.name), DefaultInstallRegPath(),
                                      ReplaceAllNoCase(dir.path(), u"\\", u"\\\\")));
  const std::vector<Text> deletes = {p.bds_del,           p.bds_launcher_del, p.firedac_del,
                                     p.font_del,          p.interbase_del,    p.locales_del,
                                     p.platform_sdks_del, p.openjdk_del,      store.Get(u"File-")};

  Named named;
  for (const Text& t : adds)
    Collect(t, false, named);
  for (const Text& t : deletes)
    Collect(t, true, named);
  ASSERT_GT(named.keys.size(), 200u);
  ASSERT_GT(named.removed.size(), 100u);
  ASSERT_GT(named.removed_values.size(), 100u);

  for (const Text& t : adds)
    ApplyRegText(ctx, t);
  for (const KeyName& key : named.keys)
    EXPECT_NE(registry.Open(key.root, key.path, RegAccess::ReadOnly), nullptr)
        << "not created: " << ToUtf8(key.full);
  // The values the delete texts remove one by one; those of the user's own settings are
  // the IDE's to write, not the add texts'.
  for (const auto& [key, value] : named.removed_values) {
    if (named.added_values.count(ValueId(key, value)) == 0) {
      EXPECT_EQ(key.root, RegRoot::CurrentUser) << ToUtf8(key.full) << " " << ToUtf8(value);
      continue;
    }
    auto k = registry.Open(key.root, key.path, RegAccess::ReadOnly);
    uint32_t type = 0, size = 0;
    EXPECT_TRUE(k && k->QueryValue(value, type, size))
        << "not created: " << ToUtf8(key.full) << " " << ToUtf8(value);
  }

  for (const Text& t : deletes)
    ApplyRegText(ctx, t);
  for (const KeyName& key : named.removed)
    EXPECT_EQ(registry.Open(key.root, key.path, RegAccess::ReadOnly), nullptr)
        << "not removed: " << ToUtf8(key.full);
  for (const auto& [key, value] : named.removed_values) {
    auto k = registry.Open(key.root, key.path, RegAccess::ReadOnly);
    uint32_t type = 0, size = 0;
    EXPECT_FALSE(k && k->QueryValue(value, type, size))
        << "not removed: " << ToUtf8(key.full) << " " << ToUtf8(value);
  }
  // What stays of the add texts' keys: the parents above the version key, the keys whose
  // values were removed one by one, and the launcher's application entry, which no delete
  // text names.
  std::set<std::string> kept;
  for (const KeyName& key : named.keys) {
    bool covered = false;
    for (const KeyName& tree : named.removed)
      covered = covered || Below(key, tree);
    if (!covered) kept.insert(ToUtf8(key.full));
  }
  const std::string app = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\Applications\\bdsLauncher.exe";
  EXPECT_EQ(kept, (std::set<std::string>{
                      "HKEY_LOCAL_MACHINE\\SOFTWARE\\Embarcadero",
                      "HKEY_LOCAL_MACHINE\\SOFTWARE\\Embarcadero\\BDS",
                      "HKEY_LOCAL_MACHINE\\SOFTWARE\\Embarcadero\\Locales",
                      "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts",
                      app,
                      app + "\\shell",
                      app + "\\shell\\open",
                      app + "\\shell\\open\\command",
                      app + "\\shell\\open\\command\\ddeexec",
                      app + "\\shell\\open\\command\\ddeexec\\application",
                      app + "\\shell\\open\\command\\ddeexec\\topic",
                  }));
  for (const KeyName& key : named.keys) {
    if (kept.count(ToUtf8(key.full)) != 0) continue;
    EXPECT_EQ(registry.Open(key.root, key.path, RegAccess::ReadOnly), nullptr)
        << "left behind: " << ToUtf8(key.full);
  }

  // Leave the prefix as it was for the other tests.
  registry.DeleteTree(RegRoot::LocalMachine, u"SOFTWARE\\Embarcadero");
  registry.DeleteTree(RegRoot::LocalMachine, u"SOFTWARE\\Classes\\Applications\\bdsLauncher.exe");
}

}  // namespace
}  // namespace fl
