#pragma once

// Helpers on real files for suites of every layer; they need Qt Core alone.
#include <QByteArray>
#include <QString>
#include <QStringList>

// Creates a file with some content; returns false on failure.
bool writeFile(const QString &path, const QByteArray &content = QByteArray("x"));
QByteArray readFile(const QString &path);
// The names in a folder (hidden ones too), sorted.
QStringList namesIn(const QString &folder);
