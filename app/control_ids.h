// Control IDs of the main window. They are stable: the e2e driver finds controls by them.
#pragma once

namespace fl::ids {

enum : int {
  // Bottom row
  ButtonGreen = 1001,
  ButtonUnGreen = 1002,
  ButtonBackup = 1003,
  ButtonRestore = 1004,
  ButtonHelp = 1005,
  ButtonExit = 1006,
  Label8 = 1007,
  ComboBoxRestore = 1008,
  ProgressBar = 1009,

  // Delphi file associations
  GroupBoxFile = 1100,
  CheckListBoxFile = 1101,
  CheckBoxAllFile = 1102,

  // Green options
  GroupBoxOption = 1200,
  CheckBoxGreenAndroid = 1201,
  CheckBoxHelp = 1202,
  Label2 = 1203,
  CheckBoxExportIDEFixPack = 1204,
  CheckBoxExportCompiler = 1205,
  CheckBoxCreateLink = 1206,
  CheckBoxBDE = 1207,
  CheckBoxGreenCB = 1208,
  Label3 = 1209,
  EditRegOwner = 1210,
  Label4 = 1211,
  EditRegCompany = 1212,
  Label1 = 1213,
  ComboBoxType = 1214,
  Label6 = 1215,
  Label5 = 1216,
  Label7 = 1217,
  CheckBoxAllOption = 1218,

  // Android options
  GroupBoxAndoid = 1300,
  Label9 = 1301,
  EditJDKPath = 1302,
  ButtonJDKPath = 1303,
  Label10 = 1304,
  EditSDKPath = 1305,
  ButtonSDKPath = 1306,
  Label11 = 1307,
  EditNDKPath = 1308,
  ButtonNDKPath = 1309,
  LabelAndroidInfo = 1310,
  CheckBoxCheckAndroid = 1311,

  // C++Builder file associations
  GroupBoxFileCB = 1400,
  CheckListBoxFileCB = 1401,
  CheckBoxAllFileCB = 1402,

  // Backup options
  GroupBoxBackup = 1500,
  CheckBoxAllBackup = 1501,
  CheckBoxBackupSystemVar = 1502,
  // The version boxes take the IDs of their rows in kVersions (system/versions.h), from 1510
  // on.
};

}  // namespace fl::ids
