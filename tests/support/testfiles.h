// SPDX-License-Identifier: MIT
#pragma once

// Helpers on real files for suites of every layer; they need Qt Core alone.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include "core/volumes.h"

// Creates a file with some content; returns false on failure.
bool writeFile(const QString &path, const QByteArray &content = QByteArray("x"));
QByteArray readFile(const QString &path);
// The names in a folder (hidden ones too), sorted.
QStringList namesIn(const QString &folder);
// Entries of the given names in a folder: a name ending in "/" a folder, any other a file.
bool makeEntries(const QString &folder, const QStringList &names);
// A volume whose drive is its root.
Volume testVolume(const QString &root, Volume::Kind kind, const QString &name = QString());
// Moves a folder's modification time an hour ahead of the clock: until it changes again, its
// times are not settled, so every reading of it goes to the disk whatever the machine's speed.
// (Windows reads every folder from the disk anyway.)
bool keepUnsettled(const QString &folder);
