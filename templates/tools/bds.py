"""BDS+: the registry image of the default RAD Studio 11.3 installation under
HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Embarcadero.

Much smaller than the installer's own image: it holds the version key, every key group
the program relies on, and the default-location forms that the preparation rewrites, with
only the values this project is sure a default installation has. What it lacks (most
packages, the C++ paths, the full catalogue) an image captured from an installed IDE
(fernlight.exe /capture) brings. Keys are written
depth first with subkeys in alphabetical order, as regedit exports them.
"""

from regtext import BUILD, INSTALL, INSTALL_LOWER, dword, reg, sz

ROOT = r"HKEY_LOCAL_MACHINE\SOFTWARE\WOW6432Node\Embarcadero"
PUBLIC_STUDIO = r"$(PUBLIC)\Documents\Embarcadero\Studio"
USERS_PUBLIC_STUDIO = r"C:\Users\Public\Documents\Embarcadero\Studio"
CATALOG = INSTALL + r"\CatalogRepository"
SDK_ID = "AndroidSDK-2525-" + BUILD
NDK_ID = "AndroidNDK-21-" + BUILD
BACKGROUNDS = r"C:\ProgramData\Embarcadero\BDS\22.0\Background images"

PLATFORMS = ["Android", "Android64", "iOSDevice64", "iOSSimARM64", "Linux64", "OSX64",
             "OSXARM64", "Win32", "Win64"]


class Key:
    def __init__(self):
        self.values = []
        self.children = {}

    def sub(self, path):
        key = self
        for part in path.split("\\"):
            key = key.children.setdefault(part, Key())
        return key


def library_values(platform):
    bpl = r"$(BDSCOMMONDIR)\Bpl" + ("" if platform == "Win32" else "\\" + platform)
    dcp = r"$(BDSCOMMONDIR)\Dcp" + ("" if platform == "Win32" else "\\" + platform)
    search = r"$(BDSLIB)\$(Platform)\release;$(BDSUSERDIR)\Imports;$(BDS)\Imports;" + dcp
    if platform in ("Win32", "Win64"):
        search += r";$(BDS)\include"
    return [sz("Browsing Path", r"$(BDS)\source\rtl\common;$(BDS)\source\rtl\sys;$(BDS)\source\rtl\win;"
               r"$(BDS)\source\ToolsAPI;$(BDS)\source\Internet;$(BDS)\source\Property Editors;"
               r"$(BDS)\source\soap;$(BDS)\source\xml;$(BDS)\source\Indy10\Core;"
               r"$(BDS)\source\Indy10\System;$(BDS)\source\Indy10\Protocols;$(BDS)\source\fmx;"
               r"$(BDS)\source\databinding\components;$(BDS)\source\databinding\engine;"
               r"$(BDS)\source\databinding\graph;$(BDS)\source\data;$(BDS)\source\data\ado;"
               r"$(BDS)\source\data\cloud;$(BDS)\source\data\dbx;$(BDS)\source\data\dsnap;"
               r"$(BDS)\source\data\datasnap;$(BDS)\source\data\rest;$(BDS)\source\FireDAC;"
               r"$(BDS)\source\vcl"),
            sz("Debug DCU Path", r"$(BDSLIB)\$(Platform)\debug"),
            sz("HPP Output Directory", r"$(BDSCOMMONDIR)\hpp\$(Platform)"),
            sz("Package DCP Output", dcp),
            sz("Package DPL Output", bpl),
            sz("Search Path", search)]


def catalog(version):
    cat = version.sub("CatalogRepository")
    cat.values = [sz("CatalogRepositoryDir", CATALOG)]
    cat.sub("Additional")
    cat.sub("InstallVars").values = [sz("BDSCatalogRepositoryAllUsers", CATALOG)]
    packages = [
        (SDK_ID, "Android SDK", "25.2.5", "Android SDK tools, platform tools and build tools",
         [("SetPlatformSDK", [sz("Platform", "Android"), sz("Path", CATALOG + "\\" + SDK_ID)]),
          ("SetPlatformSDK", [sz("Platform", "Android64"), sz("Path", CATALOG + "\\" + SDK_ID)])]),
        (NDK_ID, "Android NDK", "r21", "Android Native Development Kit",
         [("SetPlatformNDK", [sz("Platform", "Android"),
                              sz("Path", CATALOG + "\\" + NDK_ID + r"\android-ndk-r21")]),
          ("SetPlatformNDK", [sz("Platform", "Android64"),
                              sz("Path", CATALOG + "\\" + NDK_ID + r"\android-ndk-r21")])]),
    ]
    for pid, name, ver, description, actions in packages:
        element = cat.sub("Elements\\" + pid)
        element.values = [sz("Description", description), sz("Id", pid), sz("Name", name),
                          sz("TargetPath", CATALOG + "\\" + pid), sz("Version", ver)]
        for number, (action, params) in enumerate(actions, 1):
            step = element.sub("Install\\%d" % number)
            step.values = [sz("Action", action)]
            step.sub("Params").values = params


def platform_sdks(version):
    # The same two entries as PlatformSDKs+.
    import make_data
    for bits in (32, 64):
        name, values = make_data.sdk_values(bits)
        version.sub("PlatformSDKs\\" + name).values = values


def bds_add():
    import make_data
    root = Key()
    bds = root.sub("BDS")
    version = bds.sub("22.0")
    version.values = [
        sz("App", INSTALL_LOWER + r"\bin\bds.exe"),
        dword("Compatible", 1),
        sz("InstallLanguage", "EN"),
        sz("ProductVersion", "28"),
        sz("RegCompany", ""),
        dword("RegMergeTimeStamp", 0),
        sz("RegOwner", "User"),
        sz("RootDir", INSTALL + "\\"),
        dword("UseSharedFiles", 1)]

    version.sub("ActiveX Controls")
    # The keys only: the compilers' include and library paths of a default installation are
    # not known here, and wrong ones would break every C++ build.
    for platform in ("Win32", "Win64"):
        version.sub("C++\\Paths\\" + platform)
    catalog(version)
    version.sub("DBExpress").values = [
        sz("Connection Registry File", USERS_PUBLIC_STUDIO + r"\dbExpress\22.0\dbxconnections.ini"),
        sz("Driver Registry File", USERS_PUBLIC_STUDIO + r"\dbExpress\22.0\dbxdrivers.ini")]
    version.sub("Debugging")
    version.sub("Disabled Packages")
    version.sub("DotNetFramework")
    version.sub("Environment Variables").values = [
        sz("BDSCatalogRepositoryAllUsers", CATALOG),
        sz("DBEXPRESSDIR", PUBLIC_STUDIO + r"\dbExpress\22.0"),
        sz("IBREDISTDIR", r"$(PUBLIC)\Documents\Embarcadero\Interbase\redist\InterBase2020")]
    version.sub("Experts")
    version.sub("Globals").values = [
        sz("InstalledDemosDir", PUBLIC_STUDIO + r"\22.0\Samples"),
        sz("StylesDir", PUBLIC_STUDIO + r"\22.0\Styles")]
    version.sub("Help\\HtmlHelp1Files").values = [
        sz("Code Examples", r"$(BDS)\Help\Doc\codeexamples.chm"),
        sz("Libraries", r"$(BDS)\Help\Doc\libraries.chm"),
        sz("Topics", r"$(BDS)\Help\Doc\topics.chm")]
    version.sub("InstalledUpdates").values = [sz("Main Product Update", "")]
    known_ide = version.sub("Known IDE Packages")
    known_ide.values = [sz(r"$(BDS)\Bin\%s280.bpl" % p, d) for p, d in [
        ("coreide", "Core IDE Package"), ("dbkdebugide", "Debugger Kernel IDE Package"),
        ("delphicoreide", "Delphi Core IDE Package"), ("exceptiondiag", "Exception Diagnostics"),
        ("historyide", "History IDE Package"),
        ("refactoride", "Refactoring IDE Package"), ("todoide", "To-Do List IDE Package")]]
    known_ide.sub("CBuilder").values = [
        sz(r"$(BDS)\Bin\bcbide280.bpl", "C++Builder IDE Package")]
    known_ide.sub("Delphi").values = [
        sz(r"$(BDS)\Bin\delphide280.bpl", "Delphi IDE Package"),
        sz(r"$(BDS)\Bin\delphivclide280.bpl", "Delphi VCL Designer IDE Package"),
        sz(r"$(BDS)\Bin\delphifmxide280.bpl", "Delphi FMX Designer IDE Package")]
    version.sub("Known Packages").values = [sz(r"$(BDS)\bin\%s280.bpl" % p, d) for p, d in [
        ("dclbindcomp", "Embarcadero LiveBindings Components"),
        ("dcldb", "Embarcadero Database Components"),
        ("dclfmxstd", "Embarcadero FMX Standard Components"),
        ("dclIndyCore", "Indy 10 Core Design Time"),
        ("dclIndyProtocols", "Indy 10 Protocols Design Time"),
        ("dclribbon", "Embarcadero Ribbon Controls"),
        ("dclsmp", "Embarcadero Sample Components"),
        ("dclstd", "Embarcadero Standard Components"),
        ("dclFireDAC", "FireDAC Components")]]
    for platform in PLATFORMS:
        version.sub("Library\\" + platform).values = library_values(platform)
    version.sub("Maintenance")
    version.sub("MUI")
    version.sub("New Component")
    version.sub("Personalities").values = [sz("CPlusPlusBuilder.Personality", "C++Builder"),
                                           sz("Delphi.Personality", "Delphi")]
    platform_sdks(version)
    version.sub("Provision")
    version.sub("ToolForm")
    version.sub("Tools")
    transfer = version.sub("Transfer")
    for index, (title, exe, workdir) in enumerate([
            ("FireDAC Explorer", r"$(BDS)\bin\FDExplorer.exe", PUBLIC_STUDIO + r"\FireDAC"),
            ("FireDAC Monitor", r"$(BDS)\bin\FDMonitor.exe", PUBLIC_STUDIO + r"\FireDAC")]):
        transfer.sub(str(index)).values = [sz("Params", ""), sz("Path", exe), sz("Title", title),
                                           sz("WorkingDir", workdir)]
    version.sub("WelcomePage").values = [
        sz("Background_Dark", BACKGROUNDS + r"\Lights at the Night Circus.jpg")]

    # Beside the version key.
    root.sub("Borland Shared").values = make_data.BORLAND_SHARED_VALUES
    root.sub("FireDAC").values = make_data.firedac_values(USERS_PUBLIC_STUDIO + r"\FireDAC")
    gds = make_data.interbase_half(ROOT + r"\InterBase")
    root.sub("InterBase").values = gds[0][1]
    root.sub(r"InterBase\Servers").values = gds[1][1]
    root.sub(r"InterBase\Servers\gds_db").values = gds[2][1]
    root.sub("Locales").values = make_data.LOCALES_VALUES

    blocks = []

    def walk(path, key):
        blocks.append((path, key.values))
        for name in sorted(key.children, key=str.lower):
            walk(path + "\\" + name, key.children[name])

    walk(ROOT, root)
    return reg(blocks)
