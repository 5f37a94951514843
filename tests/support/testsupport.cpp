#include "testsupport.h"

#include "Unit1.h"
#include "Unit3.h"
#include "identity.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QWindow>

using namespace Qt::StringLiterals;

ScriptedMessages::ScriptedMessages()
{
    m_previous = setMessageBoxPresenter([this](const MessageBoxRequest &r) {
        m_asked.append(r);
        return m_answers.isEmpty() ? int(mrOk) : m_answers.takeFirst();
    });
}

ScriptedMessages::~ScriptedMessages()
{
    setMessageBoxPresenter(std::move(m_previous));
}

BeepCounter::BeepCounter()
{
    m_previous = setBeepHook([this](unsigned type) {
        ++m_count;
        m_types.append(type);
    });
}

BeepCounter::~BeepCounter()
{
    setBeepHook(std::move(m_previous));
}

ScriptedOpenDialog::ScriptedOpenDialog()
{
    m_previous = TOpenDialog::setPresenter([this](const TOpenDialog &d) {
        m_startedFrom.append(d.FileName());
        return m_answers.isEmpty() ? QString() : m_answers.takeFirst();
    });
}

ScriptedOpenDialog::~ScriptedOpenDialog()
{
    TOpenDialog::setPresenter(std::move(m_previous));
}

static int s_argc = 1;
static char s_arg0[] = "quorvantel-test";
static char *s_argv[] = {s_arg0, nullptr};

AppUnderTest::AppUnderTest() : m_app(std::make_unique<TApplication>(s_argc, s_argv))
{
    SelectedFile.clear();
    SelectedExt.clear();
    SourceDir.clear();
    DestDir.clear();
    CopyMode = false;
    applyIdentity();
    Application->Initialize();
    Application->SetTitle(u"Quorvantel"_s);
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

RealMessageBoxDriver::RealMessageBoxDriver(std::function<void(QMessageBox *)> act) : m_act(std::move(act))
{
    m_timer.setInterval(5);
    connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
    m_timer.start();
}

void RealMessageBoxDriver::poll()
{
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    // Act only once the box is the active window: before that a shortcut such as Alt+N would be
    // dropped and the box would wait forever.
    if (!box || !box->isVisible() || !box->isActiveWindow())
        return;
    m_timer.stop();
    found = true;
    title = box->windowTitle();
    text = box->text();
    icon = box->icon();
    for (QAbstractButton *b : box->buttons())
        buttons.append(b->text());
    if (QPushButton *d = box->defaultButton())
        defaultButton = d->text();
    modality = box->windowModality();
    centre = box->frameGeometry().center();
    m_act(box);
}

QAbstractButton *RealMessageBoxDriver::button(QMessageBox *box, const QString &text)
{
    for (QAbstractButton *b : box->buttons())
        if (b->text() == text)
            return b;
    return nullptr;
}

void RealMessageBoxDriver::closeByFrame(QMessageBox *box)
{
    QCloseEvent close;
    QCoreApplication::sendEvent(box->windowHandle(), &close);
}
