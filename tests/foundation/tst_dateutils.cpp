/*
 * Checks the conversions between QDateTime, day-count numbers and day/month/year text, along with
 * the month and week limits and the replaceable clock. Qt Test runs the private slots as tests and
 * calls reading_data first to supply the rows that reading goes through. Text without a full year
 * is completed from the current date, so reading pins the clock with a ScopedClock before it
 * parses.
 */
#include "foundation/uDateUtils.h"
#include "support/TestEnvironment.h"

#include <QTest>

class TestDateUtils : public QObject {
    Q_OBJECT
private slots:
    void dayCounts()
    {
        // Days count from 30/12/1899 as zero, so 1 January 1900 is day 2. The time of day is the
        // fraction: 6:00 is 6/24 = 0.25.
        QCOMPARE(EncodeDate(1899, 12, 30), 0.0);
        QCOMPARE(EncodeDate(1900, 1, 1), 2.0);
        QCOMPARE(EncodeDate(2023, 3, 15), 45000.0);
        QCOMPARE(EncodeDateTime({1899, 12, 30}, {6, 0}), 0.25);
        // Before the zero date the fraction is still the time of day.
        QCOMPARE(EncodeDateTime({1899, 12, 29}, {18, 0}), -1.75);
        // On the way back -1.75 must split into day -1 and 0.75 of a day (18 hours), not into day
        // -2 plus a quarter.
        QCOMPARE(ToQDateTime(-1.75), QDateTime({1899, 12, 29}, {18, 0}));
        QCOMPARE(DateToStr(EncodeDate(1800, 1, 1)), QString("01/01/1800"));
        // One millisecond before midnight, where a rounding slip in the floating-point value would
        // move the result to the next day.
        const QDateTime t({2026, 12, 14}, {23, 59, 59, 999});
        QCOMPARE(ToQDateTime(ToTDateTime(t)), t);
        QCOMPARE(DateToStr(0), QString("30/12/1899"));
    }

    void reading_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("dateOk");
        QTest::addColumn<bool>("dateTimeOk");
        QTest::addColumn<QDateTime>("expected");
        QTest::newRow("full") << "14/12/2026" << true << true << QDateTime({2026, 12, 14}, {0, 0});
        QTest::newRow("short parts")
            << "5/3/2014" << true << true << QDateTime({2014, 3, 5}, {0, 0});
        // The missing year is taken from the pinned clock, 2026.
        QTest::newRow("day and month") << "5/3" << true << true << QDateTime({2026, 3, 5}, {0, 0});
        // With the clock in 2026, two-digit years fall between 1976 and 2075, so 75 goes forward
        // and 76 goes back.
        QTest::newRow("year 75") << "1/1/75" << true << true << QDateTime({2075, 1, 1}, {0, 0});
        QTest::newRow("year 76") << "1/1/76" << true << true << QDateTime({1976, 1, 1}, {0, 0});
        QTest::newRow("year 14") << "1/1/14" << true << true << QDateTime({2014, 1, 1}, {0, 0});
        QTest::newRow("time") << "10/03/2014 08:30:15" << false << true
                              << QDateTime({2014, 3, 10}, {8, 30, 15});
        QTest::newRow("time no seconds")
            << "10/03/2014  8:05" << false << true << QDateTime({2014, 3, 10}, {8, 5});
        // The digits after the point are a decimal fraction of a second: .5 means 500 ms, not 5
        // ms.
        QTest::newRow("milliseconds") << "10/03/2014 08:30:15.5" << false << true
                                      << QDateTime({2014, 3, 10}, {8, 30, 15, 500});
        QTest::newRow("no such day") << "31/02/2014" << false << false << QDateTime();
        QTest::newRow("hour 24") << "10/03/2014 24:00" << false << false << QDateTime();
        QTest::newRow("minute 60") << "10/03/2014 10:60" << false << false << QDateTime();
        QTest::newRow("iso") << "2014-03-10" << false << false << QDateTime();
        QTest::newRow("year 0") << "1/1/0000" << false << false << QDateTime();
        QTest::newRow("empty") << "" << false << false << QDateTime();
        QTest::newRow("letters") << "a/b/c" << false << false << QDateTime();
    }
    void reading()
    {
        QFETCH(QString, text);
        QFETCH(bool, dateOk);
        QFETCH(bool, dateTimeOk);
        QFETCH(QDateTime, expected);
        ScopedClock clock(QDateTime({2026, 12, 14}, {10, 0}));
        // -1 stands for 29/12/1899, which no row expects, so a first conversion that reports
        // success without writing its result fails the comparison.
        TDateTime value = -1;
        QCOMPARE(TryStrToDate(text, value), dateOk);
        if (dateOk)
            QCOMPARE(ToQDateTime(value), expected);
        QCOMPARE(TryStrToDateTime(text, value), dateTimeOk);
        if (dateTimeOk)
            QCOMPARE(ToQDateTime(value), expected);
    }

    void writing()
    {
        const TDateTime midnight = EncodeDate(2026, 12, 14);
        // At exactly midnight the time part is left out of the text.
        QCOMPARE(DateTimeToStr(midnight), QString("14/12/2026"));
        QCOMPARE(DateTimeToStr(EncodeDateTime({2026, 12, 14}, {9, 5, 3})),
                 QString("14/12/2026 09:05:03"));
        QCOMPARE(TimeToStr(EncodeDateTime({2026, 12, 14}, {9, 5, 3})), QString("09:05:03"));
        TDateTime back = 0;
        QVERIFY(TryStrToDateTime(DateTimeToStr(EncodeDateTime({2026, 1, 2}, {3, 4, 5})), back));
        QCOMPARE(back, EncodeDateTime({2026, 1, 2}, {3, 4, 5}));
    }

    void periods()
    {
        const TDateTime thursday = EncodeDateTime({2026, 2, 12}, {15, 30});
        QCOMPARE(ToQDateTime(StartOfTheMonth(thursday)), QDateTime({2026, 2, 1}, {0, 0}));
        // A period ends on the last millisecond of its last day, here 28 February, and 29 February
        // in the leap year below.
        QCOMPARE(ToQDateTime(EndOfTheMonth(thursday)), QDateTime({2026, 2, 28}, {23, 59, 59, 999}));
        QCOMPARE(ToQDateTime(EndOfTheMonth(EncodeDate(2024, 2, 3))),
                 QDateTime({2024, 2, 29}, {23, 59, 59, 999}));
        QCOMPARE(ToQDateTime(StartOfTheWeek(thursday)), QDateTime({2026, 2, 9}, {0, 0}));
        QCOMPARE(ToQDateTime(EndOfTheWeek(thursday)), QDateTime({2026, 2, 15}, {23, 59, 59, 999}));
        // Weeks run from Monday to Sunday, so Sunday the 15th still belongs to the week that began
        // on the 9th.
        const TDateTime sunday = EncodeDate(2026, 2, 15);
        QCOMPARE(ToQDate(StartOfTheWeek(sunday)), QDate(2026, 2, 9));
        QCOMPARE(ToQDate(EndOfTheWeek(EncodeDate(2026, 2, 9))), QDate(2026, 2, 15));
    }

    void clock()
    {
        {
            ScopedClock fixed(QDateTime({2030, 5, 6}, {7, 8, 9}));
            QCOMPARE(ToQDateTime(NowDateTime()), QDateTime({2030, 5, 6}, {7, 8, 9}));
            QCOMPARE(ToQDateTime(Today()), QDateTime({2030, 5, 6}, {0, 0}));
        }
        // The guard has left its scope, so the real clock is back. The five seconds allow for the
        // delay between the two readings.
        QVERIFY(qAbs(ToQDateTime(NowDateTime()).secsTo(QDateTime::currentDateTime())) < 5);
    }
};

QTEST_GUILESS_MAIN(TestDateUtils)
#include "tst_dateutils.moc"
