// Reading and writing files that others may have put something else under: on real files,
// links, pipes and devices in a scratch folder.

#include "foundation/SafeFile.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Stops the whole program on failure, so a broken setup can't be taken for a result of the code
// under test.
void Write(const QString &path, const QByteArray &content)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
}

// Gives a marker text when the file can't be opened, which keeps that case apart from an empty
// file.
QByteArray Read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

// Lists hidden names and system entries such as broken links as well, so a leftover temporary
// can't go unnoticed. Sorting by name makes the lists comparable.
QStringList Entries(const QString &folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class TestSafeFile : public QObject {
    Q_OBJECT
private slots:
    // Whatever appears under the name while the file is being written keeps it: a link
    // planted under a free name, another file put in place of the one being replaced.
    // The temporary goes, and a cancel leaves what was there.
    void aNameTakenMeanwhileIsKept_data()
    {
        QTest::addColumn<bool>("existed");
        QTest::newRow("a free name") << false;
        QTest::newRow("a file being replaced") << true;
    }
    void aNameTakenMeanwhileIsKept()
    {
        QFETCH(bool, existed);
        QTemporaryDir dir;
        const QString path = dir.filePath("out.txt");
        if (existed)
            Write(path, "before");
        {
            // The inner block destroys this writer before the folder is checked and before a
            // second one opens the same path.
            SafeFileWriter cancelled(path);
            QString error;
            QVERIFY2(cancelled.open(&error), qPrintable(error));
            cancelled.device().write("never");
            // While writing, the content sits in a temporary in the same folder: one entry if the
            // name was free, two with the file being replaced.
            QCOMPARE(Entries(dir.path()).size(), existed ? 2 : 1);
            cancelled.cancel();
        }
        QCOMPARE(Entries(dir.path()), existed ? QStringList{"out.txt"} : QStringList{});

        SafeFileWriter writer(path);
        QString error;
        QVERIFY2(writer.open(&error), qPrintable(error));
        QCOMPARE(writer.device().write("report"), 6);
        const QString elsewhere = dir.filePath("elsewhere");
        Write(elsewhere, "theirs");
        // QFile::link doesn't overwrite an existing name, so the old file has to go before the
        // link can take its place.
        if (existed)
            QVERIFY(::unlink(QFile::encodeName(path).constData()) == 0);
        // Planted between open and commit. Following this link would overwrite the content of
        // elsewhere.
        QVERIFY(QFile::link(elsewhere, path));
        QVERIFY(!writer.commit(&error));
        QCOMPARE(error, QString("outro arquivo tomou o nome enquanto este era gravado"));
        // The link itself must still be there, not replaced by the report, and its target
        // unchanged.
        QVERIFY(QFileInfo(path).isSymLink());
        QCOMPARE(Read(elsewhere), QByteArray("theirs"));
        // Only the two planted entries remain, so the refused commit has removed its temporary.
        QCOMPARE(Entries(dir.path()), QStringList({"elsewhere", "out.txt"}));
    }

    // Only a regular file within the limit is read; nothing else is waited on or opened.
    void readsOnlySmallRegularFiles_data()
    {
        // ok is the return value, missing the flag for a name that isn't there at all, and why the
        // exact reason, empty on success.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("missing");
        QTest::addColumn<QString>("why");
        QTest::newRow("regular") << "regular" << true << false << "";
        QTest::newRow("link to a regular file") << "link" << true << false << "";
        // The limit passed below is 100 bytes, and this file has 101.
        QTest::newRow("over the limit") << "large" << false << false << "arquivo grande demais";
        QTest::newRow("fifo") << "fifo" << false << false
                              << "é um pipe (FIFO), não um arquivo comum";
        QTest::newRow("link to a device")
            << "device" << false << false << "é um dispositivo, não um arquivo comum";
        QTest::newRow("folder") << "folder" << false << false
                                << "é uma pasta, não um arquivo comum";
        QTest::newRow("link loop") << "loop" << false << false << "é um link simbólico em laço";
        // The link itself exists, so this is an error and not a missing file; only the last row
        // sets the flag.
        QTest::newRow("link to nothing")
            << "dangling" << false << false << "é um link para um arquivo que não existe";
        QTest::newRow("nothing") << "nothing" << false << true << "não existe";
    }
    void readsOnlySmallRegularFiles()
    {
        QFETCH(QString, kind);
        QFETCH(bool, ok);
        QFETCH(bool, missing);
        QFETCH(QString, why);
        QTemporaryDir dir;
        const QString path = dir.filePath("file");
        const QByteArray native = QFile::encodeName(path);
        // The regular file has exactly 100 bytes, which shows that the limit itself is still
        // allowed. The pipe below has no writer, so a plain blocking open would hang, and
        // /dev/zero would never reach an end.
        if (kind == "regular" || kind == "large")
            Write(path, QByteArray(kind == "large" ? 101 : 100, 'x'));
        else if (kind == "link") {
            Write(dir.filePath("target"), QByteArray(100, 'x'));
            QVERIFY(QFile::link(dir.filePath("target"), path));
        } else if (kind == "fifo")
            QVERIFY(::mkfifo(native.constData(), 0600) == 0);
        else if (kind == "device")
            QVERIFY(QFile::link("/dev/zero", path));
        else if (kind == "folder")
            QVERIFY(QDir().mkpath(path));
        else if (kind == "loop")
            QVERIFY(QFile::link(path, path));
        else if (kind == "dangling")
            QVERIFY(QFile::link(dir.filePath("none"), path));
        QByteArray bytes;
        QString reason;
        // Starts as true so that the rows expecting false prove the function sets it.
        bool absent = true;
        QCOMPARE(ReadSmallRegularFile(path, 100, bytes, reason, &absent), ok);
        QCOMPARE(reason, why);
        QCOMPARE(absent, missing);
        // On failure no partial content may be handed back, not even for the file that is one byte
        // too long.
        QCOMPARE(bytes, ok ? QByteArray(100, 'x') : QByteArray());
    }
};

QTEST_GUILESS_MAIN(TestSafeFile)
#include "tst_safefile.moc"
