#!/usr/bin/env bash
# sample.sh ROOT BIN [--without PATH]... [--configorg-dbx] [--catalog] [--windir DIR]
#           [--bds-plain] [--broken-assembly LISTED] [--components all]
#
# Lays out a small unpacked RAD Studio 11 under ROOT (a Linux path, normally inside a
# prefix's drive_c): the stand-in bin\bds.exe with the version of RAD Studio 11.3, the
# compilers, the add-ins, the help registration tool, the dbExpress files with their
# default paths, the reference copies in Extra\ConfigOrg that greening rewrites (the 17
# compiler configurations, rsvars.bat, FDConnectionDefs.ini) and their as-shipped copies
# in bin and Extra\FireDAC, the libraries, fonts and styles that greening copies, the
# bundled JDK folder and the outside tools greening runs from the program folder. Programs
# are copies of the stand-ins built into BIN; other files hold a short stand-in text. The
# packages, experts and tools the registry image names are in bin, each package with its own
# description (BIN/packages); --without takes one out.
#
#   --without PATH    leave out PATH (relative to ROOT, / or \ both work), file or folder
#   --configorg-dbx   Extra\ConfigOrg\dbxconnections.ini exists already, as kept by an
#                     earlier start (and without dbxdrivers.ini)
#   --catalog         the Android SDK and NDK of the catalog repository are installed
#   --windir DIR      also put the .NET tools (regasm.exe of v4.0.30319, caspol.exe of
#                     v2.0.50727) into DIR, the Linux path of the prefix's Windows folder
#   --bds-plain       bin\bds.exe is a program without version information
#   --broken-assembly LISTED  that file of the registration list ("bin\x.dll") is an
#                     assembly whose metadata is damaged: regasm refuses it
#   --components all  every file of the registration list (175) is there; without it only
#                     the first file of each kind, so that a greening still runs every tool
#                     on every kind at a small part of the cost (the tests that are about the
#                     registration itself take them all)
#
# sample.sh --kinds [--components all] prints the registration list with the kind each file
# has in the sample, one "LISTED<TAB>KIND" a line: strong (strong-named assembly), asm,
# asm64, com32, com64, tlb, plain32, plain64, or absent for a file the sample leaves out.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# The files of the registration list, as the scripts list them.
listed() {
  tr -d '\r' <"$here/../../templates/data/25_RegSvr.bat" | grep -o '"bin[^"]*"$' | tr -d '"'
}
# The kind of a listed file in the sample, as its kin in a real installation: the Borland
# and Embarcadero libraries are assemblies (the Borland ones strong-named, one for x64), a
# few libraries are COM servers, the .tlb files type libraries, the rest plain libraries.
kind_of() {
  case "$1" in
    'bin\bordbk280.dll' | 'bin\bordbk280N.dll' | 'bin\stdvcl40.dll') echo com32 ;;
    'bin64\midas.dll') echo com64 ;;
    'bin\Embarcadero.Studio.Modeling.UI.dll') echo asm64 ;;
    *.tlb) echo tlb ;;
    'bin\Borland.'*) echo strong ;;
    'bin\Embarcadero.'*) echo asm ;;
    'bin64\'*) echo plain64 ;;
    *) echo plain32 ;;
  esac
}
# kinds all|first: the list with each file's kind; with first, a file whose kind came
# before it in the list is absent.
kinds() {
  listed | while IFS= read -r f; do printf '%s\t%s\n' "$f" "$(kind_of "$f")"; done |
    awk -F'\t' -v all="$1" 'all == "all" || !seen[$2]++ { print; next } { print $1 "\tabsent" }'
}
if [ "${1:-}" = --kinds ]; then
  case "${2:-}${3:-}" in
    --componentsall) kinds all ;;
    "") kinds first ;;
    *) echo "sample.sh: --kinds takes only --components all" >&2; exit 2 ;;
  esac
  exit 0
fi

root=${1:?ROOT}
bin=${2:?BIN}
shift 2
without=()
configorg_dbx=0
catalog=0
windir=""
bds_plain=0
broken=""
components=first
while [ $# -gt 0 ]; do
  case $1 in
    --without) without+=("${2//\\//}"); shift 2 ;;
    --configorg-dbx) configorg_dbx=1; shift ;;
    --catalog) catalog=1; shift ;;
    --windir) windir=$2; shift 2 ;;
    --bds-plain) bds_plain=1; shift ;;
    --broken-assembly) broken=$2; shift 2 ;;
    --components)
      [ "$2" = all ] || { echo "sample.sh: --components takes all" >&2; exit 2; }
      components=all
      shift 2
      ;;
    *) echo "sample.sh: unknown option $1" >&2; exit 2 ;;
  esac
done

for f in fl_bds.exe fl_recorder.exe fl_regtool.exe fl_com_server32.dll fl_com_server64.dll \
         fl_plain_library32.dll fl_plain_library64.dll fl_assembly.dll fl_assembly_strong.dll \
         fl_assembly64.dll; do
  [ -f "$bin/$f" ] || { echo "sample.sh: $bin/$f is missing (build fl_e2e)" >&2; exit 1; }
done

rm -rf "$root"
mkdir -p "$root"

tool() { mkdir -p "$(dirname "$root/$1")"; cp "$bin/fl_recorder.exe" "$root/$1"; }
standin() { mkdir -p "$(dirname "$root/$1")"; printf 'stand-in for %s\r\n' "$1" >"$root/$1"; }
# crlf FILE: stdin with CR LF line ends; the last line keeps none when it had none.
crlf() { mkdir -p "$(dirname "$root/$1")"; sed 's/$/\r/' >"$root/$1"; }

mkdir -p "$root/bin" "$root/bin64" "$root/Extra/ConfigOrg"
if [ "$bds_plain" = 1 ]; then
  cp "$bin/fl_recorder.exe" "$root/bin/bds.exe"
else
  cp "$bin/fl_bds.exe" "$root/bin/bds.exe"
fi
tool bin/bcc32.exe
tool bin/cpp32.exe

for f in IDEFixPack.dll IDEFixPackStartup.bpl CompilerSpeedPack32.dll CompilerSpeedPack64.dll \
         CompilerSpeedPackAndroid.dll; do
  standin "Extra/Experts/IDEFixPack/$f"
done
tool Help/Doc/H2Reg.exe
tool "Extra/Common Files/Borland Shared/BDE/bdeadmin.exe"

jdk="Extra/Eclipse Adoptium/jdk-11.0.15.10-hotspot"
tool "$jdk/bin/java.exe"
tool "$jdk/bin/keytool.exe"
tool "$jdk/bin/jarsigner.exe"
printf 'JAVA_VERSION="11.0.15"\r\nIMPLEMENTOR="Eclipse Adoptium"\r\n' >"$root/$jdk/release"

crlf Extra/dbExpress/dbxconnections.ini <<'INI'
[IBConnection]
drivername=InterBase
Database=C:\ProgramData\Embarcadero\InterBase\gds_db\examples\database\employee.gdb
RoleName=RoleName
User_Name=sysdba
Password=masterkey
ServerCharSet=
SQLDialect=3
BlobSize=-1
CommitRetain=False
WaitOnLocks=True
IsolationLevel=ReadCommitted
Trim Char=False

[IBLiteConnection]
drivername=IBLite
Database=C:\ProgramData\Embarcadero\InterBase\gds_db\examples\database\employee.gdb
User_Name=sysdba
Password=masterkey
SQLDialect=3

[SQLiteConnection]
DriverName=Sqlite
Database=C:\Users\Public\Documents\Embarcadero\Studio\22.0\Samples\Data\employees.s3db
INI

# No line break after the last line: a copy that rewrites the text instead of the bytes
# shows up in a byte comparison.
printf '%s' "$(cat <<'INI'
[Installed Drivers]
InterBase=1
IBLite=1
Sqlite=1

[InterBase]
DriverUnit=Data.DBXInterBase
DriverPackageLoader=TDBXDynalinkDriverLoader,DbxCommonDriver280.bpl
LibraryName=dbxint.dll
VendorLib=GDS32.DLL
VendorLibWin64=ibclient64.dll
BlobSize=-1
SQLDialect=3

[IBLite]
DriverUnit=Data.DBXInterBase
LibraryName=dbxint.dll
VendorLib=ibtogo.dll
VendorLibWin64=ibtogo64.dll

[Sqlite]
DriverUnit=Data.DbxSqlite
DriverPackageLoader=TDBXSqliteDriverLoader,DBXSqliteDriver280.bpl
INI
)" | crlf Extra/dbExpress/dbxdrivers.ini
truncate -s -1 "$root/Extra/dbExpress/dbxdrivers.ini"   # the CR sed gave the last line

# --- What greening rewrites: reference copies in Extra\ConfigOrg with the installer's
# default paths, in a mix of letter cases (the rewrite ignores case), encodings and line
# ends. The as-shipped copies in bin and Extra\FireDAC are the same bytes, which is what
# ungreening must bring back.
cfg() { # PLATFORM-LIB: a compiler configuration in ANSI with CR LF
  local d='C:\Program Files (x86)\Embarcadero\Studio\22.0'
  printf -- '-aWinTypes=Windows;WinProcs=Windows\r\n-u"%s\\lib\\%s\\release"\r\n' "$d" "$1"
  printf -- '-i"c:\\program files (x86)\\embarcadero\\studio\\22.0\\lib\\%s\\release"\r\n' "$1"
  printf -- '-r"%s\\lib\\%s\\release"\r\n-NSSystem;Xml;Data;Datasnap;Web;Soap\r\n' "$d" "$1"
}
org=$root/Extra/ConfigOrg
for p in dcc32:win32 dcc64:win64 dccaarm:android dccaarm64:android64 dcciosarm64:iosdevice64 \
         dcciossimarm64:iossimarm64 dcclinux64:linux64 dccosx64:osx64 dccosxarm64:osxarm64 \
         bcc32:win32 bcc32x:win32c bccaarm:android bcciosarm64:iosdevice64 ilink32:win32 \
         ilink64:win64; do
  cfg "${p#*:}" >"$org/${p%%:*}.cfg"
done
# dcc32.cfg ends without a line break: the rewritten file must end with CR LF all the same.
truncate -s -2 "$org/dcc32.cfg"
# bcc32c.cfg in UTF-16 LE with byte-order mark, bcc64.cfg in UTF-8 with byte-order mark and
# LF-only line ends.
printf -- '-isystem "C:\\Program Files (x86)\\Embarcadero\\Studio\\22.0\\include"\r\n-isystem "C:\\PROGRAM FILES (X86)\\EMBARCADERO\\STUDIO\\22.0\\include\\dinkumware64"\r\n-tC\r\n' |
  iconv -f UTF-8 -t UTF-16LE | { printf '\xff\xfe'; cat; } >"$org/bcc32c.cfg"
printf '\xef\xbb\xbf-isystem "C:\\Program Files (x86)\\Embarcadero\\Studio\\22.0\\include\\windows\\crtl"\n-L"C:\\Program Files (x86)\\Embarcadero\\Studio\\22.0\\lib\\win64\\release"\n' \
  >"$org/bcc64.cfg"
crlf Extra/ConfigOrg/rsvars.bat <<'RSVARS'
@SET BDS=C:\Program Files (x86)\Embarcadero\Studio\22.0
@SET BDSINCLUDE=C:\Program Files (x86)\Embarcadero\Studio\22.0\include
@SET BDSCOMMONDIR=C:\Users\Public\Documents\Embarcadero\Studio\22.0
@SET FrameworkDir=C:\Windows\Microsoft.NET\Framework\v4.0.30319
@SET FrameworkVersion=v4.5
@SET LANGDIR=EN
@SET PATH=%FrameworkDir%;C:\Program Files (x86)\Embarcadero\Studio\22.0\bin;C:\Program Files (x86)\Embarcadero\Studio\22.0\bin64;C:\Users\Public\Documents\Embarcadero\InterBase\redist\InterBase2020\win32_togo;C:\Users\Public\Documents\Embarcadero\InterBase\redist\InterBaseXE7\win64_togo;%PATH%
RSVARS
# UTF-8 with byte-order mark, with a line outside ASCII that must come through unchanged.
{
  printf '\xef\xbb\xbf'
  sed 's/$/\r/' <<'INI'
; 连接定义 FireDAC
[EMPLOYEE]
DriverID=IB
Database=C:\ProgramData\Embarcadero\InterBase\gds_db\examples\database\employee.gdb
User_Name=sysdba
Password=masterkey
Protocol=TCPIP
Server=127.0.0.1

[SQLite_Demo]
DriverID=SQLite
Database=C:\Users\Public\Documents\Embarcadero\Studio\22.0\Samples\Data\FDDemo.sdb
OpenMode=ReadWrite

[IBLite_Demo]
DriverID=IBLite
Database=c:\programdata\embarcadero\interbase\gds_db\examples\database\EMPLOYEE.GDB
INI
} >"$org/FDConnectionDefs.ini"
for f in "$org"/*.cfg "$org/rsvars.bat"; do cp "$f" "$root/bin/"; done
mkdir -p "$root/Extra/FireDAC"
cp "$org/FDConnectionDefs.ini" "$root/Extra/FireDAC/"
standin Extra/FireDAC/FDDrivers.ini

# --- What greening copies: InterBase client libraries for the system folders, fonts (and
# a file that is no .ttf, which stays behind), styles with a subfolder.
for f in Extra/SysWOW64/gds32.dll Extra/SysWOW64/ibxml.dll Extra/System32/ibclient64.dll \
         Extra/System32/ibxml64.dll; do
  standin "$f"
done
for f in CascadiaCode.ttf CascadiaMonoPLItalic.ttf FiraCode-Regular.ttf Hack-Bold.ttf \
         JetBrainsMono-Regular.ttf JetBrainsMonoNL-Regular.ttf JetBrainsMonoNL-ThinItalic.ttf \
         Monoid-Retina.ttf Roboto-Medium.ttf SourceCodePro-It.ttf; do
  standin "Extra/Fonts/$f"
done
standin Extra/Fonts/OFL.txt
standin Extra/Styles/Win10IDE_Dark.vsf
standin Extra/Styles/Win10IDE_Light.vsf
standin "Extra/Styles/FMX/Windows 10 Modern Dark.style"

# --- Outside tools: the InterBase and assembly-cache tools are found through the working
# directory (the program folder), tregsvr through its relative path.
tool instsvc.exe
tool instreg.exe
# The registration tools act as the real ones do with the file they are given.
regtool() { mkdir -p "$(dirname "$1")"; cp "$bin/fl_regtool.exe" "$1"; }
regtool "$root/gacutil.exe"
regtool "$root/bin/tregsvr.exe"
if [ -n "$windir" ]; then
  mkdir -p "$windir/Microsoft.NET/Framework/v4.0.30319" "$windir/Microsoft.NET/Framework/v2.0.50727"
  regtool "$windir/Microsoft.NET/Framework/v4.0.30319/regasm.exe"
  cp "$bin/fl_recorder.exe" "$windir/Microsoft.NET/Framework/v2.0.50727/caspol.exe"
  # 64-bit Windows has the 64-bit Framework beside it.
  [ -d "$windir/syswow64" ] && regtool "$windir/Microsoft.NET/Framework64/v4.0.30319/regasm.exe"
fi

# --- The packages, experts and tools the registry image names, each package a library with
# its own DESCRIPTION resource (the build's packages/ folder, make_packages.py).
[ -f "$bin/packages/stamp" ] || { echo "sample.sh: $bin/packages is missing (build fl_e2e)" >&2; exit 1; }
(cd "$bin/packages" && find . -type f ! -name stamp) | while IFS= read -r f; do
  mkdir -p "$(dirname "$root/$f")"
  cp "$bin/packages/$f" "$root/$f"
done

# --- The files of the registration list that the sample holds, each a real file of its
# kind; every type library with a library identifier of its own.
widl=$(command -v i686-w64-mingw32-widl || true)
[ -n "$widl" ] || { echo "sample.sh: i686-w64-mingw32-widl is missing (mingw-w64-tools)" >&2; exit 1; }
tlbs=0
while IFS=$'\t' read -r f kind; do
  [ "$kind" = absent ] && continue
  dest=$root/${f//\\//}
  mkdir -p "$(dirname "$dest")"
  case $kind in
    strong) cp "$bin/fl_assembly_strong.dll" "$dest" ;;
    asm) cp "$bin/fl_assembly.dll" "$dest" ;;
    asm64) cp "$bin/fl_assembly64.dll" "$dest" ;;
    com32) cp "$bin/fl_com_server32.dll" "$dest" ;;
    com64) cp "$bin/fl_com_server64.dll" "$dest" ;;
    plain32) cp "$bin/fl_plain_library32.dll" "$dest" ;;
    plain64) cp "$bin/fl_plain_library64.dll" "$dest" ;;
    tlb)
      tlbs=$((tlbs + 1))
      idl=$(mktemp --suffix=.idl)
      printf '[uuid(6f1e4c2a-0d6b-4c1e-9a57-2f3c4d5e6f%02x), version(1.0)]\nlibrary FernlightSample%d\n{\n  typedef [uuid(6f1e4c2a-0d6b-4c1e-9a57-2f3c4d5e7f%02x)] enum SampleKind%d { kOne%d = 1 } SampleKind%d;\n};\n' \
        "$tlbs" "$tlbs" "$tlbs" "$tlbs" "$tlbs" "$tlbs" >"$idl"
      "$widl" -t -o "$dest" "$idl" >/dev/null
      rm -f "$idl"
      ;;
  esac
done < <(kinds "$components")
if [ -n "$broken" ]; then
  # The headers of an assembly, the metadata's signature gone: no runtime can load it.
  dest=$root/${broken//\\//}
  mkdir -p "$(dirname "$dest")"
  perl -0777 -pe 's/BSJB/BSJX/' "$bin/fl_assembly.dll" >"$dest"
fi

if [ "$catalog" = 1 ]; then
  sdk=Extra/CatalogRepository/AndroidSDK-2525-22.0.47991.2819
  ndk=Extra/CatalogRepository/AndroidNDK-21-22.0.47991.2819/android-ndk-r21
  mkdir -p "$root/$sdk/platforms/android-32" "$root/$sdk/build-tools/32.0.0" \
    "$root/$ndk/toolchains/llvm/prebuilt/windows-x86_64/bin"
  tool "$sdk/platform-tools/adb.exe"
  tool "$sdk/build-tools/32.0.0/zipalign.exe"
  printf 'Pkg.Desc = Android NDK\r\nPkg.Revision = 21.3.6528147\r\n' \
    >"$root/$ndk/source.properties"
fi

if [ "$configorg_dbx" = 1 ]; then
  crlf Extra/ConfigOrg/dbxconnections.ini <<'INI'
[IBConnection]
drivername=InterBase
Database=C:\ProgramData\Embarcadero\InterBase\gds_db\examples\database\employee.gdb
User_Name=sysdba
Password=masterkey
INI
fi

for p in "${without[@]}"; do
  [ -e "$root/$p" ] || { echo "sample.sh: nothing to leave out at $p" >&2; exit 2; }
  rm -rf "${root:?}/$p"
done
