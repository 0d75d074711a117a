#!/usr/bin/env bash
# ungreen_test.sh ARCH BIN FERNLIGHT WORKDIR
#
# Greens the sample installation through the real window, then ungreens it, and checks
# that the registry keys, associations, shortcuts, fonts, libraries and the public styles
# folder are gone, the twenty configuration files are back to their as-shipped bytes, the
# outside commands ran in unregister mode and no temporary file is left. (That a second
# ungreening refuses and changes nothing is proven on the lived-in prefix, lived_in_test.sh.)
#
# In the 32-bit prefix the residue report (residue.sh) compares the whole prefix before
# greening with the prefix after green and ungreen, against residue-expected.txt. In the
# 64-bit prefix the checks are those that depend on bitness.
set -u
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/green_lib.sh"
fl_e2e_program_begin "$@"

fl_green_setup || exit 1
win=$WINEPREFIX/drive_c/windows
public=$WINEPREFIX/drive_c/users/Public/Documents/Embarcadero/Studio/22.0
sw=$FL_SW
libs=("$FL_LIB32/gds32.dll" "$FL_LIB32/ibxml.dll")
[ -n "$FL_LIB64" ] && libs+=("$FL_LIB64/ibclient64.dll" "$FL_LIB64/ibxml64.dll")
residue=$FL_E2E_HERE/residue.sh
[ "$FL_ARCH" = 32 ] && bash "$residue" snapshot "$WINEPREFIX" "$FL_WORK/before"
shipped=$FL_WORK/shipped
cp -a "$FL_ROOT" "$shipped"
fonts=$(cd "$FL_ROOT/Extra/Fonts" && ls -- *.ttf)

fl_run_checked green ButtonGreen "$FL_GREEN_DONE" "$FL_GREEN_STEPS" register 1
# Premises: greening put everything there that ungreening must take away.
fl_check "premise: greened" "$(fl_reg_has "$FL_WORK/reg-green.txt" \
  "HKLM\\$sw\\Embarcadero\\BDS\\22.0") $(ls "${libs[@]}" 2>/dev/null | wc -l) $(
  find "$(fl_desktop)" -name '*.lnk' | wc -l) $([ -d "$public/Styles" ] && echo styles)" \
  "yes ${#libs[@]} 6 styles"

# ungreen_once N MESSAGE STEPS MODE: one ungreen run with the checks that hold after every
# run (MODE: the tools' commands, unregister, or none when nothing is left to unregister).
ungreen_once() {
  local n=$1
  fl_run_checked "ungreen$n" ButtonUnGreen "$2" "$3" "$4" 0
  fl_check "ungreen $n: asked first, No the default" "$(head -n1 "$FL_WORK/ungreen$n-question.txt") $(
    cat "$FL_WORK/ungreen$n-buttons.txt")" 'caption="Fernlight 1.1" icon=question 6 7*'
  local r=$FL_WORK/reg-ungreen$n.txt k left=""
  for k in "HKLM\\$sw\\Embarcadero\\BDS\\22.0" "HKLM\\$sw\\Embarcadero\\FireDAC" \
           "HKLM\\$sw\\Embarcadero\\InterBase" "HKLM\\Software\\Embarcadero\\InterBase" \
           "HKLM\\$sw\\Embarcadero\\Borland Shared" 'HKLM\Software\Eclipse Adoptium' \
           'HKLM\System\CurrentControlSet\Services\IBG_gds_db' \
           'HKLM\System\CurrentControlSet\Services\IBS_gds_db'; do
    [ "$(fl_reg_under "$r" "$k")" = 0 ] || left+=" $k"
  done
  fl_check "ungreen $n: product, FireDAC, InterBase, JDK keys gone" "${left# }" ""
  left=$(grep -ciE '^HKLM\\Software\\Classes\\(\.(bdsdeploy|bdsgroup|bdsproj|config|dfm|dpk|dpkw|dpr|dproj|fmx|groupproj|lfm|pas|c|cbproj|cpp|h|hpp|rc)|BDS\.[A-Za-z]+)$' "$r")
  fl_check "ungreen $n: associations gone" "$left" 0
  fl_check "ungreen $n: font and locale values gone" "$(grep -cE \
    '^HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts	(Cascadia|FiraCode|Hack|JetBrainsMono|Monoid|Roboto|SourceCodePro)' \
    "$r") $(grep -ciE "^HKLM\\\\$sw\\\\Embarcadero\\\\Locales	" "$r")" "0 0"
  fl_check_gone "ungreen $n: libraries gone" "${libs[@]}"
  local f fl=()
  for f in $fonts; do fl+=("$win/Fonts/$f"); done
  fl_check_gone "ungreen $n: fonts gone" "${fl[@]}"
  fl_check_gone "ungreen $n: public IDE folder gone" "$public"
  fl_check "ungreen $n: shortcuts gone" "$(find "$(fl_desktop)" -name '*.lnk' | wc -l)" 0
  # The twenty files are back as shipped: equal to the reference copies.
  local org=$FL_ROOT/Extra/ConfigOrg c
  for c in "${FL_CFGS[@]}"; do
    fl_check_file_same "ungreen $n: bin\\$c.cfg as shipped" "$FL_ROOT/bin/$c.cfg" "$org/$c.cfg"
  done
  fl_check_file_same "ungreen $n: bin\\rsvars.bat as shipped" "$FL_ROOT/bin/rsvars.bat" \
    "$org/rsvars.bat"
  fl_check_file_same "ungreen $n: dbxconnections.ini as shipped" \
    "$FL_ROOT/Extra/dbExpress/dbxconnections.ini" "$shipped/Extra/dbExpress/dbxconnections.ini"
  fl_check_file_same "ungreen $n: FDConnectionDefs.ini as shipped" \
    "$FL_ROOT/Extra/FireDAC/FDConnectionDefs.ini" "$shipped/Extra/FireDAC/FDConnectionDefs.ini"
}

ungreen_once 1 "$FL_UNGREEN_DONE" "$FL_UNGREEN_STEPS" unregister
if [ "$FL_ARCH" = 32 ]; then
  bash "$residue" snapshot "$WINEPREFIX" "$FL_WORK/after"
  bash "$residue" diff "$FL_WORK/before" "$FL_WORK/after" >"$FL_WORK/residue.txt"
  if bash "$residue" check "$FL_WORK/residue.txt" "$FL_E2E_HERE/residue-expected.txt" \
    >"$FL_WORK/residue-check.txt"; then
    echo "ok    residue as documented ($(wc -l <"$FL_WORK/residue.txt") lines)"
  else
    echo "FAIL  residue differs from residue-expected.txt:"
    sed 's/^/      /' "$FL_WORK/residue-check.txt"
    FL_FAILED=1
  fi
fi

fl_e2e_result
