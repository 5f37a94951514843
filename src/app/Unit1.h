// SPDX-License-Identifier: MIT
#pragma once

#include "platform/buttons.h"
#include "platform/filectrl.h"
#include "platform/forms.h"
#include "platform/opendialog.h"
#include "platform/stdctrls.h"

#include "ui_Unit1.h"

// The main window. Its controls come from the stored description (Unit1.ui); the handlers are
// bound to their events in one place, bindEvents().
//
// The controls whose names do not say what they are:
//   Edit1         the name field (the alias)        Edit2         the path line ("Source  " + folder)
//   Button1       Select File                       Button2       Apply Changes
//   Button3       Destination (copy mode)           BitBtn1       help (held down shows Memo1)
//   BitBtn2       Expel From the List               Memo1         the help panel
//   FileListBox1  the source list                   FileListBox2  the destination list
//   Label1        the status line ("Files: ...")    Label2        the status label (a run's outcome)
//   Label3        "Files to rename:"                Label4        "Destination Files:"
//   GroupBox1     Select Options (Select1, Select_all: the extension filter)
//   GroupBox2     Save Options (Save_ren, Save_new_F: the save mode; Button3)
//   GroupBox3     Initial Index (InitIndex, the initial-index field)
class TMainForm : public TForm, public Ui::TMainForm
{
    Q_OBJECT
public:
    TMainForm();

    TOpenDialog *OpenDialog1;

    void Button1Click(QObject *Sender);
    void FormResize(QObject *Sender);
    void Edit1Click(QObject *Sender);
    void FormActivate(QObject *Sender);
    void Select1Click(QObject *Sender);
    void Save_new_FClick(QObject *Sender);
    void Edit1Change(QObject *Sender);
    void Button2Click(QObject *Sender);
    void Button3Click(QObject *Sender);
    void BitBtn1MouseUp(QObject *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void BitBtn1MouseDown(QObject *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void BitBtn1KeyUp(QObject *Sender, int &Key, Qt::KeyboardModifiers Shift);
    void BitBtn1KeyDown(QObject *Sender, int &Key, Qt::KeyboardModifiers Shift);
    void FileListBox1Click(QObject *Sender);
    void FileListBox2Click(QObject *Sender);
    void BitBtn2Click(QObject *Sender);
    void InitIndexExit(QObject *Sender);
    void InitIndexKeyPress(QObject *Sender, QChar &Key);
    void FormDropFiles(QObject *Sender, const QStringList &Files);

private:
    void bindEvents();
};

extern TMainForm *MainForm;

// The selection state: the file last chosen with Select File and what derives from it.
extern QString SelectedFile;
extern QString SelectedExt;
extern QString SourceDir;
extern QString DestDir;
extern bool CopyMode;
