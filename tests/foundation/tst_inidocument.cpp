/*
 * Exercises an INI reader and writer in two layers. Documents built from bytes in memory are
 * checked for lookup, editing and decoding, then files in scratch folders are checked for loading,
 * size limit, permissions and errors. Edits go through setValue and are judged by the bytes that
 * toBytes gives back or by parsing them again. Loading separates a file that isn't there, which
 * reads as an empty document, from one that is there but can't be read, which throws.
 */
#include "foundation/IniDocument.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

class TestIniDocument : public QObject {
    Q_OBJECT
private slots:
    void lookups()
    {
        // Mixes valid lines with ones to be passed over: a comment, a key before any section, a
        // line with no equals sign, one with an empty key, a repeated key and a repeated section.
        const IniDocument doc = IniDocument::fromBytes("; a comment\n"
                                                       "stray=before any section\n"
                                                       "[DataLink]\n"
                                                       "  PostgresSRV = 10.0.0.5  \n"
                                                       "garbage line without equals\n"
                                                       "=no key\n"
                                                       "postgressrv=second wins never\n"
                                                       "[Usuario]\n"
                                                       "AutoUser=ANA=B\n"
                                                       "[datalink]\n"
                                                       "PrefConect=1\n");
        QCOMPARE(doc.value("datalink", "POSTGRESSRV"), std::optional<QString>("10.0.0.5"));
        // The line is split at its first equals sign only, so AutoUser=ANA=B gives ANA=B.
        QCOMPARE(doc.value("Usuario", "AutoUser"), std::optional<QString>("ANA=B"));
        // Only the first section of a name counts.
        QVERIFY(!doc.contains("DataLink", "PrefConect"));
        // A key above the first header must not slip into the section that follows it.
        QVERIFY(!doc.contains("DataLink", "stray"));
        QVERIFY(!doc.contains("Missing", "Key"));
    }

    void updatesKeepOtherLines()
    {
        // CR LF endings, a comment, a line that is no pair and a blank line between sections: all
        // must survive the edits below.
        const QByteArray original = "; keep me\r\n"
                                    "[DataLink]\r\n"
                                    "PostgresSRV=old\r\n"
                                    "weird line ###\r\n"
                                    "\r\n"
                                    "[Usuario]\r\n"
                                    "AutoUser=ANA\r\n";
        IniDocument doc = IniDocument::fromBytes(original);
        // Replaces the value in place. The key keeps the spelling of the file, PostgresSRV,
        // although the call writes it in lower case.
        doc.setValue("DATALINK", "postgressrv", "new");
        // A new key goes after the last non-blank line of its section, so the blank line still
        // separates it from the next header.
        doc.setValue("DataLink", "PrefConect", "1");
        // A section that doesn't exist yet is added at the end, with the CR LF endings of the
        // rest.
        doc.setValue("Filtro", "ANA_Tipo", "3");
        // A line break inside a value would start a new line in the file and cut the value short,
        // so it is stored as a space.
        doc.setValue("Usuario", "AutoPass", "line\nbreak");
        QCOMPARE(doc.toBytes(), QByteArray("; keep me\r\n"
                                           "[DataLink]\r\n"
                                           "PostgresSRV=new\r\n"
                                           "weird line ###\r\n"
                                           "PrefConect=1\r\n"
                                           "\r\n"
                                           "[Usuario]\r\n"
                                           "AutoUser=ANA\r\n"
                                           "AutoPass=line break\r\n"
                                           "[Filtro]\r\n"
                                           "ANA_Tipo=3\r\n"));
        // Unchanged documents come back byte for byte.
        QCOMPARE(IniDocument::fromBytes(original).toBytes(), original);
    }

    void encodings()
    {
        // Windows-1252 from an older workstation: "Descrição – €".
        const IniDocument old =
            IniDocument::fromBytes("[Filtro]\r\nX=Descri\xe7\xe3o \x96 \x80\r\n");
        // Bytes 96 and 80 tell Windows-1252 from Latin-1: here they are a dash and the euro sign,
        // there control characters.
        QCOMPARE(old.value("Filtro", "X"),
                 std::optional<QString>(QString::fromUtf8("Descrição – €")));
        // The mark has to be dropped before parsing. Left in place, it would stand before the
        // bracket and the section would not be found.
        const IniDocument bom = IniDocument::fromBytes("\xEF\xBB\xBF[Filtro]\nX=Ação\n");
        QCOMPARE(bom.value("filtro", "x"), std::optional<QString>(QString::fromUtf8("Ação")));
        // With no file to copy the style from, a new document uses LF endings and UTF-8, where the
        // letter takes the two bytes c3 a7.
        IniDocument doc;
        doc.setValue("S", "K", QString::fromUtf8("ç"));
        QCOMPARE(doc.toBytes(), QByteArray("[S]\nK=\xc3\xa7\n"));
    }

    // Column a holds the expected value of key A and column b that of key B, whatever their order
    // in the bytes.
    void lineByLineDecoding_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        // One stray Windows-1252 byte must not turn the UTF-8 lines around it into mojibake.
        QTest::newRow("UTF-8 line, then a Windows-1252 line")
            << QByteArray("[S]\nA=A\xc3\xa7\xc3\xa3o\nB=Descri\xe7\xe3o\n") << "Ação"
            << "Descrição";
        // Both keys hold the same text, as single bytes in B and as three-byte UTF-8 sequences in
        // A, so a choice made once for the whole file would break one of them.
        QTest::newRow("Windows-1252 line first, CR LF")
            << QByteArray("[S]\r\nB=\x80 \x96\r\nA=\xe2\x82\xac \xe2\x80\x93\r\n") << "€ –"
            << "€ –";
        // The mark at the start does not commit later lines to UTF-8: a lone e7 is still read as
        // Windows-1252.
        QTest::newRow("byte-order mark, then a Windows-1252 line")
            << QByteArray("\xEF\xBB\xBF[S]\nA=\xc3\xa7\nB=\xe7\n") << "ç"
            << "ç";
        // c3 opens a two-byte sequence, but the line ends there. The line is then read as
        // Windows-1252, and the next one, which lacks a final line break, still decodes as UTF-8.
        QTest::newRow("a UTF-8 sequence cut at the end of a line")
            << QByteArray("[S]\nB=\xc3\nA=\xc3\xa7") << "ç"
            << "Ã";
    }
    void lineByLineDecoding()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, a);
        QFETCH(QString, b);
        IniDocument doc = IniDocument::fromBytes(bytes);
        QCOMPARE(doc.value("S", "A"), std::optional<QString>(a));
        QCOMPARE(doc.value("S", "B"), std::optional<QString>(b));
        // Written back, every line is UTF-8 and reads the same.
        doc.setValue("S", "C", "x");
        // Adding C forces a changed document, so this parses newly written bytes and not the
        // original ones.
        const IniDocument again = IniDocument::fromBytes(doc.toBytes());
        QCOMPARE(again.value("S", "A"), std::optional<QString>(a));
        QCOMPARE(again.value("S", "B"), std::optional<QString>(b));
        QVERIFY(doc.toBytes().contains(a.toUtf8()));
    }

    void missingFileIsEmpty_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::newRow("no file") << "Config.ini";
        QTest::newRow("no folder") << "sub/Config.ini";
        // The parent here is a file, so the system reports a different error than for an absent
        // name. It must count as missing too.
        QTest::newRow("a plain file on the way") << "blocker/Config.ini";
    }
    void missingFileIsEmpty()
    {
        QFETCH(QString, relative);
        QTemporaryDir dir;
        QFile blocker(dir.filePath("blocker"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY(LoadIniFile(dir.filePath(relative)).lines().isEmpty());
    }

    // Each message is the expected start of the error text, with %1 standing for the path. The
    // symlink loop row stops after the colon, so it accepts whatever reason follows.
    void unreadableFileIsAnError_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("folder") << "folder"
                                << "Não foi possível ler %1: não é um arquivo comum.";
        QTest::newRow("fifo") << "fifo"
                              << "Não foi possível ler %1: não é um arquivo comum.";
        QTest::newRow("symlink loop") << "symlink loop"
                                      << "Não foi possível ler %1: ";
        QTest::newRow("read error") << "read error"
                                    << "Não foi possível ler %1: erro de leitura";
        QTest::newRow("no permission") << "no permission"
                                       << "Não foi possível ler %1: sem permissão de leitura.";
        QTest::newRow("over 1 MB") << "over 1 MB"
                                   << "Config.ini com mais de 1 MB: %1";
    }
    void unreadableFileIsAnError()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString path = dir.filePath("Config.ini");
        // PlantUnreadable returns an empty string once the obstacle is in place, otherwise the
        // reason it can't be set up here, and the row is skipped.
        if (const QString why = PlantUnreadable(path, kind); !why.isEmpty())
            QSKIP(qPrintable(why));
        try {
            LoadIniFile(path);
            // Reached only if nothing was thrown. An unreadable file taken for an empty one is the
            // failure this test is after.
            QFAIL("read as if it were empty");
        } catch (const IniReadError &e) {
            QVERIFY2(QString::fromUtf8(e.what()).startsWith(message.arg(path)), e.what());
        }
    }

    void sizeLimit()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("Config.ini");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[S]\nA=1\n");
        // Resizing pads the eight bytes written to 1048576. The line break after A=1 keeps the
        // padding out of the value.
        QVERIFY(file.resize(1024 * 1024)); // exactly 1 MB is still read
        file.close();
        QCOMPARE(LoadIniFile(path).value("S", "A"), std::optional<QString>("1"));
        // One more byte, 1048577 in all, crosses the limit.
        QVERIFY(file.open(QIODevice::Append));
        file.write("x");
        file.close();
        QVERIFY_THROWS_EXCEPTION(IniReadError, LoadIniFile(path));
    }

    void files()
    {
        QTemporaryDir dir;
        // The folder sub does not exist yet, so the first save has to create it.
        const QString path = dir.filePath("sub/Config.ini");
        QVERIFY(LoadIniFile(path).lines().isEmpty()); // missing file: empty
        IniDocument doc;
        doc.setValue("A", "B", "C");
        SaveIniFile(path, doc);
        QCOMPARE(LoadIniFile(path).value("a", "b"), std::optional<QString>("C"));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
        // The mask drops the file type bits and leaves the permissions: read and write for the
        // owner, nothing for others.
        QCOMPARE(st.st_mode & 0777, mode_t(0600));

        // An existing file readable by others is tightened on the next write.
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ReadOther));
        SaveIniFile(path, doc);
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0600));
        // Hidden files are counted too, so a temporary left behind by either save would show up as
        // a second entry.
        QVERIFY(QDir(dir.filePath("sub")).entryList(QDir::Files | QDir::Hidden).size() == 1);
    }

    void unwritableFile()
    {
        // A folder that cannot exist: its parent is a plain file. Works as root too.
        QTemporaryDir dir;
        QFile blocker(dir.filePath("blocker"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        IniDocument doc;
        doc.setValue("A", "B", "C");
        // Failing to create the folder must surface as IniWriteError, not pass as a silent loss of
        // the settings.
        QVERIFY_THROWS_EXCEPTION(IniWriteError,
                                 SaveIniFile(dir.filePath("blocker/Config.ini"), doc));
    }
};

QTEST_GUILESS_MAIN(TestIniDocument)
#include "tst_inidocument.moc"
