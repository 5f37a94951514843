// Conversions and path helpers of the component library.
#include "sysutils.h"

#include <QTest>

#ifdef Q_OS_WIN
// Without the window functions: the component library has a MessageBeep of its own.
#define NOUSER
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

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
};

void TestSysUtils::strToInt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::newRow("digits") << "42" << 42;
    QTest::newRow("leading zeros") << "007" << 7;
    QTest::newRow("zero") << "0" << 0;
    QTest::newRow("zeros") << "000" << 0;
    QTest::newRow("minus") << "-5" << -5;
    QTest::newRow("plus") << "+12" << 12;
    QTest::newRow("minus zero") << "-0" << 0;
    QTest::newRow("largest") << "2147483647" << 2147483647;
    QTest::newRow("smallest") << "-2147483648" << int(-2147483647 - 1);
    QTest::newRow("many leading zeros") << "000000000000000000001" << 1;
}

void TestSysUtils::strToInt()
{
    QFETCH(QString, text);
    QFETCH(int, value);
    QCOMPARE(StrToInt(text), value);
    QCOMPARE(StrToIntDef(text, 99), value);
}

void TestSysUtils::strToIntRefuses_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("letters") << "abc";
    QTest::newRow("digits then letter") << "12a";
    QTest::newRow("sign alone") << "-";
    QTest::newRow("two signs") << "+-1";
    QTest::newRow("leading blank") << " 1";
    QTest::newRow("trailing blank") << "1 ";
    QTest::newRow("inner blank") << "1 2";
    QTest::newRow("one past largest") << "2147483648";
    QTest::newRow("one past smallest") << "-2147483649";
    QTest::newRow("far out of range") << "99999999999999999999999";
    QTest::newRow("decimal point") << "1.5";
    QTest::newRow("arabic-indic digit") << QString::fromUtf8("\u0661");
    QTest::newRow("fullwidth digit") << QString::fromUtf8("\uFF11");
    QTest::newRow("percent text") << "%1";
}

void TestSysUtils::strToIntRefuses()
{
    QFETCH(QString, text);
    try {
        StrToInt(text);
        QFAIL("no EConvertError raised");
    } catch (const EConvertError &e) {
        QCOMPARE(e.Message(), QStringLiteral("'") + text + QStringLiteral("' is not a valid integer value"));
    }
    QCOMPARE(StrToIntDef(text, -77), -77);
}

void TestSysUtils::strToIntDef_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("fallback");
    QTest::addColumn<int>("expected");
    QTest::newRow("number beats fallback") << "5" << 0 << 5;
    QTest::newRow("zero is a number") << "0" << 1 << 0;
    QTest::newRow("empty gives fallback") << "" << 0 << 0;
    QTest::newRow("text gives fallback") << "x1" << 3 << 3;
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
    QTest::newRow("file in folder") << "C:\\Photos\\a.jpg" << "C:\\Photos";
    QTest::newRow("file in drive root") << "C:\\a.jpg" << "C:\\";
    QTest::newRow("drive root itself") << "C:\\" << "C:\\";
    QTest::newRow("drive and name") << "C:a.jpg" << "C:";
    QTest::newRow("drive alone") << "C:" << "C:";
    QTest::newRow("deeper") << "D:\\Fotos\\2024\\Juli\\a.jpg" << "D:\\Fotos\\2024\\Juli";
    QTest::newRow("network share") << "\\\\server\\share\\a.jpg" << "\\\\server\\share";
    QTest::newRow("root of the current drive") << "\\a.txt" << "\\";
    QTest::newRow("final separator dropped") << "C:\\Photos\\" << "C:\\Photos";
    QTest::newRow("separator after separator kept") << "C:\\Photos\\\\a" << "C:\\Photos\\\\";
    QTest::newRow("forward slash also separates") << "C:/Photos/a.jpg" << "C:/Photos";
    QTest::newRow("relative") << "sub\\a" << "sub";
    QTest::newRow("multibyte names") << QString::fromUtf8("C:\\Fotos\\Ärger\\ß.jpg") << QString::fromUtf8("C:\\Fotos\\Ärger");
#else
    QTest::newRow("file in folder") << "/home/u/Photos/a.jpg" << "/home/u/Photos";
    QTest::newRow("file in root") << "/a.txt" << "/";
    QTest::newRow("root itself") << "/" << "/";
    QTest::newRow("final separator dropped") << "/home/u/" << "/home/u";
    QTest::newRow("separator after separator kept") << "/home//a" << "/home//";
    QTest::newRow("double leading separator") << "//a" << "//";
    QTest::newRow("relative") << "sub/a" << "sub";
    QTest::newRow("colon is no separator here") << "c:/x:y/a" << "c:/x:y";
    QTest::newRow("backslash is no separator here") << "/a\\b/c\\d" << "/a\\b";
    QTest::newRow("multibyte names") << QString::fromUtf8("/fotos/Ärger/ß.jpg") << QString::fromUtf8("/fotos/Ärger");
#endif
    QTest::newRow("bare name") << "a.txt" << "";
    QTest::newRow("empty") << "" << "";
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
    QTest::newRow("plain") << "/p/photo.jpg" << ".jpg";
    QTest::newRow("letter case kept") << "/p/PHOTO.JpG" << ".JpG";
    QTest::newRow("last dot counts") << "/p/archive.tar.gz" << ".gz";
    QTest::newRow("no dot") << "/p/README" << "";
    QTest::newRow("leading dot") << "/p/.profile" << ".profile";
    QTest::newRow("final dot") << "/p/name." << ".";
    QTest::newRow("dot only in folder") << "/p.d/README" << "";
#ifdef Q_OS_WIN
    QTest::newRow("in a drive root") << "C:\\a.jpg" << ".jpg";
    QTest::newRow("drive and name") << "C:a.JPG" << ".JPG";
    QTest::newRow("dot only in a folder") << "C:\\p.d\\README" << "";
    QTest::newRow("dot before the drive colon") << "x.y:README" << "";
    QTest::newRow("leading dot after backslash") << "C:\\Photos\\.profile" << ".profile";
#endif
    QTest::newRow("bare name") << "a.b" << ".b";
    QTest::newRow("empty") << "" << "";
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
    QTest::newRow("in folder") << "/p/a.jpg" << "a.jpg";
    QTest::newRow("bare") << "a.jpg" << "a.jpg";
    QTest::newRow("final separator") << "/p/" << "";
    QTest::newRow("dot dot") << "/p/.." << "..";
#ifdef Q_OS_WIN
    QTest::newRow("after backslash") << "C:\\Photos\\a.jpg" << "a.jpg";
    QTest::newRow("after drive colon") << "C:a.jpg" << "a.jpg";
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
    QCOMPARE(fileSystemLength(QStringLiteral("abc")), 3);
    QCOMPARE(fileSystemLength(QString()), 0);
#ifdef Q_OS_WIN
    // Bytes of the ANSI code page: one each in the western one.
    if (GetACP() != 1252)
        QSKIP("the ANSI code page here is not 1252");
    QCOMPARE(fileSystemLength(QString::fromUtf8("é")), 1);
    QCOMPARE(fileSystemLength(QString::fromUtf8("€")), 1);
    QCOMPARE(fileSystemLength(QString::fromUtf8("Ärger.jpg")), 9);
    return;
#endif
    QCOMPARE(fileSystemLength(QString::fromUtf8("é")), 2);
    QCOMPARE(fileSystemLength(QString::fromUtf8("€")), 3);
    QCOMPARE(fileSystemLength(QString::fromUtf8("😀")), 4);
    QCOMPARE(fileSystemLength(QString()), 0);
}

QTEST_APPLESS_MAIN(TestSysUtils)
#include "tst_sysutils.moc"
