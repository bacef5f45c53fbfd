#include "foundation/IniDocument.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

class TestIniDocument : public QObject {
    Q_OBJECT
private slots:
    void lookups()
    {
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
        QCOMPARE(doc.value("Usuario", "AutoUser"), std::optional<QString>("ANA=B"));
        // Only the first section of a name counts.
        QVERIFY(!doc.contains("DataLink", "PrefConect"));
        QVERIFY(!doc.contains("DataLink", "stray"));
        QVERIFY(!doc.contains("Missing", "Key"));
    }

    void updatesKeepOtherLines()
    {
        const QByteArray original = "; keep me\r\n"
                                    "[DataLink]\r\n"
                                    "PostgresSRV=old\r\n"
                                    "weird line ###\r\n"
                                    "\r\n"
                                    "[Usuario]\r\n"
                                    "AutoUser=ANA\r\n";
        IniDocument doc = IniDocument::fromBytes(original);
        doc.setValue("DATALINK", "postgressrv", "new");
        doc.setValue("DataLink", "PrefConect", "1");
        doc.setValue("Filtro", "ANA_Tipo", "3");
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
        QCOMPARE(old.value("Filtro", "X"),
                 std::optional<QString>(QString::fromUtf8("Descrição – €")));
        const IniDocument bom = IniDocument::fromBytes("\xEF\xBB\xBF[Filtro]\nX=Ação\n");
        QCOMPARE(bom.value("filtro", "x"), std::optional<QString>(QString::fromUtf8("Ação")));
        IniDocument doc;
        doc.setValue("S", "K", QString::fromUtf8("ç"));
        QCOMPARE(doc.toBytes(), QByteArray("[S]\nK=\xc3\xa7\n"));
    }

    void files()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("sub/Config.ini");
        QVERIFY(LoadIniFile(path).lines().isEmpty()); // missing file: empty
        IniDocument doc;
        doc.setValue("A", "B", "C");
        SaveIniFile(path, doc);
        QCOMPARE(LoadIniFile(path).value("a", "b"), std::optional<QString>("C"));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0600));

        // An existing file readable by others is tightened on the next write.
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ReadOther));
        SaveIniFile(path, doc);
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0600));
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
        QVERIFY_THROWS_EXCEPTION(IniWriteError,
                                 SaveIniFile(dir.filePath("blocker/Config.ini"), doc));
    }
};

QTEST_GUILESS_MAIN(TestIniDocument)
#include "tst_inidocument.moc"
