#!/usr/bin/env bash
# links_test.sh ARCH BIN FERNLIGHT WORKDIR
#
# Links that an ordinary user put in the program folder before an administrator greens:
# - a symbolic link (made from Linux) at bin\dcc32.cfg, leading to a file in the system
#   folder: greening completes, the file outside stays byte for byte as it was, and the name
#   in the program folder holds the rewritten file (the log lies in the protected folder);
# - the styles' folder swapped for a symbolic link between greening and ungreening, one at
#   the styles' destination before greening and one at Extra\dbExpress: each run is refused
#   there with the path named, the first start copies nothing from past the one in the
#   folder, and nothing past a link changes (Wine shows a Unix symbolic link to a folder as
#   a reparse point without a tag);
# - a hard link at bin\bcc32.cfg to a file in the system folder (Wine shows the second
#   link, as Windows does): greening refuses to write it, its message names the file, and
#   the file outside is unchanged.
# (Wine shows no reparse point for a Unix symbolic link to a file, so the first proof is
# that the target stays unchanged.)
set -u
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/green_lib.sh"
FL_BIN=$2
FL_PROGRAM=$3
fl_e2e_begin "$1" "$4"
fl_require_program "$FL_PROGRAM"
fl_green_setup || exit 1

system=$WINEPREFIX/drive_c/windows/system32
victim() { printf 'the system'"'"'s own %s\r\n' "$1" >"$system/$1"; md5sum <"$system/$1"; }

# --- a symbolic link at a configuration file (the log lies in the protected folder)
cfg_sum=$(victim fl-victim.cfg)
rm -f "$FL_ROOT/bin/dcc32.cfg"
ln -s "$system/fl-victim.cfg" "$FL_ROOT/bin/dcc32.cfg"
fl_check "premise: dcc32.cfg's name leads outside" "$(tr -d '\r' <"$FL_ROOT/bin/dcc32.cfg")" \
  "the system's own fl-victim.cfg"
fl_click_through symlinks ButtonGreen
fl_check "symlinks: clicked through and closed" "$?" 0
fl_check_message symlinks "$FL_GREEN_DONE"
fl_check "symlinks: the file dcc32.cfg's link led to is unchanged" \
  "$(md5sum <"$system/fl-victim.cfg")" "$cfg_sum"
fl_check "symlinks: bin/dcc32.cfg is a file of the program folder now" \
  "$([ -f "$FL_ROOT/bin/dcc32.cfg" ] && [ ! -L "$FL_ROOT/bin/dcc32.cfg" ] && echo file)" file
fl_check "symlinks: the log is the run's" "$(grep -c '^结果：成功。' <(fl_log_last))" 1
fl_check "symlinks: dcc32.cfg rewritten for the folder" \
  "$(grep -ciF "$FL_ROOT_WIN\\" "$FL_ROOT/bin/dcc32.cfg" | sed 's/^[1-9][0-9]*$/some/')" some
fl_check "symlinks: no half-written file left beside them" \
  "$(ls "$FL_ROOT" "$FL_ROOT/bin" | grep -c '\.new$')" 0

# --- the styles' folder swapped for a symbolic link between greening and ungreening: the
# record's replay is refused there, naming the path, and deletes nothing past it
styles=$WINEPREFIX/drive_c/users/Public/Documents/Embarcadero/Studio/22.0/Styles
styles_win='C:\users\Public\Documents\Embarcadero\Studio\22.0\Styles'
far=$system/fl-victim-styles
mkdir -p "$far/FMX"
printf 'the system'"'"'s own style\r\n' >"$far/Win10IDE_Dark.vsf"
printf 'the system'"'"'s own style\r\n' >"$far/FMX/Windows 10 Modern Dark.style"
far_sum() { (cd "$far" && find . | sort && find . -type f | sort | xargs -d '\n' md5sum); }
far_before=$(far_sum)
fl_check "premise: greening copied the styles" \
  "$([ -f "$styles/Win10IDE_Dark.vsf" ] && [ ! -L "$styles" ] && echo copied)" copied
rm -rf "$styles"
ln -s "$far" "$styles"
fl_click_through swapped ButtonUnGreen
fl_check "swapped: clicked through and closed" "$?" 0
msg=$(cat "$FL_WORK/swapped-msg.txt" 2>/dev/null)
fl_check "swapped: ungreening ends at putting the record back" \
  "$(grep -c '“恢复绿化前状态”这一步没有成功' <<<"$msg")" 1
fl_check "swapped: the message names the link" \
  "$(grep -qiF "拒绝经由“$styles_win”" <<<"$msg" && echo named)" named
fl_check "swapped: nothing past the link changed" "$(far_sum)" "$far_before"

# --- a symbolic link at the styles' destination before greening: refused before anything
# changes, the path named, nothing past it written
FL_ROOT_WIN='C:\RAD\Styled'
FL_ROOT=$WINEPREFIX/drive_c/RAD/Styled
fl_sample --catalog --windir "$WINEPREFIX/drive_c/windows" || exit 1
fl_click_through styleslink ButtonGreen
fl_check "styleslink: clicked through and closed" "$?" 0
msg=$(cat "$FL_WORK/styleslink-msg.txt" 2>/dev/null)
fl_check "styleslink: refused at the record, before any change" \
  "$(grep -c '“记录绿化前状态”这一步没有成功' <<<"$msg")" 1
fl_check "styleslink: the message names the link" \
  "$(grep -qiF "拒绝经由“$styles_win”" <<<"$msg" && echo named)" named
fl_check "styleslink: nothing past the link changed" "$(far_sum)" "$far_before"
rm -f "$styles"

# --- a symbolic link at Extra\dbExpress, leading to a folder of the system: the first start
# copies nothing from past it into the folder, greening refuses the folder naming it, and
# nothing past it changes
FL_ROOT_WIN='C:\RAD\Dbx'
FL_ROOT=$WINEPREFIX/drive_c/RAD/Dbx
fl_sample --catalog --windir "$WINEPREFIX/drive_c/windows" || exit 1
dbx_far=$system/fl-victim-dbx
mkdir -p "$dbx_far"
printf '[the system'"'"'s own]\r\n' >"$dbx_far/dbxconnections.ini"
dbx_sum=$(cd "$dbx_far" && find . | sort && md5sum dbxconnections.ini)
rm -rf "$FL_ROOT/Extra/dbExpress"
ln -s "$dbx_far" "$FL_ROOT/Extra/dbExpress"
FL_FOLDER_ASKS=0 fl_click_through dbxlink ButtonGreen
fl_check "dbxlink: clicked through and closed" "$?" 0
msg=$(cat "$FL_WORK/dbxlink-msg.txt" 2>/dev/null)
fl_check "dbxlink: an error that names the link" "$(grep -c 'icon=error' <<<"$msg") $(
  grep -qiF "“$FL_ROOT_WIN\\Extra\\dbExpress”" <<<"$msg" && echo named)" "1 named"
fl_check "dbxlink: the first start copied nothing from past the link" \
  "$(ls "$FL_ROOT/Extra/ConfigOrg" | grep -c '^dbx')" 0
fl_check "dbxlink: nothing past the link changed" \
  "$(cd "$dbx_far" && find . | sort && md5sum dbxconnections.ini)" "$dbx_sum"

# --- a hard link at a configuration file
FL_ROOT_WIN='C:\RAD\Hard'
FL_ROOT=$WINEPREFIX/drive_c/RAD/Hard
fl_sample --catalog --windir "$WINEPREFIX/drive_c/windows" || exit 1
hard_sum=$(victim fl-victim-hard.cfg)
rm -f "$FL_ROOT/bin/bcc32.cfg"
ln "$system/fl-victim-hard.cfg" "$FL_ROOT/bin/bcc32.cfg"
fl_click_through hardlink ButtonGreen
fl_check "hardlink: clicked through and closed" "$?" 0
msg=$(cat "$FL_WORK/hardlink-msg.txt" 2>/dev/null)
fl_check "hardlink: the run ends at the configuration files" \
  "$(grep -c '“编译器配置文件”这一步没有成功' <<<"$msg")" 1
fl_check "hardlink: the message names the refused file" \
  "$(grep -cF "拒绝写入“$FL_ROOT_WIN\\bin\\bcc32.cfg”" <<<"$msg")" 1
fl_check "hardlink: an error icon" "$(grep -c 'icon=error' <<<"$msg")" 1
fl_check "hardlink: the file outside is unchanged" "$(md5sum <"$system/fl-victim-hard.cfg")" \
  "$hard_sum"
fl_check "hardlink: the log names the refused file" \
  "$(grep -qF "拒绝写入“$FL_ROOT_WIN\\bin\\bcc32.cfg”" <(fl_log_last) && echo yes)" yes

fl_e2e_result
