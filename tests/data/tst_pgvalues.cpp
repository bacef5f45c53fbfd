/*
 * Pins down how PgValues turns what PostgreSQL sends into the text the program shows, with dates
 * day first and a decimal comma, and how it turns typed text back into parameter values. Input
 * that cannot be read must raise a DbError, not be guessed at. The placeholder SQL and the
 * splitting of a server address into host and port are checked too. Each _data slot fills a table,
 * and the slot of the same name without the suffix runs once per row. No database is needed.
 */
#include "data/PgValues.h"

#include <QTest>

// Lets FieldType travel in the QVariants behind addColumn and QFETCH. It must stay at global
// scope, before the first use.
Q_DECLARE_METATYPE(FieldType)

class TestPgValues : public QObject {
    Q_OBJECT
private slots:
    void fromServer_data()
    {
        QTest::addColumn<unsigned>("oid");
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<QString>("expected");
        QTest::newRow("date") << 1082u << QByteArray("2026-12-14") << "14/12/2026";
        // The fraction is cut, not rounded: 09.5 seconds shows as 09.
        QTest::newRow("time") << 1083u << QByteArray("08:05:09.5") << "08:05:09";
        QTest::newRow("timestamp")
            << 1114u << QByteArray("2026-12-14 08:05:09.123456") << "14/12/2026 08:05:09";
        // A timestamp at midnight shows as a bare date. toServer fills 00:00:00 back in, so the
        // value survives the round trip.
        QTest::newRow("midnight") << 1114u << QByteArray("2026-12-14 00:00:00") << "14/12/2026";
        // The offset is dropped and the clock digits stay as sent.
        QTest::newRow("timestamptz")
            << 1184u << QByteArray("2026-12-14 08:05:09+00") << "14/12/2026 08:05:09";
        // Not a calendar date, so it passes through unchanged.
        QTest::newRow("infinity") << 1114u << QByteArray("infinity") << "infinity";
        // The currency sign and the grouping commas go before the decimal point becomes a comma.
        // In the other order the two kinds of comma could not be told apart.
        QTest::newRow("money") << 790u << QByteArray("$1,234.56") << "1234,56";
        QTest::newRow("money negative") << 790u << QByteArray("-$1,234,567.00") << "-1234567,00";
        QTest::newRow("numeric") << 1700u << QByteArray("1.50") << "1,50";
        // Type 1042 is the blank-padded char(n), whose padding is not data. The varchar below
        // keeps its blanks.
        QTest::newRow("char padded") << 1042u << QByteArray("3 ") << "3";
        QTest::newRow("varchar kept") << 1043u << QByteArray(" a ") << " a ";
        QTest::newRow("bool") << 16u << QByteArray("t") << "True";
        QTest::newRow("int") << 23u << QByteArray("-17") << "-17";
    }
    void fromServer()
    {
        QFETCH(unsigned, oid);
        QFETCH(QByteArray, raw);
        QFETCH(QString, expected);
        QCOMPARE(
            PgValues::fromServer(PgValues::typeOfOid(oid), oid, raw.constData(), int(raw.size())),
            expected);
    }

    void toServer_data()
    {
        QTest::addColumn<FieldType>("type");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected"); // "NULL" for a null value
        // Blanks alone mean null for an integer, not an empty text the column would refuse.
        QTest::newRow("empty") << FieldType::Integer << "  "
                               << "NULL";
        // Day first, single digits allowed: 5 March, not 3 May.
        QTest::newRow("date") << FieldType::Date << "5/3/2014"
                              << "2014-03-05";
        QTest::newRow("timestamp") << FieldType::Timestamp << "14/12/2026 08:05:09.750"
                                   << "2026-12-14 08:05:09";
        QTest::newRow("timestamp midnight") << FieldType::Timestamp << "14/12/2026"
                                            << "2026-12-14 00:00:00";
        QTest::newRow("time") << FieldType::Time << "8:05"
                              << "08:05:00";
        // Dots group thousands and the comma marks decimals, the reverse of what the server sends
        // for money.
        QTest::newRow("money") << FieldType::Money << "R$ 1.234,56"
                               << "1234.56";
        QTest::newRow("money whole") << FieldType::Money << "10"
                                     << "10";
        QTest::newRow("integer") << FieldType::Integer << " 17 "
                                 << "17";
        // Outer blanks are trimmed, and the apostrophe, the backtick and the acute accent each
        // become a double quote.
        QTest::newRow("text quotes") << FieldType::Text << " O'BRIEN `x´ "
                                     << "O\"BRIEN \"x\"";
        // Nothing is escaped here; a backslash or a comment mark stays as typed.
        QTest::newRow("text kept") << FieldType::Text << "a,b // c; %_\\"
                                   << "a,b // c; %_\\";
    }
    void toServer()
    {
        QFETCH(FieldType, type);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const Value v = PgValues::toServer(FieldDef{"col", type}, text);
        QCOMPARE(v.value_or("NULL"), expected);
    }

    // The states are PostgreSQL's own: 22007 for a bad date or time, 22021 for a character the
    // encoding cannot hold, 22P02 for a malformed number.
    void unreadableValues_data()
    {
        QTest::addColumn<FieldType>("type");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("state");
        QTest::newRow("date") << FieldType::Date << "31/02/2014"
                              << "22007";
        QTest::newRow("timestamp") << FieldType::Timestamp << "ontem"
                                   << "22007";
        QTest::newRow("time") << FieldType::Time << "25:00"
                              << "22007";
        QTest::newRow("time with pm") << FieldType::Time << "1:30pm"
                                      << "22007";
        // The whole text has to be a time; a valid start such as 12:30 is not enough.
        QTest::newRow("time with a statement") << FieldType::Time << "12:30; DROP TABLE x"
                                               << "22007";
        QTest::newRow("time with seconds and junk") << FieldType::Time << "12:30:15x"
                                                    << "22007";
        // The NUL is joined on as a QChar, because inside a plain literal it would end the text
        // early.
        QTest::newRow("text with NUL") << FieldType::Text << QString("ADMIN") + QChar(0) + "X"
                                       << "22021";
        QTest::newRow("money") << FieldType::Money << "12,3,4"
                               << "22P02";
        QTest::newRow("integer") << FieldType::Integer << "1.5"
                                 << "22P02";
    }
    void unreadableValues()
    {
        QFETCH(FieldType, type);
        QFETCH(QString, text);
        QFETCH(QString, state);
        try {
            PgValues::toServer(FieldDef{"col", type}, text);
            QFAIL("no error");
        } catch (const DbError &e) {
            QCOMPARE(e.sqlState(), state);
            // The message has to name the column, so the user can tell which field to mend.
            QVERIFY(e.message().contains("col"));
        }
    }

    void placeholders()
    {
        // Going through numeric keeps the server from reading the text by its lc_monetary setting,
        // where a point may not be the decimal mark.
        QCOMPARE(PgValues::placeholder({"v", FieldType::Money}, 3), QString("$3::numeric::money"));
        QCOMPARE(PgValues::placeholder({"v", FieldType::Date}, 1), QString("$1"));
    }

    void serverAddresses_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("port");
        QTest::newRow("name") << "db.example.com"
                              << "db.example.com"
                              << "5432";
        QTest::newRow("v4 port") << "10.0.0.5:6543"
                                 << "10.0.0.5"
                                 << "6543";
        QTest::newRow("v6 port") << "[::1]:6543"
                                 << "::1"
                                 << "6543";
        QTest::newRow("v6 bracket") << "[fe80::1]"
                                    << "fe80::1"
                                    << "5432";
        // Without brackets the colons belong to the address; splitting at the last one would give
        // port 1.
        QTest::newRow("v6 bare") << "::1"
                                 << "::1"
                                 << "5432";
        QTest::newRow("blank") << "  "
                               << ""
                               << "5432";
    }
    void serverAddresses()
    {
        QFETCH(QString, server);
        QFETCH(QString, host);
        QFETCH(QString, port);
        const auto split = PgConnection::splitServer(server, "5432");
        QCOMPARE(split.first, host);
        QCOMPARE(split.second, port);
    }
};

QTEST_GUILESS_MAIN(TestPgValues)
#include "tst_pgvalues.moc"
