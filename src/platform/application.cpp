// SPDX-License-Identifier: MIT
#include "platform/application.h"

#include "platform/dialogs.h"
#include "platform/forms.h"
#include "platform/workers.h"

#include <QFont>

#include <cstdio>
#include <cstdlib>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

TApplication *Application = nullptr;

namespace {

// While Qt's application object is built, Qt's messages are held back: without a display Qt ends
// the program with advice to reinstall it and an abort, where one plain line and status 1 say
// what is wrong. Once the object stands, the held messages go out as usual.
struct HeldMessage {
    QtMsgType type;
    QByteArray category;
    QString text;
};
std::vector<HeldMessage> g_heldMessages;
QtMessageHandler g_passMessagesOn = nullptr;

void passOn(QtMsgType type, const QByteArray &category, const QString &text)
{
    const QMessageLogContext context(nullptr, 0, nullptr, category.constData());
    if (g_passMessagesOn)
        g_passMessagesOn(type, context, text);
    else
        std::fprintf(stderr, "%s\n", qPrintable(text));
}

void holdStartMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type != QtFatalMsg) {
        g_heldMessages.push_back({type, QByteArray(context.category), text});
        return;
    }
    // The platform could not reach a display, or there is none to reach.
    bool noSession = qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    for (const HeldMessage &held : g_heldMessages)
        noSession = noSession || held.text.contains(QLatin1String("connect to display")) ||
                    held.text.contains(QLatin1String("wl_display"));
    if (noSession) {
        std::fputs("quorvantel: no graphical session found: start it from a desktop, or under xvfb-run\n",
                   stderr);
    } else {
        // Another reason (a broken installation): Qt's own words, without the abort.
        for (const HeldMessage &held : g_heldMessages)
            passOn(held.type, held.category, held.text);
        passOn(QtCriticalMsg, QByteArray(context.category), text);
    }
    std::fflush(stderr);
    // Qt is half built: end here, running none of its clean-ups.
    std::_Exit(1);
}

} // namespace

TApplication::TApplication(int &argc, char **argv)
{
#ifdef __GLIBC__
    // A big folder's names are held in a few big blocks, read on other threads, and held twice
    // while a list changes from one reading to the next. With fixed thresholds such blocks come
    // straight from the system and go straight back, and the heaps of those threads give back
    // what passes the mark; left to adapt, the allocator keeps them after the first is freed.
    mallopt(M_TRIM_THRESHOLD, 4 << 20);
#endif
#ifndef Q_OS_WIN
    // Qt's own dialogs, never the desktop's: they follow our presenters and behave alike everywhere.
    // On Windows the open dialog is the system's, the one dialog Qt would take from it there; the
    // attribute would silently put Qt's widget dialog in its place.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
#endif
    if (QApplication *existing = qobject_cast<QApplication *>(QCoreApplication::instance())) {
        Q_UNUSED(existing); // tests create their own QApplication
    } else {
        g_passMessagesOn = qInstallMessageHandler(holdStartMessage);
        m_qt = std::make_unique<QApplication>(argc, argv);
        qInstallMessageHandler(g_passMessagesOn);
        for (const HeldMessage &held : g_heldMessages)
            passOn(held.type, held.category, held.text);
        g_heldMessages.clear();
    }
    Workers::holdPaintingThread();
    Application = this;
}

TApplication::~TApplication()
{
    for (auto it = m_forms.rbegin(); it != m_forms.rend(); ++it)
        delete *it;
    m_forms.clear();
    if (Application == this)
        Application = nullptr;
}

void TApplication::Initialize()
{
#ifdef Q_OS_WIN
    // The forms ask for the narrow Windows sans, a bitmap font Qt does not draw; Windows has its
    // TrueType twin, Wine the Linux stand-in from the host's fonts.
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Liberation Sans")});
    // The font the system names for message boxes and dialogs, and so Qt's default font, can be
    // the alias "MS Shell Dlg" (Wine names it), which only the system's own font mapping
    // resolves: Qt finds no face of that name and draws with the first family it knows, often a
    // serif. The faces Windows maps the aliases to, then the sans faces Wine finds on its host.
    const QStringList sans = {QStringLiteral("Tahoma"),      QStringLiteral("Microsoft Sans Serif"),
                              QStringLiteral("Segoe UI"),    QStringLiteral("Liberation Sans"),
                              QStringLiteral("DejaVu Sans"), QStringLiteral("Arial")};
    QFont::insertSubstitutions(QStringLiteral("MS Shell Dlg"), sans);
    QFont::insertSubstitutions(QStringLiteral("MS Shell Dlg 2"), sans);
#else
    // The forms ask for the narrow Windows sans; Liberation Sans has its metrics.
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
    // The dialogs use the desktop's font, "Sans Serif" where no desktop names one. Where few fonts
    // are installed, the system's choice for that name can be a monospaced one (with Liberation
    // alone it is Liberation Mono); these are proportional.
    for (const char *generic : {"Sans Serif", "sans-serif", "Sans"})
        QFont::insertSubstitutions(QLatin1String(generic),
                                   {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
#endif
    // The main form decides when the program ends, not the last window that closes.
    QGuiApplication::setQuitOnLastWindowClosed(false);
}

void TApplication::SetTitle(const QString &title)
{
    // Kept here, not as Qt's display name, which Qt would append to every window title.
    m_title = title;
}

void TApplication::adoptForm(TForm *form)
{
    m_forms.push_back(form);
    if (!m_mainForm)
        m_mainForm = form;
}

void TApplication::Run()
{
    if (!m_mainForm)
        return;
    m_terminated = false;
    m_mainForm->setVisible(true);
    // Ask for the keyboard focus as a program started by the user gets it; where no window
    // manager hands it out, nobody else would, and the first activation would never come.
    m_mainForm->activateWindow();
    if (!m_terminated)
        QApplication::exec();
}

void TApplication::Terminate()
{
    m_terminated = true;
    QCoreApplication::quit();
}

QString TApplication::errorBoxText(const QString &message)
{
    QString text = message;
    if (!text.isEmpty() && text.back().unicode() > u'.')
        text += u'.';
    return text;
}

void TApplication::ShowException(const Exception &E)
{
    MessageBoxRequest r;
    r.caption = m_title;
    r.text = errorBoxText(E.Message());
    r.icon = QMessageBox::Critical;
    r.buttons = {{QStringLiteral("OK"), mrOk}};
    r.defaultResult = mrOk;
    r.escapeResult = mrOk;
    r.closeResult = mrOk;
    showMessageBox(r);
}

void TApplication::HandleException(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const EAbort &) {
    } catch (const Exception &e) {
        ShowException(e);
    } catch (const std::exception &e) {
        ShowException(Exception(QString::fromLocal8Bit(e.what())));
    } catch (...) {
        ShowException(Exception(QString()));
    }
}

int TApplication::RunGuarded(const std::function<void()> &body) noexcept
{
    try {
        body();
    } catch (const Exception &E) {
        ShowException(E);
    } catch (...) {
        // Whatever else was thrown is shown as an error without text.
        try {
            throw Exception(QString());
        } catch (const Exception &E) {
            ShowException(E);
        }
    }
    return 0;
}
