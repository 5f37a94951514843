// SPDX-License-Identifier: MIT
// The main window's composition and its layout rule at the sizes the design fixes.
#include "app/Unit1.h"
#include "testsupport.h"

#include <QHash>
#include <QStyleOptionButton>
#include <QTest>

using namespace Qt::StringLiterals;

class TestLayout : public QObject
{
    Q_OBJECT
    std::unique_ptr<AppUnderTest> app;

private slots:
    void init() { app = std::make_unique<AppUnderTest>(); }
    void cleanup() { app.reset(); }

    void layoutAtSize_data();
    void layoutAtSize();
    void firstShownLaidOut();
    void minimumSizeHolds();
    void composition();
    void captionsFitTheFont();
};

// Expected bounds: -1 where the rule leaves the design value.
struct Bounds {
    int l, t, w, h;
};

void TestLayout::layoutAtSize_data()
{
    QTest::addColumn<int>("W");
    QTest::addColumn<int>("H");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QRect>("expected"); // x,y,w,h

    struct Row {
        const char *control;
        QRect at611, at800, at610, at613;
    };
    // Design values fill the places the rule does not change.
    const Row rows[] = {
        {"Button1", {2, 0, 122, 25}, {2, 0, 170, 25}, {2, 0, 122, 25}, {2, 0, 123, 25}},
        {"Button2", {479, 0, 122, 25}, {620, 0, 170, 25}, {478, 0, 122, 25}, {480, 0, 123, 25}},
        {"Edit1", {173, 0, 265, 25}, {220, 0, 360, 25}, {173, 0, 265, 25}, {173, 0, 266, 25}},
        {"FileListBox1", {8, 80, 172, 235}, {8, 80, 267, 445}, {8, 80, 172, 235}, {8, 80, 173, 235}},
        {"FileListBox2", {192, 80, 172, 275}, {287, 80, 267, 485}, {192, 80, 172, 275}, {193, 80, 173, 275}},
        {"GroupBox1", {377, 80, 220, 100}, {566, 80, 220, 100}, {376, 80, 220, 100}, {379, 80, 220, 100}},
        {"GroupBox2", {377, 208, 220, 113}, {566, 208, 220, 113}, {376, 208, 220, 113}, {379, 208, 220, 113}},
        {"Label2", {377, 335, 217, 16}, {566, 545, 217, 16}, {376, 335, 217, 16}, {379, 335, 217, 16}},
        {"BitBtn1", {555, 35, 41, 40}, {744, 35, 41, 40}, {554, 35, 41, 40}, {557, 35, 41, 40}},
        {"Memo1", {192, 32, 178, 329}, {287, 32, 178, 329}, {192, 32, 178, 329}, {193, 32, 178, 329}},
        {"GroupBox3", {479, 30, 65, 45}, {620, 30, 113, 45}, {478, 30, 65, 45}, {480, 30, 66, 45}},
        {"InitIndex", {32, 20, 33, 25}, {80, 20, 33, 25}, {32, 20, 33, 25}, {33, 20, 33, 25}},
        {"BitBtn2", {16, 325, 152, 25}, {16, 535, 247, 25}, {16, 325, 152, 25}, {16, 325, 153, 25}},
        {"Edit2", {8, 40, 441, 17}, {8, 40, 441, 17}, {8, 40, 441, 17}, {8, 40, 441, 17}},
    };
    for (const Row &r : rows) {
        QTest::addRow("611x390 %s", r.control) << 611 << 390 << r.control << r.at611;
        QTest::addRow("800x600 %s", r.control) << 800 << 600 << r.control << r.at800;
        QTest::addRow("610x390 %s", r.control) << 610 << 390 << r.control << r.at610;
        QTest::addRow("613x390 %s", r.control) << 613 << 390 << r.control << r.at613;
    }
}

void TestLayout::layoutAtSize()
{
    QFETCH(int, W);
    QFETCH(int, H);
    QFETCH(QString, control);
    QFETCH(QRect, expected);
    QVERIFY(app->showMain());
    MainForm->SetWidth(W);
    MainForm->SetHeight(H);
    QCOMPARE(MainForm->Width(), W);
    QCOMPARE(MainForm->Height(), H);
    auto *w = MainForm->findChild<QWidget *>(control);
    QVERIFY(w);
    QCOMPARE(w->geometry(), expected);
    // Label4 follows the destination list's left edge.
    QCOMPARE(MainForm->Label4->x(), MainForm->FileListBox2->x());
}

void TestLayout::firstShownLaidOut()
{
    // The first showing must already carry the start size's layout, not the design values.
    MainForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(MainForm));
    QCOMPARE(MainForm->Width(), 611);
    QCOMPARE(MainForm->Height(), 390);
    QCOMPARE(MainForm->Button1->geometry(), QRect(2, 0, 122, 25));
    QCOMPARE(MainForm->Edit1->geometry(), QRect(173, 0, 265, 25));
    QCOMPARE(MainForm->InitIndex->geometry(), QRect(32, 20, 33, 25));
    QCOMPARE(MainForm->pos(), QPoint(354, 179));
}

void TestLayout::minimumSizeHolds()
{
    QVERIFY(app->showMain());
    MainForm->SetWidth(300);
    MainForm->SetHeight(200);
    QCOMPARE(MainForm->Width(), 610);
    QCOMPARE(MainForm->Height(), 390);
    QCOMPARE(MainForm->Button2->x(), 478);
}

void TestLayout::composition()
{
    QCOMPARE(MainForm->Caption(), u"Quorvantel"_s);
    QCOMPARE(MainForm->Edit1->Text(), u"Type New Name"_s);
    QCOMPARE(MainForm->InitIndex->Text(), u"001"_s);
    QCOMPARE(MainForm->InitIndex->maxLength(), 3);
    QCOMPARE(MainForm->GroupBox1->title(), u"  Select Options  "_s);
    QCOMPARE(MainForm->GroupBox2->title(), u"  Save Options  "_s);
    QCOMPARE(MainForm->GroupBox3->title(), u" Initial Index  "_s);
    QCOMPARE(MainForm->Save_new_F->text(), u"Copy to Another Folder && Rename"_s);
    QVERIFY(MainForm->Select1->Checked());
    QVERIFY(!MainForm->Select_all->Checked());
    QVERIFY(MainForm->Save_ren->Checked());
    QVERIFY(MainForm->Memo1->isHidden());

    // The help text: 26 lines, the contact line a blank and an address in parentheses.
    const QStringList lines = MainForm->Memo1->Lines();
    QCOMPARE(lines.size(), 26);
    QCOMPARE(lines[0], u"                   Quorvantel  "_s);
    QCOMPARE(lines[22], u" Made by Velm                   v 1.1.3.4   "_s);
    QCOMPARE(lines[23], u"   "_s);
    QVERIFY(lines[24].startsWith(u" ("_s) && lines[24].endsWith(u')') && lines[24].contains(u'@'));
    QCOMPARE(lines[25], QString());

    // Fonts: 11 px regular unless the design says 13 px or bold.
    QCOMPARE(MainForm->Edit1->font().pixelSize(), 13);
    QCOMPARE(MainForm->Edit2->font().pixelSize(), 11);
    QVERIFY(MainForm->Edit2->font().bold());
    QVERIFY(MainForm->GroupBox1->font().bold());
    QCOMPARE(MainForm->GroupBox1->font().pixelSize(), 13);
    QVERIFY(!MainForm->Select1->font().bold());
    QVERIFY(MainForm->Label1->font().bold());
    QVERIFY(MainForm->InitIndex->font().bold());

    // Hints on exactly the seven controls that show them.
    QStringList hinted;
    for (QWidget *w : MainForm->client()->findChildren<QWidget *>())
        if (!w->toolTip().isEmpty())
            hinted << w->objectName();
    hinted.sort();
    QCOMPARE(hinted, QStringList({u"BitBtn1"_s, u"BitBtn2"_s, u"Button3"_s, u"Edit1"_s, u"InitIndex"_s,
                                  u"Save_new_F"_s, u"Save_ren"_s}));

    // Stacking: the help panel lies above every other control of the form.
    const QObjectList siblings = MainForm->Memo1->parent()->children();
    QCOMPARE(siblings.last(), MainForm->Memo1);

    // Tab order from the name field on.
    QStringList order;
    QWidget *w = MainForm->Edit1;
    for (int i = 0; i < 15; ++i, w = w->nextInFocusChain()) {
        while (w->focusPolicy() == Qt::NoFocus)
            w = w->nextInFocusChain();
        order << w->objectName();
    }
    QCOMPARE(order, QStringList({u"Edit1"_s, u"Edit2"_s, u"Button2"_s, u"Button1"_s, u"FileListBox1"_s,
                                 u"Select1"_s, u"Select_all"_s, u"Save_ren"_s, u"Save_new_F"_s, u"Button3"_s,
                                 u"BitBtn1"_s, u"Memo1"_s, u"FileListBox2"_s, u"BitBtn2"_s, u"InitIndex"_s}));

    // The pictures: faces of the given sizes, bottom-left pixel transparent.
    QCOMPARE(MainForm->BitBtn1->NumGlyphs(), 3);
    QCOMPARE(MainForm->BitBtn1->face(0).size(), QSize(32, 32));
    QCOMPARE(MainForm->BitBtn2->NumGlyphs(), 2);
    QCOMPARE(MainForm->BitBtn2->face(1).size(), QSize(16, 16));
    QCOMPARE(MainForm->BitBtn2->face(0).toImage().pixelColor(0, 15).alpha(), 0);
}

void TestLayout::captionsFitTheFont()
{
    // The design was sized for a narrower font: once the form is built, each check box keeps its
    // design width, and only one whose caption needs more is widened, to its caption, as far as
    // its group has the room; no line of the help text wraps.
    const QHash<QString, int> designWidths = {
        {u"Select1"_s, 177}, {u"Select_all"_s, 97}, {u"Save_ren"_s, 145}, {u"Save_new_F"_s, 184}};
    for (TCheckBox *box : MainForm->client()->findChildren<TCheckBox *>()) {
        const int room = box->parentWidget()->width() - box->x() - 2;
        const int design = designWidths.value(box->objectName());
        QVERIFY2(design > 0, qPrintable(box->objectName()));
        QCOMPARE(box->width(), qMax(design, qMin(box->neededWidth(), room)));
    }
    // The one widened shows its caption whole, with no more room after it than its focus frame.
    TCheckBox *widened = MainForm->Save_new_F;
    QVERIFY(widened->width() > 184);
    QStyleOptionButton option;
    option.initFrom(widened);
    option.text = widened->text();
    const QRect contents = widened->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, widened);
    const int captionEnd =
        contents.left() + widened->fontMetrics().size(Qt::TextShowMnemonic, widened->text()).width();
    QVERIFY2(captionEnd <= widened->width() && widened->width() <= captionEnd + 4,
             qPrintable(u"caption ends at %1, box %2 wide"_s.arg(captionEnd).arg(widened->width())));
    const TMemo *memo = MainForm->Memo1;
    const QFontMetrics fm(memo->font());
    for (const QString &line : memo->Lines())
        QVERIFY2(fm.horizontalAdvance(line) <= memo->width() - 2 * memo->frameWidth() - 2, qPrintable(line));
}

QTEST_MAIN(TestLayout)
#include "tst_layout.moc"
