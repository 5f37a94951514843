// SPDX-License-Identifier: MIT
#include "testsupport.h"

#include "app/Unit1.h"
#include "app/Unit3.h"
#include "app/identity.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Builds the application with its two forms for a test and destroys it again. The arguments are
// static, so they outlive the application objects built on them.
static int s_argc = 1;
static char s_arg0[] = "quorvantel-test";
static char *s_argv[] = {s_arg0, nullptr};

AppUnderTest::AppUnderTest() : m_app(std::make_unique<TApplication>(s_argc, s_argv))
{
    // These are globals: values set by an earlier test would still be there.
    SelectedFile.clear();
    SelectedExt.clear();
    SourceDir.clear();
    DestDir.clear();
    CopyMode = false;
    applyIdentity();
    Application->Initialize();
    Application->SetTitle(u"Quorvantel"_s);
    // The first form created becomes the main form, so the order counts.
    Application->CreateForm(MainForm);
    Application->CreateForm(DirDialog);
}

AppUnderTest::~AppUnderTest()
{
    m_app.reset();
    MainForm = nullptr;
    DirDialog = nullptr;
}

bool AppUnderTest::showMain()
{
    MainForm->show();
    MainForm->activateWindow();
    return QTest::qWaitForWindowActive(MainForm);
}
