/*
 * Tests how settings travel between the session globals and Config.ini. The usual path is to fill
 * the globals, save with GravDadosINI, clear them with ResetSessionVars, load with LerDadosINI and
 * compare. The login in vgUserLogado has to be set before a save or a load, because it forms the
 * names of the per-user keys. Other tests plant a file by hand and look at the exact bytes after a
 * save, at the errors raised, at leftover temporary files, at two threads writing at once, or at
 * the choice of the file's location. ScopedConfigFile supplies the path and ScopedClock fixes the
 * time, so dates can be compared exactly.
 */
#include "foundation/uConfigIni.h"
#include "foundation/uDateUtils.h"
#include "foundation/uFunc.h"
#include "foundation/uGlobalVars.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Expected dates are derived from this moment: it prints as 14/12/2026 10:20:30 and its month runs
// from 1 to 31 December.
const QDateTime moment({2026, 12, 14}, {10, 20, 30});

// A file that cannot be opened gives the same empty array as an empty file.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A QVERIFY that fails here marks the test as failed but returns only from this helper, so the
// caller goes on. The bytes are written as given, with no change of line endings, and the file is
// closed on return.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Sets the password hash along with the login, because the auto-login token is made from it.
void logInAs(const QString &login)
{
    vgUserLogado.UserLogin = login;
    vgUserLogado.Pass = MD5("senha");
}

// What is at a path, as far as a rewrite would change it (a rename gives a new inode).
QString pathState(const QString &path)
{
    struct stat st {};
    // lstat describes the link itself. With stat, a symlink loop would give "nothing" both before
    // and after, and its replacement by another broken link would go unseen.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("nothing");
    // The nanoseconds tell apart two writes within the same second that leave the same size.
    return QStringLiteral("%1 %2 %3 %4.%5")
        .arg(st.st_ino)
        .arg(st.st_mode)
        .arg(st.st_size)
        .arg(st.st_mtim.tv_sec)
        .arg(st.st_mtim.tv_nsec);
}

// Every per-user value set to something that a save writes.
void setPerUserValues(const QString &tag)
{
    // Each text gets its own number after the tag, so two swapped keys show up: with the tag "v",
    // UltAgenda is "v3" and ST is "v11".
    vgMaquina.Usuario.UltEntidade = tag + "1";
    vgMaquina.Usuario.UltHabilidade = tag + "2";
    vgMaquina.Usuario.UltAgenda = tag + "3";
    // The dates and CodFiltro are the same for every tag. They tell a loaded value from a default,
    // but not one user from another.
    vgFiltro.dtInicial = EncodeDate(2026, 10, 1);
    vgFiltro.dtFinal = EncodeDate(2026, 10, 31);
    vgFiltro.Inicio = tag + "4";
    vgFiltro.Fim = tag + "5";
    vgFiltro.IDCliente = tag + "6";
    vgFiltro.DescCliente = tag + "7";
    vgFiltro.IDHabilidade = tag + "8";
    vgFiltro.DescHabilidade = tag + "9";
    vgFiltro.Tipo = tag + "10";
    vgFiltro.ST = tag + "11";
    vgFiltro.CodFiltro = 5;
    vgFiltro.DescFiltro = tag + "12";
}

// The counterpart of setPerUserValues: the numbers and dates in both have to change together.
// Dates are compared by day, since the file keeps no time for them.
void checkPerUserValues(const QString &tag)
{
    QCOMPARE(vgMaquina.Usuario.UltEntidade, tag + "1");
    QCOMPARE(vgMaquina.Usuario.UltHabilidade, tag + "2");
    QCOMPARE(vgMaquina.Usuario.UltAgenda, tag + "3");
    QCOMPARE(ToQDate(vgFiltro.dtInicial), QDate(2026, 10, 1));
    QCOMPARE(ToQDate(vgFiltro.dtFinal), QDate(2026, 10, 31));
    QCOMPARE(vgFiltro.Inicio, tag + "4");
    QCOMPARE(vgFiltro.Fim, tag + "5");
    QCOMPARE(vgFiltro.IDCliente, tag + "6");
    QCOMPARE(vgFiltro.DescCliente, tag + "7");
    QCOMPARE(vgFiltro.IDHabilidade, tag + "8");
    QCOMPARE(vgFiltro.DescHabilidade, tag + "9");
    QCOMPARE(vgFiltro.Tipo, tag + "10");
    QCOMPARE(vgFiltro.ST, tag + "11");
    QCOMPARE(vgFiltro.CodFiltro, std::int8_t(5));
    QCOMPARE(vgFiltro.DescFiltro, tag + "12");
}

// Moves the modification time into the past. The file must be open for setFileTime, and ReadWrite
// opens it without emptying it.
void setAge(const QString &path, int seconds)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-seconds),
                             QFileDevice::FileModificationTime));
}

} // namespace

class TestConfigIni : public QObject {
    Q_OBJECT
private slots:
    void firstRun()
    {
        ScopedConfigFile config;
        ScopedClock clock(moment);
        // Nothing has been saved yet, so this load has to fill in defaults and not fail: empty
        // texts, zero, and the current time for both dates.
        LerDadosINI();
        QCOMPARE(vgDados.ServPostgres, QString());
        QCOMPARE(vgDados.PrefConect, std::int8_t(0));
        QCOMPARE(ToQDateTime(vgMaquina.DtInstall), moment);
        QCOMPARE(ToQDateTime(vgMaquina.DtUltLogon), moment);
        QVERIFY(!vgMaquina.AutoLogin);
        // The default filter period is the whole current month, up to its last millisecond.
        QCOMPARE(ToQDateTime(vgFiltro.dtInicial), QDateTime({2026, 12, 1}, {0, 0}));
        QCOMPARE(ToQDateTime(vgFiltro.dtFinal), QDateTime({2026, 12, 31}, {23, 59, 59, 999}));

        vgDados.ServPostgres = "10.0.0.5";
        vgDados.PrefConect = 1;
        // The whole file is compared byte for byte below, so the order of sections and keys, the
        // day-first dates and the 0 or 1 for flags are all part of the check.
        GravDadosINI();
        // Before any login the per-user sections are left alone and the users are empty.
        QCOMPARE(readFile(config.path()),
                 QByteArray("[DataLink]\n"
                            "PostgresSRVnet=\n"
                            "PostgresSRV=10.0.0.5\n"
                            "PostgresExemplos=127.0.0.1 - servidor.empresa.com.br - 192.168.0.xxx\n"
                            "PrefConect=1\n"
                            "[Terminal]\n"
                            "DtInstall=14/12/2026 10:20:30\n"
                            "[Usuario]\n"
                            "DtUltLogon=14/12/2026 10:20:30\n"
                            "AutoLogin=0\n"
                            "AutoStart=0\n"
                            "UltUser=\n"
                            "AutoUser=\n"
                            "AutoPass=\n"
                            "[DashBoard]\n"
                            "Desativada=0\n"));
    }

    void onceOnlyKeysStay()
    {
        ScopedConfigFile config;
        // Both keys hold values a save would not produce itself: a different hint and an install
        // date long before the fixed clock.
        writeFile(config.path(), "[DataLink]\nPostgresExemplos=my own hint\n"
                                 "[Terminal]\nDtInstall=01/02/2020\n");
        {
            ScopedClock clock(moment);
            // The save runs before any load, so the globals do not yet hold the file's values. A
            // save that wrote these two keys each time would replace them here.
            GravDadosINI();
            LerDadosINI();
        }
        const QByteArray text = readFile(config.path());
        QVERIFY(text.contains("PostgresExemplos=my own hint\n"));
        QVERIFY(text.contains("DtInstall=01/02/2020\n"));
        // The stored text is day first: 01/02/2020 is 1 February.
        QCOMPARE(ToQDate(vgMaquina.DtInstall), QDate(2020, 2, 1));
        QCOMPARE(text.count("PostgresExemplos"), 1);
    }

    void perUserRoundTrip()
    {
        ScopedConfigFile config;
        ScopedClock clock(moment);
        logInAs("JOAO");
        vgMaquina.NomeMaquina = "WS-01";
        vgMaquina.AutoLogin = true;
        vgMaquina.DashBoard = true;
        vgDados.ServPostgresNet = "zimbeta.example.com";
        vgMaquina.Usuario.UltEntidade = "12";
        vgMaquina.Usuario.UltHabilidade = "3";
        vgMaquina.Usuario.UltAgenda = "1234";
        vgFiltro.dtInicial = EncodeDate(2026, 11, 1);
        vgFiltro.dtFinal = EncodeDateTime({2026, 11, 30}, {23, 59, 59, 999});
        vgFiltro.IDCliente = "12";
        vgFiltro.DescCliente = "ACME";
        vgFiltro.IDHabilidade = "3";
        vgFiltro.DescHabilidade = "ANA";
        vgFiltro.Inicio = "a";
        vgFiltro.Fim = "b";
        vgFiltro.Tipo = "3";
        vgFiltro.ST = "('0','3')";
        vgFiltro.CodFiltro = 4;
        vgFiltro.DescFiltro = QString::fromUtf8("Todas Agendas do Mês [ Novembro ]");
        GravDadosINI();

        // ResetSessionVars clears the session, so what is compared afterwards can only come from
        // the file. The login is put back because the load needs it to find the keys; the hash is
        // kept only to work out the expected token.
        const QString login = vgUserLogado.UserLogin, pass = vgUserLogado.Pass;
        ResetSessionVars();
        vgUserLogado.UserLogin = login;
        LerDadosINI();
        QCOMPARE(vgDados.ServPostgresNet, QString("zimbeta.example.com"));
        QCOMPARE(vgMaquina.Usuario.UserLogin, QString("JOAO"));
        QCOMPARE(vgMaquina.UltUserLogon, QString("JOAO"));
        // The file does not hold the password hash itself but the MD5 of that hash followed by the
        // machine name, so the same user gets another token on another workstation.
        QCOMPARE(vgMaquina.Usuario.Pass, MD5(pass + "WS-01"));
        QVERIFY(vgMaquina.AutoLogin);
        QVERIFY(vgMaquina.DashBoard);
        QCOMPARE(vgMaquina.Usuario.UltEntidade, QString("12"));
        QCOMPARE(vgMaquina.Usuario.UltHabilidade, QString("3"));
        QCOMPARE(vgMaquina.Usuario.UltAgenda, QString("1234"));
        QCOMPARE(ToQDateTime(vgFiltro.dtInicial), QDateTime({2026, 11, 1}, {0, 0}));
        // Stored as a date: the end of the period reads back as the last day at 00:00.
        QCOMPARE(ToQDateTime(vgFiltro.dtFinal), QDateTime({2026, 11, 30}, {0, 0}));
        QCOMPARE(vgFiltro.IDCliente, QString("12"));
        QCOMPARE(vgFiltro.DescCliente, QString("ACME"));
        QCOMPARE(vgFiltro.IDHabilidade, QString("3"));
        QCOMPARE(vgFiltro.DescHabilidade, QString("ANA"));
        QCOMPARE(vgFiltro.Inicio, QString("a"));
        QCOMPARE(vgFiltro.Fim, QString("b"));
        QCOMPARE(vgFiltro.Tipo, QString("3"));
        QCOMPARE(vgFiltro.ST, QString("('0','3')"));
        QCOMPARE(vgFiltro.CodFiltro, std::int8_t(4));
        QCOMPARE(vgFiltro.DescFiltro, QString::fromUtf8("Todas Agendas do Mês [ Novembro ]"));

        // Another user on the same workstation does not see JOAO's keys.
        ResetSessionVars();
        vgUserLogado.UserLogin = "ANA";
        LerDadosINI();
        QCOMPARE(vgMaquina.Usuario.UltAgenda, QString());
        // A login without stored keys gives -1, while a load without a login leaves 0, as
        // noLoginNoPerUserKeys shows.
        QCOMPARE(vgFiltro.CodFiltro, std::int8_t(-1));
        // The default comes from the clock's month, December, and not from the November period
        // JOAO saved.
        QCOMPARE(ToQDateTime(vgFiltro.dtInicial), QDateTime({2026, 12, 1}, {0, 0}));
    }

    void conditionalWrites()
    {
        ScopedConfigFile config;
        ScopedClock clock(moment);
        // The file starts with values for keys that follow different rules: some are written only
        // when there is a value, others on every save.
        writeFile(config.path(), "[Filtro]\n"
                                 "JOAO_DataINI=01/10/2026\n"
                                 "JOAO_DescEntidade=kept\n"
                                 "JOAO_Tipo=kept too?\n"
                                 "[Recentes]\n"
                                 "JOAO_Agenda=77\n");
        logInAs("JOAO");
        vgFiltro.dtInicial = 0; // the zero date is not written
        vgFiltro.dtFinal = EncodeDate(2026, 10, 31);
        GravDadosINI();
        const QByteArray text = readFile(config.path());
        // The zero date left the old start date in place, while the end date, which had a value,
        // was added.
        QVERIFY(text.contains("JOAO_DataINI=01/10/2026\n"));
        QVERIFY(text.contains("JOAO_DataFIM=31/10/2026\n"));
        // An empty description is skipped as well, so the stored one survives. Tipo and Agenda
        // follow the other rule and are emptied.
        QVERIFY(text.contains("JOAO_DescEntidade=kept\n"));
        QVERIFY(text.contains("JOAO_Tipo=\n")); // written on every save
        QVERIFY(text.contains("JOAO_Agenda=\n"));
        QVERIFY(text.contains("JOAO_CodFiltro=0\n"));
        // Skipping an empty value also means that no key is created for it.
        QVERIFY(!text.contains("JOAO_IDEntidade"));

        LerDadosINI();
        // The load brings the kept values back into memory, although the save started with a zero
        // date.
        QCOMPARE(ToQDate(vgFiltro.dtInicial), QDate(2026, 10, 1));
        QCOMPARE(vgFiltro.DescCliente, QString("kept"));
    }

    void noLoginNoPerUserKeys()
    {
        ScopedConfigFile config;
        // "_Agenda" and "_CodFiltro" are the names an empty login would produce if it were simply
        // put in front of the key.
        writeFile(config.path(), "[Recentes]\nJOAO_Agenda=77\n_Agenda=5\n[Filtro]\n_CodFiltro=3\n");
        vgUserLogado.UserLogin = "";
        LerDadosINI();
        QCOMPARE(vgMaquina.Usuario.UltAgenda, QString());
        // 0 rather than 3 or -1: without a login the per-user keys are not looked up at all.
        QCOMPARE(vgFiltro.CodFiltro, std::int8_t(0));
        vgUserLogado.UserLogin = "  "; // blanks only: not written either
        GravDadosINI();
        // The two matches are the keys planted above; a third would mean that the blank login had
        // written its own.
        QCOMPARE(readFile(config.path()).count("Agenda"), 2);
        QVERIFY(!readFile(config.path()).contains("  _"));
    }

    void autoLoginOffClearsToken()
    {
        ScopedConfigFile config;
        logInAs("JOAO");
        vgMaquina.NomeMaquina = "WS-01";
        vgMaquina.AutoLogin = true;
        // With AutoLogin on, the save stores the token made from the hash and the machine name.
        GravDadosINI();
        QVERIFY(readFile(config.path())
                    .contains(QByteArray(QByteArray("AutoPass=") +
                                         MD5(vgUserLogado.Pass + "WS-01").toLatin1())));
        vgMaquina.AutoLogin = false;
        // Switching AutoLogin off has to empty the token in the file too; otherwise the old one
        // would stay there after the user turned the option off.
        GravDadosINI();
        QVERIFY(readFile(config.path()).contains("AutoPass=\n"));
        QVERIFY(readFile(config.path()).contains("AutoLogin=0\n"));
    }

    void badInputGivesDefaults()
    {
        ScopedConfigFile config;
        ScopedClock clock(moment);
        // The length is given because the text begins with a zero byte, at which a plain
        // conversion from a C string would stop. The 13 bytes run up to and including the first
        // line break.
        writeFile(config.path(), QByteArray("\x00\xff garbage \x01\n", 13) +
                                     "[DataLink\n"
                                     "[DataLink]\n"
                                     "PrefConect=abc\n"
                                     "PrefConect=1\n"
                                     "PostgresSRV=first\n"
                                     "PostgresSRV=second\n"
                                     "[Terminal]\n"
                                     "DtInstall=10/03/2014 08:30:00\n"
                                     "[Usuario]\n"
                                     "DtUltLogon=99/99/9999\n"
                                     "AutoLogin=yes\n"
                                     "AutoStart=2\n"
                                     "[Filtro]\n"
                                     "JOAO_DataINI=never\n"
                                     "JOAO_CodFiltro=x\n"
                                     "[DashBoard]\n"
                                     "Desativada=$1\n");
        vgUserLogado.UserLogin = "JOAO";
        LerDadosINI();
        // "abc" comes first and is no number, so the result is 0; the valid 1 on the next line is
        // not used in its place.
        QCOMPARE(vgDados.PrefConect, std::int8_t(0)); // the first key of a name wins
        QCOMPARE(vgDados.ServPostgres, QString("first"));
        // A stored date-time is not a plain date: the install date becomes now.
        QCOMPARE(ToQDateTime(vgMaquina.DtInstall), moment);
        QCOMPARE(ToQDateTime(vgMaquina.DtUltLogon), moment);
        // Flags are read as numbers: "yes" is none and gives false, while 2 counts as true. The
        // "$1" of Desativada is accepted as true as well.
        QVERIFY(!vgMaquina.AutoLogin);
        QVERIFY(vgMaquina.AutoStart);
        QVERIFY(vgMaquina.DashBoard);
        // "never" is no date, so the start of the period falls back to the first day of the
        // clock's month.
        QCOMPARE(ToQDate(vgFiltro.dtInicial), QDate(2026, 12, 1));
        QCOMPARE(vgFiltro.CodFiltro, std::int8_t(-1));

        GravDadosINI(); // and the garbage survives a save untouched
        QVERIFY(readFile(config.path()).contains(" garbage "));
    }

    void writeErrorReachesCaller()
    {
        ScopedConfigFile config;
        // An ordinary file stands where a folder is needed, so nothing can be created below it.
        // Unlike a permission bit, this stops root as well.
        writeFile(config.dir() + "/blocker", "x");
        SetConfigFilePath(config.dir() + "/blocker/Config.ini");
        QVERIFY_THROWS_EXCEPTION(IniWriteError, GravDadosINI());
        QVERIFY_THROWS_EXCEPTION(IniWriteError, GravaDashBoardOnline());
        // A path below an ordinary file counts as a missing file, unlike the cases in the next
        // test, where something is there but cannot be read.
        LerDadosINI(); // reading an impossible file is just defaults
    }

    void unreadableFileIsNeverOverwritten_data()
    {
        // The name of the kind is passed on to PlantUnreadable, which sets up that situation at
        // the config path.
        QTest::addColumn<QString>("kind");
        QTest::newRow("folder") << "folder";
        QTest::newRow("symlink loop") << "symlink loop";
        QTest::newRow("read error") << "read error";
        QTest::newRow("no permission") << "no permission";
        QTest::newRow("over 1 MB") << "over 1 MB";
    }
    void unreadableFileIsNeverOverwritten()
    {
        QFETCH(QString, kind);
        ScopedConfigFile config;
        // An empty answer means the situation is in place; otherwise the text is the reason for
        // skipping the row.
        if (const QString why = PlantUnreadable(config.path(), kind); !why.isEmpty())
            QSKIP(qPrintable(why));
        // Taken after planting and before the first call, so a difference later on can only come
        // from the code under test.
        const QString before = pathState(config.path());
        logInAs("JOAO");
        vgMaquina.Usuario.UltAgenda = "in memory";

        // Reading: an error for the caller to show; the session keeps what it had.
        QVERIFY_THROWS_EXCEPTION(IniReadError, LerDadosINI());
        QCOMPARE(vgDados.ServPostgres, QString());
        // The failed load must not have assigned anything: a value set in memory before it has to
        // survive.
        QCOMPARE(vgMaquina.Usuario.UltAgenda, QString("in memory"));
        QVERIFY_THROWS_EXCEPTION(IniReadError, ReadPerUserSettings());
        QCOMPARE(vgMaquina.Usuario.UltAgenda, QString("in memory"));

        // Writing: refused, and the file stays as it was.
        try {
            // Caught by hand instead of with the macro, because the end of the message is checked
            // too: it has to tell the user that the settings were not saved.
            GravDadosINI();
            QFAIL("saved over a file it could not read");
        } catch (const IniReadError &e) {
            QVERIFY2(QString::fromUtf8(e.what()).endsWith("As configurações não foram gravadas."),
                     e.what());
        }
        QVERIFY_THROWS_EXCEPTION(IniReadError, GravaDashBoardOnline());
        QCOMPARE(pathState(config.path()), before);
        // The folder may hold nothing but the planted entry, so no temporary file is left behind.
        // The System filter is needed for the symlink loop, since Qt lists broken links only with
        // it.
        QCOMPARE(
            QDir(config.dir())
                .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
            QStringList{"Config.ini"});
    }

    void oneStrayByteKeepsUtf8Lines()
    {
        ScopedConfigFile config;
        // \xc3\xaa is "ê" in UTF-8, while a lone \xe9 is "é" in Latin-1 and not valid UTF-8. The
        // encoding has to be decided line by line: taking the whole file as Latin-1 would spoil
        // the first value.
        writeFile(config.path(), "[Filtro]\r\n"
                                 "JOAO_DescFiltro=Agendas do M\xc3\xaas\r\n"
                                 "JOAO_DescEntidade=Jos\xe9\r\n");
        logInAs("JOAO");
        LerDadosINI();
        QCOMPARE(vgFiltro.DescFiltro, QString::fromUtf8("Agendas do Mês"));
        QCOMPARE(vgFiltro.DescCliente, QString::fromUtf8("José"));
        GravDadosINI();
        const QByteArray text = readFile(config.path());
        // The valid line comes back byte for byte, the other one is now UTF-8 (\xc3\xa9), and both
        // keep their CRLF ending.
        QVERIFY(text.contains("JOAO_DescFiltro=Agendas do M\xc3\xaas\r\n"));
        QVERIFY(text.contains("JOAO_DescEntidade=Jos\xc3\xa9\r\n"));
    }

    void perUserKeysOfAnyLogin_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("key"); // the _Agenda key as it stands in the file
        // Logins of letters, digits, "_", "-" and "." keep the keys older files hold.
        QTest::newRow("capitals") << "JOAO"
                                  << "JOAO_Agenda";
        QTest::newRow("digits and marks") << "ANA.MARIA-2_B"
                                          << "ANA.MARIA-2_B_Agenda";
        QTest::newRow("accents") << "JOÃO"
                                 << "JOÃO_Agenda";
        // A blank inside or at the end of the login stays as it is, because the rest of the key
        // follows it; only a blank at the very start is escaped.
        QTest::newRow("inner blank") << "JOAO SILVA"
                                     << "JOAO SILVA_Agenda";
        QTest::newRow("trailing blank") << "ANA "
                                        << "ANA _Agenda";
        QTest::newRow("closing bracket") << "ANA]"
                                         << "ANA]_Agenda";
        QTest::newRow("punctuation") << "O'BRIEN!(1)"
                                     << "O'BRIEN!(1)_Agenda";
        // The rest is escaped.
        QTest::newRow("hash") << "#ANA"
                              << "%23ANA_Agenda";
        // At the start of a line a semicolon would make it a comment, and an opening bracket would
        // make it a section header.
        QTest::newRow("semicolon") << ";ANA"
                                   << "%3BANA_Agenda";
        QTest::newRow("bracket") << "[ANA]"
                                 << "%5BANA]_Agenda";
        QTest::newRow("leading blank") << " ANA"
                                       << "%20ANA_Agenda";
        // Only the first character is escaped for its position: the blank becomes %20, and the
        // semicolon, now second, stays.
        QTest::newRow("leading blank and semicolon") << " ;ANA"
                                                     << "%20;ANA_Agenda";
        // An equals sign is escaped wherever it stands, since the first one on a line ends the
        // key.
        QTest::newRow("equals") << "A=B"
                                << "A%3DB_Agenda";
        QTest::newRow("equals only") << "="
                                     << "%3D_Agenda";
        QTest::newRow("percent") << "100%"
                                 << "100%25_Agenda";
        // The percent sign is escaped too, so this login gives A%253DB and cannot meet "A=B",
        // which gives A%3DB.
        QTest::newRow("looks escaped") << "A%3DB"
                                       << "A%253DB_Agenda";
        QTest::newRow("tab") << "A\tB"
                             << "A%09B_Agenda";
        // Unescaped, the line break would split the entry into two lines.
        QTest::newRow("line break") << "A\nB"
                                    << "A%0AB_Agenda";
        QTest::newRow("carriage return at the end") << "AB\r"
                                                    << "AB%0D_Agenda";
        QTest::newRow("control character") << QString("A") + QChar(1) << "A%01_Agenda";
        // A character outside ASCII is escaped as its UTF-8 bytes: U+00A0 becomes %C2%A0.
        QTest::newRow("no-break space") << QString("A") + QChar(0xA0) << "A%C2%A0_Agenda";
        QTest::newRow("line separator") << QString("A") + QChar(0x2028) + "B"
                                        << "A%E2%80%A8B_Agenda";
        // Half of a surrogate pair has no valid UTF-8 form. It is written as the three bytes of
        // its number, ED A0 80, while the complete pair in the next row stays readable.
        QTest::newRow("lone surrogate") << QString("A") + QChar(0xD800) << "A%ED%A0%80_Agenda";
        QTest::newRow("outside the basic plane") << QString::fromUtf8("A\xF0\x9F\x98\x80")
                                                 << QString::fromUtf8("A\xF0\x9F\x98\x80_Agenda");
    }
    void perUserKeysOfAnyLogin()
    {
        QFETCH(QString, login);
        QFETCH(QString, key);
        // Checks the name on its own first; the rest of the test shows that a save and a load use
        // that same name.
        QCOMPARE(PerUserKey(login, "_Agenda"), key);

        ScopedConfigFile config;
        ScopedClock clock(moment);
        logInAs(login);
        setPerUserValues("v");
        GravDadosINI();
        const QByteArray written = readFile(config.path());
        // The line break in front makes sure the key begins its line and is not the tail of a
        // longer one. "v3" is the value setPerUserValues gives to UltAgenda.
        QVERIFY(written.contains(QByteArray("\n" + key.toUtf8() + "=v3\n")));

        ResetSessionVars();
        vgUserLogado.UserLogin = login;
        LerDadosINI();
        checkPerUserValues("v");

        // Saved again and again, the file keeps its size: every key is found again.
        GravDadosINI();
        GravDadosINI();
        QCOMPARE(readFile(config.path()), written);
    }

    void distinctLoginsKeepTheirOwnKeys_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        // If blanks around a key are dropped on reading, an unescaped " ANA" would share its keys
        // with "ANA".
        QTest::newRow("blank in front") << "ANA"
                                        << " ANA";
        // Unescaped, the second login would write "ANA_Agenda=_Agenda=second3", which reads as the
        // first login's key with a wrong value.
        QTest::newRow("a login holding a key") << "ANA"
                                               << "ANA_Agenda=";
        // "=" is stored as %3D, so a login that is literally "%3D" must be stored as something
        // else, %253D.
        QTest::newRow("escape look-alike") << "="
                                           << "%3D";
        QTest::newRow("comment look-alike") << "#"
                                            << "%23";
    }
    void distinctLoginsKeepTheirOwnKeys()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        ScopedConfigFile config;
        logInAs(first);
        setPerUserValues("first");
        GravDadosINI();
        // The second user saves into the same file, so a shared key would now hold "second" and
        // fail the check of the first user.
        logInAs(second);
        setPerUserValues("second");
        GravDadosINI();

        ResetSessionVars();
        vgUserLogado.UserLogin = first;
        LerDadosINI();
        checkPerUserValues("first");
        ResetSessionVars();
        vgUserLogado.UserLogin = second;
        LerDadosINI();
        checkPerUserValues("second");
    }

    void perUserSettingsOfTheNewUserOnly()
    {
        ScopedConfigFile config;
        writeFile(config.path(), "[DataLink]\nPostgresSRV=from file\n"
                                 "[Recentes]\nBIA_Agenda=77\n"
                                 "[Filtro]\nBIA_Tipo=2\nBIA_DataINI=01/03/2026\n");
        ScopedClock clock(moment);
        // What the previous user left in memory.
        logInAs("ANA");
        setPerUserValues("ana");
        // Differs from the text in the file, so a load of the shared settings would be noticed at
        // the end.
        vgDados.ServPostgres = "in memory";

        logInAs("BIA");
        // Used when the user changes: it reads the keys of the current login and leaves the shared
        // settings in memory alone.
        ReadPerUserSettings();
        QCOMPARE(vgMaquina.Usuario.UltAgenda, QString("77"));
        QCOMPARE(vgFiltro.Tipo, QString("2"));
        QCOMPARE(ToQDate(vgFiltro.dtInicial), QDate(2026, 3, 1));
        // Absent keys give their defaults: nothing of the previous user carries over.
        QCOMPARE(vgMaquina.Usuario.UltEntidade, QString());
        QCOMPARE(vgMaquina.Usuario.UltHabilidade, QString());
        // Each key falls back by itself: the start date came from the file, March, while the
        // missing end date takes the end of the clock's month.
        QCOMPARE(ToQDateTime(vgFiltro.dtFinal), QDateTime({2026, 12, 31}, {23, 59, 59, 999}));
        QCOMPARE(vgFiltro.Inicio, QString());
        QCOMPARE(vgFiltro.Fim, QString());
        QCOMPARE(vgFiltro.IDCliente, QString());
        QCOMPARE(vgFiltro.DescCliente, QString());
        QCOMPARE(vgFiltro.IDHabilidade, QString());
        QCOMPARE(vgFiltro.DescHabilidade, QString());
        QCOMPARE(vgFiltro.ST, QString());
        QCOMPARE(vgFiltro.CodFiltro, std::int8_t(-1));
        QCOMPARE(vgFiltro.DescFiltro, QString());
        // Only the per-user keys are read.
        QCOMPARE(vgDados.ServPostgres, QString("in memory"));
    }

    // A leftover is removed only if its name is the config file's name, a dot and exactly six
    // letters or digits, and if it is also an ordinary file, owned by the current user and not
    // recent. Each row that is kept breaks one of these conditions.
    void staleTemporaries_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind"); // file, folder, symlink, foreign (owned by another user)
        // The age is in seconds: an hour counts as stale, while 0 stands for a file that another
        // running instance may still be writing.
        QTest::addColumn<int>("age");
        QTest::addColumn<bool>("removed");
        QTest::newRow("stale") << "Config.ini.AbcXyz"
                               << "file" << 3600 << true;
        QTest::newRow("stale, with digits") << "Config.ini.a1B2c3"
                                            << "file" << 3600 << true;
        QTest::newRow("just written by another instance") << "Config.ini.AbcXyz"
                                                          << "file" << 0 << false;
        QTest::newRow("folder") << "Config.ini.AbcXyz"
                                << "folder" << 3600 << false;
        QTest::newRow("symlink") << "Config.ini.AbcXyz"
                                 << "symlink" << 3600 << false;
        QTest::newRow("another user's") << "Config.ini.AbcXyz"
                                        << "foreign" << 3600 << false;
        QTest::newRow("five letters") << "Config.ini.Abcde"
                                      << "file" << 3600 << false;
        QTest::newRow("seven letters") << "Config.ini.Abcdefg"
                                       << "file" << 3600 << false;
        QTest::newRow("not a letter") << "Config.ini.Abc-ef"
                                      << "file" << 3600 << false;
        QTest::newRow("another file's") << "Other.ini.AbcXyz"
                                        << "file" << 3600 << false;
        QTest::newRow("a copy by hand") << "Config.ini.bak"
                                        << "file" << 3600 << false;
    }
    void staleTemporaries()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(int, age);
        QFETCH(bool, removed);
        ScopedConfigFile config;
        writeFile(config.path(), "[DataLink]\nPostgresSRV=kept\n");
        const QString path = config.dir() + "/" + name;
        if (kind == "folder") {
            QVERIFY(QDir().mkdir(path));
        } else if (kind == "symlink") {
            // The target is made old as well, so the link would be removed if it were judged by
            // what it points to.
            writeFile(config.dir() + "/target", "x");
            setAge(config.dir() + "/target", age);
            QVERIFY(QFile::link(config.dir() + "/target", path));
        } else {
            writeFile(path, "[Usuario]\nAutoPass=0123456789ABCDEF0123456789ABCDEF\n");
            setAge(path, age);
            // Giving a file to another user needs root, so for everyone else this row is skipped.
            if (kind == "foreign" &&
                (::geteuid() != 0 || ::chown(QFile::encodeName(path).constData(), 1, 1) != 0))
                QSKIP("only root gives a file away");
        }
        RemoveStaleConfigTemporaries();
        // exists() follows links and would call a link with a missing target absent, so isSymLink
        // is asked too: the entry counts as removed only if neither finds it.
        QCOMPARE(!QFileInfo::exists(path) && !QFileInfo(path).isSymLink(), removed);
        QCOMPARE(readFile(config.path()), QByteArray("[DataLink]\nPostgresSRV=kept\n"));
        if (kind == "symlink")
            QVERIFY(QFileInfo::exists(config.dir() + "/target"));
    }

    void notInAFolderOthersCanWrite_data()
    {
        // The modes are octal file modes. "used" tells whether Config.ini is placed in the folder
        // itself; otherwise the path under XDG_CONFIG_HOME is expected.
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("foreign"); // the folder belongs to another user
        QTest::addColumn<bool>("used");
        QTest::newRow("owner only") << 0700 << false << true;
        QTest::newRow("readable by all") << 0755 << false << true;
        QTest::newRow("group-writable") << 0775 << false << false;
        QTest::newRow("world-writable") << 0777 << false << false;
        // The sticky bit only keeps users from deleting or renaming each other's files. They can
        // still create new ones, so the folder is refused all the same.
        QTest::newRow("world-writable, sticky") << 01777 << false << false;
        QTest::newRow("group-writable, sticky") << 01770 << false << false;
        QTest::newRow("another user's") << 0755 << true << false;
    }
    void notInAFolderOthersCanWrite()
    {
        QFETCH(int, mode);
        QFETCH(bool, foreign);
        QFETCH(bool, used);
        QTemporaryDir dir;
        const QByteArray name = QFile::encodeName(dir.path());
        // chmod sets the mode exactly, without the umask that applies when a folder is created.
        QCOMPARE(::chmod(name.constData(), mode_t(mode)), 0);
        if (foreign && (::geteuid() != 0 || ::chown(name.constData(), 1, 1) != 0))
            QSKIP("only root gives a folder away");
        // Gives the fallback a known path. It is removed again before the comparison, so a failure
        // there does not leave it set for later tests.
        qputenv("XDG_CONFIG_HOME", "/home/someone/.cfg");
        const QString path = ConfigFilePathFor(dir.path());
        qunsetenv("XDG_CONFIG_HOME");
        QCOMPARE(path, used ? dir.path() + "/Config.ini"
                            : QString("/home/someone/.cfg/zimbeta/Config.ini"));
        // Takes the folder back from the other user before QTemporaryDir deletes it; for the other
        // rows this changes nothing.
        QCOMPARE(::chown(name.constData(), ::geteuid(), ::getegid()), 0);
    }

    void concurrentWritersLoseNothing()
    {
        ScopedConfigFile config;
        logInAs("JOAO");
        vgMaquina.Usuario.UltAgenda = "9";
        // The file exists before the race, so the order of its keys does not depend on
        // which writer comes first.
        GravDadosINI();
        // This thread keeps updating the dashboard's Online key while the main thread saves all
        // settings. Each save has to keep what the other wrote, so one that started from an old
        // copy of the file would drop the other's keys.
        QThread *pulse = QThread::create([] {
            for (int i = 0; i < 150; ++i)
                GravaDashBoardOnline();
        });
        pulse->start();
        for (int i = 0; i < 60; ++i)
            GravDadosINI();
        // The thread must have ended before it is deleted and before the file is read, since
        // destroying a running QThread ends the program.
        pulse->wait();
        delete pulse;
        const QByteArray text = readFile(config.path());
        QVERIFY(text.contains("[DashBoard]\nDesativada=0\nOnline=1\n"));
        QVERIFY(text.contains("JOAO_Agenda=9\n"));
        // One match each shows that no writer added a key or section that was already there.
        QCOMPARE(text.count("Online="), 1);
        QCOMPARE(text.count("[Usuario]"), 1);
    }

    void location()
    {
        // The value may follow as the next argument or after an equals sign. An option without a
        // value gives an empty path, and the first argument is skipped because it is the program's
        // own name.
        QCOMPARE(ConfigPathFromArguments({"zimbeta", "--config", "/x/C.ini"}), QString("/x/C.ini"));
        QCOMPARE(ConfigPathFromArguments({"zimbeta", "--config=/y/C.ini"}), QString("/y/C.ini"));
        QCOMPARE(ConfigPathFromArguments({"zimbeta", "--config"}), QString());
        QCOMPARE(ConfigPathFromArguments({"--config=/ignored/program/name"}), QString());

        QTemporaryDir dir;
        QCOMPARE(ConfigFilePathFor(dir.path()), dir.path() + "/Config.ini");
        qputenv("XDG_CONFIG_HOME", "/home/someone/.cfg");
        // A program folder that does not exist cannot hold the file, so the path under
        // XDG_CONFIG_HOME is chosen.
        QCOMPARE(ConfigFilePathFor("/no/such/program/folder"),
                 QString("/home/someone/.cfg/zimbeta/Config.ini"));
        qunsetenv("XDG_CONFIG_HOME");

        // A path set explicitly is returned as it is, even though it does not exist; setting an
        // empty one brings back the search that starts at the program's folder.
        SetConfigFilePath("/override/Config.ini");
        QCOMPARE(ConfigFilePath(), QString("/override/Config.ini"));
        SetConfigFilePath({});
        QCOMPARE(ConfigFilePath(), QCoreApplication::applicationDirPath() + "/Config.ini");
    }
};

// Creates a QCoreApplication, which applicationDirPath needs, without requiring a display.
QTEST_GUILESS_MAIN(TestConfigIni)
#include "tst_configini.moc"
