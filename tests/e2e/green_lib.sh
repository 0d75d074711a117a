# Shared by green_test.sh, ungreen_test.sh and demo.sh: the sample installation with its
# outside tools in a prefix, a click through the window, and the checks of a green run.
# Needs lib.sh and fl_e2e_program_begin.

# Registry lines that Wine writes on its own, as an extended regular expression: the display
# driver's date whenever a program starts, and the defaults its console host and its
# debugger write the first time they run in a prefix (under heavy load a Wine process of
# its own may crash at start-up, and the debugger is started for it).
FL_WINE_NOISE='^[<>] (HKLM\\System\\CurrentControlSet\\Control\\Class\\\{4D36E968-E325-11CE-BFC1-08002BE10318\}|HKCU\\Console([\\[:space:]]|$)|HKCU\\Software\\Wine\\WineDbg([\\[:space:]]|$))'

# fl_kinds: the sample's registration list, "LISTED<TAB>KIND" a line (sample.sh --kinds),
# with every file when FL_SAMPLE_COMPONENTS is all (see fl_sample).
fl_kinds() {
  bash "$FL_E2E_HERE/sample.sh" --kinds ${FL_SAMPLE_COMPONENTS:+--components "$FL_SAMPLE_COMPONENTS"}
}

# fl_registered KINDS_REGEX: the listed files whose kind greening registers in this prefix
# and matches the regular expression, in the list's order. The 64-bit ones are registered
# on 64-bit Windows only, plain libraries never.
fl_registered() {
  fl_kinds | awk -F'\t' -v a="$FL_ARCH" -v k="^($1)$" \
    '$2 ~ k && $2 !~ /^(plain|absent)/ && (a == 64 || $2 !~ /64$/) { print $1 }'
}

# fl_green_counts: after FL_ARCH is known, the progress bar's maximum with the default
# options (the steps' advances and one per registration command: each registered file has
# one) and the counts the final messages give: FL_REGISTERED files registered, FL_SKIPPED
# skipped (FL_PLAIN of them plain libraries, the rest 64-bit ones on 32-bit Windows) and
# FL_MISSING listed but left out of the sample.
fl_green_counts() {
  local n reasons
  n=$(fl_registered '.*' | wc -l)
  FL_PLAIN=$(fl_kinds | grep -c $'\tplain')
  FL_MISSING=$(fl_kinds | grep -c $'\tabsent$')
  FL_SKIPPED=$(($(fl_kinds | wc -l) - n - FL_MISSING))
  reasons="普通库，没有注册入口：${FL_PLAIN}个"
  [ "$FL_SKIPPED" -gt "$FL_PLAIN" ] &&
    reasons+="；64位组件，32位Windows上无法注册：$((FL_SKIPPED - FL_PLAIN))个"
  FL_REGISTERED=$n
  FL_GREEN_STEPS=$((51 + n))
  FL_UNGREEN_STEPS=$((27 + n))
  FL_GREEN_COUNTS="组件注册：注册${n}个，跳过${FL_SKIPPED}个（${reasons}），缺少${FL_MISSING}个，失败0个"
  FL_UNGREEN_COUNTS="组件注销：注销${n}个，跳过0个，缺少0个，失败0个"
  FL_GREEN_DONE="绿化成功：）\n$FL_GREEN_COUNTS\n\n运行记录：$FL_LOG_WIN"
  FL_UNGREEN_DONE="卸载成功！\n$FL_UNGREEN_COUNTS\n\n运行记录：$FL_LOG_WIN"
}

# fl_green_setup [sample.sh options]: the sample (fl_sample) with the Android SDK and NDK
# and the .NET tools in the prefix's Windows folder, a registered owner and organisation
# (with the quote and backslash a registry text must escape), and the Document Explorer,
# so that the help step runs too. FL_TOOL_LOG_FILE is the recorders' log; FL_SW the
# registry path the 32-bit program's machine keys land under, FL_LIB32 and FL_LIB64 the
# system folders the InterBase libraries go to (FL_LIB64 empty on 32-bit Windows).
fl_green_setup() {
  FL_TOOL_LOG_FILE=$WINEPREFIX/drive_c/fl-tools.log
  FL_OWNER='蕨光 Owner'
  FL_COMPANY='Fern & "Light" \ Co'
  fl_sample --catalog --windir "$WINEPREFIX/drive_c/windows" "$@" || return 1
  # A program named like the folder's first word: an unquoted program path in a command
  # line would start it instead, and its line in the tool log would fail the comparison.
  cp "$FL_BIN/fl_recorder.exe" "$WINEPREFIX/drive_c/RAD/Studio.exe"
  fl_reg32 add 'HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion' \
    /v RegisteredOwner /t REG_SZ /d "$FL_OWNER" /f
  fl_reg32 add 'HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion' \
    /v RegisteredOrganization /t REG_SZ /d "$FL_COMPANY" /f
  fl_reg32 add 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\dexplore.exe' /ve \
    /t REG_SZ /d 'C:\Program Files (x86)\Common Files\Microsoft Shared\Help 9\dexplore.exe' /f
  # caspol -security off runs until it is ended; the stand-in holds on likewise (its log
  # line comes before its output, which the program waits for; that it waits is proven
  # with the host test's fake caspol, poll by poll).
  export FL_TOOL_HOLD=caspol.exe
  # Programs named like Windows' own in the program folder, where a search by bare name
  # would begin: started, they would show in the tool log.
  cp "$FL_BIN/fl_recorder.exe" "$FL_ROOT/regedit.exe"
  cp "$FL_BIN/fl_recorder.exe" "$FL_ROOT/cmd.exe"
  fl_green_counts
  local win=$WINEPREFIX/drive_c/windows
  if [ "$FL_ARCH" = 64 ]; then
    FL_SW=Software\\Wow6432Node FL_LIB32=$win/syswow64 FL_LIB64=$win/system32
  else
    FL_SW=Software FL_LIB32=$win/system32 FL_LIB64=""
  fi
}

# fl_click_through NAME BUTTON: starts the program from the sample, clicks BUTTON, reads the
# message box that ends the click and answers it, dumps the window before and after, and
# closes the program. Leaves WORKDIR/NAME-{before,after}.txt, NAME-msg.txt, NAME-rect.txt.
# The question about the program folder is answered 否 (fl_folder_no); a run refused before
# it is asked says FL_FOLDER_ASKS=0.
fl_click_through() {
  local name=$1 button=$2 w yes=()
  w() { fl_winpath "$FL_WORK/$name-$1"; }
  rm -f "$FL_WORK/$name-msg.txt" "$FL_WORK/$name-after.txt" "$FL_WORK/$name-question.txt" \
    "$FL_WORK/$name-folder.txt"
  # Ungreening asks first; the question and its buttons land in NAME-question.txt and
  # NAME-buttons.txt, and it is answered Yes.
  [ "$button" = ButtonUnGreen ] &&
    yes=(message "$(w question.txt)" buttons "$(w buttons.txt)" press 6)
  fl_folder_no "$name"
  [ "${FL_FOLDER_ASKS:-1}" = 0 ] && FL_NO=()
  fl_start_program timeout 600000 \
    dump "$(w before.txt)" rect "$(w rect.txt)" click "$button" "${yes[@]}" \
    "${FL_NO[@]}" message "$(w msg.txt)" press OK dump "$(w after.txt)" close
}

# fl_folder_no NAME: sets FL_NO to the driver's words that answer the question about the
# program folder with 否 (No), its text kept in WORKDIR/NAME-folder.txt. Wine keeps no
# access rights: every file shows the user as its owner, so every green and ungreen asks.
# Its buttons land in WORKDIR/NAME-folder-buttons.txt.
fl_folder_no() {
  FL_NO=(message "$(fl_winpath "$FL_WORK/$1-folder.txt")"
    buttons "$(fl_winpath "$FL_WORK/$1-folder-buttons.txt")" press 7)
}

# fl_check_message NAME TEXT [ICON]: the message box of fl_click_through NAME; line breaks
# in TEXT as the driver writes them, \n.
fl_check_message() {
  fl_check "$1: message box" "$(cat "$FL_WORK/$1-msg.txt" 2>/dev/null)" \
    "caption=\"Fernlight 1.1\" icon=${3:-information}
text=\"$2\""
}

# fl_run_checked NAME BUTTON MESSAGE STEPS MODE BACKUP11: one run of the sample's program
# that clicks BUTTON (fl_click_through NAME), with the checks every green (MODE register) or
# ungreen (MODE unregister) run must pass: its message, the progress bar at STEPS of STEPS,
# the window usable again with CheckBoxBackup11 enabled as BACKUP11 says (1 or 0), no
# temporary file left and the outside commands. The registry after it: WORKDIR/reg-NAME.txt.
fl_run_checked() {
  local name=$1 button=$2 d=$FL_WORK/$1-after.txt
  rm -f "$FL_TOOL_LOG_FILE"
  # A run that was killed leaves its temporary folder; this one must take its own along.
  local temps_before
  temps_before=$(fl_run_temp_folders)
  fl_click_through "$name" "$button"
  fl_check "$name: clicked through and closed" "$?" 0
  fl_check_message "$name" "$3"
  fl_check "$name: progress bar full" "$(fl_field "$d" ProgressBar pos)/$(
    fl_field "$d" ProgressBar max)" "$4/$4"
  fl_check "$name: main window usable again" "$(fl_field "$d" "$button" enabled)" 1
  fl_check_box "$d" CheckBoxBackup11 "$6" 1 0
  fl_check_gone "$name: temp.reg, temp.bat, security.bat and caspol's output gone" \
    "$FL_ROOT/temp.reg" "$FL_ROOT/temp.bat" "$FL_ROOT/security.bat" "$FL_ROOT/security.txt"
  fl_check "$name: the run's temporary folder gone" "$(fl_run_temp_folders)" "$temps_before"
  fl_check_tools "$5"
  fl_reg_snapshot "$FL_WORK/reg-$name.txt"
}

# fl_check_unchanged WHAT HOW REG_BEFORE REG_AFTER FOLDER_BEFORE: two registry snapshots
# alike but for Wine's own noise, and the program folder alike with a copy taken before
# (the run logs aside: they differ by their time).
fl_check_unchanged() {
  fl_check "$1: registry $2" "$(diff "$3" "$4" | grep '^[<>]' | grep -vcE "$FL_WINE_NOISE")" 0
  fl_check "$1: program folder $2" "$(diff -r -x 'fernlight-*.log' "$5" "$FL_ROOT" | wc -l)" 0
}

# fl_check_gone WHAT FILE...: none of the files exists.
fl_check_gone() {
  local what=$1 f left=""
  shift
  for f in "$@"; do [ -e "$f" ] && left+=" ${f##*/}"; done
  fl_check "$what" "${left# }" ""
}

FL_LINKS=("Delphi 11" "Delphi 11 (DPI Unaware)" "C++Builder 11" "C++Builder 11 (DPI Unaware)"
  "RAD Studio 11" "RAD Studio 11 (DPI Unaware)")
FL_LINK_ARGS=('"-pDelphi"' '"/highdpi:unaware" "-pDelphi"' '"-pCBuilder"'
  '"/highdpi:unaware" "-pCBuilder"' '' '"/highdpi:unaware"')

# fl_read_links OUT: the six desktop shortcuts read back through IShellLinkW into OUT
# (fl_lnkinfo's form); the status is fl_lnkinfo's.
fl_read_links() {
  local desk i args=()
  desk=$(fl_desktop)
  for i in "${!FL_LINKS[@]}"; do args+=("$(fl_winpath "$desk/${FL_LINKS[$i]}.lnk")"); done
  fl_wine "$FL_BIN/fl_lnkinfo.exe" "$(fl_winpath "$1")" "${args[@]}" \
    >>"$FL_WORK/driver.log" 2>&1 </dev/null
}

# fl_check_links: the six desktop shortcuts: where they point, with which arguments, and
# nothing else on the desktop.
fl_check_links() {
  local desk out=$FL_WORK/links.txt i
  desk=$(fl_desktop)
  fl_read_links "$out"
  fl_check "six shortcuts loaded through IShellLinkW" "$?" 0
  local want=""
  for i in "${!FL_LINKS[@]}"; do
    want+="file=\"$(fl_winpath "$desk/${FL_LINKS[$i]}.lnk")\"
target=\"$FL_ROOT_WIN\\bin\\bds.exe\"
arguments=\"${FL_LINK_ARGS[$i]}\"
workdir=\"$FL_ROOT_WIN\\bin\\\"
"
  done
  fl_check "shortcuts: target, arguments, working folder" "$(cat "$out" 2>/dev/null)" \
    "${want%$'\n'}"
  fl_check "no other file on the desktop" "$(find "$desk" -type f ! -name '*.lnk' | wc -l) $(
    find "$desk" -name '*.lnk' | wc -l)" "0 6"
}

FL_CFGS=(dcc32 dcc64 dccaarm dccaarm64 dcciosarm64 dcciossimarm64 dcclinux64 dccosx64 dccosxarm64
  bcc32 bcc32c bcc32x bcc64 bccaarm bcciosarm64 ilink32 ilink64)

# fl_check_rewritten: the twenty files greening writes from Extra\ConfigOrg, byte for byte.
fl_check_rewritten() {
  local org=$FL_ROOT/Extra/ConfigOrg n exp=$FL_WORK/expected
  mkdir -p "$exp"
  for n in "${FL_CFGS[@]}"; do
    perl "$FL_E2E_HERE/expect_rewrite.pl" cfg "$org/$n.cfg" "$FL_ROOT_WIN" >"$exp/$n.cfg"
    fl_check_file_same "bin\\$n.cfg rewritten" "$FL_ROOT/bin/$n.cfg" "$exp/$n.cfg"
  done
  perl "$FL_E2E_HERE/expect_rewrite.pl" rsvars "$org/rsvars.bat" "$FL_ROOT_WIN" >"$exp/rsvars.bat"
  fl_check_file_same "bin\\rsvars.bat rewritten" "$FL_ROOT/bin/rsvars.bat" "$exp/rsvars.bat"
  perl "$FL_E2E_HERE/expect_rewrite.pl" dbx "$org/dbxconnections.ini" "$FL_ROOT_WIN" \
    >"$exp/dbxconnections.ini"
  fl_check_file_same "Extra\\dbExpress\\dbxconnections.ini rewritten" \
    "$FL_ROOT/Extra/dbExpress/dbxconnections.ini" "$exp/dbxconnections.ini"
  perl "$FL_E2E_HERE/expect_rewrite.pl" fd "$org/FDConnectionDefs.ini" "$FL_ROOT_WIN" \
    >"$exp/FDConnectionDefs.ini"
  fl_check_file_same "Extra\\FireDAC\\FDConnectionDefs.ini rewritten" \
    "$FL_ROOT/Extra/FireDAC/FDConnectionDefs.ini" "$exp/FDConnectionDefs.ini"
  # Spot checks that do not go through the expectation script.
  fl_check "bcc32c.cfg keeps UTF-16 LE with its mark" "$(head -c 6 "$FL_ROOT/bin/bcc32c.cfg" |
    od -An -tx1 | tr -d ' ')" fffe2d006900
  fl_check "rsvars.bat: InterBaseXE7 redirected" "$(grep -cF \
    "$FL_ROOT_WIN\\Extra\\InterBase\\redist\\InterBase2020\\win64_togo" \
    "$FL_ROOT/bin/rsvars.bat")" 1
  fl_check "no default installation folder left in any rewritten file" "$(
    iconv -f UTF-16LE -t UTF-8 "$FL_ROOT/bin/bcc32c.cfg" | grep -ci 'Program Files (x86)')$(
    cat "$FL_ROOT"/bin/*.cfg "$FL_ROOT/bin/rsvars.bat" "$FL_ROOT/Extra/dbExpress/dbxconnections.ini" \
      "$FL_ROOT/Extra/FireDAC/FDConnectionDefs.ini" | grep -aci 'Program Files (x86)')" 00
}

# fl_expected_tools: the tool log of a green (register) or ungreen (unregister) run with
# the default options, caspol left out: it runs beside the program and is checked apart.
# Each tool runs on the files of its kind only: tregsvr on the 32-bit servers and the type
# libraries, regasm of the assembly's bitness on the assemblies; no assembly cache in the
# first mode; the 64-bit server goes to the system's regsvr32, which logs nothing.
fl_expected_tools() {
  local mode=$1 r=$FL_ROOT_WIN t=$'\t' f u="" a="" fw
  [ "$mode" = register ] || u="-u " a="/unregister "
  if [ "$mode" = register ]; then
    echo "instsvc.exe${t}$r${t}\"$r\\instsvc.exe\" install \"$r\\InterBase2020\" instance gds_db"
    echo "instreg.exe${t}$r${t}\"$r\\instreg.exe\" install \"$r\\InterBase2020\" instance gds_db \"$r\\Extra\\InterBase\\gds_db\""
    # The program leaves the path unquoted; Wine's process creation quotes a program path
    # with blanks in the command line it passes on, Windows would pass it as it is.
    echo "H2Reg.exe${t}$r${t}\"$r\\Help\\Doc\\H2Reg.exe\" -r -q CmdFile=H2Reg.ini"
  else
    echo "instsvc.exe${t}$r${t}\"$r\\instsvc.exe\" remove gds_db"
    echo "instreg.exe${t}$r${t}\"$r\\instreg.exe\" remove gds_db"
    echo "H2Reg.exe${t}$r${t}\"$r\\Help\\Doc\\H2Reg.exe\" -u -q CmdFile=H2Reg.ini"
  fi
  # none: an ungreening that has nothing of greening's left to unregister.
  [ "$mode" = none ] && return
  fl_registered 'com32|tlb' | while IFS= read -r f; do
    echo "tregsvr.exe${t}$r${t}\"bin\\tregsvr.exe\" -q $u\"$f\""
  done
  fl_kinds | awk -F'\t' -v a="$FL_ARCH" '$2 ~ /^(strong|asm|asm64)$/ && (a == 64 || $2 != "asm64")' |
    while IFS=$'\t' read -r f k; do
      fw=Framework
      [ "$k" = asm64 ] && fw=Framework64
      case $f in bin\\*) f="$r\\$f" ;; esac
      echo "regasm.exe${t}$r${t}\"C:\\windows\\Microsoft.NET\\$fw\\v4.0.30319\\regasm.exe\" $a\"$f\""
    done
}

# fl_check_tools MODE: the outside commands of a run, in order, and caspol: started once
# with -security off after the last tregsvr, done before the first regasm, and ended by the
# program (the stand-in would hold on until the prefix ends).
fl_check_tools() {
  local log=$FL_TOOL_LOG_FILE
  fl_expected_tools "$1" | fl_scripts_as_sets >"$FL_WORK/tools-expected.txt"
  grep -v '^caspol.exe' "$log" 2>/dev/null | fl_scripts_as_sets >"$FL_WORK/tools-got.txt"
  if cmp -s "$FL_WORK/tools-got.txt" "$FL_WORK/tools-expected.txt"; then
    echo "ok    $1: outside commands in order, each script's as a set ($(wc -l \
      <"$FL_WORK/tools-got.txt") lines)"
  else
    echo "FAIL  $1: outside commands differ (< got, > expected):"
    diff "$FL_WORK/tools-got.txt" "$FL_WORK/tools-expected.txt" | head -20
    FL_FAILED=1
  fi
  if [ "$1" = none ]; then
    fl_check "$1: no caspol without an assembly to unregister" "$(grep -c '^caspol.exe' "$log")" 0
    return
  fi
  fl_check "$1: caspol started once" "$(grep '^caspol.exe' "$log" | cut -f3)" \
    '"C:\windows\Microsoft.NET\Framework\v2.0.50727\caspol.exe" -security off'
  local last_reg first_asm at
  at=$(grep -n '^caspol.exe' "$log" | cut -d: -f1)
  last_reg=$(grep -n '^tregsvr.exe' "$log" | tail -n 1 | cut -d: -f1)
  first_asm=$(grep -n '^regasm.exe' "$log" | head -n 1 | cut -d: -f1)
  fl_check "$1: caspol done after RegSvr, before the first regasm" \
    "$([ -n "$at" ] && [ -n "$first_asm" ] && [ "$at" -gt "${last_reg:-0}" ] &&
      [ "$at" -lt "$first_asm" ] && echo yes)" yes
  fl_check "$1: no caspol process left" "$(fl_prefix_processes | grep -ci caspol)" 0
}

# fl_scripts_as_sets: a tool log with each script's commands sorted, the rest as it is. The
# program runs a script's commands side by side, so their order within the script is not
# fixed; the scripts themselves follow each other.
fl_scripts_as_sets() {
  perl -ne 'BEGIN { @run = (); $tool = "" }
    sub flush { print sort @run; @run = () }
    my ($t) = /^([^\t]*)/;
    if ($t =~ /^(gacutil|tregsvr|regasm)\.exe$/) { flush() if $t ne $tool; $tool = $t; push @run, $_ }
    else { flush(); $tool = ""; print }
    END { flush() }'
}

# The Wine processes of this prefix (its server among them), one command line each.
fl_prefix_processes() {
  local pid
  for pid in $(fl_prefix_pids "$WINEPREFIX"); do
    tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline"
    echo
  done
}
