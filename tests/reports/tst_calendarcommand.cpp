#include "appointments/CalendarExport.h"
#include "reports/ReportCommand.h"
#include "support/DataModuleFixture.h"
#include "support/TestDatabase.h"

#include <QBuffer>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <libpq-fe.h>

#include <algorithm>

namespace {

struct Outcome {
    int status = -1;
    QByteArray out, err;
};

// The calendar as an independent reader sees it: Python's icalendar parses the file and
// says, per event, what a calendar program would show. Times come in UTC, so that the
// zone's rules (its VTIMEZONE and the reader's own zone database) are part of what is
// checked.
const char *reader = R"PY(
import json, sys, datetime
from icalendar import Calendar
cal = Calendar.from_ical(open(sys.argv[1], 'rb').read())
out = {'zones': [str(z['TZID']) for z in cal.walk('VTIMEZONE')], 'events': []}
def utc(p):
    d = p.dt
    return d.astimezone(datetime.timezone.utc).strftime('%Y-%m-%d %H:%M')
for e in cal.walk('VEVENT'):
    cats = e.get('CATEGORIES')
    out['events'].append({
        'uid': str(e['UID']), 'start': utc(e['DTSTART']), 'end': utc(e['DTEND']),
        'tzid': e['DTSTART'].params.get('TZID', ''),
        'summary': str(e.get('SUMMARY', '')), 'location': str(e.get('LOCATION', '')),
        'description': str(e.get('DESCRIPTION', '')), 'status': str(e['STATUS']),
        'sequence': int(e.get('SEQUENCE', -1)),
        'categories': ','.join(str(c) for c in cats.cats) if cats is not None else '',
        'stamp': 'DTSTAMP' in e, 'modified': 'LAST-MODIFIED' in e})
print(json.dumps(out))
)PY";

} // namespace

// "zimbeta calendar": appointments as an iCalendar file that calendars read as meant.
class TestCalendarCommand : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY2(db.available(), qPrintable(db.error()));
        raw.reset(db.connect());
        const QDate today = QDate::currentDate();
        const auto day = [&](int offset) { return today.addDays(offset).toString("yyyy-MM-dd"); };
        // New York leaves standard time on 8 March 2026: 9:00 is 14:00 at Greenwich the
        // day before and 13:00 the day after.
        TestDatabase::query(raw.get(),
                            "INSERT INTO habilidades (hab_id, hab_nome, hab_login) "
                            "VALUES (1, 'Ana Souza', 'ANA'), (2, 'Bruno Lima', 'BRUNO')");
        TestDatabase::query(raw.get(), R"(
INSERT INTO clientes (cli_id, cli_fantasia, cli_endereco, cli_cidade, cli_tel1, cli_tel3) VALUES
 (10, 'Padaria São João', 'Rua das Acácias, 12', 'Ribeirão Preto', '(16) 3333-1111',
  '(16) 99999-2222'),
 (11, 'Mercado Ômega', NULL, 'Franca', NULL, NULL))");
        TestDatabase::query(raw.get(), QStringLiteral(R"(
INSERT INTO zimbeta (zim_id, zim_idhabilidade, zim_nomehabilidade, zim_idcliente, zim_clinome,
                     zim_hrini, zim_hrfin, zim_descricao, zim_tipo, zim_obsabertura, zim_st) VALUES
 (1, 1, 'ANA', 10, 'Padaria São João', '2026-03-07 09:00', '2026-03-07 10:30', 'Instalação',
  '1', E'Levar cabo; testar, ligar\nconferir a \\ barra', '0'),
 (2, 1, 'ANA', 11, 'Mercado Ômega', '2026-03-09 09:00', NULL, 'Treino do caixa', '3',
  E'{\\rtf1\\ansi Ol\\''e1 equipe\\par segunda linha}', '4'),
 (3, 2, 'BRUNO', 10, 'Padaria São João', '2026-03-08 10:00', '2026-03-08 11:00', 'Reparo',
  '4', NULL, '5'),
 (4, 1, 'ANA', 11, NULL, '2026-03-08 15:00', '2026-03-08 14:00', 'Feito', '2', '', '2'),
 (5, 1, 'ANA', 11, 'Sem início', NULL, NULL, 'x', '0', NULL, '0'),
 (6, 1, 'ANA', 11, 'Mercado Ômega', '%1 08:00', NULL, 'antes', '0', NULL, '0'),
 (7, 1, 'ANA', 11, 'Mercado Ômega', '%2 08:00', NULL, 'dentro, atrás', '0', NULL, '0'),
 (8, 2, 'BRUNO', 11, 'Mercado Ômega', '%3 23:00', NULL, 'dentro, adiante', '0', NULL, '0'),
 (9, 1, 'ANA', 11, 'Mercado Ômega', '%4 08:00', NULL, 'depois', '0', NULL, '0')
)")
                                           .arg(day(-31), day(-30), day(90), day(91)));
        siteId = TestDatabase::query(raw.get(), "SELECT cal_site_id FROM calendario_site")
                     .value(0)
                     .value(0)
                     .value_or(QString());
        QVERIFY(QRegularExpression("^[0-9a-f]{32}$").match(siteId).hasMatch());
    }

    // What each event says, in a zone with a change of daylight-saving time between them.
    void events()
    {
        QTemporaryDir dir;
        const QJsonObject cal =
            exportAndRead(dir, {"--from", "01/03/2026", "--to", "31/03/2026"}, "ana.ics");
        QCOMPARE(cal["zones"].toArray(), QJsonArray{"America/New_York"});
        const QJsonArray events = cal["events"].toArray();
        // In start order; the one without a start has no place in a calendar.
        QCOMPARE(events.size(), 4);
        QStringList uids;
        for (const QJsonValue &v : events)
            uids << v["uid"].toString();
        QCOMPARE(uids, (QStringList{uid(1), uid(3), uid(4), uid(2)}));

        const QJsonObject first = events[0].toObject();
        QCOMPARE(first["tzid"].toString(), "America/New_York");
        QCOMPARE(first["start"].toString(), "2026-03-07 14:00");
        QCOMPARE(first["end"].toString(), "2026-03-07 15:30");
        QCOMPARE(first["summary"].toString(), "Padaria São João – Instalação");
        QCOMPARE(first["location"].toString(), "Rua das Acácias, 12, Ribeirão Preto");
        QCOMPARE(first["description"].toString(),
                 "Levar cabo; testar, ligar\nconferir a \\ barra\n\n"
                 "Telefones: (16) 3333-1111, (16) 99999-2222\nAgendamento nº 1");
        QCOMPARE(first["status"].toString(), "CONFIRMED");
        QCOMPARE(first["categories"].toString(), "Instalação");
        QCOMPARE(first["sequence"].toInt(), 0);
        QVERIFY(first["stamp"].toBool());
        QVERIFY(first["modified"].toBool());

        // After the change: the same wall-clock hour is an hour earlier at Greenwich. No
        // end: the editor's default hour. Rich notes as their text.
        const QJsonObject after = events[3].toObject();
        QCOMPARE(after["start"].toString(), "2026-03-09 13:00");
        QCOMPARE(after["end"].toString(), "2026-03-09 14:00");
        QCOMPARE(after["description"].toString(), "Olá equipe\nsegunda linha\n\nAgendamento nº 2");
        QCOMPARE(after["summary"].toString(), "Mercado Ômega – Treino do caixa");
        QCOMPARE(after["location"].toString(), "Franca");

        // Cancelled shows cancelled; done stays confirmed; an end before the start gets
        // the default hour; the client's name from the register when the appointment has
        // none.
        QCOMPARE(events[1]["status"].toString(), "CANCELLED");
        const QJsonObject done = events[2].toObject();
        QCOMPARE(done["status"].toString(), "CONFIRMED");
        QCOMPARE(done["start"].toString(), "2026-03-08 19:00");
        QCOMPARE(done["end"].toString(), "2026-03-08 20:00");
        QCOMPARE(done["summary"].toString(), "Mercado Ômega – Feito");
    }

    // Which appointments: one technician by login (any case) or number, or all; the
    // period given, or 30 days back to 90 ahead.
    void selection_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QList<int>>("ids");
        QTest::newRow("by login") << QStringList{"--technician", "ana",  "--from",
                                                 "01/03/2026",   "--to", "31/03/2026"}
                                  << QList<int>{1, 4, 2};
        QTest::newRow("by number")
            << QStringList{"--technician", "2", "--from", "01/03/2026", "--to", "31/03/2026"}
            << QList<int>{3};
        QTest::newRow("default period") << QStringList{} << QList<int>{7, 8};
        QTest::newRow("default period, one technician")
            << QStringList{"--technician", "BRUNO"} << QList<int>{8};
        QTest::newRow("one day") << QStringList{"--from", "08/03/2026", "--to", "08/03/2026"}
                                 << QList<int>{3, 4};
    }
    void selection()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QList<int>, ids);
        QTemporaryDir dir;
        const QJsonArray events = exportAndRead(dir, arguments, "sel.ics")["events"].toArray();
        QStringList got, expected;
        for (const QJsonValue &v : events)
            got << v["uid"].toString();
        for (const int id : ids)
            expected << uid(id);
        QCOMPARE(got, expected);
    }

    // Exported again, the file is the same but for the moment of the export; once an
    // appointment is cancelled, its event (same UID) says so with a higher SEQUENCE, so
    // that the calendar replaces the version it has.
    void exportedAgain()
    {
        QTemporaryDir dir;
        const QStringList period{"--from", "01/03/2026", "--to", "31/03/2026"};
        const QByteArray one = exportBytes(dir, period, "1.ics");
        const QByteArray two = exportBytes(dir, period, "2.ics");
        QCOMPARE(one.count("\r\nDTSTAMP:"), 4);
        QCOMPARE(withoutStamps(one).count("\r\nDTSTAMP:"), 0);
        QCOMPARE(withoutStamps(one), withoutStamps(two));

        const QJsonObject before = eventOf(exportAndRead(dir, period, "3.ics"), 2);
        TestDatabase::query(raw.get(), "UPDATE zimbeta SET zim_st = '5' WHERE zim_id = 2");
        const QJsonObject cancelled = eventOf(exportAndRead(dir, period, "4.ics"), 2);
        QCOMPARE(before["status"].toString(), "CONFIRMED");
        QCOMPARE(cancelled["status"].toString(), "CANCELLED");
        QVERIFY2(cancelled["sequence"].toInt() > before["sequence"].toInt(),
                 qPrintable(QString::number(cancelled["sequence"].toInt())));
        // Moved: the new time, a higher SEQUENCE again.
        TestDatabase::query(raw.get(),
                            "UPDATE zimbeta SET zim_hrini = '2026-03-10 09:00' WHERE zim_id = 2");
        const QJsonObject moved = eventOf(exportAndRead(dir, period, "5.ics"), 2);
        QCOMPARE(moved["start"].toString(), "2026-03-10 13:00");
        QVERIFY(moved["sequence"].toInt() > cancelled["sequence"].toInt());
        TestDatabase::query(raw.get(), "UPDATE zimbeta SET zim_st = '4', zim_hrini = "
                                       "'2026-03-09 09:00' WHERE zim_id = 2");
    }

    // A site id set by the site takes the database's place in every UID.
    void siteIdSetting()
    {
        QTemporaryDir dir;
        const QJsonArray events =
            exportAndRead(dir, {"--technician", "2", "--from", "01/03/2026", "--to", "31/03/2026"},
                          "s.ics", {{"ZIMBETA_CALENDAR_SITE_ID", "matriz.ex"}})["events"]
                .toArray();
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0]["uid"].toString(), "zimbeta-3@matriz.ex");
    }

    void statuses_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("server"); // "closed": nothing listens; "bare": a database
                                             // without the calendar table
        QTest::addColumn<QString>("zone");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("says");
        const QStringList out{"--output", "c.ics"};
        QTest::newRow("no output") << QStringList{} << ""
                                   << "" << int(ReportBadOptions) << "--output";
        QTest::newRow("bad date") << QStringList{"--from", "31/02/2026"} + out << ""
                                  << "" << int(ReportBadOptions) << "data inválida";
        QTest::newRow("period backwards")
            << QStringList{"--from", "15/12/2026", "--to", "14/12/2026"} + out << ""
            << "" << int(ReportBadOptions) << "--from depois de --to";
        QTest::newRow("unknown technician") << QStringList{"--technician", "ZECA"} + out << ""
                                            << "" << int(ReportBadOptions) << "ZECA";
        QTest::newRow("unknown zone")
            << out << ""
            << "Europe/Atlantida" << int(ReportBadOptions) << "Europe/Atlantida";
        QTest::newRow("server unreachable") << out << "closed"
                                            << "" << int(ReportDatabaseError) << "sem conexão";
        QTest::newRow("no calendar table") << out << "bare"
                                           << "" << int(ReportDatabaseError) << "calendar.sql";
        QTest::newRow("folder as output")
            << QStringList{"--output", "."} << ""
            << "" << int(ReportWriteError) << "não foi possível salvar";
    }
    void statuses()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, server);
        QFETCH(QString, zone);
        QFETCH(int, status);
        QFETCH(QString, says);
        QTemporaryDir dir;
        std::unique_ptr<TestDatabase> bare;
        if (server == u"bare") {
            bare = std::make_unique<TestDatabase>();
            QVERIFY(bare->available());
            const std::unique_ptr<PGconn, PgConnCloser> c(bare->connect());
            TestDatabase::query(c.get(), "DROP TABLE calendario_site");
        }
        QHash<QString, QString> env;
        if (!zone.isEmpty())
            env.insert("ZIMBETA_CALENDAR_TIMEZONE", zone);
        const Outcome o = run(dir, arguments, env, server, bare.get());
        QCOMPARE(o.status, status);
        QVERIFY2(QString::fromUtf8(o.err).contains(says), o.err.constData());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"Config.ini"});
    }

    // More appointments than one read brings, many sharing their start across the edges
    // of the reads: every one comes out once, in start order.
    void manyPages()
    {
        const int count = 2 * CalendarPageRows + 500;
        // Three to a minute, inserted last first.
        addBatch("(i / 3)", QStringLiteral("%1, 1, -1").arg(count));
        QTemporaryDir dir;
        const QJsonArray events =
            exportAndRead(dir, {"--from", "01/01/2031", "--to", "31/01/2031"}, "many.ics")["events"]
                .toArray();
        TestDatabase::query(raw.get(), "DELETE FROM zimbeta WHERE zim_id > 100000");
        QCOMPARE(events.size(), count);
        QStringList got, expected;
        QString last;
        bool ordered = true;
        for (const QJsonValue &v : events) {
            got << v["uid"].toString();
            ordered = ordered && v["start"].toString() >= last;
            last = v["start"].toString();
        }
        for (int i = 1; i <= count; ++i)
            expected << uid(100000 + i);
        QVERIFY(ordered);
        std::sort(got.begin(), got.end());
        std::sort(expected.begin(), expected.end());
        QCOMPARE(got, expected);
    }

    // Stopped after the first read, the export says so and leaves no read running; a
    // session the server ends part way is an error, not a short calendar.
    void stoppedPartWay()
    {
        addBatch("i", QStringLiteral("1, %1").arg(2 * CalendarPageRows + 500));
        AgendaFilter filter;
        filter.from = QDate(2031, 1, 1);
        filter.to = QDate(2031, 1, 31);
        PgConnection c;
        c.setParams(DataModuleFixture::paramsFor(QStringLiteral("%1:%2").arg(db.host()).arg(db.port()),
                                                 db.name(), db.password()));
        c.open();
        const CalendarWriter writer(LoadCalendarSite(c), QDateTime::currentDateTimeUtc());
        QByteArray bytes;
        {
            // Whole, the export leaves its connection as it found it: no transaction, no
            // cursor.
            QBuffer out(&bytes);
            out.open(QIODevice::WriteOnly);
            QCOMPARE(ExportCalendar(c, filter, writer, out).events, qint64(2 * CalendarPageRows + 500));
            QCOMPARE(c.query("SELECT count(*) FROM pg_cursors WHERE name <> ''").serverText(0, 0), Value("0"));
        }
        {
            // A start no calendar can carry leaves its appointment out, the rest go.
            TestDatabase::query(raw.get(), "INSERT INTO zimbeta (zim_id, zim_idhabilidade, "
                                           "zim_hrini, zim_st) VALUES "
                                           "(99998, 1, '12031-01-10 08:00', '0'), "
                                           "(99999, 1, '2031-01-10 08:00 BC', '0')");
            const qint64 dated =
                TestDatabase::query(raw.get(), "SELECT count(*) FROM zimbeta WHERE zim_hrini IS "
                                               "NOT NULL")[0][0]
                    .value_or("0")
                    .toLongLong();
            bytes.clear();
            QBuffer out(&bytes);
            out.open(QIODevice::WriteOnly);
            const qint64 events = ExportCalendar(c, AgendaFilter{}, writer, out).events;
            TestDatabase::query(raw.get(), "DELETE FROM zimbeta WHERE zim_id IN (99998, 99999)");
            QCOMPARE(events, dated - 2);
            QCOMPARE(bytes.count("BEGIN:VEVENT"), dated - 2);
            QVERIFY(!bytes.contains("zimbeta-99998@") && !bytes.contains("zimbeta-99999@"));
        }
        {
            // One page, built in parts side by side: every event, in start order.
            bytes.clear();
            QBuffer out(&bytes);
            out.open(QIODevice::WriteOnly);
            AgendaFilter day = filter;
            day.from = day.to = QDate(2031, 1, 10);
            QCOMPARE(ExportCalendar(c, day, writer, out).events, qint64(16 * 60 - 1)); // 08:01 to 23:59
            const QString text = QString::fromUtf8(bytes).remove(QStringLiteral("\r\n "));
            QList<int> ids;
            for (const auto &m : QRegularExpression("\r\nUID:zimbeta-(\\d+)@").globalMatch(text))
                ids << m.captured(1).toInt();
            QCOMPARE(ids.size(), 16 * 60 - 1);
            for (int i = 0; i < ids.size(); ++i)
                QCOMPARE(ids[i], 100001 + i);
        }
        {
            bytes.clear();
            QBuffer out(&bytes);
            out.open(QIODevice::WriteOnly);
            const CalendarExportResult r =
                ExportCalendar(c, filter, writer, out, [](qint64) { return false; });
            QCOMPARE(r.status, CalendarExportResult::Status::Cancelled);
            QCOMPARE(r.events, qint64(CalendarFirstPageRows));
            QCOMPARE(bytes.count("BEGIN:VEVENT"), CalendarFirstPageRows);
        }
        // Stopped, the connection is closed: the cancel may reach the server late.
        QVERIFY(!c.isOpen());

        // The server ends the session after the first read.
        c.close();
        c.open();
        const QString pid = QString::number(c.backendPid());
        bool failed = false;
        try {
            bytes.clear();
            QBuffer out(&bytes);
            out.open(QIODevice::WriteOnly);
            ExportCalendar(c, filter, writer, out, [&](qint64) {
                TestDatabase::query(raw.get(), "SELECT pg_terminate_backend($1::integer)", {pid});
                return true;
            });
        } catch (const DbError &e) {
            failed = e.connectionLost();
        }
        TestDatabase::query(raw.get(), "DELETE FROM zimbeta WHERE zim_id > 100000");
        QVERIFY(failed);
    }

private:
    // Appointments 100000 + i for i in generate_series(`series`), on 10 January 2031 from
    // 08:00, `minutes` (an expression of i) after it.
    void addBatch(const char *minutes, const QString &series)
    {
        TestDatabase::query(raw.get(),
                            QStringLiteral("INSERT INTO zimbeta (zim_id, zim_idhabilidade, "
                                           "zim_idcliente, zim_hrini, zim_descricao, zim_st) "
                                           "SELECT 100000 + i, 1, 10, timestamp '2031-01-10 08:00' "
                                           "+ %1 * interval '1 minute', 'lote', '0' "
                                           "FROM generate_series(%2) i")
                                .arg(QLatin1String(minutes), series));
    }

    QString uid(int id) const { return QStringLiteral("zimbeta-%1@%2").arg(id).arg(siteId); }

    static QJsonObject eventOf(const QJsonObject &cal, int id)
    {
        for (const QJsonValue &v : cal["events"].toArray())
            if (v["uid"].toString().startsWith(QStringLiteral("zimbeta-%1@").arg(id)))
                return v.toObject();
        return {};
    }

    static QByteArray withoutStamps(QByteArray bytes)
    {
        QString text = QString::fromUtf8(bytes);
        text.remove(QRegularExpression("DTSTAMP:[0-9TZ]+\r\n"));
        return text.toUtf8();
    }

    QByteArray exportBytes(const QTemporaryDir &dir, const QStringList &arguments,
                           const QString &name, const QHash<QString, QString> &env = {})
    {
        const QString file = dir.filePath(name);
        const Outcome o = run(dir, arguments + QStringList{"--output", file}, env);
        if (o.status != int(ReportOk)) {
            qWarning("calendar failed (%d): %s", o.status, o.err.constData());
            return {};
        }
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QJsonObject exportAndRead(const QTemporaryDir &dir, const QStringList &arguments,
                              const QString &name, const QHash<QString, QString> &env = {})
    {
        if (exportBytes(dir, arguments, name, env).isEmpty())
            return {};
        QProcess p;
        // Debian's interpreter, which holds Debian's python3-icalendar (a python3 earlier on the
        // PATH may be another one).
        p.start("/usr/bin/python3", {"-c", QString::fromUtf8(reader), dir.filePath(name)});
        if (!p.waitForFinished(60000) || p.exitCode() != 0) {
            qWarning("the reader refused the file: %s", p.readAllStandardError().constData());
            return {};
        }
        return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    }

    // Runs the command against the test database (or as `server` says) from `dir`, with
    // the calendars in New York's zone unless `env` says otherwise.
    Outcome run(const QTemporaryDir &dir, const QStringList &arguments,
                const QHash<QString, QString> &extra = {}, const QString &server = {},
                const TestDatabase *other = nullptr)
    {
        const TestDatabase &target = other ? *other : db;
        const QString cfg = dir.filePath("Config.ini");
        if (server == u"closed") {
            QFile f(cfg);
            if (f.open(QIODevice::WriteOnly))
                f.write("[DataLink]\nPostgresSRVnet=\nPostgresSRV=127.0.0.1:1\nPrefConect=1\n");
        } else {
            DataModuleFixture::writeConfigFor(cfg, target);
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ZIMBETA_DB_NAME", target.name());
        env.insert("ZIMBETA_DB_PASSWORD", target.password());
        env.insert("ZIMBETA_CALENDAR_TIMEZONE", "America/New_York");
        for (auto i = extra.cbegin(); i != extra.cend(); ++i)
            env.insert(i.key(), i.value());
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(dir.path());
        p.start(QStringLiteral(ZIMBETA_EXE), QStringList{"--config", cfg, "calendar"} + arguments);
        Outcome o;
        if (!p.waitForFinished(60000))
            return o;
        o.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        o.out = p.readAllStandardOutput();
        o.err = p.readAllStandardError();
        return o;
    }

    TestDatabase db;
    std::unique_ptr<PGconn, PgConnCloser> raw;
    QString siteId;
};

QTEST_GUILESS_MAIN(TestCalendarCommand)
#include "tst_calendarcommand.moc"
