/*
 * Checks the rules that turn a preset's number and a given day into a period, and the conversion
 * between lists of situation codes and their stored text. Qt Test runs a slot once for each row
 * that its _data function adds. The day is passed in rather than read from the clock, so month
 * ends and leap years can be tested on any date. No database or window is needed.
 */
#include "reports/PeriodRules.h"

#include <QTest>

class TestPeriodRules : public QObject {
    Q_OBJECT
private slots:
    void presets_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        const QDate mon(2026, 12, 14), sun(2026, 12, 20), jan31(2026, 1, 31), mar31(2028, 3, 31);
        QTest::newRow("today") << 0 << mon << mon << mon;
        QTest::newRow("week, on a Monday") << 1 << mon << mon << sun;
        QTest::newRow("week, on a Sunday") << 1 << sun << mon << sun;
        QTest::newRow("month") << 2 << mon << QDate(2026, 12, 1) << QDate(2026, 12, 31);
        QTest::newRow("month, February of a leap year")
            << 2 << QDate(2028, 2, 10) << QDate(2028, 2, 1) << QDate(2028, 2, 29);
        // The "30 days" are one calendar month: 14 December leads to 14 January, 31 days on. A day
        // that the target month lacks becomes its last day, so 31 January gives 28 February.
        QTest::newRow("next 30 days") << 3 << mon << mon << QDate(2027, 1, 14);
        QTest::newRow("next 30 days from 31 January") << 3 << jan31 << jan31 << QDate(2026, 2, 28);
        QTest::newRow("last 30 days") << 4 << mon << QDate(2026, 11, 14) << mon;
        QTest::newRow("last 30 days from 31 March, leap year")
            << 4 << mar31 << QDate(2028, 2, 29) << mar31;
        // The start is the first day of the month six months back, and the current month is
        // covered to its end: December starts at 1 June.
        QTest::newRow("last 6 months") << 5 << mon << QDate(2026, 6, 1) << QDate(2026, 12, 31);
        QTest::newRow("last 6 months across a year")
            << 5 << QDate(2026, 3, 31) << QDate(2025, 9, 1) << QDate(2026, 3, 31);
        QTest::newRow("year") << 6 << mon << QDate(2026, 1, 1) << QDate(2026, 12, 31);
        QTest::newRow("last 12 months") << 7 << mon << QDate(2025, 12, 1) << QDate(2026, 12, 31);
        QTest::newRow("next 12 months") << 8 << mon << QDate(2026, 12, 1) << QDate(2027, 12, 31);
        QTest::newRow("next 12 months from February")
            << 8 << QDate(2027, 2, 28) << QDate(2027, 2, 1) << QDate(2028, 2, 29);
        // Null dates mean no limit. A number outside the list gives the same pair.
        QTest::newRow("whole history") << 9 << mon << QDate() << QDate();
        QTest::newRow("no such item") << 10 << mon << QDate() << QDate();
    }
    void presets()
    {
        QFETCH(int, item);
        QFETCH(QDate, today);
        const Period p = PeriodPreset(item, today);
        QTEST(p.from, "from");
        QTEST(p.to, "to");
    }

    void situations_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QList<int>>("codes");
        QTest::newRow("as saved") << "('0','1')" << QList<int>{0, 1};
        QTest::newRow("empty") << "" << QList<int>{};
        QTest::newRow("one") << "('9')" << QList<int>{9};
        // Quotes and spaces around a code are optional, and a repeated code is kept once.
        QTest::newRow("unquoted and spaced") << " ( 3 , '7' ) " << QList<int>{3, 7};
        QTest::newRow("twice") << "('2','2','5')" << QList<int>{2, 5};
        // Text after the closing parenthesis rejects the whole list, even the valid '1', while a
        // bad item inside the list is dropped alone.
        QTest::newRow("edited into SQL") << "('1') OR 1=1; DROP TABLE clientes; --" << QList<int>{};
        QTest::newRow("odd items dropped") << "('1','12','x',' ','4'')" << QList<int>{1};
        QTest::newRow("a quote inside") << "('1'),('2')" << QList<int>{};
    }
    void situations()
    {
        QFETCH(QString, stored);
        QTEST(SituationCodesFrom(stored), "codes");
    }

    void situationListRoundTrip()
    {
        QCOMPARE(SituationListText({0, 1, 8}), QString("('0','1','8')"));
        QCOMPARE(SituationListText({}), QString());
        // The codes keep their given order; they are not sorted.
        QCOMPARE(SituationCodesFrom(SituationListText({4, 2, 9})), QList<int>({4, 2, 9}));
    }
};

QTEST_GUILESS_MAIN(TestPeriodRules)
#include "tst_periodrules.moc"
