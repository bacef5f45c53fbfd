// The self-update as the login window runs it: what it says, that it never holds the
// login on a folder that does not answer, and the real program replacing itself.

#include "UpdateFixture.h"
#include "foundation/SiteSettings.h"
#include "foundation/Timing.h"
#include "foundation/uGlobalVars.h"
#include "shell/SelfUpdate.h"
#include "shell/ufrmDiag_Login.h"
#include "support/GuiTestHelpers.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTest>

#include <csignal>
#include <unistd.h>

namespace {

const QDateTime t0(QDate(2026, 11, 2), QTime(9, 15, 30));
const QDateTime t1 = t0.addSecs(3600);

// The environment of the real program in these tests: no display, no site settings
// file, its single-instance channel in runtimeFolder.
QProcessEnvironment ProgramEnvironment(const QString &runtimeFolder)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_RUNTIME_DIR", runtimeFolder);
    env.insert("ZIMBETA_CONF", runtimeFolder + "/none.conf");
    env.insert("ZIMBETA_SOUND", "off");
    return env;
}

} // namespace

class TestUpdateLogin : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        timing() = Timing().scaled(0.01);
        vgSair = false;
        folders = std::make_unique<UpdateFolders>();
        config = std::make_unique<ScopedConfigFile>();
        SetUpdateProgramFolder(folders->program());
        qputenv("ZIMBETA_RELEASE_FOLDER", folders->release().toUtf8());
        qputenv("ZIMBETA_UPDATE_KEY", signer.publicKey().toUtf8());
        qunsetenv("ZIMBETA_UPDATE_TIMEOUT");
        qunsetenv("ZIMBETA_UPDATE_MAX_SIZE");
        SiteSettings::reload();
        folders->installProgram("old", t0);
    }
    void cleanup()
    {
        window.reset();
        folderAnswers.release(1000); // a folder left hanging by a failed test answers
        QTRY_COMPARE_WITH_TIMEOUT(UpdateCheck::running(), 0, 10000);
        UpdateCheck::beforeReleaseRead() = {};
        folderAnswers.acquire(folderAnswers.available());
        SetUpdateProgramFolder(QString());
        folders.reset();
    }

    void upToDateSaysSoAtEveryShowing()
    {
        folders->publish("old", t0, &signer);
        for (int showing = 0; showing < 2; ++showing) {
            MessageBoxAnswer ok(QMessageBox::Ok);
            if (showing == 0) {
                window = std::make_unique<TfrmDiag_Login>();
                window->show();
            } else { // a user switch shows the window again
                window->hide();
                window->resetForSwitch();
                window->show();
            }
            QTRY_VERIFY(ok.seen());
            QCOMPARE(ok.title(), QString("Zimbeta"));
            QCOMPARE(ok.text(), QString("Sistema Atualizado!\nAtual: 02/11/2026 09:15:30\n"
                                        "Novo: 02/11/2026 09:15:30"));
            QTRY_VERIFY(window->DrawLogin->isVisible());
            QTRY_VERIFY(window->DrawLogin->isEnabled());
        }
    }

    void whatTheStatusLineSays_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QByteArray>("program");
        QTest::newRow("installed")
            << ""
            << " Nova versão instalada:\n vale no próximo início" << UpdateFolders::build("new");
        QTest::newRow("refused") << "tampered"
                                 << " Nova versão recusada:\n assinatura inválida"
                                 << UpdateFolders::build("old");
        // The site's size limit (ZIMBETA_UPDATE_MAX_SIZE, in megabytes) is the check's.
        QTest::newRow("larger than the site allows")
            << "large"
            << " Nova versão recusada:\n maior que 1 MB" << UpdateFolders::build("old");
    }
    void whatTheStatusLineSays()
    {
        QFETCH(QString, fault);
        QFETCH(QString, status);
        QFETCH(QByteArray, program);
        folders->publish("new", t1, &signer);
        if (fault == "tampered")
            UpdateFolders::writeFile(folders->release() + "zimbeta", UpdateFolders::build("evil"),
                                     t1, 0644);
        if (fault == "large") {
            QByteArray large = UpdateFolders::build("new");
            large += QByteArray((2 << 20) - large.size(), '#'); // 2 MB exactly
            UpdateFolders::writeFile(folders->release() + "zimbeta", large, t1, 0644);
            UpdateFolders::writeFile(folders->release() + "zimbeta.minisig", signer.sign(large), {},
                                     0644);
            qputenv("ZIMBETA_UPDATE_MAX_SIZE", "1");
            SiteSettings::reload();
        }
        MessageBoxAnswer none(QMessageBox::Ok);
        window = std::make_unique<TfrmDiag_Login>();
        window->show();
        QTRY_VERIFY(window->DrawLogin->isVisible()); // the login goes on
        QCOMPARE(window->Info_Flag->text(), status);
        QCOMPARE(UpdateFolders::read(folders->programFile()), program);
        QVERIFY(!none.seen());
    }

    // A release folder that stops answering holds the login for the time-out, with the
    // window alive, and no longer; the check left behind ends on its own once the folder
    // answers, leaving nothing half copied and installing nothing, even a build that
    // would verify. (The folder's reads are held from the check's own hook: no local file
    // can be made to stop answering.)
    void hungReleaseFolder()
    {
        qputenv("ZIMBETA_UPDATE_TIMEOUT", "1");
        SiteSettings::reload();
        folders->publish("late", t1, &signer);
        UpdateCheck::beforeReleaseRead() = [this](qint64 copied) {
            if (copied == 0)
                folderAnswers.acquire();
        };
        window = std::make_unique<TfrmDiag_Login>();
        window->show();
        QTRY_COMPARE(window->Info_Flag->text(), QString(" Copiando versão... 0%"));
        QVERIFY(!window->DrawLogin->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(window->DrawLogin->isVisible(), 5000);
        QCOMPARE(window->Info_Flag->text(), QString(" Atualização adiada:\n pasta sem resposta"));
        QVERIFY(window->DrawLogin->isEnabled());
        QCOMPARE(UpdateCheck::running(), 1);

        // Shown again while that check still waits: no second one waits beside it.
        window->hide();
        window->Info_Flag->clear();
        window->show();
        QTRY_COMPARE(window->Info_Flag->text(),
                     QString(" Atualização adiada:\n pasta sem resposta"));
        QVERIFY(!window->updateCheckRunning());
        QCOMPARE(UpdateCheck::running(), 1);

        // The folder answers at last.
        folderAnswers.release();
        QTRY_COMPARE_WITH_TIMEOUT(UpdateCheck::running(), 0, 5000);
        QCOMPARE(folders->programEntries(), QStringList({"zimbeta"}));
        QCOMPARE(UpdateFolders::read(folders->programFile()), UpdateFolders::build("old"));
    }

    // A slow copy shows how far it has come, and the login waits for it.
    void copyProgress()
    {
        // A build of 3 MB whose folder stops answering after 2 MB, until the test lets
        // it go on.
        const QByteArray build = UpdateFolders::build("slow") + QByteArray(3 << 20, '#');
        UpdateFolders::writeFile(folders->release() + "zimbeta", build, t1, 0644);
        UpdateFolders::writeFile(folders->release() + "zimbeta.minisig", signer.sign(build), {},
                                 0644);
        UpdateCheck::beforeReleaseRead() = [this](qint64 copied) {
            if (copied == 2 << 20)
                folderAnswers.acquire();
        };
        window = std::make_unique<TfrmDiag_Login>();
        window->show();
        QTRY_COMPARE(window->Info_Flag->text(), QString(" Copiando versão... 66%"));
        QVERIFY(!window->DrawLogin->isVisible());
        folderAnswers.release();
        QTRY_VERIFY(window->DrawLogin->isVisible());
        QCOMPARE(window->Info_Flag->text(),
                 QString(" Nova versão instalada:\n vale no próximo início"));
        QCOMPARE(UpdateFolders::read(folders->programFile()), build);
    }

    // The real program: a signed newer build in the release folder replaces it at the
    // login; the running process goes on until it is asked to quit through the
    // single-instance channel (as the restart script asks), even when it answers late,
    // and the next start runs the new build.
    void theProgramReplacesItself()
    {
        const QString program = folders->programFile();
        QFile::remove(program);
        QVERIFY(QFile::copy(ZIMBETA_EXE, program));
        UpdateFolders::writeFile(program, UpdateFolders::read(program), t0, 0755);
        folders->publish("new build", QDateTime::currentDateTime(), &signer);

        QTemporaryDir runtime;
        const QProcessEnvironment env = ProgramEnvironment(runtime.path());
        QProcess running;
        running.setProcessEnvironment(env);
        running.setProcessChannelMode(QProcess::ForwardedChannels);
        running.start(program, {"--config", config->path()});
        QVERIFY(running.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(folders->programFile("OLD-")), 60000);
        QTRY_COMPARE(UpdateFolders::read(program), UpdateFolders::build("new build"));
        QCOMPARE(running.state(), QProcess::Running);

        // The instance answers late (its window busy for a while; here it is stopped for
        // longer than an answer usually takes): it is waited for all the same.
        const pid_t pid = pid_t(running.processId());
        QVERIFY(::kill(pid, SIGSTOP) == 0);
        QProcess quit;
        quit.setProcessEnvironment(env);
        quit.start(ZIMBETA_EXE, {"--quit-running"});
        QTest::qWait(4000);
        QVERIFY(::kill(pid, SIGCONT) == 0);
        QTRY_COMPARE_WITH_TIMEOUT(quit.state(), QProcess::NotRunning, 60000);
        QCOMPARE(quit.exitCode(), 0);
        // The asker comes back only once the instance has ended: the script starts the
        // program right after, and that start must not find the old one still there.
        QVERIFY(running.state() == QProcess::NotRunning || running.waitForFinished(0));
        QCOMPARE(running.exitStatus(), QProcess::NormalExit);
        QCOMPARE(running.exitCode(), 0);

        QProcess next;
        next.start(program, {});
        QVERIFY(next.waitForFinished(10000));
        QCOMPARE(next.readAllStandardOutput(), QByteArray("new build\n"));
    }

    // The real program, when the swap cannot complete (the old build's name is taken by
    // a folder): it writes the restart script and runs it; the script has it quit and
    // starts it again, and that start, failing the same way, only says so instead of
    // restarting once more.
    void restartAfterAnIncompleteSwap()
    {
        const QString program = folders->programFile();
        QFile::remove(program);
        QVERIFY(QFile::copy(ZIMBETA_EXE, program));
        UpdateFolders::writeFile(program, UpdateFolders::read(program), t0, 0755);
        QVERIFY(QDir().mkpath(folders->programFile("OLD-") + "/taken"));
        folders->publish("new build", QDateTime::currentDateTime(), &signer);

        QTemporaryDir runtime;
        const QProcessEnvironment env = ProgramEnvironment(runtime.path());
        auto quitRunning = [&] {
            QProcess quit;
            quit.setProcessEnvironment(env);
            quit.start(ZIMBETA_EXE, {"--quit-running"});
            return quit.waitForFinished(60000) && quit.exitCode() == 0;
        };
        // However the test ends, no instance is left behind.
        const auto leaveNone = qScopeGuard([&] { quitRunning(); });
        // What the program, the script and the start it makes say, in one file.
        const QString output = runtime.filePath("output");
        QProcess first;
        first.setProcessEnvironment(env);
        first.setProcessChannelMode(QProcess::MergedChannels);
        first.setStandardOutputFile(output);
        first.start(program, {"--config", config->path()});
        QVERIFY(first.waitForStarted());
        QVERIFY(first.waitForFinished(60000)); // asked to quit by its script
        QCOMPARE(first.exitStatus(), QProcess::NormalExit);
        QCOMPARE(first.exitCode(), 0);
        QVERIFY(QFile::exists(folders->program() + "/updateprg.sh"));
        QTRY_VERIFY_WITH_TIMEOUT(UpdateFolders::read(output).contains("new build not installed"),
                                 60000);

        QVERIFY(quitRunning());
        QCOMPARE(UpdateFolders::read(output).count("new build not installed"), 1);
        QCOMPARE(UpdateFolders::read(program), UpdateFolders::read(ZIMBETA_EXE));
        QVERIFY(QFile::exists(folders->programFile("NEW-")));
    }

private:
    QSemaphore folderAnswers; // what the release folder's held reads wait for
    MinisignSigner signer;
    std::unique_ptr<UpdateFolders> folders;
    std::unique_ptr<ScopedConfigFile> config;
    std::unique_ptr<TfrmDiag_Login> window;
};

QTEST_MAIN(TestUpdateLogin)
#include "tst_updatelogin.moc"
