// SPDX-License-Identifier: MIT
#pragma once

#include "platform/buttons.h"
#include "platform/dirctrls.h"
#include "platform/forms.h"

#include "ui_Unit3.h"

// The destination folder dialog ("Save "): a drive box above a folder list, OK and Cancel. Its
// controls come from the stored description (Unit3.ui); the handlers are bound to their events in
// bindEvents().
//
// The controls:
//   DriveComboBox1     the drive box                 DirectoryListBox1  the folder list
//   BitBtn1            OK                            BitBtn2            Cancel
//
// Its handlers:
//   FormActivate          opens the folder list on DestDir (Unit1.h); the drive box follows it
//   DriveComboBox1Change  the folder list moves to the drive chosen
//
// DirDialog, the one instance, is made at start-up (main.cpp, Application->CreateForm) and shown
// modally by TMainForm::Button3Click (Destination), which takes DirectoryListBox1's folder as
// DestDir on OK and leaves DestDir as it was on Cancel or the close box.
class TDirDialog : public TForm, public Ui::TDirDialog
{
    Q_OBJECT
public:
    TDirDialog();

    void FormActivate(QObject *Sender);
    void DriveComboBox1Change(QObject *Sender);

private:
    void bindEvents();
};

extern TDirDialog *DirDialog;
