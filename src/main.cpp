// Start-up: the application object, its title, the two forms, the message loop.
#include "Unit1.h"
#include "Unit3.h"
#include "application.h"
#include "sysutils.h"

int main(int argc, char *argv[])
{
    TApplication application(argc, argv);
    try {
        Application->Initialize();
        Application->SetTitle(QStringLiteral("Quorvantel"));
        Application->CreateForm(MainForm);
        Application->CreateForm(DirDialog);
        Application->Run();
    } catch (const Exception &E) {
        Application->ShowException(E);
    } catch (...) {
        // Whatever else was thrown is shown as an error without text.
        try {
            throw Exception(QString());
        } catch (const Exception &E) {
            Application->ShowException(E);
        }
    }
    return 0;
}
