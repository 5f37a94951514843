// SPDX-License-Identifier: MIT
// The floor of the start-up benchmark under Wine: a Qt window of the main window's size and
// nothing else, built and packed like the program.
#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare Qt window"));
    window.resize(611, 390);
    window.show();
    return QApplication::exec();
}
