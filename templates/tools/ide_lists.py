"""The package and path lists of the main image, as data, each with the kind of its source.

No value stands here without a public source; where the sources give fewer values than a
default installation has, MISSING says how many, and none is made up to fill the gap.

Packages: two public crash reports of RAD Studio 11, the module lists of Quality Portal
reports published at https://github.com/Fantella1978/IDEModuleParser: of 11.2
(28.0.46141.937, Reports/QPInfo-20230202-0000/ModuleList.txt) and of an Enterprise
edition of 11.3 (28.0.47741.2595, Reports/QPInfo-20230207-0000/ModuleList.txt, installed
in a folder of its own, which the IDE names in lower case likewise). The IDE loads a package named by a registry
value with the path that value gives, $(BDS) expanded in lower case, so a module listed from
"c:\\program files (x86)\\embarcadero\\studio\\22.0\\bin\\" (or "...\\Bin\\") was named by a
package key, and the letter case of "bin" is the value's own. A module the loader pulled in
as a dependency is listed in the folder's real case and tells nothing of a key. The IDE
loads its keys in turn: Known IDE Packages, the personality's subkey, Experts, then Known
Packages, so each package's key is the phase in which the list shows it loaded.
Third-party modules of that report (from other folders) are not taken.

The list's text of a package is its file name: the report names no descriptions. Greening
puts the package's own description (its DESCRIPTION resource) in its place.
"""

# (folder as the value spells it, file name), in the order the report lists them.
KNOWN_IDE = [
    ("Bin", "IDEvcl280.bpl"), ("Bin", "ModernTheme280.bpl"), ("Bin", "darktheme280.bpl"),
    ("bin", "codequeryide280.bpl"), ("Bin", "MultidevicePreview280.bpl"),
    ("Bin", "asmview280.bpl"), ("Bin", "dbkdebugide280.bpl"), ("Bin", "delphiwin32280.bpl"),
    ("Bin", "dotnetcoreide280.bpl"), ("bin", "exceptiondiag280.bpl"),
    ("bin", "historyide280.bpl"), ("Bin", "htmlhelp1280.bpl"), ("bin", "idefilefilters280.bpl"),
    ("Bin", "projpageide280.bpl"),
    # The second report's welcome page plug-ins.
    ("Bin", "WelcomePage.Plugin.CreateNew280.bpl"), ("Bin", "WelcomePage.Plugin.GetItFeed280.bpl"),
    ("Bin", "WelcomePage.Plugin.Learn280.bpl"), ("Bin", "WelcomePage.Plugin.OpenRecent280.bpl"),
    ("Bin", "tlbview280.bpl"), ("Bin", "IDELSP280.bpl"),
    ("Bin", "comcore280.bpl"), ("Bin", "projecttargets280.bpl"),
    ("Bin", "vclmenudesigner280.bpl"), ("bin", "comptoolbar280.bpl"),
    ("Bin", "TrackingSystem280.bpl"), ("Bin", "unittestide280.bpl"),
    # In the second report loaded through the key (in the first one as a dependency).
    ("Bin", "gdbdebugcore280.bpl"), ("Bin", "gdbdebugide280.bpl"), ("Bin", "LivePreview280.bpl"),
    ("Bin", "android64debugide280.bpl"), ("Bin", "androiddebugide280.bpl"),
    ("Bin", "delphiandroid280.bpl"), ("Bin", "ios32debugide280.bpl"),
    ("Bin", "ios64debugide280.bpl"), ("Bin", "MirrorHub280.bpl"), ("Bin", "codetemplates280.bpl"),
    ("bin", "coreproide280.bpl"), ("bin", "dbkdebugproide280.bpl"),
    ("Bin", "profiledeployide280.bpl"), ("Bin", "sdkmgride280.bpl"), ("bin", "refactoride280.bpl"),
    ("bin", "todoide280.bpl"), ("Bin", "DataExplorerIDE280.bpl"),
    ("Bin", "VisualizationServiceIDE280.bpl"), ("Bin", "DeviceManager280.bpl"),
    ("bin", "htmide280.bpl"), ("Bin", "iteidew32280.bpl"), ("Bin", "tgide280.bpl"),
    ("Bin", "macosx64debugide280.bpl"), ("Bin", "macosxarm64debugide280.bpl"),
    ("Bin", "macosxdebugide280.bpl"), ("Bin", "delphiios280.bpl"),
    ("Bin", "win64debugide280.bpl"), ("Bin", "delphiwin64280.bpl"),
    ("Bin", "win32debugproide280.bpl"),
]

# The Delphi personality's packages, loaded after the common ones.
KNOWN_IDE_DELPHI = [
    ("Bin", "delphipro280.bpl"), ("Bin", "codequerydelphi280.bpl"),
    ("Bin", "delphicompro280.bpl"), ("Bin", "delphide280.bpl"),
    ("Bin", "delphicoreproide280.bpl"), ("Bin", "delphierrorinsite280.bpl"),
    ("Bin", "delphivclide280.bpl"), ("Bin", "delphicoment280.bpl"), ("Bin", "delphifmxmobile280.bpl"),
    ("Bin", "delphifmxide280.bpl"), ("Bin", "delphiandroidservices280.bpl"),
]

# Both reports are of IDEs without the C++Builder personality: no source names its packages.
KNOWN_IDE_CBUILDER = []

# Experts: (value name, folder, file name). The report gives no value name; the file's own
# name without its extension stands for it.
EXPERTS = [("Scooter.BeyondCompare.Expert", "Bin", "Scooter.BeyondCompare.Expert.dll")]

KNOWN_PACKAGES = [
    ("bin", n) for n in [
        "dclxml280.bpl", "gitide280.bpl", "hgide280.bpl", "svnide280.bpl", "dclbindcomp280.bpl",
        "dclbindcompfmx280.bpl", "dclrtl280.bpl", "dcltethering280.bpl", "dclact280.bpl",
        "dcldb280.bpl", "dclemacsedit280.bpl", "dclmlwiz280.bpl", "dclQuickEdit280.bpl",
        "dclshare280.bpl", "dclwinx280.bpl", "samplevisualizers280.bpl", "applet280.bpl",
        "dclappanalytics280.bpl", "dclbindcompvcl280.bpl", "dclmid280.bpl", "dclnetwiz280.bpl",
        "dclvcldb280.bpl", "dcl31w280.bpl", "dclsmp280.bpl", "dclsmpedit280.bpl",
        "dcltouch280.bpl", "DUnitXIDEExpert280.bpl", "dclib280.bpl", "dclFMXtee9280.bpl",
        "dcltee9280.bpl", "MobileWizardExpert280.bpl", "DataExplorerService280.bpl",
        "dclDBXDrivers280.bpl", "dclDBXDriversInt280.bpl", "dclRESTBackendComponents280.bpl",
        "dcldbx280.bpl", "dcldbxcds280.bpl", "dclCloudService280.bpl",
        "DataExplorerFireDACPlugin280.bpl", "dclBindCompFireDAC280.bpl", "dclFMXFireDAC280.bpl",
        "dclVclFireDAC280.bpl", "dclfmxstd280.bpl", "fmxstyledesigner280.bpl", "dcledge280.bpl",
        "dclie280.bpl", "DataExplorerDBXPlugin280.bpl", "dclbindcompdbx280.bpl",
        "dcldsnapxml280.bpl", "dclmcn280.bpl", "dclsoapmidas280.bpl", "dclsoapserver280.bpl",
        "dclnetdb280.bpl", "dclado280.bpl",
        # The second report's (the Enterprise edition's) design packages beside these.
        "dclDataSnapCommon280.bpl", "dclIPIndyImpl280.bpl", "dclemsclient280.bpl",
        "dclemsclientfiredac280.bpl", "dclemsedge280.bpl", "dclemsserver280.bpl",
        "dclDBXDriversEnt280.bpl", "dclFireDACEntExt280.bpl", "dclIndyCore280.bpl",
        "dclIndyProtocols280.bpl", "dclDataSnapClient280.bpl", "dclDataSnapNativeClient280.bpl",
        "dclDataSnapServer280.bpl", "DataExplorerDBXPluginEnt280.bpl",
        "dclDataSnapConnectors280.bpl", "dclDataSnapIndy10ServerTransport280.bpl",
        "dclDataSnapNativeServer280.bpl", "dclDataSnapProviderClient280.bpl",
        "dclDataSnapWebBrokerServer280.bpl", "dclFireDACEnt280.bpl", "dclDataSnapFireDAC280.bpl"]]

# C++ paths: the system include and library paths of each C++ compiler, as the IDE's build
# passes them for a project (BCC_SystemIncludePath, ILINK_LibraryPath) in the public code of
# a component build tool (https://github.com/tmssoftware/smartsetup); value names and
# the Classic subkey of the 32-bit classic compiler as published installer scripts write
# them (IncludePath, LibraryPath under C++\Paths\<platform>, Win32\Classic).
CPP_INCLUDE_WIN = [r"$(BDSINCLUDE)\windows\vcl", r"$(BDSINCLUDE)\windows\fmx",
                   r"$(BDSINCLUDE)\windows\rtl", r"$(BDSINCLUDE)\windows\crtl"]
CPP_PATHS = {
    # bcc32c, the Clang-based 32-bit compiler; before 12 with the Dinkumware library.
    "Win32": [("IncludePath", ";".join(CPP_INCLUDE_WIN + [r"$(BDSINCLUDE)\dinkumware",
                                                          r"$(BDSINCLUDE)\windows\sdk"])),
              ("LibraryPath", r"$(BDS)\lib\Win32c\release;$(BDS)\lib\Win32c\release\psdk")],
    # bcc32, the classic compiler.
    r"Win32\Classic": [("IncludePath", ";".join(CPP_INCLUDE_WIN + [r"$(BDSINCLUDE)\dinkumware",
                                                                  r"$(BDSINCLUDE)\windows\sdk"])),
                       ("LibraryPath", r"$(BDS)\lib\Win32\release;$(BDS)\lib\Win32\release\psdk")],
    # bcc64.
    "Win64": [("IncludePath", ";".join(CPP_INCLUDE_WIN + [r"$(BDSINCLUDE)\dinkumware64",
                                                          r"$(BDSINCLUDE)\windows\sdk"])),
              ("LibraryPath", r"$(BDS)\lib\Win64\release;$(BDS)\lib\Win64\release\psdk")],
}

# Library, per platform. Search Path on Win32: the IDE's expanded default in the compiler
# command lines of public build logs of 10.2 and 12 (-U/-O: lib\Win32\release, the user's
# and the installation's Imports, the public Dcp folder, include); the output folders on
# Win32: the same logs (-LE the public Bpl folder, -LN the public Dcp folder); Debug DCU
# Path and the Search Path of the other platforms: the default library path of the IDE's
# MSBuild targets ($(BDSLIB)\$(PLATFORM)\$(CONFIG), CodeGear.Delphi.Targets, published at
# https://gist.github.com/jpluimers/06fc33a956a174a15a4f); HPP Output Directory: the
# docwiki's Library page ($(BDSCOMMONDIR)\hpp).
LIBRARY_PLATFORMS = ["Android", "Android64", "iOSDevice64", "iOSSimARM64", "Linux64", "OSX64",
                     "OSXARM64", "Win32", "Win64"]


def library_values(platform):
    values = [("Debug DCU Path", r"$(BDSLIB)\$(Platform)\debug"),
              ("HPP Output Directory", r"$(BDSCOMMONDIR)\hpp")]
    if platform == "Win32":
        values += [("Package DCP Output", r"$(BDSCOMMONDIR)\Dcp"),
                   ("Package DPL Output", r"$(BDSCOMMONDIR)\Bpl"),
                   ("Search Path", r"$(BDSLIB)\$(Platform)\release;$(BDSUSERDIR)\Imports;"
                                   r"$(BDS)\Imports;$(BDSCOMMONDIR)\Dcp;$(BDS)\include")]
    else:
        values += [("Search Path", r"$(BDSLIB)\$(Platform)\release")]
    return values


# What the sources fell short of, against a default installation (Part of the README's
# account; the figures of a default installation are the installer's own: 67 values under
# Known IDE Packages, 87 under Known Packages).
DEFAULT_KNOWN_IDE = 67
DEFAULT_KNOWN_PACKAGES = 87
MISSING = {
    "Known IDE Packages": DEFAULT_KNOWN_IDE - len(KNOWN_IDE),
    "Known Packages": DEFAULT_KNOWN_PACKAGES - len(KNOWN_PACKAGES),
    # Per platform: the browsing path; off Win32 the two package output folders.
    "Library": len(LIBRARY_PLATFORMS) + 2 * (len(LIBRARY_PLATFORMS) - 1),
    # The browsing path of each of the three compilers; the C++ platforms off Windows.
    "C++\\Paths": 3,
}
