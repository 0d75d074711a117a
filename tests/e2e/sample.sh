#!/usr/bin/env bash
# sample.sh ROOT BIN [--without PATH]... [--configorg-dbx] [--catalog]
#
# Lays out a small unpacked RAD Studio 11 under ROOT (a Linux path, normally inside a
# prefix's drive_c): the stand-in bin\bds.exe with the version of RAD Studio 11.3, the
# compilers, the add-ins, the help registration tool, the dbExpress files with their
# default paths, an empty Extra\ConfigOrg and the bundled JDK folder. Programs are copies
# of the stand-ins built into BIN; other files hold a short stand-in text.
#
#   --without PATH    leave out PATH (relative to ROOT, / or \ both work), file or folder
#   --configorg-dbx   Extra\ConfigOrg\dbxconnections.ini exists already, as kept by an
#                     earlier start (and without dbxdrivers.ini)
#   --catalog         the Android SDK and NDK of the catalog repository are installed
set -euo pipefail

root=${1:?ROOT}
bin=${2:?BIN}
shift 2
without=()
configorg_dbx=0
catalog=0
while [ $# -gt 0 ]; do
  case $1 in
    --without) without+=("${2//\\//}"); shift 2 ;;
    --configorg-dbx) configorg_dbx=1; shift ;;
    --catalog) catalog=1; shift ;;
    *) echo "sample.sh: unknown option $1" >&2; exit 2 ;;
  esac
done

for f in fl_bds.exe fl_recorder.exe; do
  [ -f "$bin/$f" ] || { echo "sample.sh: $bin/$f is missing (build fl_e2e)" >&2; exit 1; }
done

rm -rf "$root"
mkdir -p "$root"

tool() { mkdir -p "$(dirname "$root/$1")"; cp "$bin/fl_recorder.exe" "$root/$1"; }
standin() { mkdir -p "$(dirname "$root/$1")"; printf 'stand-in for %s\r\n' "$1" >"$root/$1"; }
# crlf FILE: stdin with CR LF line ends; the last line keeps none when it had none.
crlf() { mkdir -p "$(dirname "$root/$1")"; sed 's/$/\r/' >"$root/$1"; }

mkdir -p "$root/bin" "$root/bin64" "$root/Extra/ConfigOrg"
cp "$bin/fl_bds.exe" "$root/bin/bds.exe"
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
