// SPDX-License-Identifier: MIT
#include "core/sysutils.h"

#include <windows.h>

// Accepts three characters as path delimiters but adds only the backslash, ignores letter case
// between paths and turns system error codes into text.
bool isPathDelimiter(QChar c)
{
    return c == u'\\' || c == u'/' || c == u':';
}

QChar PathDelim()
{
    return u'\\';
}

// Windows file systems do not tell letter case apart.
bool samePath(const QString &a, const QString &b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

QString windowsErrorMessage(unsigned long code)
{
    wchar_t *buffer = nullptr;
    const DWORD size = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                          FORMAT_MESSAGE_IGNORE_INSERTS,
                                      nullptr, code, 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    QString text = size ? QString::fromWCharArray(buffer, int(size)).trimmed()
                        : QStringLiteral("System error %1").arg(code);
    // FormatMessageW allocated the buffer, so it is freed once text holds a copy; after a failure
    // it is null, which LocalFree accepts.
    LocalFree(buffer);
    return text;
}
