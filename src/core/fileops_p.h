// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <functional>

// Internal to the file operations: what the shared part (fileops.cpp) and the part for each
// system (fileops_unix.cpp, fileops_win.cpp) both use.
namespace FileOpsPrivate {

// The test hooks (FileOpsTesting); empty unless a test set them.
std::function<void(const QString &)> &beforePublish();
std::function<void(const QString &)> &nameReserved();
std::function<void(qint64)> &duringCopy();
std::function<void(const char *)> &beforeStep();
// Set: the runs start no thread of their own, as where the system gives none.
bool &threadsRefused();

// Splits a path into its folder and its last part; false when that part is no valid file name or
// the path holds a NUL (the system would cut the path there).
bool splitPath(const QString &path, QString &folder, QString &name);

// A name in a folder; an empty folder is the current one.
QString inFolder(const QString &folder, const QString &name);

// A name for a temporary copy: hidden (the file lists never show it), short, and never the name
// being published. The caller creates it exclusively, so an existing file of that name is never
// touched; another name is drawn then.
inline constexpr char TemporaryPrefix[] = ".qv-";
inline constexpr char TemporarySuffix[] = ".part";
inline constexpr int TemporaryDigits = 12;

QString temporaryName(const QString &target);

} // namespace FileOpsPrivate
