// SPDX-License-Identifier: MIT
#include "app/Unit3.h"

#include "app/Unit1.h"

// Keeps the drive box and the folder list in step, starting from DestDir on activation.
TDirDialog *DirDialog = nullptr;

TDirDialog::TDirDialog()
{
    setupUi(client());
    loadDesign();
    bindEvents();
}

void TDirDialog::bindEvents()
{
    OnActivate = [this](QObject *s) { FormActivate(s); };
    DriveComboBox1->OnChange = [this](QObject *s) { DriveComboBox1Change(s); };
}

void TDirDialog::FormActivate(QObject *)
{
    // The folder must be set first, because the next line reads the drive from the list.
    DirectoryListBox1->SetDirectory(DestDir);
    DriveComboBox1->SetDrive(DirectoryListBox1->Drive());
}

void TDirDialog::DriveComboBox1Change(QObject *)
{
    DirectoryListBox1->SetDrive(DriveComboBox1->Drive());
}
