#pragma once

#include "forms.h"

// The destination folder dialog.
class TDirDialog : public TForm
{
    Q_OBJECT
public:
    TDirDialog();
};

extern TDirDialog *DirDialog;
