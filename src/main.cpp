// SPDX-License-Identifier: MIT
// Start-up: the application object, who the program is, its title, the two forms, the message loop.
#include "app/Unit1.h"
#include "app/Unit3.h"
#include "platform/application.h"
#include "app/identity.h"
#include "app/safeguards.h"

#include <cstdio>
#include <string>

int main(int argc, char *argv[])
{
    // With too few open files the window system's libraries end the program later, in the middle
    // of the user's work; it is said here, once, before any window.
    std::string why;
    if (!enoughDescriptors(&why)) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 1;
    }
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
