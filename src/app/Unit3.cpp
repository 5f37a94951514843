#include "Unit3.h"

TDirDialog *DirDialog = nullptr;

TDirDialog::TDirDialog()
{
    SetCaption(QStringLiteral("Save "));
    SetDialogBorder(298, 259);
    move(814, 233);
}
