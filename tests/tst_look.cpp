// SPDX-License-Identifier: MIT
// How the controls look and what they tell a screen reader: pictures for the screen's pixel
// density and an entry's state, readable text on fixed colours and on dark palettes, forms as
// frames, and a file list that does not claim the focus it no longer has.
#include "platform/buttons.h"
#include "platform/controls.h"
#include "platform/dirctrls.h"
#include "platform/filectrl.h"
#include "platform/forms.h"
#include "platform/pictures.h"
#include "platform/stdctrls.h"
#include "testwidgets.h"

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestLook : public QObject
{
    Q_OBJECT
private slots:
    void buttonFaceForPixelRatio();
    void glyphFileFindsItsDoubleVersion();
    void faceRimOnDarkButton();
    void textOnFixedColour_data();
    void textOnFixedColour();
    void folderPicturesDrawnAtPixelRatio_data();
    void folderPicturesDrawnAtPixelRatio();
    void drawnPicturesByMode();
    void fileListDropsCurrentWhileUnfocused();
    void formIsFrameOrDialog();
};

namespace {
// A glyph of three faces of `size`, white (transparent) with one black block in the first face,
// `scale` pixels per design pixel.
QImage glyph(int size, int scale)
{
    QImage image(3 * size, size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.fillRect(4 * scale, 4 * scale, 8 * scale, 8 * scale, Qt::black);
    // The double version has its own detail: a grey pixel the single one has not.
    if (scale == 2)
        p.fillRect(13, 13, 1, 1, QColor(0x80, 0x80, 0x80));
    return image;
}

QPalette darkPalette()
{
    QPalette pal;
    pal.setColor(QPalette::Window, QColor(0x30, 0x2f, 0x2e));
    pal.setColor(QPalette::Button, QColor(0x42, 0x42, 0x45));
    pal.setColor(QPalette::Base, QColor(0x22, 0x20, 0x20));
    pal.setColor(QPalette::Text, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::white);
    pal.setColor(QPalette::ButtonText, Qt::white);
    return pal;
}
} // namespace

void TestLook::buttonFaceForPixelRatio()
{
    TBitBtn button;
    button.SetGlyph(QPixmap::fromImage(glyph(32, 1)), 3, QPixmap::fromImage(glyph(64, 2)));
    QCOMPARE(button.iconSize(), QSize(32, 32));
    const QImage single = button.icon().pixmap(QSize(32, 32), 1.0).toImage();
    QImage twice = button.icon().pixmap(QSize(32, 32), 2.0).toImage();
    QCOMPARE(single.size(), QSize(32, 32));
    QCOMPARE(twice.size(), QSize(64, 64));
    // The double version as drawn, not the single one enlarged.
    twice.setDevicePixelRatio(1.0);
    QCOMPARE(twice.convertToFormat(QImage::Format_ARGB32),
             button.face(0, 2).toImage().convertToFormat(QImage::Format_ARGB32));
    QCOMPARE(twice.pixelColor(13, 13), QColor(0x80, 0x80, 0x80));
    QCOMPARE(twice.pixelColor(0, 63).alpha(), 0);

    // A double version that does not fit the glyph is not used.
    TBitBtn odd;
    odd.SetGlyph(QPixmap::fromImage(glyph(32, 1)), 3, QPixmap::fromImage(glyph(48, 1)));
    QVERIFY(odd.face(0, 2).isNull());
}

void TestLook::glyphFileFindsItsDoubleVersion()
{
    QTemporaryDir dir;
    QVERIFY(glyph(32, 1).save(dir.filePath(u"help.png"_s)));
    TBitBtn alone;
    alone.SetGlyph(dir.filePath(u"help.png"_s), 3);
    QCOMPARE(alone.NumGlyphs(), 3);
    QVERIFY(alone.face(0, 2).isNull());

    QVERIFY(glyph(64, 2).save(dir.filePath(u"help@2x.png"_s)));
    TBitBtn both;
    both.SetGlyph(dir.filePath(u"help.png"_s), 3);
    QCOMPARE(both.face(0, 2).size(), QSize(64, 64));
    QCOMPARE(both.icon().pixmap(QSize(32, 32), 2.0).toImage().pixelColor(13, 13), QColor(0x80, 0x80, 0x80));
}

void TestLook::faceRimOnDarkButton()
{
    TBitBtn button;
    button.SetGlyph(QPixmap::fromImage(glyph(32, 1)), 3, QPixmap::fromImage(glyph(64, 2)));
    // On a light button the face is as drawn: transparent right next to the black.
    QCOMPARE(button.icon().pixmap(QSize(32, 32), 1.0).toImage().pixelColor(3, 6).alpha(), 0);

    button.setPalette(darkPalette());
    const QImage single = button.icon().pixmap(QSize(32, 32), 1.0).toImage();
    QCOMPARE(single.pixelColor(3, 6), QColor(Qt::white)); // one pixel of rim
    QCOMPARE(single.pixelColor(2, 6).alpha(), 0);
    QCOMPARE(single.pixelColor(6, 6), QColor(Qt::black)); // the motif itself unchanged
    const QImage twice = button.icon().pixmap(QSize(32, 32), 2.0).toImage();
    QCOMPARE(twice.pixelColor(6, 12), QColor(Qt::white)); // two pixels at double density
    QCOMPARE(twice.pixelColor(7, 12), QColor(Qt::white));
    QCOMPARE(twice.pixelColor(5, 12).alpha(), 0);

    button.setPalette(QPalette(QColor(0xef, 0xef, 0xef)));
    QCOMPARE(button.icon().pixmap(QSize(32, 32), 1.0).toImage().pixelColor(3, 6).alpha(), 0);
}

void TestLook::textOnFixedColour_data()
{
    QTest::addColumn<QString>("colour");
    QTest::addColumn<QColor>("paletteText");
    QTest::addColumn<QColor>("shown");
    const QColor white(Qt::white), black(Qt::black);
    QTest::newRow("silver, light palette") << u"clSilver"_s << black << black;
    QTest::newRow("silver, dark palette") << u"clSilver"_s << white << black;
    QTest::newRow("silver, dark grey text kept")
        << u"clSilver"_s << QColor(0x33, 0x33, 0x33) << QColor(0x33, 0x33, 0x33);
    QTest::newRow("silver, mid grey text") << u"clSilver"_s << QColor(0x77, 0x77, 0x77) << black;
    QTest::newRow("fixed dark colour") << u"#202020"_s << black << white;
    // System colours follow the palette, text included.
    QTest::newRow("button face, dark palette") << u"clBtnFace"_s << white << white;
    QTest::newRow("window, dark palette") << u"clWindow"_s << white << white;
}

void TestLook::textOnFixedColour()
{
    QFETCH(QString, colour);
    QFETCH(QColor, paletteText);
    QFETCH(QColor, shown);
    TEdit edit;
    QPalette pal = darkPalette();
    pal.setColor(QPalette::Text, paletteText);
    pal.setColor(QPalette::WindowText, paletteText);
    edit.setPalette(pal);
    setControlColor(&edit, colour);
    QCOMPARE(edit.palette().color(QPalette::Active, QPalette::Text), shown);
    QCOMPARE(edit.palette().color(QPalette::Inactive, QPalette::Text), shown);
    QCOMPARE(edit.palette().color(QPalette::Base), vclColor(colour, &edit));
    if (colour == u"clSilver"_s || colour.startsWith(u'#'))
        QVERIFY(contrastRatio(shown, edit.palette().color(QPalette::Base)) >= 4.5);
}

void TestLook::folderPicturesDrawnAtPixelRatio_data()
{
    QTest::addColumn<QIcon>("icon");
    TDirectoryListBox list;
    QVERIFY(list.count() > 0);
    QTest::newRow("folder list entry") << list.item(0)->icon();
    const struct {
        const char *tag;
        Volume::Kind kind;
    } drives[] = {{"fixed drive", Volume::Fixed},
                  {"removable drive", Volume::Removable},
                  {"CD-ROM drive", Volume::CDRom},
                  {"RAM disk", Volume::RamDisk},
                  {"network drive", Volume::Network}};
    for (const auto &d : drives)
        QTest::newRow(d.tag) << volumeIcon(d.kind);
}

void TestLook::folderPicturesDrawnAtPixelRatio()
{
    QFETCH(QIcon, icon);
    auto colours = [](const QImage &image) {
        QSet<QRgb> set;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                set.insert(image.pixel(x, y));
        return set;
    };
    const QImage single = icon.pixmap(QSize(16, 16), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage twice = icon.pixmap(QSize(16, 16), 2.0).toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage between = icon.pixmap(QSize(16, 16), 1.5).toImage();
    QCOMPARE(single.size(), QSize(16, 16));
    QCOMPARE(twice.size(), QSize(32, 32));
    QCOMPARE(between.size(), QSize(24, 24));
    // Drawn with the design's own colours at twice the pixels, not smoothed up from 16 pixels
    // (which would blend neighbouring colours into new ones).
    QVERIFY(colours(twice).subtract(colours(single)).isEmpty());
    QVERIFY(colours(twice).size() >= 4);
}

void TestLook::drawnPicturesByMode()
{
    const QIcon drawn[] = {folderIcon(TDirectoryListBox::PathEntry),
                           folderIcon(TDirectoryListBox::OpenEntry),
                           folderIcon(TDirectoryListBox::SubFolderEntry),
                           volumeIcon(Volume::Fixed),
                           volumeIcon(Volume::Removable),
                           volumeIcon(Volume::CDRom),
                           volumeIcon(Volume::RamDisk),
                           volumeIcon(Volume::Network)};
    auto image = [](const QIcon &icon, QIcon::Mode mode) {
        return icon.pixmap(QSize(16, 16), 1.0, mode).toImage();
    };
    QList<QImage> seen;
    for (const QIcon &icon : drawn) {
        const QImage normal = image(icon, QIcon::Normal);
        QVERIFY(!normal.isNull());
        QVERIFY(!seen.contains(normal)); // a picture of its own for each kind
        seen << normal;
        // Its own colours on a highlighted entry; greyed only when disabled.
        QCOMPARE(image(icon, QIcon::Selected), normal);
        QVERIFY(image(icon, QIcon::Disabled) != normal);
    }
}

void TestLook::fileListDropsCurrentWhileUnfocused()
{
    QTemporaryDir dir;
    for (const QString &name : {u"a.txt"_s, u"b.txt"_s, u"c.txt"_s}) {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QWidget window;
    auto *list = new TFileListBox(&window);
    list->SetMultiSelect(true);
    list->setGeometry(0, 0, 150, 100);
    auto *edit = new TEdit(&window);
    edit->setGeometry(0, 110, 150, 20);
    list->ApplyFilePath(dir.path());
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    list->setFocus();
    QTRY_VERIFY(list->hasFocus());
    QTest::keyClick(list->viewport(), Qt::Key_Down);
    QTest::keyClick(list->viewport(), Qt::Key_Down);
    const int current = list->currentIndex().row();
    QVERIFY(current >= 0);
    const QModelIndexList selected = list->selectionModel()->selectedIndexes();

    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    QVERIFY(!list->currentIndex().isValid());
    QCOMPARE(list->selectionModel()->selectedIndexes(), selected); // the selection stays

    list->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(list->hasFocus());
    QCOMPARE(list->currentIndex().row(), current);
    QTest::keyClick(list->viewport(), Qt::Key_Up); // the keyboard goes on from there
    QCOMPARE(list->currentIndex().row(), current - 1);
}

void TestLook::formIsFrameOrDialog()
{
    TForm form;
    form.SetCaption(u"Quorvantel"_s);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&form);
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::Window);
    QCOMPARE(iface->text(QAccessible::Name), u"Quorvantel"_s);
    form.setWindowModality(Qt::ApplicationModal);
    QCOMPARE(iface->role(), QAccessible::Dialog);
}

QTEST_MAIN(TestLook)
#include "tst_look.moc"
