#pragma once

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

// Path helpers, with this platform's separator ('/'): the folder of a path (a final separator
// dropped unless it is the root) and its extension (from the last '.' of the name, dot included).
QString ExtractFileDir(const QString &FileName);
QString ExtractFileExt(const QString &FileName);

// The platform's path separator.
QChar PathDelim();

// The length of a text in bytes of the file-system encoding.
int fileSystemLength(const QString &text);
