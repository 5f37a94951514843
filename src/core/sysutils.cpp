// SPDX-License-Identifier: MIT
#include "core/sysutils.h"

#include <QFile>
#include <limits>

namespace {

// Parses integers, takes paths apart, and converts file names between text and the bytes the
// system uses. Both integer functions rest on one parser and differ only in how they answer a
// failure; the path functions find their cut from the last delimiter. Outside Windows the two name
// conversions are a matched pair: decoding keeps each byte that is not valid UTF-8 as a lone
// surrogate, and encoding turns that surrogate back into the same byte. A change to one side must
// be made to the other. The text made for display gives up that round trip.
bool parseInt(const QString &s, int &value)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
        negative = s[i] == u'-';
        ++i;
    }
    // Refuses the empty text and a sign with no digits after it.
    if (i == s.size())
        return false;
    qint64 v = 0;
    for (; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        v = v * 10 + (c - u'0');
        // One above the maximum passes here so that "-2147483648" can be read; without its minus,
        // the range check below refuses it. Stopping at this bound also keeps v far too small to
        // overflow 64 bits at the next digit.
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
    // The default also answers for a number out of range, not just for text that is no number.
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
    // "/a/b" gives "/a", while "/a" gives "/" and "a//b" keeps "a//".
    if (final != u':' && last > 0 && !isPathDelimiter(FileName[last - 1]))
        --end;
    return FileName.left(end);
}

QString ExtractFileName(const QString &FileName)
{
    // With no delimiter the index is -1, so mid(0) returns the whole text.
    return FileName.mid(lastDelimiter(FileName) + 1);
}

QString ExtractFileExt(const QString &FileName)
{
    const qsizetype last = lastDelimiter(FileName);
    const qsizetype dot = FileName.lastIndexOf(u'.');
    // A dot before the last delimiter belongs to a folder: "/a.b/c" has its dot at 2 and its
    // delimiter at 4, so the extension is empty.
    if (dot < 0 || dot < last)
        return QString();
    return FileName.mid(dot);
}

int fileSystemLength(const QString &text)
{
    return int(toSystemName(text).size());
}

#ifdef Q_OS_WIN
QString fromSystemName(const QByteArray &bytes)
{
    return QFile::decodeName(bytes);
}

QByteArray toSystemName(const QString &name)
{
    return QFile::encodeName(name);
}
#else
namespace {
constexpr char16_t EscapedByte = 0xDC00; // + a byte >= 0x80 that is no part of valid UTF-8

// The length of the valid UTF-8 sequence at p (at most n bytes), 0 when there is none: no
// overlong forms, no encoded surrogates, nothing above U+10FFFF.
int validSequence(const unsigned char *p, qsizetype n, char32_t &code)
{
    // Read before n is looked at, so the caller must pass at least one byte.
    const unsigned char b = p[0];
    int len;
    char32_t min;
    if (b < 0x80) {
        code = b;
        return 1;
    }
    if ((b & 0xE0) == 0xC0) {
        len = 2;
        min = 0x80;
        code = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
        len = 3;
        min = 0x800;
        code = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
        len = 4;
        min = 0x10000;
        code = b & 0x07;
    } else {
        return 0;
    }
    if (n < len)
        return 0;
    for (int i = 1; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (p[i] & 0x3F);
    }
    // The smallest value for each length catches overlong forms: C0 80 decodes to 0, below 0x80.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return len;
}
} // namespace

QString fromSystemName(const QByteArray &bytes)
{
    QString name;
    name.reserve(bytes.size());
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        char32_t code = 0;
        const int len = validSequence(p + i, n - i, code);
        if (len == 0) {
            // Only one byte is consumed, so decoding resumes right after it: E9 41 becomes U+DCE9
            // and then "A". Valid sequences never decode to surrogates, so the kept byte cannot be
            // confused with a real character.
            name.append(QChar(char16_t(EscapedByte + p[i])));
            ++i;
            continue;
        }
        if (code < 0x10000) {
            name.append(QChar(char16_t(code)));
        } else {
            name.append(QChar(QChar::highSurrogate(code)));
            name.append(QChar(QChar::lowSurrogate(code)));
        }
        i += len;
    }
    return name;
}

QByteArray toSystemName(const QString &name)
{
    QByteArray bytes;
    bytes.reserve(name.size());
    const qsizetype n = name.size();
    const auto put = [&](char32_t code) {
        if (code < 0x80) {
            bytes.append(char(code));
        } else if (code < 0x800) {
            bytes.append(char(0xC0 | (code >> 6)));
            bytes.append(char(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            bytes.append(char(0xE0 | (code >> 12)));
            bytes.append(char(0x80 | ((code >> 6) & 0x3F)));
            bytes.append(char(0x80 | (code & 0x3F)));
        } else {
            bytes.append(char(0xF0 | (code >> 18)));
            bytes.append(char(0x80 | ((code >> 12) & 0x3F)));
            bytes.append(char(0x80 | ((code >> 6) & 0x3F)));
            bytes.append(char(0x80 | (code & 0x3F)));
        }
    };
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = name.at(i).unicode();
        if (c >= EscapedByte + 0x80 && c <= EscapedByte + 0xFF) {
            bytes.append(char(c - EscapedByte));
        } else if (QChar::isHighSurrogate(c) && i + 1 < n &&
                   QChar::isLowSurrogate(name.at(i + 1).unicode())) {
            put(QChar::surrogateToUcs4(c, name.at(i + 1).unicode()));
            // Skips the low half, which may itself lie in the escape range: U+1F4C4 is D83D DCC4,
            // and DCC4 read alone would add a stray byte C4.
            ++i;
        } else if (QChar::isSurrogate(c)) {
            put(0xFFFD); // a stray surrogate no name read from a folder holds
        } else {
            put(c);
        }
    }
    return bytes;
}
#endif

// For display only: once replaced, the original bytes cannot be recovered, so the result must not
// be used to open a file.
QString displayName(const QString &name)
{
    QString shown = name;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QChar c = shown.at(i);
        if (c.isHighSurrogate() && i + 1 < shown.size() && shown.at(i + 1).isLowSurrogate())
            ++i; // a pair: one character beyond the first plane
        else if (c.isSurrogate())
            shown[i] = QChar(QChar::ReplacementCharacter);
    }
    return shown;
}

QCollator nameCollator()
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Digits compare one by one, so "a10" comes before "a2".
    collator.setNumericMode(false);
    return collator;
}
