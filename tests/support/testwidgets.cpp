// SPDX-License-Identifier: MIT
#include "testwidgets.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWindow>

using namespace Qt::StringLiterals;

// Puts scripted answers in place of message boxes and the open dialog, counts beeps, and drives
// real dialogs by input and events. Each scripted helper installs a hook that captures the helper
// itself and keeps the previous hook, which its destructor puts back; helpers of one kind must
// therefore be destroyed in reverse order of creation.
ScriptedMessages::ScriptedMessages()
{
    m_previous = setMessageBoxPresenter([this](const MessageBoxRequest &r) {
        m_asked.append(r);
        // After answer({7, 6}) the boxes get 7, then 6, then mrOk.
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

void typeAndEnter(QDialog *openDialog, const QString &text)
{
    auto *edit = openDialog->findChild<QLineEdit *>(u"fileNameEdit"_s);
    edit->setText(text);
    QTest::keyClick(edit, Qt::Key_Return);
}

RealMessageBoxDriver::RealMessageBoxDriver(const std::function<void(QMessageBox *)> &act)
    : RealModalDriver<QMessageBox>([this, act](QMessageBox *box) {
          // Records first, as the act may close the box. This runs from the timer, by when the
          // members it fills have been constructed.
          record(box);
          act(box);
      })
{}

void RealMessageBoxDriver::record(QMessageBox *box)
{
    title = box->windowTitle();
    text = box->text();
    icon = box->icon();
    for (QAbstractButton *b : box->buttons())
        buttons.append(b->text());
    if (QPushButton *d = box->defaultButton())
        defaultButton = d->text();
    modality = box->windowModality();
    centre = box->frameGeometry().center();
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
    // sendEvent delivers the close before it returns, so the event can live on the stack.
    QCoreApplication::sendEvent(box->windowHandle(), &close);
}
