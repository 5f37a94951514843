// Start-up: the application object, who the program is, its title, the two forms, the message loop.
#include "Unit1.h"
#include "Unit3.h"
#include "application.h"
#include "identity.h"

#include <csignal>

int main(int argc, char *argv[])
{
#ifdef SIGXFSZ
    // A file larger than the size limit is one failed copy, not the end of the program.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    TApplication application(argc, argv);
    applyIdentity();
    return application.RunGuarded([] {
        Application->Initialize();
        Application->SetTitle(QStringLiteral("Quorvantel"));
        Application->CreateForm(MainForm);
        Application->CreateForm(DirDialog);
        Application->Run();
    });
}
