#include "application.h"

#include "dialogs.h"
#include "forms.h"

#include <QFont>

TApplication *Application = nullptr;

TApplication::TApplication(int &argc, char **argv)
{
    // Qt's own dialogs, never the desktop's: they follow our presenters and behave alike everywhere.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    if (QApplication *existing = qobject_cast<QApplication *>(QCoreApplication::instance())) {
        Q_UNUSED(existing); // tests create their own QApplication
    } else {
        m_qt = std::make_unique<QApplication>(argc, argv);
    }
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
