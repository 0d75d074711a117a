"""The three component registration scripts (Gacutil, RegAsm, RegSvr).

All three list the same 175 files in the same order: 143 libraries of bin, an empty line,
24 libraries of bin64, an empty line, 8 type libraries of bin; 178 lines with CR LF.

The bin list: the first five and the last five files, the 16 Borland.* and 50
Embarcadero.* counts and the 98 ".dll" / 45 ".DLL" split are known. The names in between are this project's
best reconstruction of an 11.3 bin folder and are NOT verified against a real
installation (the order is the folder's alphabetical order, letter case ignored).
"""

CRLF = "\r\n"

BORLAND = ["Borland.Build.Tasks.Common", "Borland.Build.Tasks.Cpp", "Borland.Build.Tasks.Delphi",
           "Borland.Build.Tasks.Fxc", "Borland.Build.Tasks.Idl", "Borland.Build.Tasks.Shared",
           "Borland.Globalization", "Borland.Studio.Compiler", "Borland.Studio.Delphi",
           "Borland.Studio.Interop", "Borland.Studio.Refactoring", "Borland.Studio.Together",
           "Borland.Studio.ToolsAPI", "Borland.Studio.TypeLibImport", "Borland.Studio.Vcl.Design",
           "Borland.Together.Diagram"]

MODELING = ["Actions", "Audits", "AuditsMetrics", "CodeGen", "CORE", "Diagram", "DiagramImpl",
            "DocGen", "Explorer", "Export", "Forms", "GraphLayout", "Hyperlinks", "IDE", "Import",
            "Layout", "Metrics", "Model", "ModelImpl", "OCL", "Options", "Parser", "Patterns",
            "Print", "Projects", "Properties", "Query", "Refactoring", "Repository", "Resources",
            "RoundTrip", "Search", "Sequence", "Shapes", "SourceCode", "StateMachine", "Support",
            "Templates", "Toolbox", "TreeView", "UML", "UMLImpl", "Undo", "Utils", "XMI"]
STUDIO = ["Embarcadero.Studio.Modeling", "Embarcadero.Studio.Modeling.Cpp",
          "Embarcadero.Studio.Modeling.Delphi", "Embarcadero.Studio.Modeling.Integration",
          "Embarcadero.Studio.Modeling.UI"]

OTHERS = ["borlndmm", "cc32280", "cc32280mt", "cc32c280", "cc32c280mt",
          "dcc32280", "dcc64280", "dccaarm280", "dccaarm64280", "dcciosarm64280",
          "dcciossimarm64280", "dcclinux64280", "dccosx64280", "dccosxarm64280",
          "Dbxadapter", "Dbxasa", "Dbxase", "DbxDb2", "Dbxfb", "Dbxinf", "Dbxint", "Dbxmss",
          "Dbxmss9", "Dbxmys", "Dbxora",
          "EMSConsole", "EMSServer", "FlatBox2DDyn", "ideclang50", "libbson-1.0",
          "libmongoc-1.0", "midas", "mod_emsconsole", "mod_emsserver", "rlink32", "rw32core",
          "dbkosx64_28_0", "dbklinux64_28_0", "dbkw64_28_0", "dbkhelper", "dbkdebugproide",
          "comp32x", "ccide", "cgconfig", "clangide", "DelphiLSPClient", "dfmcheck",
          "GetItEngine", "htmlhelp", "ibtogo", "ilinkide", "lnkdfm", "lspcore", "msxml6r",
          "pngdll", "refactorlib", "resedit", "rsimport", "scintilla", "sanctuarylib",
          "libeay32", "libxml2", "libiconv-2", "libcrypto-1_1", "libssl-1_1", "liblldb",
          "libclang"]

FIRST = ["bccbrow.dll", "bccide.dll", "bordbk280.dll", "bordbk280N.dll", "boreditu.dll"]
LAST = ["sqlite3.dll", "stdvcl40.dll", "typelibimport.dll", "UnitTest.Engine.dll", "vcltest.dll"]


def bin_libraries():
    middle = ([n + ".dll" for n in BORLAND]
              + ["Embarcadero.Modeling." + n + ".DLL" for n in MODELING]
              + [n + ".dll" for n in STUDIO]
              + [n + ".dll" for n in OTHERS])
    middle.sort(key=str.lower)
    files = FIRST + middle + LAST
    assert files == sorted(files, key=str.lower), "bin list must be in folder order"
    return files


BIN64 = ["borlndmm.dll", "cc64280.dll", "cc64280mt.dll", "Dbxadapter.dll", "Dbxasa.dll",
         "Dbxase.dll", "DbxDb2.dll", "Dbxfb.dll", "Dbxinf.dll", "Dbxint.dll", "Dbxmss.dll",
         "Dbxmss9.dll", "Dbxmys.dll", "Dbxora.dll", "EMSConsole.dll", "EMSServer.dll",
         "FlatBox2DDyn.dll", "ideclang50.dll", "libbson-1.0.dll", "libmongoc-1.0.dll",
         "midas.dll", "mod_emsconsole.dll", "mod_emsserver.dll", "vcltest.dll"]
TLB = ["Borland.Build.Tasks.Common.tlb", "Borland.Build.Tasks.Cpp.tlb",
       "Borland.Build.Tasks.Delphi.tlb", "Borland.Build.Tasks.Idl.tlb",
       "Borland.Studio.Interop.tlb", "Borland.Studio.ToolsAPI.tlb",
       "Embarcadero.Studio.Modeling.tlb", "stdvcl40.tlb"]


def _check(bin_files):
    assert len(bin_files) == 143, len(bin_files)
    assert len(set(f.lower() for f in bin_files)) == 143
    assert sum(f.endswith(".dll") for f in bin_files) == 98
    assert sum(f.endswith(".DLL") for f in bin_files) == 45
    assert sum(f.startswith("Borland.") for f in bin_files) == 16
    assert sum(f.startswith("Embarcadero.") for f in bin_files) == 50
    assert "Borland.Studio.ToolsAPI.dll" in bin_files
    assert "Embarcadero.Modeling.CORE.DLL" in bin_files
    assert "Embarcadero.Studio.Modeling.dll" in bin_files
    assert len(BIN64) == 24 and len(TLB) == 8


def script(command):
    bin_files = bin_libraries()
    _check(bin_files)
    lines = ["@echo OFF"]
    lines += [command("bin\\" + f) for f in bin_files]
    lines += [""]
    lines += [command("bin64\\" + f) for f in BIN64]
    lines += [""]
    lines += [command("bin\\" + f) for f in TLB]
    assert len(lines) == 178
    return "".join(line + CRLF for line in lines)


def gacutil():
    return script(lambda path: 'gacutil.exe /if "' + path + '"')


def regasm():
    return script(lambda path: '"%WINDIR%\\Microsoft.NET\\Framework\\v4.0.30319\\regasm.exe" "'
                  + path + '"')


def regsvr():
    return script(lambda path: '"bin\\tregsvr.exe" -q "' + path + '"')
