#!/usr/bin/env bash
# green_test.sh ARCH BIN FERNLIGHT WORKDIR
#
# Greens the sample installation through the real window in a fresh prefix of the given
# arch and checks what the run left: Wine's registry, the rewritten configuration files,
# the copies into the Windows, fonts and public styles folders, the desktop shortcuts read
# back through the shell link interface, the outside commands in the recorders' log, the
# temporary files, the progress bar and the backup box. The first run is started with
# another working folder; a second, from the program folder, must give the same. Then a
# sample whose bds.exe has no version: the 11.2 message, nothing changed.
#
# In the 64-bit prefix the checks are those that depend on bitness: the 32-bit libraries in
# SysWOW64, the 64-bit ones in the real System32 (reached as Sysnative), the 64-bit
# Compiler Speed Pack text, and the version key in the 32-bit view.
#
# The sample lacks one package of the registry image (bin\dclsmp280.bpl): greening leaves
# its value out, names it in the log and counts it in the message; every other package
# stands in its key with its own description, a hostile one on one line.
set -u
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/green_lib.sh"
fl_e2e_program_begin "$@"

removed='bin\dclsmp280.bpl'
fl_green_setup --without "$removed" || exit 1
FL_GREEN_DONE="绿化成功：）\n1个IDE包、专家或工具的文件不在程序目录中，没有写入注册表（见运行记录）\n$FL_GREEN_COUNTS\n\n运行记录：$FL_LOG_WIN"
win=$WINEPREFIX/drive_c/windows
styles=$WINEPREFIX/drive_c/users/Public/Documents/Embarcadero/Studio/22.0/Styles
lib32=$FL_LIB32 lib64=$FL_LIB64
bds="HKLM\\$FL_SW\\Embarcadero\\BDS\\22.0"
fl_reg_snapshot "$FL_WORK/reg-before.txt"
fonts=$(cd "$FL_ROOT/Extra/Fonts" && ls -- *.ttf)

# green_once N: one green run through the window, with the checks that hold after every
# run.
green_once() {
  fl_run_checked "green$1" ButtonGreen "$FL_GREEN_DONE" "$FL_GREEN_STEPS" register 1
}

# The first run is started with another working folder: nothing may depend on it.
elsewhere=$WINEPREFIX/drive_c/elsewhere
mkdir -p "$elsewhere"
FL_START_DIR='C:\elsewhere\' green_once 1
fl_check "green1: nothing written to the folder it was started in" \
  "$(find "$elsewhere" -mindepth 1 | wc -l)" 0
fl_check_box "$FL_WORK/green1-before.txt" CheckBoxBackup11 0 1 0
# Wine shows the user as every file's owner: the question names the folder and the risk;
# 是, 否 and 取消, 取消 the default; answered 否, greening went on as above.
q=$FL_WORK/green1-folder.txt
fl_check "green1: the folder's question, a warning" "$(head -n1 "$q" 2>/dev/null) $(
  cat "$FL_WORK/green1-folder-buttons.txt" 2>/dev/null)" 'caption="Fernlight 1.1" icon=warning 6 7 2*'
fl_check "green1: the question names the folder, its owner, the risk and the answers" "$(
  grep -cF "\\n$FL_ROOT_WIN：所有者是S-1-5-21-" "$q") $(
  grep -cF '能更改这些文件的任何用户都能以SYSTEM身份运行代码。' "$q") $(
  grep -cF '\n\n是：像安装程序一样保护本文件夹，然后绿化' "$q") $(
  grep -cF '\n否：不更改权限，照原样绿化。\n取消：不做任何更改。' "$q")" "1 1 1 1"
fl_screenshot "$FL_WORK/green1-rect.txt" "$FL_WORK/green-after.png" || echo "(no screenshot)"
r=$FL_WORK/reg-green1.txt
root_sz="sz:$FL_ROOT_WIN"

# --- registry
fl_check "RootDir" "$(fl_reg_value "$r" "$bds" RootDir)" "$root_sz\\"
fl_check "App" "$(fl_reg_value "$r" "$bds" App)" "$root_sz\\bin\\bds.exe"
fl_check "RegOwner" "$(fl_reg_value "$r" "$bds" RegOwner)" "sz:$FL_OWNER"
fl_check "RegCompany (quote and backslash kept)" "$(fl_reg_value "$r" "$bds" RegCompany)" \
  "sz:$FL_COMPANY"
fl_check "Main Product Update" \
  "$(fl_reg_value "$r" "$bds\\InstalledUpdates" "Main Product Update")" \
  "sz:Delphi 11 and C++Builder 11 Update 3"
fl_check "AndroidPath without trailing backslash" "$(fl_reg_value "$r" "$bds" AndroidPath)" \
  "$root_sz\\Extra\\CatalogRepository\\AndroidSDK-2525-22.0.47991.2819"
fl_check "Experts: IDEFixPack, CompilerSpeedPack32, Android" "$(
  fl_reg_value "$r" "$bds\\Experts" IDEFixPack) $(
  fl_reg_value "$r" "$bds\\Experts" CompilerSpeedPack32) $(
  fl_reg_value "$r" "$bds\\Experts" CompilerSpeedPackAndroid)" \
  "sz:\$(BDS)\\Extra\\Experts\\IDEFixPack\\IDEFixPack.dll sz:\$(BDS)\\Extra\\Experts\\IDEFixPack\\CompilerSpeedPack32.dll sz:\$(BDS)\\Extra\\Experts\\IDEFixPack\\CompilerSpeedPackAndroid.dll"
fl_check "Known IDE Packages: IDEFixPackStartup" "$(fl_reg_value "$r" "$bds\\Known IDE Packages" \
  "\$(BDS)\\Extra\\Experts\\IDEFixPack\\IDEFixPackStartup.bpl")" "sz:IDE Fix Pack Startup"
if [ "$FL_ARCH" = 64 ]; then
  fl_check "Experts: CompilerSpeedPack64 (64-bit Windows, file present)" \
    "$(fl_reg_value "$r" "$bds\\Experts" CompilerSpeedPack64)" \
    "sz:\$(BDS)\\Extra\\Experts\\IDEFixPack\\CompilerSpeedPack64.dll"
  fl_check "nothing in the 64-bit view" "$(fl_reg_has "$r" 'HKLM\Software\Embarcadero\BDS')" no
else
  fl_check "no CompilerSpeedPack64 on 32-bit Windows" \
    "$(fl_reg_value "$r" "$bds\\Experts" CompilerSpeedPack64)" "<none>"
  fl_check "platform SDK under Extra" "$(fl_reg_value "$r" \
    "$bds\\PlatformSDKs\\AndroidSDK25.2.5_32bit.sdk" AndroidPath)" \
    "$root_sz\\Extra\\CatalogRepository\\AndroidSDK-2525-22.0.47991.2819"
  fl_check "FireDAC FDHOME" "$(fl_reg_value "$r" 'HKLM\Software\Embarcadero\FireDAC' FDHOME)" \
    "$root_sz\\Extra\\FireDAC"
  fl_check "launcher" "$(fl_reg_value "$r" \
    'HKLM\Software\Classes\Applications\bdsLauncher.exe\shell\open\command' @)" \
    "sz:\"$FL_ROOT_WIN\\Bin\\bdsLauncher.exe\" \"$FL_ROOT_WIN\\Bin\\bds.exe\" /np"
  fl_check "InterBase server" "$(fl_reg_value "$r" \
    'HKLM\Software\Embarcadero\InterBase\Servers\gds_db' RootDirectoryRW) $(fl_reg_value "$r" \
    'HKLM\System\CurrentControlSet\Services\IBS_gds_db' ImagePath)" \
    "$root_sz\\Extra\\InterBase\\gds_db sz:\"$FL_ROOT_WIN\\InterBase2020\\bin\\ibserver.exe\" -i \"$FL_ROOT_WIN\\InterBase2020\" -p gds_db"
  fl_check "IBG service" "$(fl_reg_has "$r" 'HKLM\System\CurrentControlSet\Services\IBG_gds_db')" \
    yes
  fl_check "fonts registered" "$(fl_reg_value "$r" \
    'HKLM\Software\Microsoft\Windows NT\CurrentVersion\Fonts' 'JetBrainsMonoNL-Thin (TrueType)')" \
    "sz:JetBrainsMonoNL-Thin.ttf"
  fl_check "locale of bds.exe" "$(fl_reg_value "$r" 'HKLM\Software\Embarcadero\Locales' \
    "$FL_ROOT_WIN\\bin\\bds.exe")" "sz:EN"
  fl_check "OpenJDK" "$(fl_reg_value "$r" \
    'HKLM\Software\Eclipse Adoptium\JDK\11.0.15.10\hotspot\MSI' Path)" \
    "$root_sz\\Extra\\Eclipse Adoptium\\jdk-11.0.15.10-hotspot\\"
  # Every ticked association: the 13 Delphi and the 6 C++Builder types of the lists.
  for ext in .bdsdeploy .bdsgroup .bdsproj .config .dfm .dpk .dpkw .dpr .dproj .fmx \
             .groupproj .lfm .pas .c .cbproj .cpp .h .hpp .rc; do
    prog=$(fl_reg_value "$r" "HKLM\\Software\\Classes\\$ext" @)
    cmd=$(fl_reg_value "$r" "HKLM\\Software\\Classes\\${prog#sz:}\\Shell\\Open\\Command" @)
    fl_check "association $ext" "${prog:0:7} ${cmd#*bdsLauncher.exe\" }" \
      "sz:BDS. \"$FL_ROOT_WIN\\Bin\\bds.exe\" /np"
  done
  fl_check "no default installation folder in the registry" "$(diff "$FL_WORK/reg-before.txt" \
    "$r" | grep '^>' | grep -ci 'Program Files (x86)\\Embarcadero')" 0
fi

# --- the registry image fitted to the folder: each package of the sample's bin in its key
# with the description its file carries, the one the folder lacks left out and named
pkgs=$FL_BIN/packages/bin
in_key() { # KEY: the values of KEY naming $(BDS)\bin\... whose data is the sample's text
  K=$1 awk -F'\t' 'BEGIN { k = tolower(ENVIRON["K"]) }
    NF >= 3 && tolower($1) == k && tolower(substr($2, 1, 11)) == "$(bds)\\bin\\" &&
      ($3 ~ /^sz:Sample package / || $3 ~ /^sz:Hostile /) { n++ } END { print n + 0 }' "$r"
}
fl_check "Known IDE Packages: every listed package of bin, own description" \
  "$(in_key "$bds\\Known IDE Packages") $(in_key "$bds\\Known IDE Packages\\Delphi")" "55 11"
fl_check "Known Packages: every one but the removed one" "$(in_key "$bds\\Known Packages")" \
  "$(($(ls "$pkgs" | grep -c '\.bpl$') - 55 - 11 - 1))"
fl_check "a package's own description, not its file name" \
  "$(fl_reg_value "$r" "$bds\\Known Packages" '$(BDS)\bin\dcldb280.bpl')" "sz:Sample package dcldb280"
fl_check "the removed package is not listed" \
  "$(fl_reg_value "$r" "$bds\\Known Packages" '$(BDS)\bin\dclsmp280.bpl')" "<none>"
fl_check "the removed package named in the log" \
  "$(fl_log_last 绿化 | grep -ciF "没有写入：HKEY_LOCAL_MACHINE\\$FL_SW\\Embarcadero\\BDS\\22.0\\Known Packages：$FL_ROOT_WIN\\bin\\dclsmp280.bpl")" 1
fl_check "a hostile description on one line, up to its NUL" \
  "$(fl_reg_value "$r" "$bds\\Known Packages" '$(BDS)\bin\dclsmpedit280.bpl')" \
  'sz:Hostile "quoted" C:\path\ [HKEY_LOCAL_MACHINE\SOFTWARE\FernlightHostile] "x"="y"'
fl_check "no line of it reached the registry as a key" \
  "$(fl_reg_has "$r" 'HKLM\Software\FernlightHostile') $(fl_reg_has "$r" 'HKCU\FernlightAfterNul')" "no no"
fl_check "Experts and tools of bin" "$(fl_reg_value "$r" "$bds\\Experts" Scooter.BeyondCompare.Expert) $(
  fl_reg_value "$r" "$bds\\Transfer\\0" Path)" \
  "sz:\$(BDS)\Bin\Scooter.BeyondCompare.Expert.dll sz:\$(BDS)\bin\FDExplorer.exe"
crt='$(BDSINCLUDE)\windows\vcl;$(BDSINCLUDE)\windows\fmx;$(BDSINCLUDE)\windows\rtl;$(BDSINCLUDE)\windows\crtl'
fl_check "C++ include paths of Win32 and Win64" "$(fl_reg_value "$r" "$bds\\C++\\Paths\\Win32" IncludePath) $(
  fl_reg_value "$r" "$bds\\C++\\Paths\\Win64" IncludePath)" \
  "sz:$crt;\$(BDSINCLUDE)\dinkumware;\$(BDSINCLUDE)\windows\sdk sz:$crt;\$(BDSINCLUDE)\dinkumware64;\$(BDSINCLUDE)\windows\sdk"

# --- files
fl_check_rewritten
for f in gds32.dll ibxml.dll; do
  fl_check_file_same "32-bit library $f in ${lib32##*/}" "$lib32/$f" "$FL_ROOT/Extra/SysWOW64/$f"
done
if [ -n "$lib64" ]; then
  for f in ibclient64.dll ibxml64.dll; do
    fl_check_file_same "64-bit library $f in the real System32" "$lib64/$f" \
      "$FL_ROOT/Extra/System32/$f"
    fl_check_gone "64-bit library $f not in SysWOW64" "$lib32/$f"
  done
fi
for f in $fonts; do
  fl_check_file_same "font $f" "$win/Fonts/$f" "$FL_ROOT/Extra/Fonts/$f"
done
fl_check_gone "no file but .ttf copied to Fonts" "$win/Fonts/OFL.txt"
fl_check "styles folder, subfolder included" "$(cd "$styles" 2>/dev/null && find . -type f |
  sort | xargs -d '\n' md5sum 2>/dev/null)" "$(cd "$FL_ROOT/Extra/Styles" && find . -type f |
  sort | xargs -d '\n' md5sum)"
fl_check_links
cp -a "$FL_ROOT" "$FL_WORK/root-green1"

# --- a second run, started from the program folder as usual, gives the same result as the
# first, which was started with another working folder: registry and files alike, and the
# same tool log with every tool's working folder (fl_check_tools)
green_once 2
fl_check_unchanged "green 2" "as after the first run" "$FL_WORK/reg-green1.txt" \
  "$FL_WORK/reg-green2.txt" "$FL_WORK/root-green1"
fl_check_rewritten
fl_check_links

# --- precondition: a bds.exe without version information changes nothing
rm -f "$FL_TOOL_LOG_FILE"
FL_ROOT_WIN='C:\RAD\Plain' FL_ROOT=$WINEPREFIX/drive_c/RAD/Plain
fl_sample --catalog --bds-plain || exit 1
fl_reg_snapshot "$FL_WORK/reg-plain-before.txt"
# The first start seeds Extra\ConfigOrg; that is start-up, not greening.
fl_start_program close
cp -a "$FL_ROOT" "$FL_WORK/root-plain"
FL_FOLDER_ASKS=0 fl_click_through plain ButtonGreen
fl_check "plain: clicked through and closed" "$?" 0
fl_check_message plain "绿化程序只适合RAD Studio 11.2！\nbin\\bds.exe没有版本信息；支持的版本是28.0.46141.937（RAD Studio 11.2）及以后的28.x版本。"
fl_check "plain: progress bar untouched" "$(fl_field "$FL_WORK/plain-after.txt" ProgressBar pos)" 0
fl_reg_snapshot "$FL_WORK/reg-plain-after.txt"
fl_check_unchanged plain unchanged "$FL_WORK/reg-plain-before.txt" \
  "$FL_WORK/reg-plain-after.txt" "$FL_WORK/root-plain"
fl_check "plain: no outside command run" "$(cat "$FL_TOOL_LOG_FILE" 2>/dev/null | wc -l)" 0
fl_check "plain: the log's last run refused, its message kept" "$(fl_log_last | sed -n \
  's/^消息：//p; s/^结束：用时 [0-9.]* 秒，//p')" "绿化程序只适合RAD Studio 11.2！
结果：拒绝，未做任何更改"

fl_e2e_result
