// SPDX-License-Identifier: MIT
#pragma once

#include <QChar>
#include <QObject>
#include <QStringList>
#include <functional>

// Event types of the component library. A handler is bound to a control by assigning one of these
// members; the control calls it through the application's dispatch point for a user's action and
// directly, nested inside the caller, when code changes a property.
using TNotifyEvent = std::function<void(QObject *Sender)>;
using TKeyPressEvent = std::function<void(QObject *Sender, QChar &Key)>;
using TKeyEvent = std::function<void(QObject *Sender, int &Key, Qt::KeyboardModifiers Shift)>;
using TDropFilesEvent = std::function<void(QObject *Sender, const QStringList &Files)>;
using TMouseEvent =
    std::function<void(QObject *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)>;

// Modal results, as the message boxes and modal forms return them (the values are the ones the
// window's handlers compare with: Yes is 6, No is 7, closing a box gives Cancel, 2).
enum : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrYes = 6,
    mrNo = 7,
};
