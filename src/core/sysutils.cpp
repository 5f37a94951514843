#include "sysutils.h"

#include <QFile>
#include <limits>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

bool parseInt(const QString &s, int &value)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
        negative = s[i] == u'-';
        ++i;
    }
    if (i == s.size())
        return false;
    qint64 v = 0;
    for (; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        v = v * 10 + (c - u'0');
        if (v > qint64(std::numeric_limits<int>::max()) + 1)
            return false;
    }
    if (negative)
        v = -v;
    if (v > std::numeric_limits<int>::max() || v < std::numeric_limits<int>::min())
        return false;
    value = int(v);
    return true;
}

bool isDelimiter(QChar c)
{
#ifdef Q_OS_WIN
    return c == u'\\' || c == u'/' || c == u':';
#else
    return c == u'/';
#endif
}

qsizetype lastDelimiter(const QString &path)
{
    for (qsizetype i = path.size() - 1; i >= 0; --i)
        if (isDelimiter(path[i]))
            return i;
    return -1;
}

} // namespace

int StrToInt(const QString &S)
{
    int value = 0;
    if (!parseInt(S, value))
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(S));
    return value;
}

int StrToIntDef(const QString &S, int Default)
{
    int value = 0;
    return parseInt(S, value) ? value : Default;
}

QChar PathDelim()
{
#ifdef Q_OS_WIN
    return u'\\';
#else
    return u'/';
#endif
}

QString IncludeTrailingPathDelimiter(const QString &S)
{
    return S.endsWith(PathDelim()) ? S : S + PathDelim();
}

QString ExtractFileDir(const QString &FileName)
{
    const qsizetype last = lastDelimiter(FileName);
    if (last < 0)
        return QString();
    qsizetype end = last + 1; // up to and including the last delimiter
    // A final separator is dropped unless it is the first character or follows a drive colon or
    // another separator; a final drive colon stays.
    const QChar final = FileName[last];
    if (final != u':' && last > 0 && !isDelimiter(FileName[last - 1]))
        --end;
    return FileName.left(end);
}

QString ExtractFileName(const QString &FileName)
{
    return FileName.mid(lastDelimiter(FileName) + 1);
}

QString ExtractFileExt(const QString &FileName)
{
    const qsizetype last = lastDelimiter(FileName);
    const qsizetype dot = FileName.lastIndexOf(u'.');
    if (dot < 0 || dot < last)
        return QString();
    return FileName.mid(dot);
}

int fileSystemLength(const QString &text)
{
    return int(QFile::encodeName(text).size());
}

QCollator nameCollator()
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(false);
    return collator;
}

bool samePath(const QString &a, const QString &b)
{
#ifdef Q_OS_WIN
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
#else
    return a == b;
#endif
}

#ifdef Q_OS_WIN
QString windowsErrorMessage(unsigned long code)
{
    wchar_t *buffer = nullptr;
    const DWORD size = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                          FORMAT_MESSAGE_IGNORE_INSERTS,
                                      nullptr, code, 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    QString text = size ? QString::fromWCharArray(buffer, int(size)).trimmed()
                        : QStringLiteral("System error %1").arg(code);
    LocalFree(buffer);
    return text;
}
#endif
