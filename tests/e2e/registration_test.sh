#!/usr/bin/env bash
# registration_test.sh ARCH BIN FERNLIGHT WORKDIR
#
# The registration by file kind, with the sample's real files (assemblies from the C#
# compiler, one strong-named; COM servers and plain libraries of both bitnesses from MinGW;
# type libraries from widl) and tools that do what the real ones do with them:
# - a clean green ends in success with no failed command, regasm never runs on a native
#   file, and each server is registered in the registry view of its own bitness (the
#   64-bit one through the system's 64-bit regsvr32, on 64-bit Windows only), each type
#   library in the system's type library list, each assembly by the regasm of its bitness;
# - ungreening unregisters exactly those again, with the same tools;
# - in the original mode, with one broken assembly: the strong-named assemblies go to the
#   assembly cache, the broken one is the one failure and is named in the log; ungreening
#   with one registered file gone reports it as missing and fails nothing.
set -u
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/green_lib.sh"
fl_e2e_program_begin "$@"

# Every file of the list, as an installation has them.
FL_SAMPLE_COMPONENTS=all
fl_green_setup || exit 1
sample=$FL_SW\\FernlightSample
log() { if [ "$1" = green ]; then fl_log_last 绿化; else fl_log_last 卸载; fi; }

# tools_on_kinds TOOL: the kinds of the files TOOL ran on, as in the tool log, one a line.
tools_on_kinds() {
  fl_kinds >"$FL_WORK/kinds.txt"
  grep "^$1	" "$FL_TOOL_LOG_FILE" | grep -o '"[^"]*"$' | tr -d '"' |
    awk -F'\t' 'NR == FNR { sub(/^.*\\/, "", $1); kind[tolower($1)] = $2; next }
      { n = $0; sub(/^.*\\/, "", n); print kind[tolower(n)] }' "$FL_WORK/kinds.txt" - | sort -u
}

# sample_keys DUMP: the keys the sample's components and tools made, in either view.
sample_keys() { grep -v $'\t' "$1" | grep -ci '^HKLM\\Software\\\(Wow6432Node\\\)\?FernlightSample '; }
# typelib N: whether the system lists the sample's type library N.
typelib() {
  fl_reg query "HKCR\\TypeLib\\{6F1E4C2A-0D6B-4C1E-9A57-2F3C4D5E6F0$1}" >/dev/null 2>&1 &&
    echo yes || echo no
}

# --- a clean green, then ungreen
fl_run_checked green ButtonGreen "$FL_GREEN_DONE" "$FL_GREEN_STEPS" register 1
fl_check "green: no command failed" "$(log green | grep -c '^  没有成功：')" 0
fl_check "green: the log ends in success" "$(log green | grep -c '^结果：成功。')" 1
fl_check "green: each command's line carries its exit code" "$(log green |
  grep -c 'regasm.exe" .* → 退出码 0')" "$(fl_registered 'strong|asm|asm64' | wc -l)"
fl_check "green: regasm only on assemblies" "$(tools_on_kinds regasm.exe | tr '\n' ' ')" \
  "$([ "$FL_ARCH" = 64 ] && echo 'asm asm64 strong ' || echo 'asm strong ')"
fl_check "green: tregsvr only on 32-bit servers and type libraries" \
  "$(tools_on_kinds tregsvr.exe | tr '\n' ' ')" "com32 tlb "
fl_check "green: no assembly cache in the first mode" "$(grep -c '^gacutil.exe' "$FL_TOOL_LOG_FILE")" 0
r=$FL_WORK/reg-green.txt
fl_check "green: the 32-bit servers in the 32-bit view" "$(fl_reg_has "$r" \
  "HKLM\\$sample Server bordbk280.dll") $(fl_reg_has "$r" "HKLM\\$sample Server stdvcl40.dll")" \
  "yes yes"
if [ "$FL_ARCH" = 64 ]; then
  fl_check "green: the 64-bit server in the 64-bit view" \
    "$(fl_reg_value "$r" 'HKLM\Software\FernlightSample Server midas.dll' Bits)" "dword:00000040"
  fl_check "green: the 64-bit assembly by the 64-bit regasm, in its view" "$(fl_reg_has "$r" \
    'HKLM\Software\FernlightSample Assembly Embarcadero.Studio.Modeling.UI.dll')" yes
else
  fl_check "green: the 64-bit server not registered on 32-bit Windows" "$(log green |
    grep -c '组件：bin64\\midas.dll：COM服务器（64位），不注册')" 1
fi
fl_check "green: assemblies registered" "$(fl_reg_has "$r" \
  "HKLM\\$sample Assembly Borland.Studio.ToolsAPI.dll") $(fl_reg_has "$r" \
  "HKLM\\$sample Assembly Embarcadero.Modeling.CORE.DLL")" "yes yes"
fl_check "green: type libraries listed by the system" "$(typelib 1) $(typelib 8)" "yes yes"
fl_check "green: plain libraries named with their reason" "$(log green |
  grep -c '组件：bin\\bccbrow.dll：普通库（没有导出DllRegisterServer），不注册')" 1

fl_run_checked ungreen ButtonUnGreen "$FL_UNGREEN_DONE" "$FL_UNGREEN_STEPS" unregister 0
r=$FL_WORK/reg-ungreen.txt
fl_check "ungreen: every registration gone, both views" "$(sample_keys "$r")" 0
fl_check "ungreen: type libraries no longer listed" "$(typelib 1) $(typelib 8)" "no no"

# --- the original mode, one broken assembly; then ungreening with a registered file gone
broken='bin\Embarcadero.Modeling.CORE.DLL'
fl_sample --catalog --windir "$WINEPREFIX/drive_c/windows" --broken-assembly "$broken" || exit 1
rm -f "$FL_TOOL_LOG_FILE"
fl_folder_no broken
fl_start_program timeout 600000 select-combo ComboBoxType 1 click ButtonGreen "${FL_NO[@]}" \
  message "$(fl_winpath "$FL_WORK/broken-msg.txt")" press OK close
fl_check "broken: clicked through" "$?" 0
strong=$(fl_registered strong | wc -l)
fl_check "broken: the strong-named assemblies into the cache" \
  "$(grep -c '^gacutil.exe.* /if ' "$FL_TOOL_LOG_FILE")" "$strong"
fl_check "broken: one failure, in the message" "$(grep -c \
  "其中有1项操作没有成功" "$FL_WORK/broken-msg.txt") $(grep -c '失败1个' "$FL_WORK/broken-msg.txt")" \
  "1 1"
fl_check "broken: named in the log with regasm's exit code" "$(log green | grep -c \
  "^  没有成功：RegAsm：.*\\\\Embarcadero.Modeling.CORE.DLL\"（退出码 100）")" 1
fl_check "broken: the log ends in the one failure" "$(log green | grep -c '^结果：成功，其中1项没有成功：')" 1
fl_snapshot=$FL_WORK/reg-broken.txt
fl_reg_snapshot "$fl_snapshot"
fl_check "broken: the other assemblies registered" "$(fl_reg_has "$fl_snapshot" \
  "HKLM\\$sample Assembly Embarcadero.Modeling.UML.DLL") $(fl_reg_has "$fl_snapshot" \
  "HKLM\\$sample GAC Borland.Studio.ToolsAPI")" "yes yes"

rm -f "$FL_ROOT/bin/stdvcl40.dll" "$FL_TOOL_LOG_FILE"
fl_click_through gone ButtonUnGreen
fl_check "gone: clicked through" "$?" 0
fl_check "gone: nothing failed, the file counted missing" "$(grep -c '缺少1个，失败0个' \
  "$FL_WORK/gone-msg.txt") $(grep -c '没有成功' "$FL_WORK/gone-msg.txt")" "1 0"
fl_check "gone: reported in the log" "$(log ungreen |
  grep -c '组件：bin\\stdvcl40.dll：由tregsvr32注册，文件已不存在，无法注销')" 1
fl_check "gone: out of the cache with the same tool" \
  "$(grep -c '^gacutil.exe.* /uf ' "$FL_TOOL_LOG_FILE")" "$strong"
fl_check "gone: the broken assembly, never registered, not unregistered" \
  "$(grep -c 'Embarcadero.Modeling.CORE.DLL' "$FL_TOOL_LOG_FILE")" 0
fl_reg_snapshot "$FL_WORK/reg-gone.txt"
fl_check "gone: what could be unregistered is gone, the file gone stays registered" \
  "$(sample_keys "$FL_WORK/reg-gone.txt") $(grep -cixF "HKLM\\$sample Server stdvcl40.dll" \
    "$FL_WORK/reg-gone.txt")" "1 1"

fl_e2e_result
