// Start-up: the application object, its title, the two forms, the message loop.
#include "Unit1.h"
#include "Unit3.h"
#include "application.h"

int main(int argc, char *argv[])
{
    TApplication application(argc, argv);
    return application.RunGuarded([] {
        Application->Initialize();
        Application->SetTitle(QStringLiteral("Quorvantel"));
        Application->CreateForm(MainForm);
        Application->CreateForm(DirDialog);
        Application->Run();
    });
}
