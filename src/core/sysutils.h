// SPDX-License-Identifier: MIT
#pragma once

#include <QCollator>
#include <QString>
#include <QByteArray>
#include <exception>

// The error classes the component library raises. Every error meant for the user derives from
// Exception; the application object's dispatch point shows it in the error box (EAbort excepted).
class Exception : public std::exception
{
public:
    explicit Exception(const QString &message) : m_message(message), m_what(message.toUtf8()) {}
    ~Exception() override = default;

    const QString &Message() const { return m_message; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    QByteArray m_what;
};

// Raised to leave a handler silently: the dispatch point drops it without a message.
class EAbort : public Exception
{
public:
    EAbort() : Exception(QStringLiteral("Operation aborted")) {}
};

// A text that is no valid number.
class EConvertError : public Exception
{
public:
    using Exception::Exception;
};

// A folder or file the system cannot read or enter.
class EInOutError : public Exception
{
public:
    using Exception::Exception;
};

// Conversions. StrToInt takes an optional sign and decimal digits into a signed 32-bit integer;
// anything else, a value out of range and the empty text raise EConvertError with the message
// "'<text>' is not a valid integer value".
int StrToInt(const QString &S);
int StrToIntDef(const QString &S, int Default);

// Path helpers, with this platform's separator ('/'): the folder of a path (up to its last
// separator, which is dropped unless it is the path's first character or follows another
// separator), its name (what follows the last separator) and its extension (from the last '.' of
// the name to the end, dot included; empty when the name has no dot).
QString ExtractFileDir(const QString &FileName);
QString ExtractFileName(const QString &FileName);
QString ExtractFileExt(const QString &FileName);

// The platform's path separator.
QChar PathDelim();
// Does the character separate the parts of a path (Windows: also the drive colon)?
bool isPathDelimiter(QChar c);
// The path with a separator at its end (the empty path gives the separator alone).
QString IncludeTrailingPathDelimiter(const QString &S);

// The length of a text in bytes of the file-system encoding.
int fileSystemLength(const QString &text);

// Names are bytes. A name's bytes as a text and back, without loss: on Unix each byte that is no
// part of valid UTF-8 is kept as a lone surrogate (U+DC80 + the byte), so that a name read from a
// folder reaches the system calls exactly as it was read, and an alias + index + extension taken
// from it keeps the extension's bytes. Use these, never QFile::encodeName/decodeName, wherever a
// name goes to or comes from the system.
QString fromSystemName(const QByteArray &bytes);
QByteArray toSystemName(const QString &name);
// A name as the user sees it: the bytes kept by fromSystemName shown as replacement characters.
QString displayName(const QString &name);

// The order names are listed in: ascending, letter case ignored, in the user's locale, digits
// compared as characters.
QCollator nameCollator();

#ifdef Q_OS_WIN
// The system's message for a Windows error code, without the line break it ends with.
QString windowsErrorMessage(unsigned long code);
#endif

// Do two paths name the same folder? Letter case counts where the file system tells it apart.
bool samePath(const QString &a, const QString &b);
