// InitReg and its nine routines.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "system/text.h"
#include "templates/prepare.h"
#include "templates/store.h"
#include "test_util.h"

namespace fl {
namespace {

const Text kRegPath = u"D:\\\\RAD\\\\11.3";
const Text kDefault = Text(DefaultInstallRegPath());

// Built on the first call and then shared by the tests. It is const, so a test that needs other
// templates has to make its own store, as MissingTemplatesGiveEmptyTexts does.
const TemplateStore& Store() {
  static const TemplateStore store;
  return store;
}

// Starts from an empty PreparedRegTexts on each call, so nothing carries over between tests. Tests
// about leftover content call InitReg themselves on a filled object.
PreparedRegTexts Prepare(bool is64, TextView reg_path_text = kRegPath) {
  PreparedRegTexts out;
  InitReg(Store(), reg_path_text, is64, out);
  return out;
}

// An exact search, so the letter case in the expected text counts. Checks that something is absent
// mostly use ContainsNoCase instead, which also catches other spellings.
bool Has(TextView text, TextView part) { return text.find(part) != TextView::npos; }

// Collects the lines that open with a bracket, which covers both "[HKEY..." and the deleting form
// "[-HKEY...". The empty() test has to come first because line[0] is read right after it.
std::vector<Text> KeyLines(TextView text) {
  std::vector<Text> keys;
  for (const Text& line : SplitLines(text))
    if (!line.empty() && line[0] == u'[') keys.push_back(line);
  return keys;
}

TEST(TemplatesPrepare, FieldsAreEmptyBeforeTheFirstInitReg) {
  EXPECT_EQ(PreparedRegTexts{}, PreparedRegTexts{});
  const PreparedRegTexts empty;
  EXPECT_TRUE(empty.bds_add.empty());
  EXPECT_TRUE(empty.compiler_android_export.empty());
}

// With is64 false the Wow6432Node segment has to vanish from the keys, while the folder and the
// paths below Extra are filled in. Many patterns begin and end with a line break, so they match a
// whole line and not a part of one.
TEST(TemplatesPrepare, BDSOn32BitForD_RAD_11_3) {
  const PreparedRegTexts p = Prepare(false);
  const Text& t = p.bds_add;
  EXPECT_TRUE(StartsWith(t, u"Windows Registry Editor Version 5.00\r\n\r\n"));
  EXPECT_TRUE(Has(t, u"\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Embarcadero\\BDS\\22.0]\r\n"));
  EXPECT_TRUE(Has(t, u"\r\n\"RootDir\"=\"D:\\\\RAD\\\\11.3\\\\\"\r\n"));
  EXPECT_TRUE(Has(t, u"\r\n\"App\"=\"D:\\\\RAD\\\\11.3\\\\bin\\\\bds.exe\"\r\n"));
  EXPECT_TRUE(Has(
      t,
      u"\"BDSCatalogRepositoryAllUsers\"=\"D:\\\\RAD\\\\11.3\\\\Extra\\\\CatalogRepository\"\r\n"));
  EXPECT_TRUE(Has(t,
                  u"\"IBREDISTDIR\"=\"D:\\\\RAD\\\\11."
                  u"3\\\\Extra\\\\InterBase\\\\redist\\\\InterBase2020\"\r\n"));
  // This value is expressed through $(BDS), so the install folder does not appear in it.
  EXPECT_TRUE(Has(t, u"\"InstalledDemosDir\"=\"$(BDS)\\\\Extra\\\\Samples\"\r\n"));
  EXPECT_TRUE(Has(t,
                  u"\"Background_Dark\"=\"D:\\\\RAD\\\\11.3\\\\Extra\\\\Background images\\\\"
                  u"Lights at the Night Circus.jpg\"\r\n"));
  EXPECT_TRUE(
      Has(t, u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Embarcadero\\InterBase\\Servers\\gds_db]\r\n"));
  EXPECT_TRUE(
      Has(t, u"\"RootDirectoryRW\"=\"D:\\\\RAD\\\\11.3\\\\Extra\\\\InterBase\\\\gds_db\"\r\n"));
  // In this text FDHOME keeps its public documents location. The value of the same name in
  // firedac_add does move below the install folder, as FireDACDeleteOn32Bit checks.
  EXPECT_TRUE(Has(t,
                  u"\"FDHOME\"=\"C:"
                  u"\\\\Users\\\\Public\\\\Documents\\\\Embarcadero\\\\Studio\\\\FireDAC\"\r\n"));
  // Every key line has lost its segment; nothing of the default folder is left.
  for (const Text& key : KeyLines(t)) {
    EXPECT_FALSE(ContainsNoCase(key, u"Wow6432Node")) << ToUtf8(key);
    EXPECT_TRUE(StartsWith(key, u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Embarcadero")) << ToUtf8(key);
  }
  // Searched without regard to case, because the stored text holds the default folder in more than
  // one letter case and each form must be replaced.
  EXPECT_FALSE(ContainsNoCase(t, kDefault));
  EXPECT_FALSE(ContainsNoCase(t, u"C:\\\\Program Files\\\\Eclipse Adoptium"));
  // The catalog folder belongs below Extra. Finding it directly under the install folder would
  // mean that the path was replaced but the move to Extra was not made.
  EXPECT_FALSE(ContainsNoCase(t, u"D:\\\\RAD\\\\11.3\\\\CatalogRepository"));
  // The lines the green procedure edits survive preparation.
  EXPECT_TRUE(Has(t, u"\r\n\"RegCompany\"=\"\"\r\n"));
  // The pattern stops after the opening quote, so the line must exist but its value is left open.
  EXPECT_TRUE(Has(t, u"\r\n\"RegOwner\"=\""));
  EXPECT_TRUE(Has(t, u"\r\n\"Main Product Update\"=\"\"\r\n"));
}

TEST(TemplatesPrepare, AndroidPathsMoveBelowExtra) {
  const PreparedRegTexts p = Prepare(false);
  // Both texts carry the SDK keys, so the same moves have to show up in each of them.
  for (const Text* t : {&p.bds_add, &p.platform_sdks_add}) {
    const std::vector<Text> lines = SplitLines(*t);
    size_t android = 0, jdk = 0;
    for (const Text& line : lines) {
      // Compares the whole line, so a path with anything before or after it is not counted.
      if (line ==
          u"\"AndroidPath\"=\"D:\\\\RAD\\\\11.3\\\\Extra\\\\CatalogRepository\\\\AndroidSDK-2525-"
          u"22.0.47991.2819\"")
        ++android;
      if (line ==
          u"\"JDKPath\"=\"D:\\\\RAD\\\\11.3\\\\Extra\\\\Eclipse "
          u"Adoptium\\\\jdk-11.0.15.10-hotspot\"")
        ++jdk;
    }
    EXPECT_EQ(android, 2u) << "both SDK keys";
    // Only a lower bound: the text passes if a single SDK key holds exactly this JDKPath, whereas
    // AndroidPath must appear exactly twice.
    EXPECT_GE(jdk, 1u) << "the 32-bit key";
    EXPECT_TRUE(Has(*t,
                    u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Embarcadero\\BDS\\22.0\\PlatformSDKs\\"
                    u"AndroidSDK25.2.5_32bit.sdk]"));
    EXPECT_TRUE(
        Has(*t,
            u"D:\\\\RAD\\\\11.3\\\\Extra\\\\CatalogRepository\\\\AndroidNDK-21-22.0.47991.2819"
            u"\\\\android-ndk-r21"));
  }
}

// Compares prepared key lines with stored ones at the same position. A key that has the segment
// must keep it, and a key without it must not gain one.
TEST(TemplatesPrepare, SixtyFourBitKeepsEverySegment) {
  const PreparedRegTexts p = Prepare(true);
  // Runs parallel to names below: entry i here is the field prepared from the template called
  // names[i]. An entry added to one array needs its partner at the same index in the other.
  const Text* texts[] = {&p.bds_add,     &p.bds_del,           &p.bds_launcher_del, &p.firedac_add,
                         &p.firedac_del, &p.interbase_add,     &p.interbase_del,    &p.locales_add,
                         &p.locales_del, &p.platform_sdks_add, &p.platform_sdks_del};
  const char16_t* names[] = {u"BDS+",     u"BDS-",          u"bdsLauncher-", u"FireDAC+",
                             u"FireDAC-", u"InterBase+",    u"InterBase-",   u"Locales+",
                             u"Locales-", u"PlatformSDKs+", u"PlatformSDKs-"};
  for (size_t i = 0; i < std::size(texts); ++i) {
    const std::vector<Text> prepared = KeyLines(*texts[i]);
    const std::vector<Text> stored = KeyLines(Store().Get(names[i]));
    // ASSERT ends the test on a mismatch, since the loop below uses the stored count to index
    // prepared as well.
    ASSERT_EQ(prepared.size(), stored.size()) << ToUtf8(names[i]);
    for (size_t k = 0; k < stored.size(); ++k)
      EXPECT_EQ(ContainsNoCase(prepared[k], u"Wow6432Node\\"),
                ContainsNoCase(stored[k], u"Wow6432Node\\"));
  }
  for (const Text& key : KeyLines(p.bds_add))
    EXPECT_TRUE(StartsWith(key, u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Embarcadero"))
        << ToUtf8(key);
  EXPECT_TRUE(Has(p.bds_add, u"\r\n\"RootDir\"=\"D:\\\\RAD\\\\11.3\\\\\"\r\n"));
  // These add-in texts spell the segment Wow6432Node while the BDS+ keys spell it WOW6432Node; the
  // checks are exact, so each spelling has to survive as it is.
  for (const Text* t : {&p.ide_fix_pack_export, &p.compiler32_export, &p.compiler64_export,
                        &p.compiler_android_export})
    EXPECT_TRUE(
        Has(*t, u"[HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Embarcadero\\BDS\\22.0\\Experts]"));
  EXPECT_TRUE(Has(p.bds_launcher_del,
                  u"[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Embarcadero\\Borland Shared]"));
}

TEST(TemplatesPrepare, FireDACDeleteOn32Bit) {
  const PreparedRegTexts p = Prepare(false);
  // Compares the full text, which also fixes the blank line between the keys and the lack of a
  // line break after the last one. The current-user key has no segment to lose.
  EXPECT_TEXT(p.firedac_del,
              u"Windows Registry Editor Version 5.00\r\n\r\n"
              u"[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Embarcadero\\FireDAC]\r\n\r\n"
              u"[-HKEY_CURRENT_USER\\SOFTWARE\\Embarcadero\\FireDAC]");
  EXPECT_TRUE(Has(p.firedac_add, u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Embarcadero\\FireDAC]\r\n"));
  EXPECT_TRUE(Has(p.firedac_add, u"\"FDHOME\"=\"D:\\\\RAD\\\\11.3\\\\Extra\\\\FireDAC\"\r\n"));
}

TEST(TemplatesPrepare, LauncherDeleteTakesThe32BitRule) {
  // The launcher's delete text takes the 32-bit rule.
  const PreparedRegTexts p = Prepare(false);
  EXPECT_TEXT(p.bds_launcher_del,
              u"Windows Registry Editor Version 5.00\r\n\r\n"
              u"[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Embarcadero\\Borland Shared]\r\n\r\n"
              u"[-HKEY_CURRENT_USER\\Software\\Borland]");
  // The command names two programs, so the folder must be replaced twice in one line. The inner
  // quotes are escaped because the command is itself a quoted registry string.
  EXPECT_TRUE(Has(p.bds_launcher_add,
                  u"@=\"\\\"D:\\\\RAD\\\\11.3\\\\Bin\\\\bdsLauncher.exe\\\" "
                  u"\\\"D:\\\\RAD\\\\11.3\\\\Bin\\\\bds.exe\\\" /np\""));
}

// Here the paths are value names, not values: a line such as "D:\\RAD\\11.3\\Bin\\..."=- deletes
// the value of that name. With the default folder left in, the deletion would miss the entries
// that locales_add creates.
TEST(TemplatesPrepare, LocalesDeleteGetsTheInstallFolder) {
  const PreparedRegTexts p = Prepare(false);
  const std::vector<Text> lines = SplitLines(p.locales_del);
  size_t machine = 0, user = 0;
  // Switches to true at the current-user key and is not reset, so later matches count as user
  // entries and earlier ones as machine entries. Both counts must end above zero.
  bool in_user = false;
  for (const Text& line : lines) {
    if (line == u"[HKEY_CURRENT_USER\\SOFTWARE\\Embarcadero\\Locales]") in_user = true;
    if (StartsWith(line, u"\"D:\\\\RAD\\\\11.3\\\\Bin\\\\") && EndsWith(line, u"\"=-"))
      ++(in_user ? user : machine);
    EXPECT_FALSE(ContainsNoCase(line, kDefault));
  }
  EXPECT_GT(machine, 0u);
  EXPECT_GT(user, 0u);
  EXPECT_TRUE(Has(p.locales_del, u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Embarcadero\\Locales]\r\n"));
  EXPECT_TRUE(Has(p.locales_add, u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Embarcadero\\Locales]\r\n"));
  EXPECT_TRUE(Has(p.locales_add, u"\"D:\\\\RAD\\\\11.3\\\\Bin\\\\BDSSetLang.exe\"=\"EN\"\r\n"));
}

TEST(TemplatesPrepare, InterBaseAndOpenJDK) {
  const PreparedRegTexts p = Prepare(false);
  EXPECT_TRUE(
      Has(p.interbase_add,
          u"\"RootDirectoryRW\"=\"D:\\\\RAD\\\\11.3\\\\Extra\\\\InterBase\\\\gds_db\"\r\n"));
  // The server's program folder sits directly under the install folder, whereas RootDirectoryRW
  // above goes below Extra.
  EXPECT_TRUE(Has(p.interbase_add,
                  u"\"ServerDirectory\"=\"D:\\\\RAD\\\\11.3\\\\InterBase2020\\\\bin\"\r\n"));
  EXPECT_TRUE(Has(p.interbase_add,
                  u"[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\IBG_gds_db]"));
  EXPECT_FALSE(ContainsNoCase(p.interbase_add, u"Wow6432Node"));
  EXPECT_FALSE(ContainsNoCase(p.interbase_del, u"Wow6432Node"));
  EXPECT_TRUE(Has(p.openjdk_add,
                  u"\"Path\"=\"D:\\\\RAD\\\\11.3\\\\Extra\\\\Eclipse "
                  u"Adoptium\\\\jdk-11.0.15.10-hotspot\\\\\"\r\n"));
  // The delete text passes through unchanged, even though openjdk_add is rewritten.
  EXPECT_TEXT(p.openjdk_del, Store().Get(u"OpenJDK-"));
}

TEST(TemplatesPrepare, FontsUnchangedOnEitherBitness) {
  for (bool is64 : {false, true}) {
    const PreparedRegTexts p = Prepare(is64);
    EXPECT_TEXT(p.font_add, Store().Get(u"Fonts+"));
    EXPECT_TEXT(p.font_del, Store().Get(u"Fonts-"));
  }
}

TEST(TemplatesPrepare, SharedDllsAndJavaStayEmpty) {
  for (bool is64 : {false, true}) {
    PreparedRegTexts p;
    // The fields are filled beforehand to show that InitReg clears them. Starting from empty
    // fields would also pass if it merely left them alone.
    p.shared_dlls_add = u"x";
    p.java_del = u"y";
    InitReg(Store(), kRegPath, is64, p);
    EXPECT_TRUE(p.shared_dlls_add.empty());
    EXPECT_TRUE(p.shared_dlls_del.empty());
    EXPECT_TRUE(p.java_add.empty());
    EXPECT_TRUE(p.java_del.empty());
  }
}

TEST(TemplatesPrepare, AddInTexts) {
  // The part shared by the four add-in texts. Lines end in a lone CR here, unlike the CR LF of the
  // stored templates.
  const Text header =
      u"Windows Registry Editor Version 5.00\r"
      u"[HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Embarcadero\\BDS\\22.0\\Experts]\r";
  const PreparedRegTexts p64 = Prepare(true);
  // The second key has no Wow6432Node segment even for 64-bit, so the 32-bit text further down
  // shows it unchanged.
  EXPECT_TEXT(p64.ide_fix_pack_export,
              header +
                  u"\"IDEFixPack\"=\"$(BDS)\\\\Extra\\\\Experts\\\\IDEFixPack\\\\IDEFixPack.dll\"\r"
                  u"[HKEY_LOCAL_MACHINE\\Software\\Embarcadero\\BDS\\22.0\\Known IDE Packages]\r"
                  u"\"$(BDS)\\\\Extra\\\\Experts\\\\IDEFixPack\\\\IDEFixPackStartup.bpl\"=\"IDE "
                  u"Fix Pack Startup\"");
  EXPECT_TEXT(p64.compiler32_export,
              header +
                  u"\"CompilerSpeedPack32\"=\"$(BDS)"
                  u"\\\\Extra\\\\Experts\\\\IDEFixPack\\\\CompilerSpeedPack32.dll\"");
  EXPECT_TEXT(p64.compiler64_export,
              header +
                  u"\"CompilerSpeedPack64\"=\"$(BDS)"
                  u"\\\\Extra\\\\Experts\\\\IDEFixPack\\\\CompilerSpeedPack64.dll\"");
  EXPECT_TEXT(p64.compiler_android_export,
              header +
                  u"\"CompilerSpeedPackAndroid\"=\"$(BDS)\\\\Extra\\\\Experts\\\\IDEFixPack\\\\"
                  u"CompilerSpeedPackAndroid.dll\"");
  for (const Text* t : {&p64.ide_fix_pack_export, &p64.compiler32_export}) {
    EXPECT_EQ(t->find(u'\n'), Text::npos) << "lines separated by a lone CR";
    EXPECT_NE(t->back(), u'\r') << "no break after the last line";
  }
  const PreparedRegTexts p32 = Prepare(false);
  // The 32-bit text is the 64-bit one minus the segment: Software\Wow6432Node\Embarcadero becomes
  // Software\Embarcadero, and nothing else differs.
  EXPECT_TEXT(p32.compiler32_export,
              ReplaceAllNoCase(p64.compiler32_export, u"Wow6432Node\\", u""));
  EXPECT_TRUE(StartsWith(p32.ide_fix_pack_export,
                         u"Windows Registry Editor Version 5.00\r"
                         u"[HKEY_LOCAL_MACHINE\\Software\\Embarcadero\\BDS\\22.0\\Experts]\r"));
  EXPECT_TRUE(
      Has(p32.ide_fix_pack_export,
          u"\r[HKEY_LOCAL_MACHINE\\Software\\Embarcadero\\BDS\\22.0\\Known IDE Packages]\r"));
}

TEST(TemplatesPrepare, DefaultFolderChangesAtMostCaseAndStillRedirects) {
  const PreparedRegTexts p = Prepare(false, kDefault);
  const Text stored = Store().Get(u"BDS+");
  // The lower-case occurrences take the letter case of FRegPath.
  EXPECT_TRUE(Has(p.bds_add, u"\"App\"=\"" + kDefault + u"\\\\bin\\\\bds.exe\""));
  // Even with the default folder as the target, the moves below Extra must still take place, as
  // the next two checks show.
  EXPECT_TRUE(Has(p.bds_add, u"\"RootDir\"=\"" + kDefault + u"\\\\\""));
  EXPECT_TRUE(Has(p.bds_add, u"\"BDSCatalogRepositoryAllUsers\"=\"" + kDefault +
                                 u"\\\\Extra\\\\CatalogRepository\""));
  EXPECT_TRUE(Has(p.bds_add, u"\"InstalledDemosDir\"=\"$(BDS)\\\\Extra\\\\Samples\""));
  // The install-path rule alone changes only letter case.
  const Text only_path = ApplyInstallPathRule(stored, kDefault);
  // Replacing the folder by itself in another letter case keeps the length. So the result must
  // equal the stored text when case is ignored, yet differ from it in an exact comparison.
  ASSERT_EQ(only_path.size(), stored.size());
  EXPECT_TRUE(EqualsNoCase(only_path, stored));
  EXPECT_NE(only_path, stored) << "the lower-case form is rewritten to the default letter case";
}

TEST(TemplatesPrepare, TwoInitRegInARowGiveIdenticalFields) {
  for (bool is64 : {false, true}) {
    PreparedRegTexts p;
    InitReg(Store(), kRegPath, is64, p);
    const PreparedRegTexts first = p;
    // Spoils three fields in different ways, by editing, clearing and appending. The second
    // InitReg must rebuild them from the store and not work on what the fields already hold.
    p.bds_add = ReplaceAllNoCase(p.bds_add, u"\"RegCompany\"=\"\"", u"\"RegCompany\"=\"ACME\"");
    p.font_add.clear();
    p.compiler64_export += u"x";
    InitReg(Store(), kRegPath, is64, p);
    EXPECT_EQ(p, first);
  }
}

TEST(TemplatesPrepare, RoutinesWriteOnlyTheirOwnFields) {
  PreparedRegTexts p;
  InitRegFireDAC(Store(), kRegPath, false, p);
  // Starts empty and receives just the two fields the routine may write. Equality therefore proves
  // that the other fields of p are still empty.
  PreparedRegTexts expected;
  expected.firedac_add = p.firedac_add;
  expected.firedac_del = p.firedac_del;
  EXPECT_EQ(p, expected);
  // Without this the test would also pass for a routine that writes nothing.
  EXPECT_FALSE(p.firedac_add.empty());
}

TEST(TemplatesPrepare, EveryPreparedTextKeepsItsHeader) {
  const PreparedRegTexts p = Prepare(false);
  // The four add-in exports are left out because their header is followed by a lone CR and no
  // blank line.
  for (const Text* t : {&p.bds_add, &p.bds_del, &p.bds_launcher_add, &p.bds_launcher_del,
                        &p.firedac_add, &p.firedac_del, &p.font_add, &p.font_del, &p.interbase_add,
                        &p.interbase_del, &p.locales_add, &p.locales_del, &p.platform_sdks_add,
                        &p.platform_sdks_del, &p.openjdk_add, &p.openjdk_del})
    EXPECT_TRUE(StartsWith(*t, u"Windows Registry Editor Version 5.00\r\n\r\n["));
  EXPECT_TRUE(StartsWith(p.bds_del,
                         u"Windows Registry Editor Version 5.00\r\n\r\n"
                         u"[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Embarcadero\\BDS\\22.0]\r\n"));
}

// A template the store lacks is an error naming it: an empty text would import nothing and
// count as done.
TEST(TemplatesPrepare, AMissingTemplateIsAnErrorNamingIt) {
  const TemplateStore empty = TemplateStore::FromTexts({});
  PreparedRegTexts p;
  try {
    InitReg(empty, kRegPath, false, p);
    ADD_FAILURE() << "did not throw";
  } catch (const Error& e) {
    EXPECT_TRUE(ContainsNoCase(e.Message(), u"“BDS+”")) << ToUtf8(e.Message());
  }
}

// The value of a line `"name"="..."` in the text, or "(missing)".
Text ValueOf(TextView text, TextView name) {
  // Includes the line break and both quotes around the name, so "RootDir" does not match
  // "RootDirectoryRW". Only the first such line is read, even when a name occurs under several
  // keys.
  const Text start = u"\r\n\"" + Text(name) + u"\"=\"";
  const size_t at = text.find(start);
  if (at == TextView::npos) return u"(missing)";
  const size_t from = at + start.size();
  // Looks for a quote followed by a line break, so an escaped quote inside the value does not end
  // it. If no such end exists, the length is very large and substr runs to the end of the text.
  return Text(text.substr(from, text.find(u"\"\r\n", from) - from));
}

TEST(TemplatesPrepare, FoldersHoldingADefaultLocationComeOutWhole) {
  // Folders that hold one of the texts the rules look for; what a rule inserted is never
  // rewritten by a later rule.
  const struct {
    const char16_t* reg_path_text;
    // Bitness matters for a folder such as D:\\Wow6432Node\\RAD: for 32-bit the segment is cut
    // from the keys but must stay in the folder.
    bool is64;
  } cases[] = {
      {u"C:\\\\Program Files\\\\Eclipse Adoptium\\\\RAD", false},
      {u"C:\\\\Program Files\\\\Eclipse Adoptium\\\\RAD", true},
      {u"C:\\\\Users\\\\Public\\\\Documents\\\\Embarcadero\\\\Studio\\\\22.0\\\\RAD", false},
      {u"C:\\\\Users\\\\Public\\\\Documents\\\\Embarcadero\\\\Studio\\\\22.0\\\\RAD", true},
      {u"C:\\\\Users\\\\Public\\\\Documents\\\\Embarcadero\\\\Studio\\\\22.0", true},
      {u"C:\\\\Program Files\\\\Java\\\\RAD", true},
      {u"C:\\\\ProgramData\\\\Embarcadero\\\\InterBase\\\\gds_db\\\\RAD", false},
      {u"D:\\\\Wow6432Node\\\\RAD", false},
      {u"D:\\\\$(PUBLIC)\\\\Documents\\\\Embarcadero\\\\Studio\\\\22.0\\\\Samples", false},
      {u"C:\\\\Program Files (x86)\\\\Embarcadero\\\\Studio\\\\22.0\\\\CatalogRepository\\\\RAD",
       false},
  };
  const Text sdk = u"\\\\Extra\\\\CatalogRepository\\\\AndroidSDK-2525-22.0.47991.2819";
  const Text jdk = u"\\\\Extra\\\\Eclipse Adoptium\\\\jdk-11.0.15.10-hotspot";
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.reg_path_text));
    const Text r = c.reg_path_text;
    const PreparedRegTexts p = Prepare(c.is64, r);
    // Take the folder C:\\Program Files\\Eclipse Adoptium\\RAD. A later rule moves C:\\Program
    // Files\\Eclipse Adoptium below Extra; if it scanned the inserted folder again, RootDir would
    // itself turn into a path below Extra.
    EXPECT_TEXT(ValueOf(p.bds_add, u"RootDir"), r + u"\\\\");
    EXPECT_TEXT(ValueOf(p.bds_add, u"App"), r + u"\\\\bin\\\\bds.exe");
    EXPECT_TEXT(ValueOf(p.bds_add, u"BDSCatalogRepositoryAllUsers"),
                r + u"\\\\Extra\\\\CatalogRepository");
    EXPECT_TEXT(ValueOf(p.bds_add, u"RootDirectoryRW"), r + u"\\\\Extra\\\\InterBase\\\\gds_db");
    EXPECT_TEXT(ValueOf(p.bds_add, u"InstalledDemosDir"), u"$(BDS)\\\\Extra\\\\Samples");
    for (const Text* t : {&p.bds_add, &p.platform_sdks_add}) {
      EXPECT_TEXT(ValueOf(*t, u"AndroidPath"), r + sdk);
      EXPECT_TEXT(ValueOf(*t, u"JDKPath"), r + jdk);
      EXPECT_TEXT(ValueOf(*t, u"SDKAdbPath"), r + sdk + u"\\\\platform-tools\\\\adb.exe");
    }
    EXPECT_TEXT(ValueOf(p.interbase_add, u"ServerDirectory"), r + u"\\\\InterBase2020\\\\bin");
    EXPECT_TEXT(ValueOf(p.interbase_add, u"RootDirectoryRW"),
                r + u"\\\\Extra\\\\InterBase\\\\gds_db");
    EXPECT_TEXT(ValueOf(p.openjdk_add, u"Path"), r + jdk + u"\\\\");
    EXPECT_TEXT(ValueOf(p.firedac_add, u"FDHOME"), r + u"\\\\Extra\\\\FireDAC");
    EXPECT_TRUE(Has(p.locales_add, u"\"" + r + u"\\\\Bin\\\\BDSSetLang.exe\"=\"EN\""));
    EXPECT_TRUE(Has(p.locales_del, u"\"" + r + u"\\\\Bin\\\\BDSSetLang.exe\"=-"));
    EXPECT_TRUE(Has(p.bds_launcher_add, u"\\\"" + r + u"\\\\Bin\\\\bds.exe\\\" /np"));
  }
}

TEST(TemplatesPrepare, OrdinaryFoldersGiveWhatTheRulesInTurnGive) {
  // For a folder that holds none of the patterns, the single pass equals the rules
  // applied one after the other over the whole text.
  const Text stored = Store().Get(u"BDS+");
  for (const char16_t* reg_path_text :
       {u"D:\\\\RAD\\\\11.3", u"E:\\\\Tools\\\\RAD Studio 11 (portable)", u"C:\\\\RAD",
        u"C:\\\\Program Files (x86)\\\\Embarcadero\\\\Studio\\\\22.0"}) {
    for (bool is64 : {false, true}) {
      // The order matters: folder first, then bitness, then the rules of BDSRules() in sequence.
      // Rules marked pattern_after_reg_path search for the folder followed by their pattern, which
      // is in the text only once the first step has put the folder there.
      Text expected = Apply32BitRule(ApplyInstallPathRule(stored, reg_path_text), is64);
      for (const RegRule& rule : BDSRules())
        expected = ReplaceAllNoCase(
            expected,
            rule.pattern_after_reg_path ? reg_path_text + Text(rule.pattern) : Text(rule.pattern),
            rule.replacement_after_reg_path ? reg_path_text + Text(rule.replacement)
                                            : Text(rule.replacement));
      EXPECT_TEXT(Prepare(is64, reg_path_text).bds_add, expected) << ToUtf8(reg_path_text) << is64;
    }
  }
}

TEST(TemplatesPrepare, OnePassRewriting) {
  // "AB" stands before "A" because the first match wins; the other way round it would never be
  // reached. Two replacements contain their own pattern, which would show up any rescanning. The
  // empty pattern must not match at all.
  const std::vector<RewriteRule> rules = {
      {u"AB", u"x"}, {u"A", u"AB"}, {u"bc", u"[bc]"}, {u"", u"never"}};
  const struct {
    const char16_t* text;
    const char16_t* expected;
    // One count per rule, in rule order. For "aaBC" the first a matches "A" and gives "AB", then
    // "aB" matches "AB" and gives "x", and C is copied: "ABxC" with hits 1, 1, 0, 0.
    std::vector<size_t> hits;
  } cases[] = {
      {u"", u"", {0, 0, 0, 0}},
      {u"zzz", u"zzz", {0, 0, 0, 0}},
      {u"ab", u"x", {1, 0, 0, 0}},       // the first rule that matches wins
      {u"aBC", u"xC", {1, 0, 0, 0}},     // and the scan goes on after its match
      {u"Ac", u"ABc", {0, 1, 0, 0}},     // inserted "AB" is not scanned again
      {u"aaBC", u"ABxC", {1, 1, 0, 0}},  // letter case ignored
      {u"bcbcA", u"[bc][bc]AB", {0, 1, 2, 0}},
      {u"\u00e4bc\u4e2d", u"\u00e4[bc]\u4e2d", {0, 0, 1, 0}},
  };
  for (const auto& c : cases) {
    // Passed in empty and compared with four entries, so RewriteOnce has to size it to the number
    // of rules, even for an empty text.
    std::vector<size_t> hits;
    EXPECT_TEXT(RewriteOnce(c.text, rules, &hits), c.expected) << ToUtf8(c.text);
    EXPECT_EQ(hits, c.hits) << ToUtf8(c.text);
  }
}

// Rules whose patterns begin with few pairs are looked for several places at a time; with
// a fifth pair, one place at a time. Either way a match is found wherever it stands.
TEST(TemplatesPrepare, OnePassRewritingFindsMatchesAtEveryPlace) {
  const std::vector<RewriteRule> four = {
      {u"C:\\x", u"1"}, {u"Wow", u""}, {u"$(p)", u"3"}, {u"c:\\yy", u"4"}, {u"d:", u"5"}};
  const std::vector<RewriteRule> five = [&] {
    std::vector<RewriteRule> rules = four;
    rules.push_back({u"zq", u"6"});
    return rules;
  }();
  for (const auto* rules : {&four, &five}) {
    for (size_t pad = 0; pad < 20; ++pad) {
      SCOPED_TRACE(testing::Message() << rules->size() << " rules, pad " << pad);
      // Near misses around the matches: a first letter without its second, a pair without
      // the rest, a character whose lower-case bit makes it look like '$'.
      const Text lead = Text(pad, u'.') + u"c\u0004(C:\\";
      const Text text =
          lead + u"c:\\X" + Text(pad, u'w') + u"wOW.$(P)" + u"C:\\Yy" + Text(pad % 3, u'z') + u"D:";
      const Text expected =
          lead + u"1" + Text(pad, u'w') + u".3" + u"4" + Text(pad % 3, u'z') + u"5";
      std::vector<size_t> hits;
      EXPECT_TEXT(RewriteOnce(text, *rules, &hits), expected);
      EXPECT_EQ(hits[0] + hits[1] + hits[2] + hits[3] + hits[4], 5u);
    }
  }
}

TEST(TemplatesPrepare, MainImageRewritesStringsWrittenAsHex) {
  // "C:\Program Files (x86)\Embarcadero\Studio\22.0\bin" and its kin, UTF-16LE.
  auto hex = [](TextView text) {
    Text out;
    constexpr char16_t digits[] = u"0123456789abcdef";
    for (char16_t c : text) {
      // Low byte first, as UTF-16LE requires: the letter C, 0x43, comes out as "43,00".
      for (uint8_t b : {uint8_t(c & 0xFF), uint8_t(c >> 8)}) {
        if (!out.empty()) out += u",";
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
      }
    }
    return out;
  };
  // Single backslashes here, since hex data holds the raw string without the escaping of quoted
  // values.
  const Text install = u"C:\\Program Files (x86)\\Embarcadero\\Studio\\22.0";
  // The terminator is added as a one-character Text because a null inside the literal would end it
  // early.
  const Text expand = install + u"\\bin;%PATH%" + Text(1, u'\0');
  // A multi-string ends each entry with a null and the list with one more, hence two at the end.
  const Text multi = install + Text(1, u'\0') + u"C:\\Program Files\\Eclipse Adoptium\\jdk" +
                     Text(1, u'\0') + Text(1, u'\0');
  // The exporter's layout: a break after 25 bytes, continuation lines indented.
  Text wrapped = hex(expand);
  // A byte takes three characters with its comma, so the first break goes in at 75. The inserted
  // backslash, CR, LF and two spaces make five more, which puts the next break at 75 + 80 = 155.
  for (size_t at = 25 * 3; at < wrapped.size(); at += 25 * 3 + 5)
    wrapped.insert(at, u"\\\r\n  ");
  // Covers hex(2) with wrapped lines, hex(7), a default value as hex(1) with a line break and an
  // odd extra byte, plain binary, and a quoted string that merely contains the text of a hex
  // value.
  const Text image =
      u"Windows Registry Editor Version 5.00\r\n\r\n"
      u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Embarcadero\\BDS\\22.0]\r\n"
      u"\"Path\"=hex(2):" +
      wrapped + u"\r\n\"Dirs\"=hex(7):" + hex(multi) + u"\r\n@=hex(1):" + hex(install + u"\r\n") +
      u",00\r\n\"Raw\"=hex:" + hex(install) + u"\r\n\"Note\"=\"a \\\"=hex(2):" + hex(install) +
      u"\"\r\n";
  const Text prepared = PrepareMainImage(image, u"D:\\\\RAD", false);
  // PrepareMainImage receives the folder with doubled backslashes, but inside hex data it must
  // appear with single ones.
  const Text rad_folder = u"D:\\RAD";
  const std::vector<Text> lines = SplitLines(prepared);
  EXPECT_TEXT(lines[2], u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Embarcadero\\BDS\\22.0]");
  // Expandable and multi-strings and the string with a line break, rewritten in plain form;
  // the odd last byte of the hex(1) value kept.
  EXPECT_TRUE(
      Has(prepared, u"\"Path\"=hex(2):" +
                        hex(rad_folder + u"\\bin;%PATH%" + Text(1, u'\0')).substr(0, 25 * 3 - 1)));
  // Joining the lines and removing the backslash and two spaces undoes the wrapping, so the next
  // checks do not depend on where the breaks fall. The direct check above compares only 25 bytes,
  // 74 characters without the last comma, to stay within one line.
  Text joined;
  for (const Text& line : lines)
    joined += line;
  joined = ReplaceAllNoCase(joined, u"\\  ", u"");
  EXPECT_TRUE(
      Has(joined, u"\"Path\"=hex(2):" + hex(rad_folder + u"\\bin;%PATH%" + Text(1, u'\0'))));
  // The second entry shows that the move below Extra also applies inside hex data, not just the
  // replacement of the install folder.
  EXPECT_TRUE(Has(joined, u"\"Dirs\"=hex(7):" + hex(rad_folder + Text(1, u'\0') + rad_folder +
                                                    u"\\Extra\\Eclipse Adoptium\\jdk" +
                                                    Text(1, u'\0') + Text(1, u'\0'))));
  // The name "Raw" follows directly because joining removed the line breaks between entries.
  EXPECT_TRUE(Has(joined, u"@=hex(1):" + hex(rad_folder + u"\r\n") + u",00\"Raw\""));
  // Binary data and a string that only quotes the form stay as they are.
  EXPECT_TRUE(Has(prepared, u"\r\n\"Raw\"=hex:" + hex(install) + u"\r\n"));
  // The quote before =hex(2): is escaped, so the string is still open at that point and what
  // follows is not a hex value.
  EXPECT_TRUE(Has(prepared, u"\r\n\"Note\"=\"a \\\"=hex(2):" + hex(install) + u"\"\r\n"));
}

}  // namespace
}  // namespace fl
