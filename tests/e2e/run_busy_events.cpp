// SPDX-License-Identifier: MIT
// A screen reader hears when a run makes the window busy and when it takes input again: both runs
// send the busy state's change at their start and at their end, and at the end the window no
// longer reads busy. Needs a display with the accessibility bus (run_accessible_binary.sh).
#include "app/Unit1.h"
#include "testsupport.h"

#include <QAccessible>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// The busy state's changes told for the main window, each with whether it read busy then.
QList<bool> s_busyChanges;

void recordUpdate(QAccessibleEvent *event)
{
    if (event->type() != QAccessible::StateChanged || event->object() != MainForm)
        return;
    if (static_cast<QAccessibleStateChangeEvent *>(event)->changedStates().busy)
        s_busyChanges.append(QAccessible::queryAccessibleInterface(MainForm)->state().busy);
}
} // namespace

class TestRunBusyEvents : public QObject
{
    Q_OBJECT
private slots:
    void runsTellTheirStartAndEnd_data();
    void runsTellTheirStartAndEnd();
};

void TestRunBusyEvents::runsTellTheirStartAndEnd_data()
{
    QTest::addColumn<bool>("copyMode");
    QTest::newRow("rename") << false;
    QTest::newRow("copy") << true;
}

void TestRunBusyEvents::runsTellTheirStartAndEnd()
{
    QFETCH(bool, copyMode);
    QTemporaryDir tmp;
    const QString folder = tmp.filePath(u"photos"_s);
    QVERIFY(QDir().mkpath(folder));
    for (const char *n : {"a1", "a2", "a3"})
        QVERIFY(writeFile(folder + u'/' + QLatin1String(n) + u".dat"_s));
    AppUnderTest app;
    QVERIFY(app.showMain());
    // The bridge to the bus is up once the bus has answered.
    QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), 30000);
    ScriptedOpenDialog open;
    open.answer(folder + u"/a1.dat"_s);
    MainForm->Button1->click();
    MainForm->Edit1->SetText(u"Trip"_s);
    if (copyMode)
        MainForm->Save_new_F->SetChecked(true);
    s_busyChanges.clear();
    const QAccessible::UpdateHandler previous = QAccessible::installUpdateHandler(recordUpdate);

    MainForm->Button2->click();

    QAccessible::installUpdateHandler(previous);
    QCOMPARE(s_busyChanges, (QList<bool>{true, false}));
    QCOMPARE(namesIn(folder).size(), copyMode ? 6 : 3);
    QVERIFY(namesIn(folder).contains(u"Trip003.dat"_s));
}

QTEST_MAIN(TestRunBusyEvents)
#include "run_busy_events.moc"
