// SPDX-License-Identifier: MIT
// The names of a listing: which names a mask chooses and the order they are listed in.
#include "core/filenames.h"
#include "core/sysutils.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// The names as a list shows them under the mask, in the default locale.
QStringList listed(const QStringList &names, const QString &mask)
{
    // QChar is one UTF-16 unit, as char16_t is, so the cast only changes the pointer's type;
    // size() counts those same units.
    FileNames raw;
    for (const QString &n : names)
        raw.append(reinterpret_cast<const char16_t *>(n.constData()), n.size());
    // Made anew on each call, so it follows the default locale that order() has just set.
    // Filtering and sorting share the one collator.
    const QCollator collator = nameCollator();
    Listing listing = filterNames(raw, MaskMatcher(mask), collator);
    sortNames(listing, collator);
    return listing.names.toList();
}

// A name read from a folder, from its bytes.
QString bytes(const char *name)
{
    return fromSystemName(QByteArray(name));
}

} // namespace

// Qt Test runs each test once per row of the function of the same name with _data added.
class TestFileNames : public QObject
{
    Q_OBJECT

private slots:
    // Runs after each row. The default locale belongs to the whole process, so without this the
    // last one set by order() would carry over into later tests.
    void cleanup() { QLocale::setDefault(QLocale::system()); }

    void masks_data();
    void masks();
    void maskFindsNothing_data();
    void maskFindsNothing();
    void order_data();
    void order();
};

void TestFileNames::masks_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QStringList>("expected");

    const QStringList some{u"a.txt"_s, u"b.TXT"_s, u"README"_s, u"c.jpg"_s, u"d.tar.gz"_s};
    QTest::newRow("*.* also names without a dot")
        << some << "*.*" << QStringList{u"a.txt"_s, u"b.TXT"_s, u"c.jpg"_s, u"d.tar.gz"_s, u"README"_s};
    QTest::newRow("* every name") << some << "*"
                                  << QStringList{u"a.txt"_s, u"b.TXT"_s, u"c.jpg"_s, u"d.tar.gz"_s,
                                                 u"README"_s};
    QTest::newRow(". nothing") << some << "." << QStringList{};
    QTest::newRow("extension, case ignored") << some << "*.txt" << QStringList{u"a.txt"_s, u"b.TXT"_s};
    QTest::newRow("upper-case mask") << some << "*.TXT" << QStringList{u"a.txt"_s, u"b.TXT"_s};
    QTest::newRow("last extension only") << some << "*.gz" << QStringList{u"d.tar.gz"_s};
    QTest::newRow("; list") << some << "*.jpg;*.txt" << QStringList{u"a.txt"_s, u"b.TXT"_s, u"c.jpg"_s};
    QTest::newRow("two patterns, listed twice")
        << some << "*.txt;a*" << QStringList{u"a.txt"_s, u"a.txt"_s, u"b.TXT"_s};
    QTest::newRow("*.* and * together") << QStringList{u"x"_s} << "*.*;*" << QStringList{u"x"_s, u"x"_s};
    QTest::newRow("whole name, case ignored") << some << "readme" << QStringList{u"README"_s};
    QTest::newRow("star inside") << QStringList{u"abc.txt"_s, u"ac.txt"_s, u"abd.txt"_s, u"xac.txt"_s}
                                 << "a*c.txt" << QStringList{u"abc.txt"_s, u"ac.txt"_s};
    QTest::newRow("several stars") << QStringList{u"a-b-c"_s, u"a-c"_s, u"abc"_s, u"a-b"_s} << "a*-*c"
                                   << QStringList{u"a-b-c"_s, u"a-c"_s};
    QTest::newRow("trailing stars match nothing too")
        << QStringList{u"a"_s, u"ab"_s, u"ba"_s} << "a**" << QStringList{u"a"_s, u"ab"_s};
    QTest::newRow("a star after a letter, the name that letter alone")
        << QStringList{u"a"_s, u"b"_s} << "a*" << QStringList{u"a"_s};
    // Also where no file name can hold "?": as a mask it still matches only itself.
    QTest::newRow("? is no wildcard")
        << QStringList{u"a.?"_s, u"a.x"_s, u"a.b"_s} << "*.?" << QStringList{u"a.?"_s};
    QTest::newRow("[ is no wildcard")
        << QStringList{u"x.[1]"_s, u"x.1"_s} << "*.[1]" << QStringList{u"x.[1]"_s};
    QTest::newRow("letters beyond ASCII, case ignored")
        << QStringList{u"Ärger.JPG"_s, u"ärger.png"_s, u"Ohm.jpg"_s} << "ä*.jpg"
        << QStringList{u"Ärger.JPG"_s};
    QTest::newRow("extension beyond ASCII")
        << QStringList{u"a.ÄÖ"_s, u"b.äö"_s, u"c.ao"_s} << "*.äÖ" << QStringList{u"a.ÄÖ"_s, u"b.äö"_s};
#ifndef Q_OS_WIN // names are UTF-16 there: a name holds no stray bytes
    // A byte that is no UTF-8 matches only itself: not another such byte, not the character the
    // byte stands for in Latin-1, not a replacement character (all of which would fold alike).
    const QStringList stray{bytes("a.j\xe9g"), bytes("b.J\xe9G"), bytes("c.j\xe8g"),
                            u"d.jég"_s,        u"e.j\uFFFDg"_s,   bytes("f.j\xc3g")};
    QTest::newRow("stray byte in the extension")
        << stray << bytes("*.j\xe9g") << QStringList{bytes("a.j\xe9g"), bytes("b.J\xe9G")};
    QTest::newRow("extension beyond ASCII, not its Latin-1 byte")
        << stray << u"*.JÉG"_s << QStringList{u"d.jég"_s};
    QTest::newRow("a lead byte alone is not the character it starts")
        << stray << bytes("*.j\xc3g") << QStringList{bytes("f.j\xc3g")};
    QTest::newRow("stray bytes listed by *.*") << QStringList{bytes("b\xff"), bytes("caf\xe9")} << "*.*"
                                               << QStringList{bytes("b\xff"), bytes("caf\xe9")};
    QTest::newRow("case of the letters around a stray byte ignored")
        << QStringList{bytes("\xc9T\xc9.TXT"), bytes("\xc9t\xe9.txt")} << bytes("\xc9t\xc9*")
        << QStringList{bytes("\xc9T\xc9.TXT")};
#endif
}

void TestFileNames::masks()
{
    QFETCH(QStringList, files);
    QFETCH(QString, mask);
    QFETCH(QStringList, expected);
    // Compares element by element, so a wrong order or a missing duplicate fails as well.
    QCOMPARE(listed(files, mask), expected);
}

// Listed names never start with "."; a mask that can only match such names needs no reading.
void TestFileNames::maskFindsNothing_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<bool>("findsNothing");

    QTest::newRow("empty") << "" << true;
    QTest::newRow(".") << "." << true;
    QTest::newRow("hidden names only") << ".*;.profile" << true;
    // One pattern that can match is enough for false, even beside one that cannot.
    QTest::newRow("one pattern that can match") << ".*;*.txt" << false;
    QTest::newRow("*.*") << "*.*" << false;
    // The dot comes after the star here, so a listed name such as "a.hidden" can match.
    QTest::newRow("extension") << "*.hidden" << false;
    QTest::newRow("whole name") << "readme" << false;
}

void TestFileNames::maskFindsNothing()
{
    QFETCH(QString, mask);
    QFETCH(bool, findsNothing);
    QCOMPARE(MaskMatcher(mask).findsNothing(), findsNothing);
}

void TestFileNames::order_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("expected");

    for (const char *locale : {"C", "en_US", "de_DE"}) {
        QTest::addRow("%s: case ignored", locale) << locale << QStringList{u"C.txt"_s, u"b.txt"_s, u"A.txt"_s}
                                                  << QStringList{u"A.txt"_s, u"b.txt"_s, u"C.txt"_s};
        QTest::addRow("%s: digits as characters", locale)
            << locale << QStringList{u"file9.txt"_s, u"file10.txt"_s, u"file1.txt"_s}
            << QStringList{u"file1.txt"_s, u"file10.txt"_s, u"file9.txt"_s};
#ifndef Q_OS_WIN // one name there: never two entries of one folder
        QTest::addRow("%s: differing in case only, together", locale)
            << locale << QStringList{u"b.txt"_s, u"a.txt"_s, u"B.txt"_s, u"A.txt"_s}
            << QStringList{u"A.txt"_s, u"a.txt"_s, u"B.txt"_s, u"b.txt"_s};
#endif
        QTest::addRow("%s: long common start", locale)
            << locale
            << QStringList{u"HolidayPhotos2024b.jpg"_s, u"holidayphotos2024a.jpg"_s,
                           u"HOLIDAYPHOTOS2024ab.jpg"_s}
            << QStringList{u"holidayphotos2024a.jpg"_s, u"HOLIDAYPHOTOS2024ab.jpg"_s,
                           u"HolidayPhotos2024b.jpg"_s};
    }
    // The user's locale decides where letters beyond ASCII go.
    QTest::newRow("C: umlaut after z") << "C" << QStringList{u"Zoo.txt"_s, u"Äpfel.txt"_s, u"Bar.txt"_s}
                                       << QStringList{u"Bar.txt"_s, u"Zoo.txt"_s, u"Äpfel.txt"_s};
    QTest::newRow("de_DE: umlaut with a")
        << "de_DE" << QStringList{u"Zoo.txt"_s, u"Äpfel.txt"_s, u"Bar.txt"_s}
        << QStringList{u"Äpfel.txt"_s, u"Bar.txt"_s, u"Zoo.txt"_s};
#ifndef Q_OS_WIN // names are UTF-16 there: a name holds no stray bytes
    // A byte that is no UTF-8 goes by its value in the C locale: after ASCII, apart from the
    // character it would be in Latin-1. Names differing only in such a byte stay apart, in a fixed
    // order, in every locale.
    QTest::newRow("C: stray byte by its value")
        << "C" << QStringList{bytes("x\xe9"), u"xé"_s, u"XB"_s, bytes("x\xc3")}
        << QStringList{u"XB"_s, bytes("x\xc3"), u"xé"_s, bytes("x\xe9")};
    for (const char *locale : {"C", "en_US", "de_DE"})
        QTest::addRow("%s: differing in a stray byte only", locale)
            << locale << QStringList{bytes("b\xe9.txt"), u"c.txt"_s, bytes("b\xe8.txt"), u"a.txt"_s}
            << QStringList{u"a.txt"_s, bytes("b\xe8.txt"), bytes("b\xe9.txt"), u"c.txt"_s};
#endif
}

void TestFileNames::order()
{
    QFETCH(QString, locale);
    QFETCH(QStringList, files);
    QFETCH(QStringList, expected);
    // Must come before listed(), which builds its collator from the default locale.
    QLocale::setDefault(QLocale(locale));
    // "*.*" lets every name through, so only the order is tested.
    QCOMPARE(listed(files, u"*.*"_s), expected);
}

// Creates no application object, so the tests here must do without an event loop.
QTEST_APPLESS_MAIN(TestFileNames)
#include "tst_filenames.moc"
