// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// The renaming engine and the main window's shared routines.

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
