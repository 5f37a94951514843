// SPDX-License-Identifier: MIT
// Conversions and path helpers of the component library.
#include "core/sysutils.h"

#include <QTest>

#ifdef Q_OS_WIN
// Without the window functions: the component library has a MessageBeep of its own.
#define NOUSER
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

using namespace Qt::StringLiterals;

// Checks text-to-int conversion, the splitting of paths into folder, name and extension, and the
// handling of file names as system bytes. Qt Test runs each private slot as a test, and where a
// slot has a partner ending in _data, it calls that first and then runs the test once per row. A
// test reads its row through QFETCH, so the variable names and types there must match the columns
// the partner adds. The tests share no state and may run in any order. Path rows differ by
// platform, because the separators do.
class TestSysUtils : public QObject
{
    Q_OBJECT

private slots:
    void strToInt_data();
    void strToInt();
    void strToIntRefuses_data();
    void strToIntRefuses();
    void strToIntDef_data();
    void strToIntDef();
    void extractFileDir_data();
    void extractFileDir();
    void extractFileExt_data();
    void extractFileExt();
    void extractFileName_data();
    void extractFileName();
    void fileSystemLengthCountsBytes();
    void systemNamesRoundTrip_data();
    void systemNamesRoundTrip();
};

void TestSysUtils::strToInt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::newRow("digits") << u"42"_s << 42;
    QTest::newRow("leading zeros") << u"007"_s << 7;
    QTest::newRow("zero") << u"0"_s << 0;
    QTest::newRow("zeros") << u"000"_s << 0;
    QTest::newRow("minus") << u"-5"_s << -5;
    QTest::newRow("plus") << u"+12"_s << 12;
    QTest::newRow("minus zero") << u"-0"_s << 0;
    QTest::newRow("largest") << u"2147483647"_s << 2147483647;
    // Written as a subtraction because 2147483648 does not fit an int, so negating that literal
    // would give a wider type than the int column takes.
    QTest::newRow("smallest") << u"-2147483648"_s << int(-2147483647 - 1);
    // The limit is on the value, not on the number of characters.
    QTest::newRow("many leading zeros") << u"000000000000000000001"_s << 1;
}

void TestSysUtils::strToInt()
{
    QFETCH(QString, text);
    QFETCH(int, value);
    QCOMPARE(StrToInt(text), value);
    // No row has the value 99, so a wrongly used fallback shows up as a mismatch.
    QCOMPARE(StrToIntDef(text, 99), value);
}

void TestSysUtils::strToIntRefuses_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << u""_s;
    QTest::newRow("letters") << u"abc"_s;
    QTest::newRow("digits then letter") << u"12a"_s;
    QTest::newRow("sign alone") << u"-"_s;
    QTest::newRow("two signs") << u"+-1"_s;
    QTest::newRow("leading blank") << u" 1"_s;
    QTest::newRow("trailing blank") << u"1 "_s;
    QTest::newRow("inner blank") << u"1 2"_s;
    // In 32 bits this would wrap to -2147483648, so the overflow has to be noticed rather than
    // stored.
    QTest::newRow("one past largest") << u"2147483648"_s;
    QTest::newRow("one past smallest") << u"-2147483649"_s;
    QTest::newRow("far out of range") << u"99999999999999999999999"_s;
    QTest::newRow("decimal point") << u"1.5"_s;
    // Unicode classes this and the fullwidth form as decimal digits, yet just ASCII 0 to 9 may
    // count.
    QTest::newRow("arabic-indic digit") << QString::fromUtf8("\u0661");
    QTest::newRow("fullwidth digit") << QString::fromUtf8("\uFF11");
    // The text must reach the error message unchanged, even when it looks like a QString::arg
    // place marker.
    QTest::newRow("percent text") << u"%1"_s;
}

void TestSysUtils::strToIntRefuses()
{
    QFETCH(QString, text);
    try {
        StrToInt(text);
        // Reached when StrToInt returns normally; QFAIL records the failure and leaves the
        // function.
        QFAIL("no EConvertError raised");
    } catch (const EConvertError &e) {
        // The message quotes the input as given, blanks included: " 1" appears as ' 1'.
        QCOMPARE(e.Message(), u"'"_s + text + u"' is not a valid integer value"_s);
    }
    QCOMPARE(StrToIntDef(text, -77), -77);
}

void TestSysUtils::strToIntDef_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("fallback");
    QTest::addColumn<int>("expected");
    QTest::newRow("number beats fallback") << u"5"_s << 0 << 5;
    // A result of 0 must not be mistaken for a failed conversion, which would give 1 here.
    QTest::newRow("zero is a number") << u"0"_s << 1 << 0;
    QTest::newRow("empty gives fallback") << u""_s << 0 << 0;
    QTest::newRow("text gives fallback") << u"x1"_s << 3 << 3;
}

void TestSysUtils::strToIntDef()
{
    QFETCH(QString, text);
    QFETCH(int, fallback);
    QFETCH(int, expected);
    QCOMPARE(StrToIntDef(text, fallback), expected);
}

void TestSysUtils::extractFileDir_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("folder");
    // clang-format off
#ifdef Q_OS_WIN
    QTest::newRow("file in folder") << u"C:\\Photos\\a.jpg"_s << u"C:\\Photos"_s;
    // The root keeps its separator, since C: without it means the current folder of that drive.
    QTest::newRow("file in drive root") << u"C:\\a.jpg"_s << u"C:\\"_s;
    QTest::newRow("drive root itself") << u"C:\\"_s << u"C:\\"_s;
    // The colon ends the folder part and stays in it, as no backslash follows that could be cut.
    QTest::newRow("drive and name") << u"C:a.jpg"_s << u"C:"_s;
    QTest::newRow("drive alone") << u"C:"_s << u"C:"_s;
    QTest::newRow("deeper") << u"D:\\Fotos\\2024\\Juli\\a.jpg"_s << u"D:\\Fotos\\2024\\Juli"_s;
    QTest::newRow("network share") << u"\\\\server\\share\\a.jpg"_s << u"\\\\server\\share"_s;
    QTest::newRow("root of the current drive") << u"\\a.txt"_s << u"\\"_s;
    // The cut is made at the last separator, even with no name after it, so the result is the
    // folder itself and not its parent.
    QTest::newRow("final separator dropped") << u"C:\\Photos\\"_s << u"C:\\Photos"_s;
    // One separator is dropped only if an ordinary character stands before it. Here another
    // separator does, so both stay.
    QTest::newRow("separator after separator kept") << u"C:\\Photos\\\\a"_s << u"C:\\Photos\\\\"_s;
    QTest::newRow("forward slash also separates") << u"C:/Photos/a.jpg"_s << u"C:/Photos"_s;
    QTest::newRow("relative") << u"sub\\a"_s << u"sub"_s;
    QTest::newRow("multibyte names") << QString::fromUtf8("C:\\Fotos\\Ärger\\ß.jpg") << QString::fromUtf8("C:\\Fotos\\Ärger");
#else
    QTest::newRow("file in folder") << u"/home/u/Photos/a.jpg"_s << u"/home/u/Photos"_s;
    QTest::newRow("file in root") << u"/a.txt"_s << u"/"_s;
    QTest::newRow("root itself") << u"/"_s << u"/"_s;
    QTest::newRow("final separator dropped") << u"/home/u/"_s << u"/home/u"_s;
    // Same rule as for the root: the last slash follows another slash, so nothing is trimmed and
    // /home// remains.
    QTest::newRow("separator after separator kept") << u"/home//a"_s << u"/home//"_s;
    QTest::newRow("double leading separator") << u"//a"_s << u"//"_s;
    QTest::newRow("relative") << u"sub/a"_s << u"sub"_s;
    QTest::newRow("colon is no separator here") << u"c:/x:y/a"_s << u"c:/x:y"_s;
    // Were the backslash a separator, the cut would fall inside c\d and give /a\b/c.
    QTest::newRow("backslash is no separator here") << u"/a\\b/c\\d"_s << u"/a\\b"_s;
    QTest::newRow("multibyte names") << QString::fromUtf8("/fotos/Ärger/ß.jpg") << QString::fromUtf8("/fotos/Ärger");
#endif
    // Without a separator the folder is empty, not a dot for the current folder.
    QTest::newRow("bare name") << u"a.txt"_s << u""_s;
    QTest::newRow("empty") << u""_s << u""_s;
    // clang-format on
}

void TestSysUtils::extractFileDir()
{
    QFETCH(QString, path);
    QFETCH(QString, folder);
    QCOMPARE(ExtractFileDir(path), folder);
}

void TestSysUtils::extractFileExt_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("ext");
    // clang-format off
    QTest::newRow("plain") << u"/p/photo.jpg"_s << u".jpg"_s;
    QTest::newRow("letter case kept") << u"/p/PHOTO.JpG"_s << u".JpG"_s;
    QTest::newRow("last dot counts") << u"/p/archive.tar.gz"_s << u".gz"_s;
    QTest::newRow("no dot") << u"/p/README"_s << u""_s;
    // A name that begins with its only dot is all extension.
    QTest::newRow("leading dot") << u"/p/.profile"_s << u".profile"_s;
    QTest::newRow("final dot") << u"/p/name."_s << u"."_s;
    // The dot lies before the last separator, so it belongs to the folder and the name has no
    // extension.
    QTest::newRow("dot only in folder") << u"/p.d/README"_s << u""_s;
#ifdef Q_OS_WIN
    QTest::newRow("in a drive root") << u"C:\\a.jpg"_s << u".jpg"_s;
    QTest::newRow("drive and name") << u"C:a.JPG"_s << u".JPG"_s;
    QTest::newRow("dot only in a folder") << u"C:\\p.d\\README"_s << u""_s;
    // The colon bounds the search for a dot just as a slash does.
    QTest::newRow("dot before the drive colon") << u"x.y:README"_s << u""_s;
    QTest::newRow("leading dot after backslash") << u"C:\\Photos\\.profile"_s << u".profile"_s;
#endif
    QTest::newRow("bare name") << u"a.b"_s << u".b"_s;
    QTest::newRow("empty") << u""_s << u""_s;
    // clang-format on
}

void TestSysUtils::extractFileExt()
{
    QFETCH(QString, path);
    QFETCH(QString, ext);
    QCOMPARE(ExtractFileExt(path), ext);
}

void TestSysUtils::extractFileName_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    // clang-format off
    QTest::newRow("in folder") << u"/p/a.jpg"_s << u"a.jpg"_s;
    QTest::newRow("bare") << u"a.jpg"_s << u"a.jpg"_s;
    // Nothing follows the last separator, so the name is empty rather than p.
    QTest::newRow("final separator") << u"/p/"_s << u""_s;
    QTest::newRow("dot dot") << u"/p/.."_s << u".."_s;
#ifdef Q_OS_WIN
    QTest::newRow("after backslash") << u"C:\\Photos\\a.jpg"_s << u"a.jpg"_s;
    QTest::newRow("after drive colon") << u"C:a.jpg"_s << u"a.jpg"_s;
#endif
    // clang-format on
}

void TestSysUtils::extractFileName()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    QCOMPARE(ExtractFileName(path), name);
}

void TestSysUtils::fileSystemLengthCountsBytes()
{
    QCOMPARE(fileSystemLength(u"abc"_s), 3);
    QCOMPARE(fileSystemLength(QString()), 0);
#ifdef Q_OS_WIN
    // Bytes of the ANSI code page: one each in the western one.
    if (GetACP() != 1252)
        QSKIP("the ANSI code page here is not 1252");
    QCOMPARE(fileSystemLength(QString::fromUtf8("é")), 1);
    QCOMPARE(fileSystemLength(QString::fromUtf8("€")), 1);
    // Nine characters give nine bytes here; UTF-8 would need ten, because Ä takes two.
    QCOMPARE(fileSystemLength(QString::fromUtf8("Ärger.jpg")), 9);
    // The values below are UTF-8 lengths and do not hold for the ANSI code page.
    return;
#endif
    QCOMPARE(fileSystemLength(QString::fromUtf8("é")), 2);
    QCOMPARE(fileSystemLength(QString::fromUtf8("€")), 3);
    // One character outside the basic plane: two UTF-16 units in the QString, four bytes in UTF-8.
    QCOMPARE(fileSystemLength(QString::fromUtf8("😀")), 4);
    QCOMPARE(fileSystemLength(QString()), 0);
}

void TestSysUtils::systemNamesRoundTrip_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("extension");
    // Stands in the expected text once for each byte that cannot be decoded.
    const QString r(QChar::ReplacementCharacter);
    QTest::newRow("ascii") << QByteArray("a.jpg") << u"a.jpg"_s << u".jpg"_s;
    QTest::newRow("utf-8") << QByteArray("\xc3\xa4\xf0\x9f\x98\x80.jpg") << QString::fromUtf8("ä😀.jpg")
                           << u".jpg"_s;
    QTest::newRow("latin-1 byte") << QByteArray("caf\xe9.jpg") << (u"caf"_s + r + u".jpg"_s) << u".jpg"_s;
    QTest::newRow("latin-1 extension")
        << QByteArray("a.j\xe9g") << (u"a.j"_s + r + u"g"_s) << (u".j"_s + r + u"g"_s);
    // These two bytes begin the three-byte form of €. Each becomes its own replacement character,
    // not one for the pair.
    QTest::newRow("cut sequence at the end") << QByteArray("a\xe2\x82") << (u"a"_s + r + r) << QString();
    // A lax decoder would read these bytes as a slash and so put a path separator into a name.
    QTest::newRow("overlong slash") << QByteArray("a\xc0\xaf") << (u"a"_s + r + r) << QString();
    // The three bytes would encode U+D800, a lone surrogate, which UTF-8 forbids; the x after them
    // still decodes.
    QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80x") << (r + r + r + u"x"_s) << QString();
    // Would decode to U+110000, one past the last code point.
    QTest::newRow("above U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << (r + r + r + r) << QString();
}

// A name's bytes survive the way through a text and back, and the text shows what can be shown.
void TestSysUtils::systemNamesRoundTrip()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    QFETCH(QString, extension);
#ifdef Q_OS_WIN
    QSKIP("names are UTF-16 on Windows");
#endif
    const QString name = fromSystemName(bytes);
    // Holds for undecodable bytes too, so the text must carry them in a form that can be turned
    // back.
    QCOMPARE(toSystemName(name), bytes);
    QCOMPARE(displayName(name), shown);
    // Counts the original bytes, not the replacement characters shown: the name with the latin-1
    // byte has length 8.
    QCOMPARE(fileSystemLength(name), int(bytes.size()));
    // An alias + index + the name's own extension keeps the extension's bytes.
    const QString ext = ExtractFileExt(name);
    // The extension is cut from the name itself, not from its displayed form, where the original
    // bytes are already lost.
    QCOMPARE(displayName(ext), extension);
    // For the latin-1 extension the dot is at index 1, so the new name must end in the four bytes
    // from there on. Without a dot lastIndexOf gives -1, mid starts at the end, and the empty
    // suffix matches.
    QVERIFY(toSystemName(u"Trip001"_s + ext)
                .endsWith(bytes.mid(bytes.lastIndexOf('.') < 0 ? bytes.size() : bytes.lastIndexOf('.'))));
}

// Generates a main without an application object, so the functions tested here have to work
// without one. The moc output is included below because the class with Q_OBJECT is declared in a
// source file, not a header.
QTEST_APPLESS_MAIN(TestSysUtils)
#include "tst_sysutils.moc"
