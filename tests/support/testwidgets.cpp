#include "testwidgets.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QPushButton>
#include <QWindow>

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
