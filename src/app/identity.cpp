// SPDX-License-Identifier: MIT
#include "app/identity.h"

#include "version.h"

#include <QGuiApplication>
#include <QIcon>

void applyIdentity()
{
    QCoreApplication::setApplicationName(QStringLiteral(QV_EXECUTABLE));
    QCoreApplication::setApplicationVersion(QStringLiteral(QV_VERSION));
    QCoreApplication::setOrganizationName(QStringLiteral(QV_ORGANIZATION));
    // Desktops match the window to its desktop entry (and on Wayland its app id) by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral(QV_APP_ID));
    // Every size the launcher icon comes in, so that title bars, task bars and task switchers at
    // any scale pick a drawn picture instead of a scaled one.
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/res/icons/quorvantel-%1.png").arg(size), QSize(size, size));
    QGuiApplication::setWindowIcon(icon);
}
