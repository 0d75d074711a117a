// The command line of unattended use: one command with its switches, read strictly, so
// that a mistyped switch is refused before anything changes instead of being ignored.
#pragma once

#include <optional>
#include <vector>

#include "system/text.h"

namespace fl {

enum class Command { Window, Green, UnGreen, Backup, Restore, Capture, Status, Usage };

// /assoc: every type of both lists, none, or the named extensions (each names its list).
struct AssocChoice {
  enum class Kind { All, None, List } kind = Kind::All;
  std::vector<Text> extensions;  // ".dpr", as the list items begin, in the order given
};

// Each switch that was not given stays empty: the option keeps the window's default.
struct CommandLine {
  Command command = Command::Window;

  std::optional<AssocChoice> assoc;
  std::optional<bool> cpp, help, idefixpack, speedpack, shortcuts, check_android, android;
  std::optional<Text> jdk, sdk, ndk, owner, company;
  std::optional<bool> original_mode;  // /mode:original (true) or /mode:enhanced
  // /securefolder:on|off (/green, /ungreen): the answer to the question about a program
  // folder that others than the administrators may change.
  std::optional<bool> secure_folder;

  // /backup: /versions:all (all set), or the labels named; /env; /to.
  bool all_versions = false;
  std::vector<Text> versions;  // version labels as the version table spells them
  std::optional<bool> env;
  std::optional<Text> to;

  Text restore_file;  // /restore:FILE
  bool fresh = false;

  std::optional<Text> log;  // /log:PATH
  bool yes = false;         // /yes: the questions about the situation are answered yes
};

// What the parser checks names against: the items of the two association lists
// (".dpr(BDS.DprFile)") and the version labels ("11", "XE8", "7").
struct CommandLineFacts {
  std::vector<Text> delphi_items;
  std::vector<Text> cbuilder_items;
  std::vector<Text> version_labels;
};

struct ParsedCommandLine {
  bool valid = false;
  CommandLine line;
  Text error;  // why the command line was refused, in the words of the usage
};

// The arguments after the program's name. No argument at all is the window. Names and the
// fixed values (on, off, all, none, enhanced, original, the extensions and labels) are
// compared without letter case; "/" or "-" begins a switch and ":" its value.
ParsedCommandLine ParseCommandLine(const std::vector<Text>& args, const CommandLineFacts& facts);

// What /? prints.
Text UsageText();

}  // namespace fl
