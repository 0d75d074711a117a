#!/usr/bin/env bash
# capture_test.sh ARCH BIN FERNLIGHT WORKDIR
#
# In one prefix, an installed RAD Studio 11 in a folder other than the default, its
# registry written by regedit as an installer would (generated: several thousand keys,
# every value type): `fernlight.exe /capture` started from that folder (with another
# working folder), its message and the file it writes; the refusal of a folder that is not
# the installation. Then a fresh prefix with an unpacked copy elsewhere: a damaged captured
# file is refused with nothing changed, and greening through the window with the captured
# file brings every key and value of the installed image, rewritten for the new folder,
# with the owner and organisation the user entered; a capture in the greened folder is then
# refused with nothing changed. Registry effects are checked in the 32-bit prefix.
set -u
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/green_lib.sh"
fl_e2e_program_begin "$@"

INST_WIN='C:\Embarcadero Inst\Studio 22'
INST=$WINEPREFIX/drive_c/Embarcadero\ Inst/Studio\ 22
IMAGE_NAME='Captured BDS 22.0 registry.reg'
mkdir -p "$INST/bin"
cp "$FL_BIN/fl_bds.exe" "$INST/bin/bds.exe"
cp "$FL_PROGRAM" "$INST/fernlight.exe"
perl "$FL_E2E_HERE/installed_ide.pl" "$INST_WIN" 700 "$FL_WORK/installed.reg" || exit 1
fl_wine regedit /s "$(fl_winpath "$FL_WORK/installed.reg")" >>"$FL_WORK/reg.log" 2>&1 </dev/null
fl_reg_snapshot "$FL_WORK/reg-installed.txt"
e='HKLM\Software\Embarcadero'
fl_check "installed image in the registry" "$(fl_reg_under "$FL_WORK/reg-installed.txt" \
  "$e\\BDS\\22.0" | awk '{ print ($1 > 5000) ? "many" : $1 }')" many

# The keys and values a capture takes: the version key's tree, Borland Shared, FireDAC,
# gds_db's tree and Locales; the parents Embarcadero, BDS, InterBase and InterBase\Servers as
# keys (of them only Servers with its values).
captured_part() {
  awk -F'\t' -v e="$(tr 'A-Z' 'a-z' <<<"$e")" '
    function under(p, k) { return p == k || index(p, k "\\") == 1 }
    { p = tolower($1) }
    under(p, e "\\bds\\22.0") || under(p, e "\\borland shared") || under(p, e "\\firedac") ||
    under(p, e "\\interbase\\servers\\gds_db") || under(p, e "\\locales") ||
    (NF == 1 && (p == e || p == e "\\bds" || p == e "\\interbase")) ||
    p == e "\\interbase\\servers"' "$1"
}
captured_part "$FL_WORK/reg-installed.txt" >"$FL_WORK/installed-part.txt"
keys=$(awk -F'\t' 'NF == 1' "$FL_WORK/installed-part.txt" | wc -l)
values=$(awk -F'\t' 'NF >= 3' "$FL_WORK/installed-part.txt" | wc -l)

# --- a folder that is not the installation is refused
mkdir -p "$WINEPREFIX/drive_c/Elsewhere"
cp "$FL_PROGRAM" "$WINEPREFIX/drive_c/Elsewhere/fernlight.exe"
fl_unattended refused 'C:\Elsewhere\fernlight.exe' 'C:\' /capture
fl_check "capture elsewhere: refused, exit code 2, no window" "$FL_EXIT $FL_WINDOWS" "2 "
fl_check "capture elsewhere: the reason on the console" "$(fl_out refused)" \
  "本程序所在的文件夹不是已安装的 RAD Studio 11：
C:\Elsewhere
已安装的 RAD Studio 11 在：
$INST_WIN
请把本程序放到那个文件夹中，再运行 fernlight.exe /capture。没有写入任何文件。"
fl_check "capture elsewhere: nothing written" "$(find "$WINEPREFIX/drive_c/Elsewhere" -type f |
  wc -l)" 1

# --- a link at Extra, as a user who may write the folder can put there: not written through
far=$FL_WORK/extra-far
mkdir -p "$far"
ln -s "$far" "$INST/Extra"
fl_unattended linked "$INST_WIN\\fernlight.exe" 'C:\windows' /capture
fl_check "capture through a link: failed, nothing written past it" \
  "$FL_EXIT|$(find "$far" | wc -l)" "1603|1"
fl_check "capture through a link: the link named" "$(fl_out linked | grep -c "$(printf '%s' \
  "$INST_WIN\\Extra" | sed 's/\\/\\\\/g').*链接")" 1
rm "$INST/Extra"

# --- the capture, started with another working folder
fl_unattended capture "$INST_WIN\\fernlight.exe" 'C:\windows' /capture
fl_check "capture: exit code 0, no window" "$FL_EXIT $FL_WINDOWS" "0 "
fl_check "capture: the counts on the console" "$(fl_out capture)" \
  "已从已安装的 RAD Studio 11 捕获注册表映像：
$INST_WIN\\Extra\\ConfigOrg\\$IMAGE_NAME
共 $keys 个键、$values 个值。
把 RAD Studio 文件夹连同这个文件一起复制；绿化时会用它代替内置的映像。"
image=$INST/Extra/ConfigOrg/$IMAGE_NAME
fl_check "capture: file written" "$([ -f "$image" ] && echo yes)" yes
fl_check "capture: UTF-16LE with its mark" "$(head -c 2 "$image" 2>/dev/null | od -An -tx1 |
  tr -d ' ')" fffe
fl_check "capture: no installed folder text in the file" "$(iconv -f UTF-16LE -t UTF-8 "$image" |
  grep -ci 'Embarcadero Inst')" 0
fl_check "capture: every key written with the 32-bit view segment" "$(iconv -f UTF-16LE \
  -t UTF-8 "$image" | grep '^\[' | grep -vc '^\[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Embarcadero')" 0
# The captured file leaves with the folder; the installation's prefix is done with.
cp "$image" "$FL_WORK/$IMAGE_NAME"
image=$FL_WORK/$IMAGE_NAME
fl_kill_prefix "$WINEPREFIX"
WINEPREFIX=$WINEPREFIX wineserver -w 2>/dev/null
rm -rf "$WINEPREFIX"

# --- a fresh prefix with the unpacked copy at C:\RAD\Studio 11
export WINEPREFIX=$FL_WORK/prefix-green
FL_ROOT="$WINEPREFIX/drive_c/RAD/Studio 11"
fl_make_prefix "$FL_ARCH" "$WINEPREFIX" || { echo "cannot make a Wine prefix" >&2; exit 1; }
fl_private_shell_folders
fl_green_setup || exit 1
# The unpacked copy holds the packages the installed image lists, as the installation did,
# without descriptions of their own: greening writes every one as the image has it.
for p in $(seq -f 'ide%g280.bpl' 1 40) $(seq -f 'dclpkg%g280.bpl' 1 60); do
  cp "$FL_BIN/fl_plain_library32.dll" "$FL_ROOT/bin/$p"
done
bds='HKLM\Software\Embarcadero\BDS\22.0'
copied=$FL_ROOT/Extra/ConfigOrg/$IMAGE_NAME

# What Wine writes about the display of a fresh prefix when a window first shows.
display_noise='^[<>] HKLM\\System\\CurrentControlSet\\(Enum\\DISPLAY\\|Control\\Class\\\{4D36E96E-)'

# The first start seeds Extra\ConfigOrg; that is start-up, not greening.
fl_start_program close

# A damaged image: cut off in its middle, as a copy that did not finish.
size=$(stat -c %s "$image")
head -c $((size / 4 * 2)) "$image" >"$copied"
fl_reg_snapshot "$FL_WORK/reg-before.txt"
# The files outside Windows' own folders, each with its time and size, to find what the run
# wrote.
written_files() {
  find "$WINEPREFIX/drive_c" -type f ! -path '*/drive_c/windows/*' ! -path '*/AppData/*' \
    ! -path "$(fl_log)" ! -path '*/FernlightProtected/run.lock' -printf '%p %T@ %s\n' | sort
}
written_files >"$FL_WORK/files-before.txt"
FL_FOLDER_ASKS=0 fl_click_through damaged ButtonGreen
fl_check "damaged: clicked through" "$?" 0
msg=$(cat "$FL_WORK/damaged-msg.txt" 2>/dev/null)
fl_check "damaged: refused with an error" "${msg%%：*}" "caption=\"Fernlight 1.1\" icon=error
text=\"捕获的注册表映像不能使用"
fl_check "damaged: the message lists what is missing" "$(grep -o '它缺少：\\n- [^\\]*' <<<"$msg" |
  grep -c '不是键、值或其续行')" 1
fl_check "damaged: the message names the file" "$(grep -cF "$IMAGE_NAME" \
  "$FL_WORK/damaged-msg.txt")" 1
fl_reg_snapshot "$FL_WORK/reg-damaged.txt"
fl_check "damaged: registry unchanged" "$(diff "$FL_WORK/reg-before.txt" \
  "$FL_WORK/reg-damaged.txt" | grep '^[<>]' | grep -Ev "$FL_WINE_NOISE" |
  grep -Ev "$display_noise")" ""
fl_check "damaged: no file written but the log" "$(written_files | diff "$FL_WORK/files-before.txt" - |
  grep '^[<>]' | head -5)" ""
fl_check "damaged: the log's last run refused" "$(fl_log_last | sed -n \
  's/^结束：用时 [0-9.]* 秒，//p')" "结果：拒绝，未做任何更改"
fl_check "damaged: no tool started" "$(cat "$FL_TOOL_LOG_FILE" 2>/dev/null)" ""

# --- greening with the captured image
cp "$image" "$copied"
rm -f "$FL_TOOL_LOG_FILE"
owner='捕获 Owner'
fl_folder_no green
company='Org "Q" \ Ltd'
fl_start_program timeout 600000 type EditRegOwner "$owner" type EditRegCompany "$company" \
  dump "$(fl_winpath "$FL_WORK/green-before.txt")" click ButtonGreen "${FL_NO[@]}" \
  message "$(fl_winpath "$FL_WORK/green-msg.txt")" press OK close
fl_check "green: clicked through" "$?" 0
fl_check "green: what was typed is in the boxes" "$(fl_field "$FL_WORK/green-before.txt" \
  EditRegOwner text)|$(fl_field "$FL_WORK/green-before.txt" EditRegCompany text)" \
  "$owner|$company"
fl_check_message green "$FL_GREEN_DONE"
fl_reg_snapshot "$FL_WORK/reg-green.txt"
r=$FL_WORK/reg-green.txt

# Every key and value of the installed image, as it must arrive in the new folder.
perl -CSD -ne '
  BEGIN {
    my $c = q{C:\users\Public\Documents\Embarcadero\Studio\22.0\CatalogRepository};
    my $n = q{C:\RAD\Studio 11};
    @m = ([qq{$c\\AndroidSDK-2525-22.0.46141.0937}, qq{$n\\Extra\\CatalogRepository\\AndroidSDK-2525-22.0.47991.2819}],
          [qq{$c\\AndroidNDK-21-22.0.46141.0937}, qq{$n\\Extra\\CatalogRepository\\AndroidNDK-21-22.0.47991.2819}],
          [$c, qq{$n\\Extra\\CatalogRepository}],
          [q{C:\Embarcadero Inst\Studio 22}, $n],
          [q{C:\ProgramData\Embarcadero\InterBase\gds_db}, qq{$n\\Extra\\InterBase\\gds_db}],
          [q{C:\ProgramData\Embarcadero\BDS\22.0\Background images}, qq{$n\\Extra\\Background images}],
          [q{C:\Program Files\Eclipse Adoptium}, qq{$n\\Extra\\Eclipse Adoptium}],
          [q{$(PUBLIC)\Documents\Embarcadero\Interbase}, qq{$n\\Extra\\InterBase}],
          [q{C:\users\Public\Documents}, q{C:\Users\Public\Documents}]);
    $re = join "|", map { quotemeta $_->[0] } @m;
    %to = map { lc $_->[0] => $_->[1] } @m;
  }
  chomp;
  my @f = split /\t/, $_, 3;
  # Filled in by greening or by the templates applied after the image: checked below.
  next if @f == 3 && ($f[1] =~ /^Reg(Owner|Company)$|^Main Product Update$/ ||
                      $f[0] =~ /\\FireDAC$/i);
  s/($re)/$to{lc $1}/gi for @f;
  print join("\t", @f), "\n";' "$FL_WORK/installed-part.txt" | sort >"$FL_WORK/expected-part.txt"
missing=$(comm -23 "$FL_WORK/expected-part.txt" <(sort "$r"))
fl_check "green: every key and value of the installed image arrived rewritten ($(wc -l \
  <"$FL_WORK/expected-part.txt") lines)" "$(head -n 10 <<<"$missing")" ""
fl_check "green: owner and organisation the user entered" "$(fl_reg_value "$r" "$bds" RegOwner)|$(
  fl_reg_value "$r" "$bds" RegCompany)" "sz:$owner|sz:$company"
fl_check "green: update level" "$(fl_reg_value "$r" "$bds\\InstalledUpdates" \
  "Main Product Update")" "sz:Delphi 11 and C++Builder 11 Update 3"
fl_check "green: FireDAC's own template wins" "$(fl_reg_value "$r" \
  'HKLM\Software\Embarcadero\FireDAC' FDHOME)" "sz:$FL_ROOT_WIN\\Extra\\FireDAC"
fl_check "green: no old folder text left" "$(grep -ci 'Embarcadero Inst\|Program Files (x86)\\Embarcadero' \
  "$r")" 0
fl_check "green: nothing of other products or instances" "$(fl_reg_has "$r" \
  'HKLM\Software\Embarcadero\Studio') $(fl_reg_has "$r" 'HKLM\Software\Embarcadero\BDS\21.0') $(
  fl_reg_has "$r" 'HKLM\Software\Embarcadero\InterBase\Servers\other_db') $(fl_reg_value "$r" \
  'HKLM\Software\Embarcadero\InterBase' Installed)" "no no no <none>"
fl_check "green: nothing of the built-in sketch" "$(fl_reg_has "$r" "$bds\\Transfer\\0")" no

# --- the greened folder's capture is refused: it would carry greening's image back
cp "$copied" "$FL_WORK/image-greened.reg"
fl_unattended greened "$FL_ROOT_WIN\\fernlight.exe" "$FL_ROOT_WIN\\" /capture
fl_check "greened: refused, exit code 2, no window" "$FL_EXIT $FL_WINDOWS" "2 "
fl_check "greened: the reason on the console" "$(fl_out greened)" \
  "这个文件夹是本程序绿化的（注册表中有它的绿化标记），不是安装程序安装的 RAD Studio 11：
$FL_ROOT_WIN
它的注册表是绿化时写入的，捕获只会把本程序内置的草图当作安装的映像复制回来。
请在用安装程序安装的 RAD Studio 11 的根目录中运行 fernlight.exe /capture。没有写入任何文件。"
fl_check "greened: image unchanged" "$(cmp "$copied" "$FL_WORK/image-greened.reg" && echo same)" same
fl_reg_snapshot "$FL_WORK/reg-refused.txt"
fl_check "greened: registry unchanged" "$(diff "$r" "$FL_WORK/reg-refused.txt" | grep '^[<>]' |
  grep -Ev "$FL_WINE_NOISE" | grep -Ev "$display_noise")" ""

fl_e2e_result
