// The file associations greening can register, as the two check lists show them:
// "extension(ProgID)", the extension naming the template that registers it.
#pragma once

#include "system/text.h"

namespace fl {

// CheckListBoxFile's items.
inline constexpr TextView kDelphiAssociations[] = {
    u".bdsdeploy(BDS.BDSDEPLOYFile)",
    u".bdsgroup(BDS.ProjectGroup)",
    u".bdsproj(BDS.ProjectFile)",
    u".config(BDS.ConfigFile)",
    u".dfm(BDS.DfmFile)",
    u".dpk(BDS.DpkFile)",
    u".dpkw(BDS.DpkwFile)",
    u".dpr(BDS.DprFile)",
    u".dproj(BDS.DProjFile)",
    u".fmx(BDS.FmxFile)",
    u".groupproj(BDS.GroupProjFile)",
    u".lfm(BDS.LfmFile)",
    u".pas(BDS.PasFile)",
};

// CheckListBoxFileCB's items.
inline constexpr TextView kCBuilderAssociations[] = {
    u".c(BDS.CFile)", u".cbproj(BDS.CBProjFile)", u".cpp(BDS.CPPFile)",
    u".h(BDS.HFile)", u".hpp(BDS.HPPFile)",       u".rc(BDS.RCFile)",
};

}  // namespace fl
