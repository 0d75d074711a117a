#!/usr/bin/env python3
"""Writes templates/data/: the 47 template texts, byte for byte.

The data files are the source of truth that the build embeds; this script documents how
they were made and regenerates them (python3 templates/tools/make_data.py). Content is
data of a default RAD Studio 11.3 (BDS 22.0, build 28.0.47991.2819) installation on
64-bit Windows.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from regtext import (BUILD, CRLF, INSTALL, JDK, binary, delete, dword, esc, expand_sz,  # noqa: E402
                     reg, sz)
import bds  # noqa: E402
import components  # noqa: E402

HKLM = "HKEY_LOCAL_MACHINE"
WOW = HKLM + r"\SOFTWARE\Wow6432Node"
CLASSES = HKLM + r"\SOFTWARE\Classes"
LAUNCH = '"' + INSTALL + r'\Bin\bdsLauncher.exe" "' + INSTALL + r'\Bin\bds.exe" /np'
DDE_OPEN = '[open("%1")]'

# ------------------------------------------------------------------ grouped pairs

def bds_del():
    return reg([("-" + WOW + r"\Embarcadero\BDS\22.0", []),
                (r"-HKEY_CURRENT_USER\SOFTWARE\Embarcadero\BDS\22.0", []),
                (r"-HKEY_CURRENT_USER\SOFTWARE\Embarcadero\elaunch\22.0", []),
                (r"-HKEY_CURRENT_USER\SOFTWARE\Embarcadero\ETM\28.0", [])])


def launcher_add():
    base = CLASSES + r"\Applications\bdsLauncher.exe"
    cmd = base + r"\shell\open\command"
    return reg([(base, []),
                (base + r"\shell", []),
                (base + r"\shell\open", [sz("FriendlyName", "Embarcadero RAD Studio 11.3")]),
                (cmd, [sz("@", LAUNCH)]),
                (cmd + r"\ddeexec", [sz("@", DDE_OPEN)]),
                (cmd + r"\ddeexec\application", [sz("@", "bdslauncher")]),
                (cmd + r"\ddeexec\topic", [sz("@", "system")])])


def launcher_del():
    return reg([("-" + WOW + r"\Embarcadero\Borland Shared", []),
                (r"-HKEY_CURRENT_USER\Software\Borland", [])], final_break=False)


BORLAND_SHARED_VALUES = [sz("SharedFilesDir", "C:\\Users\\Public\\Documents\\")]


def borland_add():
    return reg([(WOW + r"\Embarcadero\Borland Shared", BORLAND_SHARED_VALUES)])


def borland_del():
    return reg([("-" + WOW + r"\Embarcadero\Borland Shared", [])])


def firedac_values(fdhome):
    return [sz("ConnectionDefFile", r"$(FDHOME)\FDConnectionDefs.ini"),
            sz("DriverFile", r"$(FDHOME)\FDDrivers.ini"),
            sz("ExplorerPath", r"$(BDS)\bin\FDExplorer.exe"),
            sz("FDHOME", fdhome),
            sz("MonitorPath", r"$(BDS)\bin\FDMonitor.exe")]


def firedac_add():
    return reg([(WOW + r"\Embarcadero\FireDAC", firedac_values(INSTALL + r"\Extra\FireDAC"))])


def firedac_del():
    return reg([("-" + WOW + r"\Embarcadero\FireDAC", []),
                (r"-HKEY_CURRENT_USER\SOFTWARE\Embarcadero\FireDAC", [])], final_break=False)


FONT_FILES = (
    ["CascadiaCode", "CascadiaCodeItalic", "CascadiaCodePL", "CascadiaCodePLItalic",
     "CascadiaMono", "CascadiaMonoItalic", "CascadiaMonoPL", "CascadiaMonoPLItalic"]
    + ["FiraCode-" + s for s in "Bold Light Medium Regular Retina SemiBold".split()]
    + ["Hack-" + s for s in "Bold BoldItalic Italic Regular".split()]
    + [f + "-" + s for f in ("JetBrainsMono", "JetBrainsMonoNL") for s in (
        "Bold BoldItalic ExtraBold ExtraBoldItalic ExtraLight ExtraLightItalic Italic Light "
        "LightItalic Medium MediumItalic Regular SemiBold SemiBoldItalic Thin ThinItalic").split()]
    + ["Monoid-" + s for s in "Bold Italic Regular Retina".split()]
    + ["Roboto-" + s for s in ("Black BlackItalic Bold BoldCondensed BoldCondensedItalic Italic "
                               "Light LightItalic Medium MediumItalic Regular Thin ThinItalic").split()]
    + ["SourceCodePro-" + s for s in ("Black BlackIt Bold BoldIt ExtraLight ExtraLightIt It Light "
                                      "LightIt Medium MediumIt Regular Semibold SemiboldIt").split()])
assert len(FONT_FILES) == 81
FONTS_KEY = HKLM + r"\SOFTWARE\Microsoft\Windows NT\CurrentVersion\Fonts"


def font_value_name(f):
    if f.startswith("Roboto-"):
        return "Roboto " + f[len("Roboto-"):] + " (TrueType)"
    return f + " (TrueType)"


def fonts_add():
    return reg([(FONTS_KEY, [sz(font_value_name(f), f + ".ttf") for f in FONT_FILES])])


def fonts_del():
    return reg([(FONTS_KEY, [delete(font_value_name(f)) for f in FONT_FILES])])


def interbase_half(base):
    ib = INSTALL + r"\InterBase2020"
    return [(base, []),
            (base + r"\Servers", [sz("RootDirectory", ib)]),
            (base + r"\Servers\gds_db", [
                sz("Arch", "64"), sz("DefaultMode", "-r"), sz("GuardianOptions", "1"),
                sz("RootDirectory", ib + "\\"),
                sz("RootDirectoryRW", r"C:\ProgramData\Embarcadero\InterBase\gds_db"),
                dword("RunAsService", 1), sz("ServerDirectory", ib + r"\bin"),
                dword("UseCount", 0), sz("Version", "WI-V14.4.0.804")])]


SERVICES = HKLM + r"\SYSTEM\CurrentControlSet\Services"


def interbase_service(name, description, display, start, exe):
    ib = INSTALL + r"\InterBase2020"
    return (SERVICES + "\\" + name, [
        sz("Description", description), sz("DisplayName", display), dword("ErrorControl", 1),
        # The program path is quoted: unquoted, a folder with blanks lets the service manager
        # start whatever program is named like the path's first words.
        sz("ImagePath", '"' + ib + r"\bin" + "\\" + exe + '" -i "' + ib + '" -p gds_db'),
        sz("ObjectName", "LocalSystem"), dword("Start", start), dword("Type", 0x10)])


def interbase_add():
    return reg(interbase_half(HKLM + r"\SOFTWARE\Embarcadero\InterBase")
               + interbase_half(HKLM + r"\SOFTWARE\WOW6432Node\Embarcadero\InterBase")
               + [interbase_service("IBG_gds_db", "Embarcadero InterBase Guardian",
                                    "InterBase 2020 64bit Guardian gds_db", 2, "ibguard.exe"),
                  interbase_service("IBS_gds_db", "Embarcadero InterBase SQL RDBMS",
                                    "InterBase 2020 64bit Server gds_db", 3, "ibserver.exe")])


def interbase_del():
    return reg([("-" + HKLM + r"\SOFTWARE\Embarcadero\InterBase", []),
                ("-" + HKLM + r"\SOFTWARE\WOW6432Node\Embarcadero\InterBase", []),
                ("-" + SERVICES + r"\IBG_gds_db", []),
                ("-" + SERVICES + r"\IBS_gds_db", [])])


def openjdk_add():
    base = HKLM + r"\SOFTWARE\Eclipse Adoptium"
    return reg([(base, []), (base + r"\JDK", []), (base + r"\JDK\11.0.15.10", []),
                (base + r"\JDK\11.0.15.10\hotspot", []),
                (base + r"\JDK\11.0.15.10\hotspot\MSI", [
                    dword("EnvironmentPath", 1), dword("EnvironmentPathSetForSystem", 1),
                    dword("Main", 1), sz("Path", JDK + "\\")])])


def openjdk_del():
    return reg([("-" + HKLM + r"\SOFTWARE\Eclipse Adoptium", [])])


# The IDE executables whose interface language the installer records (value name: the
# executable's path, data: the language).
LOCALE_BIN = [
    "bcc32.exe", "bcc32c.exe", "bcc32x.exe", "bcc64.exe", "bds.exe", "bdsLauncher.exe",
    "BDSSetLang.exe", "brc32.exe", "brcc32.exe", "cgrc.exe", "coff2omf.exe", "convert.exe",
    "cpp32.exe", "cpp32c.exe", "cpp64.exe", "dcc32.exe", "dcc64.exe", "dccaarm.exe",
    "dccaarm64.exe", "dcciosarm64.exe", "dcciossimarm64.exe", "dcclinux64.exe", "dccosx64.exe",
    "dccosxarm64.exe", "DelphiLSP.exe", "DSProxyGen.exe", "EMSDevConsole.exe",
    "EMSDevServer.exe", "EMSMultiTenantConsole.exe", "FDAdministrator.exe", "FDExecutor.exe",
    "FDExplorer.exe", "FDMonitor.exe", "Formatter.exe", "GenTLB.exe", "GetItCmd.exe",
    "grep.exe", "ilink32.exe", "ilink64.exe", "impdef.exe", "implib.exe", "LicenseManager.exe",
    "make.exe", "MigrationTool.exe", "mkexp.exe", "PAClient.exe", "reFind.exe",
    "rmtdbg280.exe", "RSConsole.exe", "scktsrvr.exe", "tdump.exe", "tlib.exe", "tlib64.exe",
    "tlibimp.exe", "touch.exe", "tregsvr.exe", "trigraph.exe", "WSDLImp.exe", "XMLMapper.exe"]
LOCALE_BIN64 = ["EMSDevConsole.exe", "EMSDevServer.exe", "RSConsole.exe", "tlibimp.exe"]
assert len(LOCALE_BIN) == 59 and len(LOCALE_BIN64) == 4


def locale_names():
    # The compilers and command-line tools stand in lower case, as the installer writes
    # them; the IDE's own programs in the default-location case.
    names = []
    for exe in LOCALE_BIN:
        if exe == exe.lower():
            names.append(INSTALL.lower() + r"\bin" + "\\" + exe)
        else:
            names.append(INSTALL + r"\Bin" + "\\" + exe)
    names += [INSTALL + r"\Bin64" + "\\" + exe for exe in LOCALE_BIN64]
    return names


LOCALES_KEY = WOW + r"\Embarcadero\Locales"
LOCALES_VALUES = [sz(n, "EN") for n in locale_names()]


def locales_add():
    return reg([(LOCALES_KEY, LOCALES_VALUES)])


def locales_del():
    names = locale_names()
    return reg([(LOCALES_KEY, [delete(n) for n in names]),
                (r"HKEY_CURRENT_USER\SOFTWARE\Embarcadero\Locales", [delete(n) for n in names])])


SDK = INSTALL + r"\CatalogRepository\AndroidSDK-2525-" + BUILD
NDK = INSTALL + r"\CatalogRepository\AndroidNDK-21-" + BUILD + r"\android-ndk-r21"
PLATFORM_SDKS = "PlatformSDKs"


def sdk_values(bits):
    arm32 = bits == 32
    arch = "arch-arm" if arm32 else "arch-arm64"
    triple = "arm-linux-androideabi" if arm32 else "aarch64-linux-android"
    toolchain = NDK + r"\toolchains" + "\\" + triple + r"-4.9\prebuilt\windows-x86_64"
    name = "AndroidSDK25.2.5_%dbit.sdk" % bits
    return name, [
        sz("AndroidPath", SDK),
        sz("CBuilderNDKLibraryPath", NDK + r"\platforms\android-22" + "\\" + arch + r"\usr\lib"),
        sz("DelphiNDKLibraryPath", toolchain + r"\lib\gcc" + "\\" + triple + r"\4.9.x;"
           + NDK + r"\platforms\android-22" + "\\" + arch + r"\usr\lib"),
        sz("JDKJarsignerPath", JDK + r"\bin\jarsigner.exe"),
        sz("JDKKeyToolPath", JDK + r"\bin\keytool.exe"),
        sz("JDKPath", JDK),
        sz("NDKApiPath", NDK + r"\platforms\android-22" + "\\" + arch),
        sz("NDKArmLinuxAndroidFile", toolchain + r"\bin" + "\\" + triple + "-ld.exe"),
        sz("NDKArmLinuxAndroidStripFile", toolchain + r"\bin" + "\\" + triple + "-strip.exe"),
        sz("NDKBasePath", NDK),
        sz("NDKGdbServerPath", NDK + r"\prebuilt" + "\\" + ("android-arm" if arm32 else "android-arm64")
           + r"\gdbserver\gdbserver"),
        sz("PlatformName", "Android" if arm32 else "Android64"),
        sz("SDKAaptPath", SDK + r"\build-tools\32.0.0\aapt.exe"),
        sz("SDKAdbPath", SDK + r"\platform-tools\adb.exe"),
        sz("SDKAndroidPath", SDK + r"\tools\android.bat"),
        sz("SDKApiLevelPath", SDK + r"\platforms\android-32"),
        sz("SDKApkSignerPath", SDK + r"\build-tools\32.0.0\apksigner.bat"),
        sz("SDKDisplayName", "Android SDK 25.2.5 %d-bit" % bits),
        sz("SDKName", name),
        sz("SDKZipAlignPath", SDK + r"\build-tools\32.0.0\zipalign.exe"),
        sz("SystemRoot", ""),
        sz("Version", "25.2.5")]


def platform_sdk_blocks(version_key):
    blocks = []
    for bits in (32, 64):
        name, values = sdk_values(bits)
        blocks.append((version_key + "\\" + PLATFORM_SDKS + "\\" + name, values))
    return blocks


def platformsdks_add():
    return reg(platform_sdk_blocks(HKLM + r"\SOFTWARE\WOW6432Node\Embarcadero\BDS\22.0"))


def platformsdks_del():
    return reg([("-" + HKLM + r"\SOFTWARE\WOW6432Node\Embarcadero\BDS\22.0\PlatformSDKs", []),
                (r"-HKEY_CURRENT_USER\Software\Embarcadero\BDS\22.0\PlatformSDKs", [])])


def raize_add():
    # CodeSite Express, the logging tool that comes with the IDE: where its dispatcher is.
    base = WOW + r"\Raize\CodeSite"
    tools = INSTALL + r"\bin"
    return reg([(WOW + r"\Raize", []), (base, []),
                (base + r"\5", [sz("DispatcherPath", tools + r"\CSDispatcher.exe"),
                                sz("Dispatcher64Path", INSTALL + r"\bin64\CSDispatcher.exe"),
                                sz("Edition", "Express")])], final_break=False)


def raize_del():
    return reg([("-" + WOW + r"\Raize", [])], final_break=False)


SHARED_DLLS = (["mfc120.dll"] + ["mfc120%s.dll" % x for x in
                                  "chs cht deu enu esn fra ita jpn kor rus".split()]
               + ["mfc120u.dll", "mfcm120.dll", "mfcm120u.dll", "msvcp120.dll", "msvcr120.dll",
                  "vcamp120.dll", "vccorlib120.dll", "vcomp120.dll"])
assert len(SHARED_DLLS) == 19
SHARED_DLLS_KEY = WOW + r"\Microsoft\Windows\CurrentVersion\SharedDLLs"


def shared_dlls_add():
    return reg([(SHARED_DLLS_KEY, [dword("C:\\Windows\\SysWOW64\\" + d, 1) for d in SHARED_DLLS])],
               final_break=False)


def shared_dlls_del():
    return reg([(SHARED_DLLS_KEY, [delete("C:\\Windows\\SysWOW64\\" + d) for d in SHARED_DLLS])])


# ------------------------------------------------------------------ file associations

FRIENDLY = "@%CommonProgramFiles%\\Embarcadero\\Shell\\BDSSR.dll,"
# (template name, ProgID, description, FriendlyTypeName, icon module, icon index)
ASSOCIATIONS = [
    (".BDSDEPLOY", "BDS.BDSDEPLOYFile", "BDS Deploy File  ", FRIENDLY + "-1700", "deployide270.bpl", 0),
    (".BDSGROUP", "BDS.ProjectGroup", "Embarcadero RAD Studio Project Group", FRIENDLY + "-1713", "bds.exe", 2),
    (".BDSPROJ", "BDS.ProjectFile", "Embarcadero RAD Studio Project File", FRIENDLY + "-1711", "bds.exe", 1),
    (".CONFIG", "BDS.ConfigFile", "Embarcadero RAD Studio Config File", FRIENDLY + "-1702", "dotnetaspide270.bpl", 6),
    (".DFM", "BDS.DfmFile", "Delphi Form", FRIENDLY + "-1706", "delphicoreide270.bpl", 1),
    (".DPK", "BDS.DpkFile", "Delphi Package", FRIENDLY + "-1707", "delphicoreide270.bpl", 2),
    (".DPKW", "BDS.DpkwFile", "Delphi Package", FRIENDLY + "-1707", "delphicoreide270.bpl", 2),
    (".DPR", "BDS.DprFile", "Delphi Project File", FRIENDLY + "-1709", "delphicoreide270.bpl", 3),
    (".DPROJ", "BDS.DProjFile", "Delphi Project File", FRIENDLY + "-1709", "delphide270.bpl", 0),
    (".FMX", "BDS.FmxFile", "FireMonkey Form", FRIENDLY + "-1717", "delphicoreide270.bpl", 4),
    (".GROUPPROJ", "BDS.GroupProjFile", "Embarcadero RAD Studio Project Group", FRIENDLY + "-1713", "bds.exe", 2),
    (".LFM", "BDS.LfmFile", "FireMonkey for iOS Form", "@BDSSR.dll,-1718", "delphicoreide270.bpl", 5),
    (".PAS", "BDS.PasFile", "Delphi Source File", FRIENDLY + "-1710", "delphicoreide270.bpl", 6),
    (".c", "BDS.CFile", "C Source File", FRIENDLY + "-1701", "bcbide270.bpl", 2),
    (".CBPROJ", "BDS.CBProjFile", "BCB Project File", FRIENDLY + "-1699", "bcbide270.bpl", 0),
    (".cpp", "BDS.CPPFile", "C++ Source File ", FRIENDLY + "-1703", "bcbide270.bpl", 5),
    (".h", "BDS.HFile", "C++ Header File", FRIENDLY + "-1708", "bcbide270.bpl", 8),
    (".hpp", "BDS.HPPFile", "C++ Header File", FRIENDLY + "-1708", "bcbide270.bpl", 8),
    (".rc", "BDS.RCFile", "Resource File", FRIENDLY + "-1712", "delphicoreide270.bpl", 1),
]


def association(ext, progid, description, friendly, module, index):
    p = CLASSES + "\\" + progid
    friendly_line = expand_sz("FriendlyTypeName", friendly)
    blocks = [(CLASSES + "\\" + ext, [sz("@", progid)])]
    if ext == ".BDSDEPLOY":
        blocks += [(p, [sz("@", description)]),
                   (CLASSES + r"\BDS.DEPLOYFile", [friendly_line])]
    else:
        blocks += [(p, [sz("@", description), friendly_line])]
    blocks += [(p + r"\DefaultIcon", [sz("@", '"' + INSTALL + r"\Bin" + "\\" + module + '",' + str(index))]),
               (p + r"\Shell", []),
               (p + r"\Shell\Open", []),
               (p + r"\Shell\Open\Command", [sz("@", LAUNCH)]),
               (p + r"\Shell\Open\ddeexec", [sz("@", DDE_OPEN)]),
               (p + r"\Shell\Open\ddeexec\application", [sz("@", "bdslauncher")]),
               (p + r"\Shell\Open\ddeexec\topic", [sz("@", "system")])]
    return reg(blocks)


HKCR_REMOVALS = ["BDS.bdsdeploy", "BDS.bdsgroup", "BDS.bdsproj", "BDS.config", "BDS.DEPLOYFile",
                 "BDS.deployproj", "BDS.dfm", "BDS.dpk", "BDS.dpkw", "BDS.dpr", "BDS.dproj",
                 "BDS.fmx", "BDS.groupproj", "BDS.pas", "BDS.rc",
                 "BDS.c", "BDS.cbproj", "BDS.cpp", "BDS.h", "BDS.hpp"]


def file_del():
    delphi, cb = ASSOCIATIONS[:13], ASSOCIATIONS[13:]
    groups = []
    for root in (CLASSES, r"HKEY_CURRENT_USER\SOFTWARE\Classes"):
        groups.append([root + "\\" + a[0].lower() for a in delphi])
        groups.append([root + "\\" + a[0].lower() for a in cb])
        groups.append([root + "\\" + a[1] for a in delphi])
        groups.append([root + "\\" + a[1] for a in cb])
    groups.append([r"HKEY_CLASSES_ROOT" + "\\" + k for k in HKCR_REMOVALS[:15]])
    groups.append([r"HKEY_CLASSES_ROOT" + "\\" + k for k in HKCR_REMOVALS[15:]])
    assert sum(len(g) for g in groups) == 96
    from regtext import HEADER
    return HEADER + CRLF.join("".join("[-" + k + "]" + CRLF for k in g) for g in groups)


# ------------------------------------------------------------------ the table

def templates():
    t = [("BDS+", "01_BDS_add.reg", bds.bds_add()),
         ("BDS-", "02_BDS_del.reg", bds_del()),
         ("bdsLauncher+", "03_bdsLauncher_add.reg", launcher_add()),
         ("bdsLauncher-", "04_bdsLauncher_del.reg", launcher_del()),
         ("Borland+", "05_Borland_add.reg", borland_add()),
         ("Borland-", "06_Borland_del.reg", borland_del()),
         ("FireDAC+", "07_FireDAC_add.reg", firedac_add()),
         ("FireDAC-", "08_FireDAC_del.reg", firedac_del()),
         ("Fonts+", "09_Fonts_add.reg", fonts_add()),
         ("Fonts-", "10_Fonts_del.reg", fonts_del()),
         ("InterBase+", "11_InterBase_add.reg", interbase_add()),
         ("InterBase-", "12_InterBase_del.reg", interbase_del()),
         ("Java+", "13_Java_add.reg", openjdk_add()),
         ("Java-", "14_Java_del.reg", openjdk_del()),
         ("Locales+", "15_Locales_add.reg", locales_add()),
         ("Locales-", "16_Locales_del.reg", locales_del()),
         ("PlatformSDKs+", "17_PlatformSDKs_add.reg", platformsdks_add()),
         ("PlatformSDKs-", "18_PlatformSDKs_del.reg", platformsdks_del()),
         ("Raize+", "19_Raize_add.reg", raize_add()),
         ("Raize-", "20_Raize_del.reg", raize_del()),
         ("SharedDlls+", "21_SharedDlls_add.reg", shared_dlls_add()),
         ("SharedDlls-", "22_SharedDlls_del.reg", shared_dlls_del()),
         ("Gacutil", "23_Gacutil.bat", components.gacutil()),
         ("RegAsm", "24_RegAsm.bat", components.regasm()),
         ("RegSvr", "25_RegSvr.bat", components.regsvr())]
    n = 26
    for a in ASSOCIATIONS[:13]:
        t.append((a[0], "%02d_ext_%s.reg" % (n, a[0][1:]), association(*a)))
        n += 1
    t.append(("File-", "39_File_del.reg", file_del()))
    n = 40
    for a in ASSOCIATIONS[13:]:
        t.append((a[0], "%02d_ext_%s.reg" % (n, a[0][1:]), association(*a)))
        n += 1
    t += [("OpenJDK+", "46_OpenJDK_add.reg", openjdk_add()),
          ("OpenJDK-", "47_OpenJDK_del.reg", openjdk_del())]
    assert len(t) == 47
    return t


def main():
    out_dir = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data")
    os.makedirs(out_dir, exist_ok=True)
    for old in os.listdir(out_dir):
        os.remove(os.path.join(out_dir, old))
    for name, file_name, text in templates():
        data = text.encode("ascii")  # every template is 7-bit ASCII
        with open(os.path.join(out_dir, file_name), "wb") as f:
            f.write(data)
        print("%-14s %-26s %9d" % (name, file_name, len(data)))


if __name__ == "__main__":
    main()
