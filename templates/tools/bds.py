"""BDS+: the registry image of the default RAD Studio 11.3 installation under
HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Embarcadero.

It holds the version key, every key group the program relies on, the default-location
forms that the preparation rewrites, and the package and path lists of ide_lists.py, each
from a public source; what the sources lack (most of the package catalogue, some packages
and paths: ide_lists.MISSING) an image captured from an installed IDE (fernlight.exe
/capture) brings. Keys are written depth first with subkeys in alphabetical order, as
regedit exports them.
"""

import ide_lists
from regtext import BUILD, INSTALL, INSTALL_LOWER, dword, reg, sz

ROOT = r"HKEY_LOCAL_MACHINE\SOFTWARE\WOW6432Node\Embarcadero"
PUBLIC_STUDIO = r"$(PUBLIC)\Documents\Embarcadero\Studio"
USERS_PUBLIC_STUDIO = r"C:\Users\Public\Documents\Embarcadero\Studio"
CATALOG = INSTALL + r"\CatalogRepository"
SDK_ID = "AndroidSDK-2525-" + BUILD
NDK_ID = "AndroidNDK-21-" + BUILD
BACKGROUNDS = r"C:\ProgramData\Embarcadero\BDS\22.0\Background images"

class Key:
    def __init__(self):
        self.values = []
        self.children = {}

    def sub(self, path):
        key = self
        for part in path.split("\\"):
            key = key.children.setdefault(part, Key())
        return key


def package_values(entries):
    return [sz("$(BDS)\\%s\\%s" % (folder, name), name) for folder, name in entries]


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
    for platform, values in ide_lists.CPP_PATHS.items():
        version.sub("C++\\Paths\\" + platform).values = [sz(n, v) for n, v in values]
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
    version.sub("Experts").values = [sz(n, "$(BDS)\\%s\\%s" % (folder, f))
                                     for n, folder, f in ide_lists.EXPERTS]
    version.sub("Globals").values = [
        sz("InstalledDemosDir", PUBLIC_STUDIO + r"\22.0\Samples"),
        sz("StylesDir", PUBLIC_STUDIO + r"\22.0\Styles")]
    version.sub("Help\\HtmlHelp1Files").values = [
        sz("Code Examples", r"$(BDS)\Help\Doc\codeexamples.chm"),
        sz("Libraries", r"$(BDS)\Help\Doc\libraries.chm"),
        sz("Topics", r"$(BDS)\Help\Doc\topics.chm")]
    version.sub("InstalledUpdates").values = [sz("Main Product Update", "")]
    known_ide = version.sub("Known IDE Packages")
    known_ide.values = package_values(ide_lists.KNOWN_IDE)
    known_ide.sub("CBuilder").values = package_values(ide_lists.KNOWN_IDE_CBUILDER)
    known_ide.sub("Delphi").values = package_values(ide_lists.KNOWN_IDE_DELPHI)
    version.sub("Known Packages").values = package_values(ide_lists.KNOWN_PACKAGES)
    for platform in ide_lists.LIBRARY_PLATFORMS:
        version.sub("Library\\" + platform).values = [
            sz(n, v) for n, v in ide_lists.library_values(platform)]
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
