// SPDX-License-Identifier: MIT
// Start-up: the application object, who the program is, its title, the two forms, the message loop.
#include "app/Unit1.h"
#include "app/Unit3.h"
#include "platform/application.h"
#include "app/identity.h"
#include "app/safeguards.h"

int main(int argc, char *argv[])
{
    TApplication application(argc, argv);
    installRunSafeguards();
    applyIdentity();
    return application.RunGuarded([] {
        Application->Initialize();
        Application->SetTitle(QStringLiteral("Quorvantel"));
        Application->CreateForm(MainForm);
        Application->CreateForm(DirDialog);
        Application->Run();
    });
}
