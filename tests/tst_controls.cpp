// Controls of the component library in the terms the window relies on.
#include "buttons.h"
#include "controls.h"
#include "stdctrls.h"
#include "testwidgets.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestControls : public QObject
{
    Q_OBJECT
private slots:
    void editChangeInsideAssignment();
    void checkedFromCodeRunsClickOnlyOnChange();
    void disabledGroupBlocksInputKeepsLook();
    void accelerators_data();
    void accelerators();
    void labelAutoSize();
    void glyphFaces();
};

void TestControls::editChangeInsideAssignment()
{
    TEdit edit;
    QStringList seen;
    edit.OnChange = [&](QObject *) { seen << edit.Text(); };
    edit.SetText(u"a"_s);
    QCOMPARE(seen, QStringList({u"a"_s})); // ran before SetText returned, seeing the new text
    edit.SetText(u"a"_s);
    QCOMPARE(seen.size(), 1); // the same text changes nothing
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    edit.deselect();
    edit.end(false);
    QTest::keyClick(&edit, Qt::Key_B);
    QCOMPARE(seen.last(), u"ab"_s);
}

void TestControls::checkedFromCodeRunsClickOnlyOnChange()
{
    TCheckBox box;
    int clicks = 0;
    box.OnClick = [&](QObject *) { ++clicks; };
    box.SetEnabled(false);
    box.SetChecked(true);
    QCOMPARE(clicks, 1); // also on a disabled box
    box.SetChecked(true);
    QCOMPARE(clicks, 1);
    box.SetChecked(false);
    QCOMPARE(clicks, 2);
}

void TestControls::disabledGroupBlocksInputKeepsLook()
{
    QWidget window;
    auto *group = new TGroupBox(&window);
    group->setGeometry(0, 0, 200, 100);
    auto *box = new TCheckBox(group);
    box->setText(u"Rename Files Only"_s);
    box->setGeometry(10, 30, 150, 20);
    int clicks = 0;
    box->OnClick = [&](QObject *) { ++clicks; };
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    group->SetEnabled(false);
    QVERIFY(box->isEnabled()); // the child keeps the look of its own flag
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, 10));
    QCOMPARE(clicks, 0);
    QVERIFY(!box->Checked());
    QCOMPARE(box->focusPolicy(), Qt::NoFocus); // and Tab passes it by

    group->SetEnabled(true);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, 10));
    QCOMPARE(clicks, 1);
    QVERIFY(box->Checked());
    QVERIFY(box->focusPolicy() != Qt::NoFocus);
}

void TestControls::accelerators_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("letter");
    QTest::newRow("first") << u"&Select File"_s << u"s"_s;
    QTest::newRow("inner") << u"Apply &Changes"_s << u"c"_s;
    QTest::newRow("double ampersand") << u"Copy to Another Folder && Rename"_s << u""_s;
    QTest::newRow("after double") << u"A && &B"_s << u"b"_s;
    QTest::newRow("none") << u"Expel From the List"_s << u""_s;
}

void TestControls::accelerators()
{
    QFETCH(QString, caption);
    QFETCH(QString, letter);
    const QChar c = accelChar(caption);
    QCOMPARE(c.isNull() ? QString() : QString(c), letter);
}

void TestControls::labelAutoSize()
{
    TLabel label;
    label.SetCaption(u"Files: 1000    Ext:  *.jpeg"_s);
    QCOMPARE(label.width(), label.sizeHint().width());
    TLabel fixed;
    fixed.SetAutoSize(false);
    fixed.resize(217, 16);
    fixed.SetCaption(u"Action completed"_s);
    QCOMPARE(fixed.size(), QSize(217, 16));
}

void TestControls::glyphFaces()
{
    // Three faces side by side; the bottom-left pixel's colour is transparent everywhere.
    QImage glyph(96, 32, QImage::Format_RGB32);
    glyph.fill(Qt::white);
    glyph.setPixel(40, 10, qRgb(0, 0, 0));
    TBitBtn button;
    button.SetGlyph(QPixmap::fromImage(glyph), 3);
    QCOMPARE(button.NumGlyphs(), 3);
    const QImage second = button.face(1).toImage();
    QCOMPARE(second.pixelColor(0, 0).alpha(), 0);
    QCOMPARE(second.pixelColor(8, 10).alpha(), 255);
    QCOMPARE(button.currentFace(), 0);
    button.SetEnabled(false);
    QCOMPARE(button.currentFace(), 1);
}

QTEST_MAIN(TestControls)
#include "tst_controls.moc"
