// SPDX-License-Identifier: MIT
#pragma once

#include "platform/buttons.h"
#include "platform/dirctrls.h"
#include "platform/forms.h"

#include "ui_Unit3.h"

// The destination folder dialog: a drive box above a folder list, OK and Cancel. Its controls come
// from the stored description (Unit3.ui); the handlers are bound to their events in bindEvents().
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
