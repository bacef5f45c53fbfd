// The self-update check on real folders: comparisons of file times, verification of the
// copy, the swap and its rollback, the restart script.

#include "UpdateFixture.h"
#include "shell/Minisign.h"
#include "shell/SelfUpdate.h"

#include <QLockFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>

#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QDateTime t0(QDate(2026, 11, 2), QTime(9, 15, 30));
const QDateTime t1 = t0.addSecs(3600);

UpdateResult Check(const UpdateFolders &f, const QString &key, bool restarted = false,
                   std::function<bool(const QString &, const QString &)> rename = {})
{
    UpdateCheck check({f.program(), f.release(), key, restarted});
    if (rename)
        check.renameFile = std::move(rename);
    return check.run();
}

// What the running program prints.
QByteArray Run(const QString &program)
{
    QProcess p;
    p.start(program, {});
    p.waitForFinished(10000);
    return p.readAllStandardOutput().trimmed();
}

} // namespace

class TestSelfUpdate : public QObject {
    Q_OBJECT
private slots:
    void newerSignedBuildIsSwappedIn()
    {
        UpdateFolders f;
        MinisignSigner signer;
        f.installProgram("old", t0, 0750);
        f.publish("new", t1, &signer);

        // The running program keeps running from its moved file. The shell opens its
        // script by name once it has started: only what it says shows that it holds the
        // old file.
        QProcess running;
        UpdateFolders::writeFile(f.programFile(),
                                 "#!/bin/sh\necho ready\nread line\necho old $line\n", t0, 0750);
        running.start(f.programFile(), {});
        QVERIFY(running.waitForStarted());
        QVERIFY(running.canReadLine() || running.waitForReadyRead(10000));
        QCOMPARE(running.readLine(), QByteArray("ready\n"));

        const UpdateResult r = Check(f, signer.publicKey());
        QCOMPARE(r.outcome, UpdateOutcome::Installed);
        QCOMPARE(r.current, t0);
        QCOMPARE(r.release, t1);
        QCOMPARE(UpdateFolders::read(f.programFile()), UpdateFolders::build("new"));
        QCOMPARE(UpdateFolders::modified(f.programFile()), t1); // the release's time
        QCOMPARE(UpdateFolders::mode(f.programFile()), 0750);   // the program's mode
        QVERIFY(UpdateFolders::read(f.programFile("OLD-")).startsWith("#!/bin/sh\necho ready"));
        QCOMPARE(f.programEntries(), QStringList({"OLD-zimbeta", "zimbeta"}));

        running.write("still here\n");
        QVERIFY(running.waitForFinished(10000));
        QCOMPARE(running.readAllStandardOutput().trimmed(), QByteArray("old still here"));
        QCOMPARE(Run(f.programFile()), QByteArray("new")); // the next start runs the new build

        // And the check after says so, at every showing.
        for (int showing = 0; showing < 2; ++showing) {
            const UpdateResult again = Check(f, signer.publicKey());
            QCOMPARE(again.outcome, UpdateOutcome::UpToDate);
            QCOMPARE(again.current, t1);
            QCOMPARE(again.release, t1);
        }
    }

    void comparisons_data()
    {
        QTest::addColumn<QDateTime>("releaseTime");
        QTest::addColumn<bool>("published");
        QTest::addColumn<QString>("releaseFolder");
        QTest::addColumn<UpdateOutcome>("outcome");
        QTest::newRow("same time") << t0 << true << QString() << UpdateOutcome::UpToDate;
        // Any other time makes the release a candidate, to be judged by its signed version:
        // this one has none.
        QTest::newRow("older, unsigned")
            << t0.addSecs(-1) << true << QString() << UpdateOutcome::Refused;
        QTest::newRow("newer by a millisecond, unsigned")
            << t0.addMSecs(1) << true << QString() << UpdateOutcome::Refused;
        QTest::newRow("nothing published") << t1 << false << QString() << UpdateOutcome::NoRelease;
        QTest::newRow("folder unreachable")
            << t1 << true << "/nonexistent/releases/" << UpdateOutcome::NoRelease;
        QTest::newRow("no folder set") << t1 << true << " " << UpdateOutcome::NoRelease;
    }
    void comparisons()
    {
        QFETCH(QDateTime, releaseTime);
        QFETCH(bool, published);
        QFETCH(QString, releaseFolder);
        QFETCH(UpdateOutcome, outcome);
        UpdateFolders f;
        f.installProgram("old", t0);
        if (published)
            f.publish("new", releaseTime, nullptr);
        UpdateCheck check({f.program(), releaseFolder.isNull() ? f.release() : releaseFolder,
                           MinisignSigner().publicKey(), false});
        const UpdateResult r = check.run();
        QCOMPARE(r.outcome, outcome);
        QCOMPARE(r.current, t0);
        if (outcome == UpdateOutcome::UpToDate)
            QCOMPARE(r.release, t0);
        QCOMPARE(f.programEntries(), QStringList({"zimbeta"}));
        QCOMPARE(UpdateFolders::read(f.programFile()), UpdateFolders::build("old"));
    }

    // Whatever is wrong with the copy or its signature, nothing is installed, the
    // downloaded copy goes, and the reason is given.
    void refusals_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("reason");
        QTest::newRow("tampered byte") << "tampered"
                                       << "assinatura inválida";
        QTest::newRow("truncated") << "truncated"
                                   << "assinatura inválida";
        QTest::newRow("unsigned") << "unsigned"
                                  << "versão sem assinatura";
        QTest::newRow("another key") << "another key"
                                     << "assinada por outra chave";
        // Its version is checked before anything is copied, and its comment is what fails.
        QTest::newRow("another key, same id") << "same id"
                                              << "comentário adulterado";
        QTest::newRow("trusted comment edited") << "comment"
                                                << "comentário adulterado";
        QTest::newRow("garbled signature") << "garbled"
                                           << "assinatura ilegível";
        QTest::newRow("no key") << "no key"
                                << "chave pública ausente";
        QTest::newRow("unreadable key") << "bad key"
                                        << "chave pública ilegível";
    }
    void refusals()
    {
        QFETCH(QString, fault);
        QFETCH(QString, reason);
        UpdateFolders f;
        MinisignSigner signer, other;
        f.installProgram("old", t0);
        f.publish("new", t1, &signer);
        // An earlier downloaded copy of another build goes too.
        UpdateFolders::writeFile(f.programFile("NEW-"), "stale", t0.addSecs(60));
        const QString release = f.release() + "zimbeta";
        const QString signature = release + ".minisig";
        QString key = signer.publicKey();
        if (fault == "tampered") {
            QByteArray content = UpdateFolders::read(release);
            content[12] = char(content[12] ^ 1);
            UpdateFolders::writeFile(release, content, t1, 0644);
        } else if (fault == "truncated") {
            UpdateFolders::writeFile(release, UpdateFolders::read(release).chopped(3), t1, 0644);
        } else if (fault == "unsigned") {
            QFile::remove(signature);
        } else if (fault == "another key") {
            UpdateFolders::writeFile(signature, other.sign(UpdateFolders::build("new")), {}, 0644);
        } else if (fault == "same id") {
            UpdateFolders::writeFile(
                signature, other.withKeyIdOf(signer).sign(UpdateFolders::build("new")), {}, 0644);
        } else if (fault == "comment") {
            QByteArray text = UpdateFolders::read(signature);
            text.replace(MinisignSigner::newerComment(), "zimbeta 9.9");
            UpdateFolders::writeFile(signature, text, {}, 0644);
        } else if (fault == "garbled") {
            UpdateFolders::writeFile(signature, "untrusted comment: x\nnot base64 at all\n", {},
                                     0644);
        } else if (fault == "no key") {
            key.clear();
        } else if (fault == "bad key") {
            key = "RWQ" + key.mid(3, 10);
        }

        const UpdateResult r = Check(f, key);
        QCOMPARE(r.outcome, UpdateOutcome::Refused);
        QCOMPARE(r.reason, reason);
        QCOMPARE(f.programEntries(), QStringList({"zimbeta"}));
        QCOMPARE(UpdateFolders::read(f.programFile()), UpdateFolders::build("old"));
        QCOMPARE(UpdateFolders::modified(f.programFile()), t0);
    }

    // The version signed with a release decides, not its file time: only a strictly newer
    // one than the running program's is installed, an older build stamped later is not
    // even copied, and a program stamped far ahead still takes the next version. A release
    // whose signature names no version is refused.
    void versions_data()
    {
        QTest::addColumn<QByteArray>("comment");
        QTest::addColumn<QDateTime>("programTime");
        QTest::addColumn<UpdateOutcome>("outcome");
        QTest::addColumn<QString>("reason");
        const QDateTime y2100(QDate(2100, 1, 1), QTime(0, 0));
        const QString noVersion = "assinatura sem a versão";
        // The running program is 0.2.0, from t0; the release is from t1.
        QTest::newRow("newer") << QByteArray("zimbeta 0.3.0") << t0 << UpdateOutcome::Installed
                               << "";
        QTest::newRow("newer, by a patch")
            << QByteArray("zimbeta 0.2.1") << t0 << UpdateOutcome::Installed << "";
        QTest::newRow("newer, more words after it") << QByteArray("zimbeta 1.0 build of 01/12/2026")
                                                    << t0 << UpdateOutcome::Installed << "";
        QTest::newRow("the same, written shorter")
            << QByteArray("zimbeta 0.2") << t0 << UpdateOutcome::Older << "";
        QTest::newRow("older, stamped later")
            << QByteArray("zimbeta 0.1.9") << t0 << UpdateOutcome::Older << "";
        QTest::newRow("newer, the program stamped 2100")
            << QByteArray("zimbeta 0.3.0") << y2100 << UpdateOutcome::Installed << "";
        QTest::newRow("older, the program stamped 2100")
            << QByteArray("zimbeta 0.1") << y2100 << UpdateOutcome::Older << "";
        QTest::newRow("the tool's own comment")
            << QByteArray("timestamp:1796200000\tfile:zimbeta\thashed") << t0
            << UpdateOutcome::Refused << noVersion;
        QTest::newRow("not a version")
            << QByteArray("zimbeta 0.3-beta") << t0 << UpdateOutcome::Refused << noVersion;
        QTest::newRow("another program")
            << QByteArray("zimbetax 0.3") << t0 << UpdateOutcome::Refused << noVersion;
        QTest::newRow("no trusted comment")
            << QByteArray() << t0 << UpdateOutcome::Refused << noVersion;
    }
    void versions()
    {
        QFETCH(QByteArray, comment);
        QFETCH(QDateTime, programTime);
        QFETCH(UpdateOutcome, outcome);
        QFETCH(QString, reason);
        UpdateFolders f;
        MinisignSigner signer;
        f.installProgram("old", programTime);
        f.publish("new", t1, &signer);
        QByteArray signature = signer.sign(UpdateFolders::build("new"), comment);
        if (comment.isEmpty()) // the two lines of a signature without one
            signature = signature.left(signature.indexOf('\n', signature.indexOf('\n') + 1) + 1);
        UpdateFolders::writeFile(f.release() + "zimbeta.minisig", signature, {}, 0644);

        UpdateSettings settings{f.program(), f.release(), signer.publicKey()};
        settings.runningVersion = "0.2.0";
        const UpdateResult r = UpdateCheck(settings).run();
        QCOMPARE(r.outcome, outcome);
        QCOMPARE(r.reason, reason);
        if (outcome == UpdateOutcome::Installed) {
            QCOMPARE(UpdateFolders::read(f.programFile()), UpdateFolders::build("new"));
            QCOMPARE(UpdateFolders::modified(f.programFile()), t1);
            QCOMPARE(f.programEntries(), QStringList({"OLD-zimbeta", "zimbeta"}));
        } else {
            QCOMPARE(f.programEntries(), QStringList({"zimbeta"})); // nothing copied
            QCOMPARE(UpdateFolders::read(f.programFile()), UpdateFolders::build("old"));
        }
    }

    // Only a regular file within the size limit is copied, and a signature is read only
    // when it is a small regular file: anything else ends the check at once, copying
    // nothing (a pipe would hold it for ever, a device or a huge file fill the disk).
    void releaseThatIsNoBuild_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        const QString notAFile = "não é um arquivo comum";
        QTest::newRow("fifo") << "fifo" << notAFile;
        QTest::newRow("link to /dev/zero") << "zero" << notAFile;
        QTest::newRow("sparse file of 20 GB") << "sparse"
                                              << "maior que 512 MB";
        QTest::newRow("over a lower limit") << "2 MB"
                                            << "maior que 1 MB";
        QTest::newRow("signature is a fifo") << "signature fifo"
                                             << "assinatura ilegível";
        QTest::newRow("signature is a link to /dev/zero") << "signature zero"
                                                          << "assinatura ilegível";
    }
    void releaseThatIsNoBuild()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        UpdateFolders f;
        MinisignSigner signer;
        f.installProgram("old", t0);
        f.publish("new", t1, &signer);
        const QString release = f.release() + "zimbeta";
        const QByteArray native = QFile::encodeName(release);
        const QByteArray signature = QFile::encodeName(release + ".minisig");
        UpdateSettings settings{f.program(), f.release(), signer.publicKey()};
        if (kind == "fifo" || kind == "zero") {
            QVERIFY(QFile::remove(release));
            // Their times are not the program's: both are candidates.
            if (kind == "fifo")
                QVERIFY(::mkfifo(native.constData(), 0644) == 0);
            else
                QVERIFY(QFile::link("/dev/zero", release));
        } else if (kind == "sparse" || kind == "2 MB") {
            QVERIFY(::truncate(native.constData(), kind == "sparse" ? 20LL << 30 : 2 << 20) == 0);
            if (kind == "2 MB")
                settings.maxReleaseBytes = 1 << 20;
        } else {
            QVERIFY(QFile::remove(release + ".minisig"));
            if (kind == "signature fifo")
                QVERIFY(::mkfifo(signature.constData(), 0644) == 0);
            else
                QVERIFY(QFile::link("/dev/zero", release + ".minisig"));
        }
        // On a thread of its own, so that a check that waited would fail the test instead of
        // holding it.
        const std::shared_ptr<UpdateCheck> check = UpdateCheck::start(settings);
        const auto stop = qScopeGuard([&] { check->cancel(); });
        QTRY_VERIFY_WITH_TIMEOUT(check->finished(), 30000);
        QCOMPARE(check->result().outcome, UpdateOutcome::Refused);
        QCOMPARE(check->result().reason, reason);
        QCOMPARE(f.programEntries(), QStringList({"zimbeta"}));
        QCOMPARE(UpdateFolders::read(f.programFile()), UpdateFolders::build("old"));
    }

    // The unhashed signature form and a signature without a trusted comment are read too.
    void signatureForms()
    {
        MinisignSigner signer;
        const auto key = ParseMinisignPublicKey("untrusted comment: minisign public key\n" +
                                                signer.publicKey() + "\n");
        QVERIFY(key);
        QTemporaryDir dir;
        const QString path = dir.filePath("zimbeta");
        UpdateFolders::writeFile(path, UpdateFolders::build("new"), {});
        const QByteArray legacy = signer.sign(UpdateFolders::build("new"), "legacy", false);
        QVERIFY(VerifyMinisign(path, legacy, *key).ok);
        QCOMPARE(VerifyMinisign(path, legacy, *key).trustedComment, QString("legacy"));
        const QByteArray twoLines = legacy.left(legacy.indexOf('\n', legacy.indexOf('\n') + 1) + 1);
        const MinisignResult bare = VerifyMinisign(path, twoLines, *key);
        QVERIFY(bare.ok);
        QVERIFY(bare.trustedComment.isEmpty());
        QVERIFY(!VerifyMinisign(path, twoLines + "trusted comment: added later\n", *key).ok);
    }

    // What a site does with the stock tool: its public key file and signature verify.
    void signatureOfTheStockTool()
    {
        const QString minisign = QStandardPaths::findExecutable("minisign");
        if (minisign.isEmpty())
            QSKIP("the minisign tool is not installed");
        QTemporaryDir dir;
        const QString file = dir.filePath("zimbeta");
        UpdateFolders::writeFile(file, UpdateFolders::build("new"), {});
        auto run = [&](const QStringList &args) {
            QProcess p;
            p.setWorkingDirectory(dir.path());
            p.start(minisign, args);
            p.closeWriteChannel();
            return p.waitForFinished(20000) && p.exitCode() == 0;
        };
        QVERIFY(run({"-G", "-W", "-p", "zimbeta.pub", "-s", "zimbeta.key"}));
        QVERIFY(run({"-S", "-s", "zimbeta.key", "-m", "zimbeta", "-t", "zimbeta 0.2"}));
        const auto key = ParseMinisignPublicKey(
            QString::fromUtf8(UpdateFolders::read(dir.filePath("zimbeta.pub"))));
        QVERIFY(key);
        const MinisignResult r = VerifyMinisign(file, UpdateFolders::read(file + ".minisig"), *key);
        QVERIFY2(r.ok, qPrintable(r.reason));
        QCOMPARE(r.trustedComment, QString("zimbeta 0.2"));
        UpdateFolders::writeFile(file, UpdateFolders::build("nwe"), {});
        QCOMPARE(VerifyMinisign(file, UpdateFolders::read(file + ".minisig"), *key).reason,
                 QString("assinatura inválida"));

        // A release signed as the README says, the trusted comment naming the version, is
        // installed; signed with the tool's own comment, which names none, it is refused.
        for (const bool withVersion : {false, true}) {
            UpdateFolders f;
            f.installProgram("old", t0);
            f.publish("new", t1, nullptr);
            QStringList sign = {"-S", "-s", dir.filePath("zimbeta.key"), "-m", "zimbeta"};
            if (withVersion)
                sign << "-t" << QString::fromLatin1(MinisignSigner::newerComment());
            QProcess p;
            p.setWorkingDirectory(f.release());
            p.start(minisign, sign);
            p.closeWriteChannel();
            QVERIFY(p.waitForFinished(20000) && p.exitCode() == 0);
            const UpdateResult r =
                Check(f, QString::fromUtf8(UpdateFolders::read(dir.filePath("zimbeta.pub"))));
            QCOMPARE(r.outcome, withVersion ? UpdateOutcome::Installed : UpdateOutcome::Refused);
            if (!withVersion)
                QCOMPARE(r.reason, QString("assinatura sem a versão"));
        }
    }

    // The program's name always holds a runnable build: when the copy cannot take it,
    // the old build goes back, and the restart script is called for (once).
    void failedSecondRenameRollsBack()
    {
        UpdateFolders f;
        MinisignSigner signer;
        f.installProgram("old", t0);
        f.publish("new", t1, &signer);
        const auto failCopyRename = [&](const QString &from, const QString &to) {
            if (from == f.programFile("NEW-"))
                return false;
            return ::rename(QFile::encodeName(from).constData(),
                            QFile::encodeName(to).constData()) == 0;
        };
        UpdateResult r = Check(f, signer.publicKey(), false, failCopyRename);
        QCOMPARE(r.outcome, UpdateOutcome::RestartNeeded);
        QCOMPARE(UpdateFolders::read(f.programFile()), UpdateFolders::build("old"));
        QCOMPARE(Run(f.programFile()), QByteArray("old"));
        QCOMPARE(f.programEntries(), QStringList({"NEW-zimbeta", "zimbeta"}));

        // Started again by the restart script, the same failure is only reported.
        r = Check(f, signer.publicKey(), true, failCopyRename);
        QCOMPARE(r.outcome, UpdateOutcome::NotInstalled);
        QCOMPARE(UpdateFolders::read(f.programFile()), UpdateFolders::build("old"));
    }

    // After an incomplete swap the next start finds the copy with the release's time: it
    // is verified and swapped in, not copied again.
    void downloadedCopyIsNotCopiedAgain()
    {
        UpdateFolders f;
        MinisignSigner signer;
        f.installProgram("old", t0);
        f.publish("new", t1, &signer);
        const auto failFirstRename = [](const QString &, const QString &) { return false; };
        QCOMPARE(Check(f, signer.publicKey(), false, failFirstRename).outcome,
                 UpdateOutcome::RestartNeeded);
        const quint64 downloaded = UpdateFolders::inode(f.programFile("NEW-"));
        QVERIFY(downloaded != 0);

        QCOMPARE(Check(f, signer.publicKey()).outcome, UpdateOutcome::Installed);
        QCOMPARE(UpdateFolders::inode(f.programFile()), downloaded);
        QCOMPARE(f.programEntries(), QStringList({"OLD-zimbeta", "zimbeta"}));

        // A copy cut short that carries the release's time is verified all the same.
        f.installProgram("old", t0);
        UpdateFolders::writeFile(f.programFile("NEW-"), UpdateFolders::build("new").chopped(2), t1);
        const UpdateResult r = Check(f, signer.publicKey());
        QCOMPARE(r.outcome, UpdateOutcome::Refused);
        QCOMPARE(r.reason, QString("assinatura inválida"));
        QVERIFY(!QFile::exists(f.programFile("NEW-")));
    }

    // Two instances of one folder (one beside a dashboard) never swap at the same time;
    // a copy cut short by an ended process is cleared by the next check.
    void oneCheckAtATime()
    {
        UpdateFolders f;
        MinisignSigner signer;
        f.installProgram("old", t0);
        f.publish("new", t1, &signer);
        UpdateFolders::writeFile(f.program() + "/.NEW-zimbeta.Ab12Cd", "half a build", t1);
        {
            QLockFile other(f.program() + "/.zimbeta-update.lock");
            QVERIFY(other.tryLock(0));
            QCOMPARE(Check(f, signer.publicKey()).outcome, UpdateOutcome::Skipped);
        }
        QCOMPARE(Check(f, signer.publicKey()).outcome, UpdateOutcome::Installed);
        QCOMPARE(f.programEntries(), QStringList({"OLD-zimbeta", "zimbeta"}));
    }

    // A system-wide install: the user cannot write the program's folder.
    void unwritableProgramFolderIsSkipped()
    {
        UpdateFolders f;
        MinisignSigner signer;
        f.installProgram("old", t0);
        f.publish("new", t1, &signer);
        QFile::setPermissions(f.program(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                               QFile::ExeGroup | QFile::ReadOther |
                                               QFile::ExeOther);
        UpdateResult r;
        if (geteuid() == 0) {
            // The superuser writes everywhere: the check runs with the file rights of
            // an ordinary user.
            setfsgid(65534);
            setfsuid(65534);
            r = Check(f, signer.publicKey());
            setfsuid(0);
            setfsgid(0);
        } else {
            r = Check(f, signer.publicKey());
        }
        QCOMPARE(r.outcome, UpdateOutcome::Skipped);
        QFile::setPermissions(f.program(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(f.programEntries(), QStringList({"zimbeta"}));
        // The same folder, writable, would have been updated.
        QCOMPARE(Check(f, signer.publicKey()).outcome, UpdateOutcome::Installed);
    }

    // The restart script quotes every path and argument, asks the instances to quit and
    // starts the program again with its arguments and the restart mark, from the folder
    // the program was started in (an argument may be a relative path).
    void restartScript()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath("it's a \"folder\" $(touch injected)");
        QDir().mkpath(folder);
        UpdateFolders::writeFile(
            folder + "/zimbeta",
            "#!/bin/sh\npwd -P >> \"$(dirname \"$0\")/where\"\n"
            "printf '%s|' \"$@\" \"${ZIMBETA_UPDATE_RESTART:-}\" "
            ">> \"$(dirname \"$0\")/calls\"\necho >> \"$(dirname \"$0\")/calls\"\n",
            {});
        const QString startedIn = QDir::currentPath();
        QTemporaryDir workingFolder;
        QVERIFY(QDir::setCurrent(workingFolder.path()));
        const auto restore = qScopeGuard([&] { QDir::setCurrent(startedIn); });
        const QStringList arguments = {"--config", "/tmp/a b/Config.ini", "`reboot`", "x'y"};
        // Nothing to do while no downloaded copy waits.
        QVERIFY(Atualiza_Zimbeta(folder, arguments));
        QVERIFY(!QFile::exists(folder + "/updateprg.sh"));

        UpdateFolders::writeFile(folder + "/NEW-zimbeta", "new build", {});
        QString error;
        QVERIFY2(Atualiza_Zimbeta(folder, arguments, &error), qPrintable(error));
        const QString script = folder + "/updateprg.sh";
        QCOMPARE(UpdateFolders::mode(script), 0700);
        QTRY_COMPARE(UpdateFolders::read(folder + "/calls").count('\n'), 2);
        // Written again, it replaces the earlier one.
        QCOMPARE(WriteRestartScript(folder, arguments), script);
        const QList<QByteArray> calls = UpdateFolders::read(folder + "/calls").split('\n');
        QCOMPARE(calls.value(0), QByteArray("--quit-running||"));
        QCOMPARE(calls.value(1), QByteArray("--config|/tmp/a b/Config.ini|`reboot`|x'y|1|"));
        QVERIFY(!QFile::exists(dir.filePath("injected")));
        QVERIFY(!QFile::exists(folder + "/injected"));
        const QByteArray where = QFile::encodeName(QDir(workingFolder.path()).canonicalPath());
        QCOMPARE(UpdateFolders::read(folder + "/where"), where + '\n' + where + '\n');
    }
};

QTEST_GUILESS_MAIN(TestSelfUpdate)
#include "tst_selfupdate.moc"
