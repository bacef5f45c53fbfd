/*
 * Drives two line edits bound to a one-record memory table with simulated keys, and compares the
 * field, the table and the reported refusals once the focus has moved on. A fresh table, window
 * and binder are built before each data row and taken down after it. One test types dates in many
 * forms under a fixed clock; the other puts values in through the table and checks that passing
 * through the fields leaves them alone.
 */
#include "data/MemTable.h"
#include "registers/FieldBinder.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

Q_DECLARE_METATYPE(FieldType)

// A bound date or date-time field shows, once the focus leaves it, the date (and time) it
// understood in the program's full form; text that is no date stays as typed and is
// reported. Values read are shown as they came.
class TestFieldBinder : public QObject {
    Q_OBJECT
private slots:
    // Runs before every data row, not once per function, so no row sees another's record.
    void init()
    {
        table = std::make_unique<MemTable>();
        table->addField(FieldDef{QStringLiteral("quando"), FieldType::Timestamp});
        table->addField(FieldDef{QStringLiteral("dia"), FieldType::Date});
        table->createDataSet();
        // The fields are defined before the data set is created, and a record is open before
        // anything is bound, so typed text has somewhere to go.
        table->append();
        window = std::make_unique<QWidget>();
        auto *l = new QVBoxLayout(window.get());
        when = new QLineEdit(window.get());
        day = new QLineEdit(window.get());
        l->addWidget(when);
        l->addWidget(day);
        binder = new FieldBinder(*table, window.get());
        binder->bind(when, QStringLiteral("quando"));
        binder->bind(day, QStringLiteral("dia"));
        connect(binder, &FieldBinder::unreadable, this,
                [this](QLineEdit *e, const QString &) { refused << e; });
        // The test object lives through all rows, so refusals from the previous one must be
        // dropped here.
        refused.clear();
        window->show();
        // Without an active window there is no focus widget, and the tests depend on the focus
        // really moving.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }
    void cleanup()
    {
        // The binder was built on the table and the window, so the window goes while the table
        // still exists.
        window.reset();
        table.reset();
    }

    void typedFormsShowWhatWasUnderstood_data()
    {
        QTest::addColumn<FieldType>("type");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown"); // empty: refused, left as typed
        const FieldType ts = FieldType::Timestamp;
        const FieldType date = FieldType::Date;
        QTest::newRow("no seconds") << ts << "15/12/2026 10:00"
                                    << "15/12/2026 10:00:00";
        QTest::newRow("with seconds") << ts << "15/12/2026 10:00:15"
                                      << "15/12/2026 10:00:15";
        QTest::newRow("two-digit year") << ts << "15/12/26 10:00"
                                        << "15/12/2026 10:00:00";
        QTest::newRow("one-digit parts") << ts << "5/1/2027 9:05"
                                         << "05/01/2027 09:05:00";
        QTest::newRow("blanks around") << ts << "  15/12/2026 10:00  "
                                       << "15/12/2026 10:00:00";
        QTest::newRow("date only") << ts << "15/12/2026"
                                   << "15/12/2026 00:00:00";
        // A missing year comes from the clock, set to 14/12/2026 in the test: 5/3 becomes March
        // 2026, already past, and not the coming March.
        QTest::newRow("day and month") << ts << "5/3 8:00"
                                       << "05/03/2026 08:00:00";
        // Parts out of range are refused, never carried over: 31/02 does not turn into a day in
        // March, nor 10:60 into 11:00.
        QTest::newRow("no such day") << ts << "31/02/2026 10:00"
                                     << "";
        QTest::newRow("hour 25") << ts << "15/12/2026 25:00"
                                 << "";
        QTest::newRow("minute 60") << ts << "15/12/2026 10:60"
                                   << "";
        QTest::newRow("date, two-digit year") << date << "5/3/26"
                                              << "05/03/2026";
        QTest::newRow("date, day and month") << date << "5/3"
                                             << "05/03/2026";
        // A date field accepts a time but drops it, where a date-time field given only a date
        // gains 00:00:00.
        QTest::newRow("date given with a time") << date << "15/12/2026 10:00"
                                                << "15/12/2026";
        QTest::newRow("date, no such day") << date << "31/02/2026"
                                           << "";
    }
    void typedFormsShowWhatWasUnderstood()
    {
        QFETCH(FieldType, type);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        // Holds the current time still until the function ends, so the rows without a year give
        // the same result whenever the test runs.
        ScopedClock clock(QDateTime({2026, 12, 14}, {10, 0}));
        QLineEdit *field = type == FieldType::Timestamp ? when : day;
        const QString column = field == when ? "quando" : "dia";
        // With just two fields in the window, Tab from the second wraps round to the first.
        QLineEdit *next = field == when ? day : when;
        field->setFocus();
        QTest::keyClicks(field, typed);
        QCOMPARE(field->text(), typed); // nothing changes while typing
        QTest::keyClick(field, Qt::Key_Tab);
        // A refused text does not hold the focus back: this must be true for the refused rows too.
        QCOMPARE(QApplication::focusWidget(), next);
        if (shown.isEmpty()) {
            // Comparing the whole list also proves that the refusal was reported once and for this
            // field only.
            QCOMPARE(refused, QList<QLineEdit *>{field});
            QCOMPARE(field->text(), typed);
        } else {
            QVERIFY(refused.isEmpty());
            QCOMPARE(field->text(), shown);
            // The table must hold the completed form as well, not the text as typed.
            QCOMPARE(table->text(column), shown);
        }
    }

    // A value read (a date-time at midnight comes without its time) is shown as it came,
    // also when the focus passes through it: the record stays unchanged.
    void valuesReadStayAsTheyCame()
    {
        table->setText("quando", "15/12/2026");
        table->setText("dia", "05/03/2026");
        // Posting and editing again gives an unmodified record, the starting point that the later
        // isModified check needs.
        table->post();
        table->edit();
        QVERIFY(!table->isModified());
        QCOMPARE(when->text(), QString("15/12/2026"));
        when->setFocus();
        QTest::keyClick(when, Qt::Key_Tab);
        // The first Tab left the date-time field and this one leaves the date field, so both have
        // been passed through.
        QTest::keyClick(day, Qt::Key_Tab);
        QCOMPARE(when->text(), QString("15/12/2026"));
        QVERIFY(!table->isModified());
        // Typed, then replaced by another record before leaving: the record's value stays.
        when->setFocus();
        // An "x" makes the text no date, so a field still treating it as typed input could not end
        // up with the new record's value.
        QTest::keyClicks(when, "x");
        table->setText("quando", "16/12/2026");
        QTest::keyClick(when, Qt::Key_Tab);
        QCOMPARE(when->text(), QString("16/12/2026"));
    }

private:
    std::unique_ptr<MemTable> table;
    std::unique_ptr<QWidget> window;
    // The window owns both edits; these pointers are good only between init and cleanup.
    QLineEdit *when = nullptr, *day = nullptr;
    FieldBinder *binder = nullptr;
    QList<QLineEdit *> refused;
};

QTEST_MAIN(TestFieldBinder)
#include "tst_fieldbinder.moc"
