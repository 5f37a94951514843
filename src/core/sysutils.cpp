// SPDX-License-Identifier: MIT
#include "core/sysutils.h"

#include <QFile>
#include <limits>

namespace {

// Parses integers, splits paths and sets the order of names. StrToInt and StrToIntDef share
// parseInt, which writes value only on success; the Extract functions cut at lastDelimiter, whose
// -1 makes the whole text the name. Which characters delimit is left to isPathDelimiter, defined
// per platform.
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
        // Stopping here keeps v from overflowing on long input, yet lets 2147483648 through, which
        // is in range once negated.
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

qsizetype lastDelimiter(const QString &path)
{
    for (qsizetype i = path.size() - 1; i >= 0; --i)
        if (isPathDelimiter(path[i]))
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
    // With "/" as delimiter, "/usr/bin" has last 4 and gives "/usr"; "/usr" gives "/"; "a//b"
    // gives "a//".
    if (final != u':' && last > 0 && !isPathDelimiter(FileName[last - 1]))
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
    // A dot before the last delimiter belongs to a folder: "a.b/c" has dot 1 and last 3, so no
    // extension.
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
    // Digits compare as characters, so "a10" sorts before "a2".
    collator.setNumericMode(false);
    return collator;
}
