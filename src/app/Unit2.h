// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// The renaming engine and the main window's shared routines. Everything here works on the main
// window's controls (MainForm) and the selection state of Unit1.h; nothing has a window of its own.
//
// The runs, called by TMainForm::Button2Click inside its LongRun (the window painted, its input
// discarded), which re-reads the lists afterwards:
//   RenameFiles(FileName)        new names in place, in FileName's folder, for the source list's
//                                entries in order; asks whether to go on after a failed step
//   CopyAndRenameFiles(FileName, copies under the new names into DestFolder; asks before a taken
//     DestFolder)                name is replaced and whether to go on after a failed copy
//   Both take the first MaxFilesPerRun entries (core/runlimits.h), leave "Action completed" or
//   "Renaming Incomplete" in Label2, and refuse a folder + alias too long for the new names.
//
// The index counter, set and stepped by the runs:
//   LoadInitialIndex()   IndexHundreds/Tens/Units from the initial-index field, which goes back
//                        to "001"
//   NextIndexText()      IndexText = the counter as digits ("001", past 999 "1000"), then one up
//
// The main window's shared routines, called by its handlers (Unit1.cpp):
//   RefreshFileList(Folder, Which)  lists Folder in the source list (Which 0) or the destination
//                                   list (1) under the extension filter, then WriteStatusLine;
//                                   Button1Click, Button2Click, Select1Click, Save_new_FClick
//   WriteStatusLine()               Label1 from the source list; also Button1Click, BitBtn2Click
//   EnableSaveOptions(),            the save options, Label2 and Apply Changes on or off (Button3
//     DisableSaveOptions()          too, in copy mode); FormActivate, Button1Click, BitBtn2Click,
//                                   Edit1Change
//
// State, written by the runs step by step: WorkDir (the source folder), CurrentExt (the extension
// of the file in hand), NewPath (its new path). Nothing else in the program reads them.

// The index counter.
extern int IndexHundreds;
extern int IndexTens;
extern int IndexUnits;
extern QString IndexText;

// The engine strings, written by the runs.
extern QString WorkDir;
extern QString CurrentExt;
extern QString NewPath;

void LoadInitialIndex();
void NextIndexText();

void RenameFiles(const QString &FileName);
void CopyAndRenameFiles(const QString &FileName, const QString &DestFolder);

void RefreshFileList(const QString &Folder, int Which);
// The status line: the source list's count and mask.
void WriteStatusLine();

void EnableSaveOptions();
void DisableSaveOptions();
