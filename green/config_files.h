// The configuration files greening rewrites from their as-shipped copies in
// Extra\ConfigOrg and ungreening puts back.
#pragma once

#include <utility>
#include <vector>

#include "system/text.h"

namespace fl {

// The compilers' configuration files in bin, without ".cfg": the Delphi compilers', and
// C++Builder's, which greening rewrites only with C++Builder ticked.
inline constexpr TextView kDelphiCompilerConfigs[] = {
    u"dcc32",          u"dcc64",      u"dccaarm",  u"dccaarm64",   u"dcciosarm64",
    u"dcciossimarm64", u"dcclinux64", u"dccosx64", u"dccosxarm64",
};
inline constexpr TextView kCBuilderCompilerConfigs[] = {
    u"bcc32", u"bcc32c", u"bcc32x", u"bcc64", u"bccaarm", u"bcciosarm64", u"ilink32", u"ilink64",
};

// Every file of Extra\ConfigOrg with the folder it goes back to, relative to the program
// folder: the compilers' configurations and rsvars.bat in bin, the dbExpress connections in
// Extra\dbExpress, the FireDAC connection definitions in Extra\FireDAC.
inline std::vector<std::pair<Text, TextView>> ShippedConfigFiles() {
  std::vector<std::pair<Text, TextView>> files;
  for (TextView name : kDelphiCompilerConfigs)
    files.emplace_back(Text(name) + u".cfg", u".\\bin\\");
  for (TextView name : kCBuilderCompilerConfigs)
    files.emplace_back(Text(name) + u".cfg", u".\\bin\\");
  files.emplace_back(u"rsvars.bat", u".\\bin\\");
  files.emplace_back(u"dbxconnections.ini", u".\\Extra\\dbExpress\\");
  files.emplace_back(u"FDConnectionDefs.ini", u".\\Extra\\FireDAC\\");
  return files;
}

}  // namespace fl
