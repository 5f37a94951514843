// SPDX-License-Identifier: MIT
// Controls of the component library in the terms the window relies on.
#include "platform/buttons.h"
#include "platform/controls.h"
#include "platform/filectrl.h"
#include "platform/forms.h"
#include "platform/stdctrls.h"
#include "testwidgets.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Checks how the component library's controls behave when driven from code, by input events and by
// named properties. Qt Test runs a slot once for each row of its matching _data slot, and QFETCH
// hands the row's cells over. The design tests send their values through setDesignValues, which
// applies them in list order, so rows can swap that order and still expect one outcome. Each test
// builds its own widgets and shares no state with the others, except the static folder-read
// counter, which is therefore compared before and after.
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
    void designFont_data();
    void designFont();
    void designColours_data();
    void designColours();
    void designKind_data();
    void designKind();
    void designGlyphEitherOrder_data();
    void designGlyphEitherOrder();
    void designMaskReadsNothing();
    void designDialogEitherOrder_data();
    void designDialogEitherOrder();
};

namespace {
// Design values set through the meta-object, one after the other as a form description lists them.
using DesignValues = QList<QPair<const char *, QVariant>>;
// A name that is not a declared property, or a value that cannot be converted, makes setProperty
// return false, and the check then reports that name. QVERIFY2 returns from this helper only: the
// remaining values stay unset, but the calling test goes on to its own comparisons.
void setDesignValues(QObject *o, const DesignValues &values)
{
    for (const auto &[name, value] : values)
        QVERIFY2(o->setProperty(name, value), name);
}
} // namespace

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
    // The caret has to stand at the end with nothing selected, so that the typed key appends and
    // gives "ab". With the "a" still selected, the key would replace it and give "b".
    edit.deselect();
    edit.end(false);
    QTest::keyClick(&edit, Qt::Key_B);
    QCOMPARE(seen.last(), u"ab"_s);
}

// OnClick follows a change of state, not the call: setting true, true, false leaves the counter at
// 1, 1, 2. The counter is read straight after each call with no event loop in between, so the
// handler has to run before SetChecked returns.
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

// Differs from plain Qt, where disabling a parent also makes isEnabled() false for its children.
// Here the group stops mouse and Tab input while the child's own flag stays true.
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
    // The same point as the click that did nothing above. That it works now shows the earlier zero
    // came from the disabled group, not from missing the box.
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
    // The doubled ampersand has to be skipped as a pair. Taking its second half as a marker would
    // give the space after it instead of "b".
    QTest::newRow("after double") << u"A && &B"_s << u"b"_s;
    QTest::newRow("none") << u"Expel From the List"_s << u""_s;
}

void TestControls::accelerators()
{
    QFETCH(QString, caption);
    QFETCH(QString, letter);
    const QChar c = accelChar(caption);
    // A null QChar turned straight into a QString gives a string of length one, which would not
    // equal the empty string the rows expect, so it is mapped to an empty one first.
    QCOMPARE(c.isNull() ? QString() : QString(c), letter);
}

void TestControls::labelAutoSize()
{
    TLabel label;
    label.SetCaption(u"Files: 1000    Ext:  *.jpeg"_s);
    QCOMPARE(label.width(), label.sizeHint().width());
    TLabel fixed;
    // Switched off before the resize and the caption, so the 217 by 16 set by hand has to survive
    // SetCaption.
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
    // With 96 pixels over three faces each is 32 wide, so face 1 covers x 32 to 63 and this black
    // pixel lands at x = 40 - 32 = 8 in it. The white fill includes the bottom-left pixel, which
    // makes white the transparent colour.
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

// The font a description gives is the control's own: its height and weight whatever the order of
// the two and whatever the parent's weight, now and after the parent's font changes.
void TestControls::designFont_data()
{
    QTest::addColumn<bool>("parentBold");
    QTest::addColumn<DesignValues>("values");
    QTest::addColumn<bool>("bold");
    // A negative height counts in pixels: -11 has to come out as a pixel size of 11.
    const QVariant height(-11);
    QTest::newRow("height then plain, bold parent")
        << true << DesignValues{{"fontHeight", height}, {"fontBold", false}} << false;
    QTest::newRow("plain then height, bold parent")
        << true << DesignValues{{"fontBold", false}, {"fontHeight", height}} << false;
    QTest::newRow("height then bold, plain parent")
        << false << DesignValues{{"fontHeight", height}, {"fontBold", true}} << true;
    QTest::newRow("bold then height, plain parent")
        << false << DesignValues{{"fontBold", true}, {"fontHeight", height}} << true;
    // Giving the height alone also settles the weight: the label is plain although its parent is
    // bold.
    QTest::newRow("height alone, bold parent") << true << DesignValues{{"fontHeight", height}} << false;
}

void TestControls::designFont()
{
    QFETCH(bool, parentBold);
    QFETCH(DesignValues, values);
    QFETCH(bool, bold);
    QWidget parent;
    QFont parentFont = parent.font();
    parentFont.setPixelSize(13);
    parentFont.setBold(parentBold);
    parent.setFont(parentFont);
    auto *label = new TLabel(&parent);
    setDesignValues(label, values);
    QCOMPARE(label->font().pixelSize(), 11);
    QCOMPARE(label->font().bold(), bold);
    // A size still inherited from the parent would have shown as 13 above and would show as 16
    // after this change.
    parentFont.setPixelSize(16);
    parentFont.setBold(!parentBold);
    parent.setFont(parentFont);
    QCOMPARE(label->font().pixelSize(), 11);
    QCOMPARE(label->font().bold(), bold);
}

// A text colour holds on the background set before or after it; the menu text is the window text
// as it reads on that background.
void TestControls::designColours_data()
{
    QTest::addColumn<DesignValues>("values");
    QTest::addColumn<QColor>("text");
    const QVariant silver(u"clSilver"_s);
    const QVariant white(u"#ffffff"_s);
    const QVariant menuText(u"clMenuText"_s);
    // A fixed colour is kept as given, even white on silver, which reads badly. Only the menu text
    // below adapts to the background.
    QTest::newRow("background, fixed text")
        << DesignValues{{"color", silver}, {"textColor", white}} << QColor(Qt::white);
    QTest::newRow("fixed text, background")
        << DesignValues{{"textColor", white}, {"color", silver}} << QColor(Qt::white);
    QTest::newRow("background, menu text")
        << DesignValues{{"color", silver}, {"textColor", menuText}} << QColor(Qt::black);
    QTest::newRow("menu text, background")
        << DesignValues{{"textColor", menuText}, {"color", silver}} << QColor(Qt::black);
}

void TestControls::designColours()
{
    QFETCH(DesignValues, values);
    QFETCH(QColor, text);
    // A dark scheme's light text, which does not read on silver.
    QWidget parent;
    // Both text roles are made white, so the edit inherits light text, and menu text that merely
    // followed the palette would fail the rows expecting black.
    QPalette dark = parent.palette();
    dark.setColor(QPalette::Text, Qt::white);
    dark.setColor(QPalette::WindowText, Qt::white);
    parent.setPalette(dark);
    auto *edit = new TEdit(&parent);
    setDesignValues(edit, values);
    QCOMPARE(edit->palette().color(QPalette::Base), QColor(0xC0, 0xC0, 0xC0));
    QCOMPARE(edit->palette().color(QPalette::Text), text);
    QCOMPARE(edit->palette().color(QPalette::WindowText), text);
}

void TestControls::designKind_data()
{
    QTest::addColumn<QVariant>("kind");
    QTest::addColumn<int>("modalResult");
    QTest::addColumn<bool>("isDefault");
    QTest::addColumn<bool>("isCancel");
    // The casts are needed because Qt Test wants a cell's type to match its column's exactly, and
    // the column is int.
    QTest::newRow("OK by name") << QVariant(u"bkOK"_s) << int(mrOk) << true << false;
    QTest::newRow("Cancel by name") << QVariant(u"bkCancel"_s) << int(mrCancel) << false << true;
    QTest::newRow("OK by value") << QVariant::fromValue(TBitBtn::bkOK) << int(mrOk) << true << false;
}

void TestControls::designKind()
{
    QFETCH(QVariant, kind);
    QFETCH(int, modalResult);
    QFETCH(bool, isDefault);
    QFETCH(bool, isCancel);
    TBitBtn button;
    setDesignValues(&button, {{"kind", kind}});
    QCOMPARE(button.ModalResult(), modalResult);
    QCOMPARE(button.Default(), isDefault);
    QCOMPARE(button.Cancel(), isCancel);
    // The kind also supplies the caption. The default flag can pick the expected one because the
    // rows expecting a default button are those of the OK kind.
    QCOMPARE(button.Caption(), isDefault ? u"OK"_s : u"Cancel"_s);
}

void TestControls::designGlyphEitherOrder_data()
{
    QTest::addColumn<bool>("pathFirst");
    QTest::newRow("path, then faces") << true;
    QTest::newRow("faces, then path") << false;
}

// The number of faces has to hold whether it arrives before or after the picture is loaded. A
// strip left undivided would give a 96 by 32 face instead of 32 by 32. The glyph is saved to a
// real file because the property takes a path.
void TestControls::designGlyphEitherOrder()
{
    QFETCH(bool, pathFirst);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"glyph.png"_s);
    QImage glyph(96, 32, QImage::Format_RGB32);
    glyph.fill(Qt::white);
    QVERIFY(glyph.save(path));
    const DesignValues glyphPath{{"glyph", path}};
    const DesignValues faces{{"numGlyphs", 3}};
    TBitBtn button;
    setDesignValues(&button, pathFirst ? glyphPath + faces : faces + glyphPath);
    QCOMPARE(button.NumGlyphs(), 3);
    QCOMPARE(button.face(2).size(), QSize(32, 32));
}

void TestControls::designMaskReadsNothing()
{
    TFileListBox list;
    // The counter is static and so shared by all lists. It is taken after the list is built, which
    // keeps reads made by the constructor out of the comparison.
    const int reads = TFileListBox::folderReads();
    setDesignValues(&list, {{"designMask", u"*.txt"_s}});
    QCOMPARE(list.Mask(), u"*.txt"_s);
    QCOMPARE(TFileListBox::folderReads(), reads);
}

// A dialog border keeps its client size and the bounds' position, whichever comes first.
void TestControls::designDialogEitherOrder_data()
{
    QTest::addColumn<DesignValues>("values");
    // Only the position of these bounds survives: their 320 by 280 has to give way to the client
    // size of 298 by 259 in both orders.
    const QVariant bounds(QRect(814, 233, 320, 280));
    const QVariant clientSize(QSize(298, 259));
    QTest::newRow("bounds, then border")
        << DesignValues{{"formBounds", bounds}, {"dialogClientSize", clientSize}};
    QTest::newRow("border, then bounds")
        << DesignValues{{"dialogClientSize", clientSize}, {"formBounds", bounds}};
}

// The values are set on the form's client widget, but their effect is read from the form itself.
// The maximum size equals the size, so the dialog cannot be enlarged.
void TestControls::designDialogEitherOrder()
{
    QFETCH(DesignValues, values);
    TForm form;
    setDesignValues(form.client(), values);
    QCOMPARE(form.pos(), QPoint(814, 233));
    QCOMPARE(form.size(), QSize(298, 259));
    QCOMPARE(form.maximumSize(), QSize(298, 259));
    QCOMPARE(form.windowType(), Qt::Dialog);
}

// Supplies main with an application object, which the widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestControls)
#include "tst_controls.moc"
