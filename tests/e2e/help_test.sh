#!/usr/bin/env bash
# help_test.sh ARCH BIN FERNLIGHT WORKDIR
#
# Starts the real fernlight.exe on the sample installation and opens its help window with
# ButtonHelp: caption, size, border, place, the three pages and their texts, page
# switching, resizing, the main window disabled while the window is open and enabled and
# active after, the first page again on the next opening, and a move to a monitor of another
# DPI. Screenshots of the three
# pages land in WORKDIR.
set -u
. "$(dirname "$0")/lib.sh"
fl_e2e_program_begin "$@"

help=Fernlight帮助
main="Fernlight 1.1"

# Window dumps (see fl_driver's DumpWindow): the window line, then its children.
win_field() { # DUMP KEY
  local head
  head=$(head -n 1 "$1")
  head=${head%% text=\"*}
  printf '%s' "$head" | tr ' ' '\n' | sed -n "s/^$2=//p"
}
win_text() { local l; l=$(head -n 1 "$1"); l=${l#* text=\"}; printf '%s' "${l%\"}"; }
child_field() { # DUMP ID KEY
  local line
  line=$(grep -m1 "^child id=$2 class=" "$1") || { echo "<no child $2>"; return; }
  line=${line%% text=\"*}
  printf '%s' "$line" | tr ' ' '\n' | sed -n "s/^$3=//p"
}
# The items (tabs) or lines (edits) of a child, one per output line.
child_list() { # DUMP ID item|line
  grep "^child id=$2 $3\[" "$1" | sed 's/^[^"]*text="//; s/"$//'
}
# The centre of a rectangle "L,T,W,H" or "L T W H", doubled to stay in integers.
centre2() { local l t w h; IFS=', ' read -r l t w h <<<"$1"; echo "$((2 * l + w)) $((2 * t + h))"; }
within1() { local d=$(($1 - $2)); [ "${d#-}" -le 1 ] && echo near || echo "off by $d/2"; }
shot() { # DUMP PNG
  win_field "$1" rect | tr ',' ' ' >"$1.rect"
  fl_screenshot "$1.rect" "$2" || echo "(no screenshot $2)"
}

fl_sample --catalog || exit 1
w() { fl_winpath "$FL_WORK/$1"; }

fl_start_program rect "$(w main-rect.txt)" \
  window "$main" "$(w main-before.txt)" click ButtonHelp window "$help" "$(w about.txt)" \
  window "$main" "$(w main-during.txt)"
fl_check "program started, help opened and dumped" "$?" 0
grep -qF "clicked ButtonHelp; window \"$help\" open" "$FL_WORK/driver.log"
fl_check "the click returned with the help window open" "$?" 0
shot "$FL_WORK/about.txt" "$FL_WORK/help-about.png"

fl_drive attach select-tab "$help" 1 window "$help" "$(w usage.txt)"
fl_check "usage page selected" "$?" 0
shot "$FL_WORK/usage.txt" "$FL_WORK/help-usage.png"
fl_drive attach select-tab "$help" 2 window "$help" "$(w history.txt)"
fl_check "history page selected" "$?" 0
shot "$FL_WORK/history.txt" "$FL_WORK/help-history.png"

fl_drive attach resize-window "$help" 800 500 window "$help" "$(w resized.txt)" \
  close-window "$help" window "$main" "$(w main-after.txt)" \
  click ButtonHelp window "$help" "$(w again.txt)" \
  window-dpi-changed "$help" 144 40 30 876 560 window "$help" "$(w dpi.txt)" \
  close-window "$help" close
fl_check "resized, closed, opened again, DPI changed, closed, program ended" "$?" 0

# The keyboard: Tab goes from the tabs to the page below them and back, Esc closes the
# window from either.
fl_start_program click ButtonHelp window-focus "$help" "$(w key-focus0.txt)" \
  window-key "$help" tab window-focus "$help" "$(w key-focus1.txt)" \
  window-key "$help" tab window-focus "$help" "$(w key-focus2.txt)" \
  window-key "$help" escape window "$main" "$(w main-after-escape.txt)" \
  click ButtonHelp window-key "$help" tab window-key "$help" escape close
fl_check "keyboard driven, Esc closed the window from the tabs and from the page" "$?" 0
fl_check "Tab order: the tabs, the page, the tabs" "$(cat "$FL_WORK/key-focus0.txt" \
  "$FL_WORK/key-focus1.txt" "$FL_WORK/key-focus2.txt" | paste -sd ' ')" "100 101 100"
fl_check "main window enabled after Esc" "$(win_field "$FL_WORK/main-after-escape.txt" enabled)" 1

# --- the window itself
d=$FL_WORK/about.txt
fl_check "caption" "$(win_text "$d")" "$help"
fl_check "class, owner, title bar, sizing border" "$(win_field "$d" class) $(
  win_field "$d" owner) caption=$(win_field "$d" caption) resizable=$(win_field "$d" resizable)" \
  "THelpForm main caption=1 resizable=1"
fl_check "client size at 96 DPI" "$(win_field "$d" client)" 584x361
read -r mleft mtop mwidth mheight <"$FL_WORK/main-rect.txt"
read -r mx my <<<"$(centre2 "$mleft $mtop $mwidth $mheight")"
read -r hx hy <<<"$(centre2 "$(win_field "$d" rect)")"
fl_check "centred on the main window" "$(within1 "$hx" "$mx") $(within1 "$hy" "$my")" "near near"

fl_check "main window enabled before" "$(win_field "$FL_WORK/main-before.txt" enabled)" 1
fl_check "main window disabled while help is open" \
  "$(win_field "$FL_WORK/main-during.txt" enabled)" 0
fl_check "main window enabled and active after" "$(win_field "$FL_WORK/main-after.txt" enabled) $(
  win_field "$FL_WORK/main-after.txt" foreground)" "1 1"

# --- tabs and pages: tab control 100, Memo1..3 are 101..103
fl_check "tab control fills the window" "$(child_field "$d" 100 rect)" "0,0,584,361"
fl_check "three tabs" "$(child_field "$d" 100 count) $(child_list "$d" 100 item | paste -sd '|')" \
  "3 关于|使用说明|更新历史"
fl_check "opens on the first tab, tabs hot-track" "$(child_field "$d" 100 selected) $(
  child_field "$d" 100 hottrack)" "0 1"
for id in 101 102 103; do
  fl_check "Memo $id read-only, multi-line, vertical scroll bar" "$(child_field "$d" $id readonly)$(
    child_field "$d" $id multiline)$(child_field "$d" $id vscroll)" 111
done
fl_check "only Memo1 shows" "$(child_field "$d" 101 visible)$(child_field "$d" 102 visible)$(
  child_field "$d" 103 visible)" 100
page=$(child_field "$d" 101 rect)
fl_check "the memos share one page rectangle" \
  "$(child_field "$d" 102 rect) $(child_field "$d" 103 rect)" "$page $page"
IFS=, read -r pl pt pw ph <<<"$page"
inside=no
[ "$pl" -ge 0 ] && [ "$pt" -gt 0 ] && [ $((pl + pw)) -le 584 ] && [ $((pt + ph)) -le 361 ] &&
  [ "$pw" -gt 500 ] && [ "$ph" -gt 280 ] && inside=yes
fl_check "Memo1 fills the page below the tabs ($page)" "$inside" yes

# --- texts
fl_check "Memo3" "$(child_field "$d" 103 lines)|$(child_list "$d" 103 line | paste -sd '|')" \
  "7|Fernlight Update History| -1.1|    绿化前记下机器原来的状态，卸载时原样恢复；每次绿化和卸载都写运行记录|    绿化、卸载和恢复前检查IDE是否正在运行；卸载和全新恢复前先询问|    可以使用从已安装的RAD Studio 11捕获的注册表映像| -1.0|    Fernlight第一版"
mapfile -t usage < <(child_list "$d" 102 line)
fl_check "Memo2 has five lines" "$(child_field "$d" 102 lines)" 5
fl_check "Memo2 first line" "${usage[0]}" \
  "1、安装Microsoft .NET Framework 4.5，只安装一次即可，Windows 10已自带，可以跳过此步"
for i in 1 2 3 4; do
  fl_check "Memo2 line $((i + 1)) numbered" "${usage[$i]:0:2}" "$((i + 1))、"
done
mapfile -t about < <(child_list "$d" 101 line)
at() { # LINE: index of the first line of Memo1 that is exactly LINE, or "none"
  local i
  for i in "${!about[@]}"; do [ "${about[$i]}" = "$1" ] && { echo "$i"; return; }; done
  echo none
}
titles=("一、绿色版介绍" "二、绿色版文件包说明" "三、绿色版使用说明" "四、下载地址")
last=-1 order=ok
for t in "${titles[@]}"; do
  i=$(at "$t")
  fl_check "Memo1 section title $t" "$([ "$i" = none ] && echo missing || echo present)" present
  [ "$i" = none ] || [ "$i" -le "$last" ] && order=wrong
  [ "$i" = none ] || last=$i
done
fl_check "Memo1 sections in order" "$order" ok
i=$(at "绿色版共包含4个文件包，分别为：")
fl_check "Memo1 package list" "$([ "$i" != none ] && printf '%s' "${about[$((i + 1))]}")" \
  "dotnetfx45_full_x86_x64.exe：Microsoft .NET Framework 4.5，必选"
i=$(at "三、绿色版使用说明")
steps=""
want=""
for k in 0 1 2 3 4; do
  [ "$i" != none ] && steps+="${about[$((i + 1 + k))]}|"
  want+="${usage[$k]#?、}|"
done
fl_check "Memo1 usage section is Memo2 without numbers" "$steps" "$want"
found=$(grep -ioE 'http|提取码|md5|sha1|www\.' <(child_list "$d" 101 line) | sort -u | paste -sd ,)
fl_check "Memo1 gives no addresses, checksums or access codes" "$found" ""

# --- switching pages, resizing, opening again
u=$FL_WORK/usage.txt h=$FL_WORK/history.txt
fl_check "second tab shows Memo2 only" "$(child_field "$u" 100 selected) $(
  child_field "$u" 101 visible)$(child_field "$u" 102 visible)$(child_field "$u" 103 visible)" \
  "1 010"
fl_check "third tab shows Memo3 only" "$(child_field "$h" 100 selected) $(
  child_field "$h" 101 visible)$(child_field "$h" 102 visible)$(child_field "$h" 103 visible)" \
  "2 001"
r=$FL_WORK/resized.txt
IFS=, read -r _ _ w1 h1 <<<"$(win_field "$d" rect)"
IFS=, read -r _ _ w2 h2 <<<"$(win_field "$r" rect)"
fl_check "window took the new size" "${w2}x${h2}" 800x500
IFS=, read -r _ _ tw th <<<"$(child_field "$r" 100 rect)"
IFS=, read -r _ _ ew eh <<<"$(child_field "$r" 103 rect)"
fl_check "tab control and page grow with the window" \
  "$((tw - 584)) $((th - 361)) $((ew - pw)) $((eh - ph))" \
  "$((w2 - w1)) $((h2 - h1)) $((w2 - w1)) $((h2 - h1))"
a=$FL_WORK/again.txt
fl_check "opened again: new window at its own size, first tab, Memo1 shown" "$(
  win_field "$a" client) $(child_field "$a" 100 selected) $(child_field "$a" 101 visible)" \
  "584x361 0 1"
# WM_DPICHANGED: the window takes the suggested rectangle, the tab control and the page fill
# its new client area.
p=$FL_WORK/dpi.txt
fl_check "WM_DPICHANGED: the suggested rectangle" "$(win_field "$p" rect)" 40,30,876,560
fl_check "WM_DPICHANGED: the tab control fills the client area" "$(child_field "$p" 100 rect)" \
  "0,0,$(win_field "$p" client | tr x ,)"
IFS=, read -r _ _ ew3 eh3 <<<"$(child_field "$p" 101 rect)"
IFS=x read -r cw3 ch3 <<<"$(win_field "$p" client)"
# The tabs' row is taller in the font of the new DPI; the page keeps its side margins.
fl_check "WM_DPICHANGED: the page fills the rest, below taller tabs" \
  "$((cw3 - ew3)) $([ $((ch3 - eh3)) -gt $((361 - ph)) ] && echo taller)" "$((584 - pw)) taller"

fl_e2e_result
