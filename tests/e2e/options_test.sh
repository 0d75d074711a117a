#!/usr/bin/env bash
# options_test.sh ARCH BIN FERNLIGHT WORKDIR
#
# The option panels worked through the real window: the select-all boxes, the Android
# box's hold on its folder controls, and the exit button.
set -u
. "$(dirname "$0")/lib.sh"
fl_e2e_program_begin "$@"

# Without IDEFixPackStartup.bpl the IDEFixPack box is disabled, which select-all must keep.
fl_sample --catalog --without Extra/Experts/IDEFixPack/IDEFixPackStartup.bpl || exit 1
w() { fl_winpath "$FL_WORK/$1"; }

fl_start_program \
  click CheckBoxAllFile dump "$(w delphi-off.txt)" \
  click CheckBoxAllFile click CheckBoxAllFileCB dump "$(w delphi-on-cb-off.txt)" \
  click CheckBoxAllOption dump "$(w options-off.txt)" \
  click CheckBoxAllOption dump "$(w options-on.txt)" \
  click CheckBoxGreenAndroid dump "$(w android-off.txt)"
fl_check "program started and worked" "$?" 0

d=$FL_WORK/delphi-off.txt
fl_check_box "$d" CheckBoxAllFile 1 1 0
fl_check "Delphi items cleared" "$(fl_field "$d" CheckListBoxFile checked)" 0000000000000
fl_check "C++Builder items kept" "$(fl_field "$d" CheckListBoxFileCB checked)" 111111

d=$FL_WORK/delphi-on-cb-off.txt
fl_check "Delphi items ticked again" "$(fl_field "$d" CheckListBoxFile checked)" 1111111111111
fl_check "C++Builder items cleared" "$(fl_field "$d" CheckListBoxFileCB checked)" 000000

d=$FL_WORK/options-off.txt
for b in CheckBoxExportCompiler CheckBoxCreateLink CheckBoxGreenAndroid; do
  fl_check_box "$d" $b 1 1 0
done
fl_check_box "$d" CheckBoxExportIDEFixPack 0 1 0
for b in EditJDKPath ButtonJDKPath EditSDKPath ButtonSDKPath EditNDKPath ButtonNDKPath; do
  fl_check "$b disabled with the Android box" "$(fl_field "$d" $b enabled)" 0
done
fl_check_box "$d" CheckBoxCheckAndroid 1 1 0

d=$FL_WORK/options-on.txt
for b in CheckBoxExportCompiler CheckBoxCreateLink CheckBoxGreenAndroid; do
  fl_check_box "$d" $b 1 1 1
done
fl_check_box "$d" CheckBoxExportIDEFixPack 0 1 0
fl_check "EditNDKPath enabled again" "$(fl_field "$d" EditNDKPath enabled)" 1

d=$FL_WORK/android-off.txt
fl_check_box "$d" CheckBoxGreenAndroid 1 1 0
fl_check "EditJDKPath disabled" "$(fl_field "$d" EditJDKPath enabled)" 0
fl_check_box "$d" CheckBoxAllOption 1 1 1

# The exit button ends the program.
fl_drive attach click ButtonExit wait-exit
fl_check "ButtonExit ends the program" "$?" 0

fl_e2e_result
