// The command line of unattended use: each switch with its values, letter case, both
// switch characters, and everything that must be refused before anything runs.
#include <gtest/gtest.h>

#include <functional>

#include "app/command_line.h"
#include "app/unattended.h"

namespace fl {
namespace {

ParsedCommandLine Parse(const std::vector<Text>& args) {
  return ParseCommandLine(args, WindowFacts());
}

struct Accepted {
  std::vector<Text> args;
  std::function<void(const CommandLine&)> check;
};

TEST(CommandLineParser, AcceptsEachSwitchWithItsValues) {
  using K = AssocChoice::Kind;
  const std::vector<Accepted> cases = {
      {{}, [](const CommandLine& l) { EXPECT_EQ(l.command, Command::Window); }},
      {{u"/green"},
       [](const CommandLine& l) {
         EXPECT_EQ(l.command, Command::Green);
         EXPECT_FALSE(l.assoc || l.cpp || l.help || l.idefixpack || l.speedpack || l.shortcuts ||
                      l.check_android || l.android || l.jdk || l.sdk || l.ndk || l.owner ||
                      l.company || l.original_mode || l.log || l.secure_folder);
         EXPECT_FALSE(l.yes);
       }},
      {{u"-GREEN"}, [](const CommandLine& l) { EXPECT_EQ(l.command, Command::Green); }},
      {{u"/green", u"/securefolder:ON"},
       [](const CommandLine& l) { EXPECT_EQ(l.secure_folder, true); }},
      {{u"/ungreen", u"/SecureFolder:off"},
       [](const CommandLine& l) { EXPECT_EQ(l.secure_folder, false); }},
      {{u"/green", u"/assoc:all"}, [](const CommandLine& l) { EXPECT_EQ(l.assoc->kind, K::All); }},
      {{u"/green", u"/Assoc:NONE"},
       [](const CommandLine& l) { EXPECT_EQ(l.assoc->kind, K::None); }},
      {{u"/green", u"/assoc:dpr,.PAS,cpp"},
       [](const CommandLine& l) {
         EXPECT_EQ(l.assoc->kind, K::List);
         EXPECT_EQ(l.assoc->extensions, (std::vector<Text>{u".dpr", u".pas", u".cpp"}));
       }},
      {{u"/green", u"/cpp:off", u"/help:ON", u"/idefixpack:Off", u"/speedpack:on",
        u"/shortcuts:off", u"/checkandroid:on", u"/android:on"},
       [](const CommandLine& l) {
         EXPECT_EQ(l.cpp, false);
         EXPECT_EQ(l.help, true);
         EXPECT_EQ(l.idefixpack, false);
         EXPECT_EQ(l.speedpack, true);
         EXPECT_EQ(l.shortcuts, false);
         EXPECT_EQ(l.check_android, true);
         EXPECT_EQ(l.android, true);
       }},
      // A value keeps its own colons and blanks: only the first colon ends the name.
      {{u"/green", u"/jdk:D:\\Java\\jdk 11", u"-SDK:D:\\sdk", u"/ndk:E:\\n:dk"},
       [](const CommandLine& l) {
         EXPECT_EQ(*l.jdk, u"D:\\Java\\jdk 11");
         EXPECT_EQ(*l.sdk, u"D:\\sdk");
         EXPECT_EQ(*l.ndk, u"E:\\n:dk");
       }},
      {{u"/green", u"/mode:Original"},
       [](const CommandLine& l) { EXPECT_EQ(l.original_mode, true); }},
      {{u"/green", u"/mode:enhanced"},
       [](const CommandLine& l) { EXPECT_EQ(l.original_mode, false); }},
      // Names are taken as written, an empty one included.
      {{u"/green", u"/owner:Lab 3", u"/company:"},
       [](const CommandLine& l) {
         EXPECT_EQ(*l.owner, u"Lab 3");
         EXPECT_EQ(*l.company, u"");
       }},
      {{u"/green", u"/yes", u"/log:C:\\logs\\fl.log"},
       [](const CommandLine& l) {
         EXPECT_TRUE(l.yes);
         EXPECT_EQ(*l.log, u"C:\\logs\\fl.log");
       }},
      {{u"/ungreen", u"/help:off"},
       [](const CommandLine& l) {
         EXPECT_EQ(l.command, Command::UnGreen);
         EXPECT_EQ(l.help, false);
       }},
      {{u"/backup"},
       [](const CommandLine& l) {
         EXPECT_EQ(l.command, Command::Backup);
         EXPECT_FALSE(l.all_versions);
         EXPECT_TRUE(l.versions.empty());
         EXPECT_FALSE(l.env || l.to);
       }},
      {{u"/backup", u"/versions:ALL", u"/env:off", u"/to:D:\\backups"},
       [](const CommandLine& l) {
         EXPECT_TRUE(l.all_versions);
         EXPECT_EQ(l.env, false);
         EXPECT_EQ(*l.to, u"D:\\backups");
       }},
      // Labels as the version table spells them, whatever case they were given in.
      {{u"/backup", u"/versions:11,xe8,10.4,7"},
       [](const CommandLine& l) {
         EXPECT_EQ(l.versions, (std::vector<Text>{u"11", u"XE8", u"10.4", u"7"}));
       }},
      {{u"/restore:D:\\b\\x-RAD Studio 11.reg", u"/fresh"},
       [](const CommandLine& l) {
         EXPECT_EQ(l.command, Command::Restore);
         EXPECT_EQ(l.restore_file, u"D:\\b\\x-RAD Studio 11.reg");
         EXPECT_TRUE(l.fresh);
       }},
      {{u"/RESTORE:x.reg"}, [](const CommandLine& l) { EXPECT_FALSE(l.fresh); }},
      {{u"/capture", u"/log:\\\\lab\\logs\\x.log"},
       [](const CommandLine& l) { EXPECT_EQ(l.command, Command::Capture); }},
      // Forward slashes are backslashes to Windows.
      {{u"/backup", u"/to:D:/backups/lab", u"/log:C:/logs/x.log"},
       [](const CommandLine& l) {
         EXPECT_EQ(*l.to, u"D:\\backups\\lab");
         EXPECT_EQ(*l.log, u"C:\\logs\\x.log");
       }},
      {{u"/Status"}, [](const CommandLine& l) { EXPECT_EQ(l.command, Command::Status); }},
      {{u"/?"}, [](const CommandLine& l) { EXPECT_EQ(l.command, Command::Usage); }},
      {{u"-?"}, [](const CommandLine& l) { EXPECT_EQ(l.command, Command::Usage); }},
      // The command need not come first.
      {{u"/assoc:none", u"/green"},
       [](const CommandLine& l) {
         EXPECT_EQ(l.command, Command::Green);
         EXPECT_EQ(l.assoc->kind, K::None);
       }},
  };
  for (const Accepted& c : cases) {
    Text joined;
    for (const Text& a : c.args)
      joined += a + u" ";
    SCOPED_TRACE(ToUtf8(joined));
    const ParsedCommandLine p = Parse(c.args);
    ASSERT_TRUE(p.valid) << ToUtf8(p.error);
    EXPECT_TRUE(p.error.empty());
    c.check(p.line);
  }
}

struct Refused {
  std::vector<Text> args;
  Text why;  // a part of the reason given
};

TEST(CommandLineParser, RefusesWhatItDoesNotKnowBeforeAnythingRuns) {
  const std::vector<Refused> cases = {
      {{u"/grean"}, u"无法识别的开关：/grean"},
      {{u"green"}, u"无法识别的参数：green"},
      {{u"/"}, u"无法识别的参数：/"},
      {{u"/green", u"extra"}, u"无法识别的参数：extra"},
      {{u"/green", u"/assoc"}, u"/assoc 缺少值"},
      {{u"/green", u"/assoc:"}, u"/assoc 缺少值"},
      {{u"/green", u"/assoc:some"}, u"无法识别的扩展名：some"},
      {{u"/green", u"/assoc:dpr,,pas"}, u"无法识别的扩展名：（空）"},
      {{u"/green", u"/assoc:dpr,.DPR"}, u"扩展名重复：.DPR"},
      {{u"/green", u"/help"}, u"/help 缺少值"},
      {{u"/green", u"/help:yes"}, u"/help 的值只能是 on 或 off：yes"},
      {{u"/green", u"/cpp:"}, u"/cpp 缺少值"},
      {{u"/green", u"/jdk"}, u"/jdk 缺少值"},
      {{u"/green", u"/jdk:"}, u"/jdk 缺少值"},
      {{u"/green", u"/mode:fast"}, u"/mode 的值只能是 enhanced 或 original：fast"},
      {{u"/green", u"/owner"}, u"/owner 缺少值"},
      {{u"/green", u"/help:on", u"/HELP:off"}, u"开关重复：/help"},
      {{u"/green", u"/green"}, u"开关重复：/green"},
      {{u"/green:all"}, u"/green 不带值"},
      {{u"/green", u"/yes:1"}, u"/yes 不带值"},
      {{u"/restore"}, u"/restore 缺少值"},
      {{u"/restore:"}, u"/restore 缺少值"},
      {{u"/backup", u"/versions:14"}, u"无法识别的版本：14"},
      {{u"/backup", u"/versions:11,11"}, u"版本重复：11"},
      {{u"/backup", u"/to"}, u"/to 缺少值"},
      {{u"/green", u"/log"}, u"/log 缺少值"},
      // Two commands at once.
      {{u"/green", u"/ungreen"}, u"一次只能给一个命令：/green 和 /ungreen"},
      {{u"/backup", u"/restore:x.reg"}, u"一次只能给一个命令：/backup 和 /restore"},
      {{u"/status", u"/?"}, u"一次只能给一个命令"},
      // Switches without their command, or with another one.
      {{u"/yes"}, u"缺少命令"},
      {{u"/log:C:\\x.log"}, u"缺少命令"},
      {{u"/fresh", u"/green"}, u"/fresh 不能与 /green 一起使用"},
      {{u"/backup", u"/assoc:all"}, u"/assoc 不能与 /backup 一起使用"},
      {{u"/ungreen", u"/cpp:on"}, u"/cpp 不能与 /ungreen 一起使用"},
      {{u"/restore:x.reg", u"/to:D:\\b"}, u"/to 不能与 /restore 一起使用"},
      {{u"/status", u"/log:C:\\x.log"}, u"/log 不能与 /status 一起使用"},
      // What the program writes goes only to a full path, walked from its drive or share.
      {{u"/green", u"/log:x.log"}, u"/log 需要完整路径"},
      {{u"/green", u"/log:C:x.log"}, u"/log 需要完整路径"},
      {{u"/green", u"/log:\\\\?\\C:\\x.log"}, u"/log 需要完整路径"},
      {{u"/backup", u"/to:backups"}, u"/to 需要完整路径"},
      {{u"/backup", u"/to:\\\\lab"}, u"/to 需要完整路径"},
      {{u"/?", u"/yes"}, u"/yes 不能与 /? 一起使用"},
      // Switches that contradict each other.
      {{u"/green", u"/android:off", u"/sdk:D:\\sdk"}, u"/android:off 时不能给"},
      {{u"/green", u"/cpp:off", u"/assoc:dpr,cpp"},
       u"/cpp:off 时不能关联 C++Builder 文件类型：.cpp"},
  };
  for (const Refused& c : cases) {
    Text joined;
    for (const Text& a : c.args)
      joined += a + u" ";
    SCOPED_TRACE(ToUtf8(joined));
    const ParsedCommandLine p = Parse(c.args);
    EXPECT_FALSE(p.valid);
    EXPECT_NE(p.error.find(c.why), Text::npos) << ToUtf8(p.error);
  }
}

TEST(CommandLineParser, ExtensionsNameTheirOwnListAndEveryListItemIsKnown) {
  // Each item of both window lists can be named by its extension, with or without the dot.
  for (const std::vector<Text>& list : {WindowFacts().delphi_items, WindowFacts().cbuilder_items}) {
    for (const Text& item : list) {
      const Text ext = item.substr(0, item.find(u'('));
      for (const Text& given : {ext, ext.substr(1)}) {
        const ParsedCommandLine p = Parse({u"/green", u"/assoc:" + given});
        ASSERT_TRUE(p.valid) << ToUtf8(given) << ": " << ToUtf8(p.error);
        EXPECT_EQ(p.line.assoc->extensions, std::vector<Text>{ext});
      }
    }
  }
  // Without C++Builder only the Delphi types may be named.
  EXPECT_TRUE(Parse({u"/green", u"/cpp:off", u"/assoc:dpr,pas"}).valid);
}

TEST(CommandLineParser, UsageNamesEverySwitchAndExitCode) {
  const Text usage = UsageText();
  for (const char16_t* name : {u"/green",
                               u"/ungreen",
                               u"/backup",
                               u"/restore:",
                               u"/capture",
                               u"/status",
                               u"/?",
                               u"/assoc:all|none",
                               u"/cpp:on|off",
                               u"/help:on|off",
                               u"/idefixpack:on|off",
                               u"/speedpack:on|off",
                               u"/shortcuts:on|off",
                               u"/android:on|off",
                               u"/checkandroid:on|off",
                               u"/securefolder:on|off",
                               u"/jdk:",
                               u"/sdk:",
                               u"/ndk:",
                               u"/mode:enhanced|original",
                               u"/owner:",
                               u"/company:",
                               u"/versions:all",
                               u"/env:on|off",
                               u"/to:",
                               u"/fresh",
                               u"/log:",
                               u"/yes",
                               u"1603",
                               u"1618",
                               u"1639"})
    EXPECT_NE(usage.find(name), Text::npos) << ToUtf8(name);
}

}  // namespace
}  // namespace fl
