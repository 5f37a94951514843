// SPDX-License-Identifier: MIT
#pragma once

#include "platform/events.h"

#include <QList>
#include <QMessageBox>
#include <QString>
#include <functional>

// Message boxes. Every box the program shows goes through one replaceable presenter, so tests can
// script the answer and record what was asked; without one the real Qt box is shown.

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel };
using TMsgDlgButtons = QList<TMsgDlgBtn>;

struct MessageBoxButton {
    QString caption; // with its "&" accelerator
    int result;
};

struct MessageBoxRequest {
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QList<MessageBoxButton> buttons;
    int defaultResult = mrNone; // pressed by Enter
    int escapeResult = mrNone;  // pressed by Escape; mrNone: Escape does nothing
    int closeResult = mrCancel; // what closing the box with its close box gives
};

using MessageBoxPresenter = std::function<int(const MessageBoxRequest &)>;

// Installs a presenter (an empty one restores the real box) and returns the previous one.
MessageBoxPresenter setMessageBoxPresenter(MessageBoxPresenter presenter);

// Shows the box: application-modal, centred on the screen. Returns the result of the button
// pressed, or closeResult when the box was closed.
int showMessageBox(const MessageBoxRequest &request);

// The real Qt box, bypassing any presenter (tests use it to prove the real path).
int execRealMessageBox(const MessageBoxRequest &request);

// Title of the box for a type: "Warning", "Error", "Information", "Confirm".
QString msgDlgTitle(TMsgDlgType type);

int MessageDlg(const QString &Msg, TMsgDlgType DlgType, const TMsgDlgButtons &Buttons, int HelpCtx);

// The system beep. The hook, when set, replaces the sound (tests count beeps with it).
using BeepHook = std::function<void(unsigned type)>;
BeepHook setBeepHook(BeepHook hook);
void MessageBeep(unsigned type);
