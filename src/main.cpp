// Start-up: the application object, who the program is, its title, the two forms, the message loop.
#include "Unit1.h"
#include "Unit3.h"
#include "application.h"
#include "identity.h"
#include "safeguards.h"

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
