// Start-up: the application object, its title, the two forms, the message loop.
#include "Unit1.h"
#include "Unit3.h"
#include "application.h"

#include <QGuiApplication>

int main(int argc, char *argv[])
{
    TApplication application(argc, argv);
    // Desktops match the window to its desktop entry (and on Wayland its app id) by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral(QV_APP_ID));
    return application.RunGuarded([] {
        Application->Initialize();
        Application->SetTitle(QStringLiteral("Quorvantel"));
        Application->CreateForm(MainForm);
        Application->CreateForm(DirDialog);
        Application->Run();
    });
}
