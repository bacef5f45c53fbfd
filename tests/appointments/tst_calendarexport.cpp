#include "appointments/CalendarExportDialog.h"
#include "appointments/ufrmZimbetaPanel.h"
#include "foundation/uGlobalVars.h"
#include "support/DataModuleFixture.h"
#include "support/GuiTestHelpers.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QProgressDialog>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// "Exportar agenda (.ics)" of the appointment panel: the rows of the filter on show, into
// a file that a calendar reads; a cancel or a refused name leaves nothing behind.
class TestCalendarExport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        data = std::make_unique<DataModuleDatabase>();
        const QString error = data->setUp();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        raw.reset(data->db.connect());
        TestDatabase::query(raw.get(), "INSERT INTO habilidades (hab_id, hab_nome, hab_login) "
                                       "VALUES (2, 'ANA PAULA', 'ANA'), (3, 'BRUNO', 'BRUNO')");
        TestDatabase::query(raw.get(),
                            "INSERT INTO zimbeta (zim_id, zim_idhabilidade, zim_nomehabilidade, "
                            "zim_clinome, zim_descricao, zim_hrini, zim_st) VALUES "
                            "(5, 2, 'ANA', 'ACME', 'VISITA', '2026-12-14 10:00', '0'), "
                            "(6, 3, 'BRUNO', 'ACME', 'OUTRA', '2026-12-15 10:00', '5'), "
                            "(7, 2, 'ANA', 'ACME', 'DEPOIS', '2026-12-20 10:00', '0')");
    }
    void cleanupTestCase()
    {
        SetCalendarFileChooser({});
        data.reset();
    }
    void init()
    {
        config = std::make_unique<ScopedConfigFile>();
        vgUserLogado.UserLogin = "ADMIN";
    }
    void cleanup() { config.reset(); }

    // From the options menu (F8): the rows of the period on show, in a file the chosen
    // name gets ".ics" added to; the box says where and how many.
    void exportsTheFilterOnShow()
    {
        QTemporaryDir dir;
        SetCalendarFileChooser([&](QWidget *, const QString &suggested) {
            chosenFrom = suggested;
            return dir.filePath("semana");
        });
        TfrmZimbetaPanel panel;
        showFiltered(panel);
        MessageBoxAnswer box(QMessageBox::Ok);
        QTest::keyClick(panel.Grid, Qt::Key_F8);
        QTRY_VERIFY(panel.popGrade->isVisible());
        QVERIFY(panel.popGrade->actions().contains(panel.AcExportarAgenda));
        QCOMPARE(panel.AcExportarAgenda->text(), QString("Exportar agenda (.ics)"));
        QTest::mouseClick(panel.popGrade, Qt::LeftButton, {},
                          panel.popGrade->actionGeometry(panel.AcExportarAgenda).center());
        QTRY_VERIFY(box.seen());
        const QString path = dir.filePath("semana.ics");
        QCOMPARE(box.text(), QString("Agenda salva em %1 (2 agendamentos).").arg(path));
        QVERIFY(chosenFrom.endsWith("/agenda.ics"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"semana.ics"});
        // As a calendar reads it: the two rows of the period, in start order.
        QProcess p;
        p.start("/usr/bin/python3",
                {"-c",
                 "import sys\nfrom icalendar import Calendar\n"
                 "c = Calendar.from_ical(open(sys.argv[1], 'rb').read())\n"
                 "print(' '.join(str(e['UID']).split('@')[0] + ':' + str(e['STATUS']) "
                 "for e in c.walk('VEVENT')))",
                 path});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.readAllStandardOutput().trimmed(),
                 QByteArray("zimbeta-5:CONFIRMED zimbeta-6:CANCELLED"));
    }

    // Cancelar (Esc) in the progress window stops the export, even while the server
    // keeps it waiting; a name that may not be written is refused before anything is
    // asked. Nothing is left in the folder either way.
    void nothingLeftBehind_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("says");
        QTest::newRow("cancelled") << "agenda.ics"
                                   << "Exportação cancelada; nada foi salvo.";
        QTest::newRow("a folder") << "pasta"
                                  << "Não foi possível salvar";
    }
    void nothingLeftBehind()
    {
        QFETCH(QString, name);
        QFETCH(QString, says);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("pasta"));
        TfrmZimbetaPanel panel;
        showFiltered(panel);
        const bool cancel = name == u"agenda.ics";
        std::unique_ptr<PGconn, PgConnCloser> locker;
        bool progressSeen = false;
        QTimer poll;
        if (cancel) {
            // Another session holds the table: the export waits for it until cancelled.
            locker.reset(data->db.connect());
            TestDatabase::query(locker.get(), "BEGIN");
            TestDatabase::query(locker.get(), "LOCK TABLE zimbeta IN ACCESS EXCLUSIVE MODE");
            // Esc in the progress window, once it shows.
            poll.setInterval(10);
            connect(&poll, &QTimer::timeout, &poll, [&] {
                auto *progress = qobject_cast<QProgressDialog *>(QApplication::activeModalWidget());
                if (!progress || !progress->isVisible())
                    return;
                poll.stop();
                progressSeen = progress->labelText().startsWith("Exportando a agenda");
                QTest::keyClick(progress, Qt::Key_Escape);
            });
            poll.start();
        }
        MessageBoxAnswer box(QMessageBox::Ok);
        const bool saved = ExportAgendaCalendarTo(&panel, exportedFilter(), dir.filePath(name));
        if (locker)
            TestDatabase::query(locker.get(), "ROLLBACK");
        QVERIFY(!saved);
        QCOMPARE(progressSeen, cancel);
        QVERIFY2(box.text().startsWith(says), qPrintable(box.text()));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

private:
    // The panel on 14 and 15 December, its rows shown.
    void showFiltered(TfrmZimbetaPanel &panel)
    {
        panel.show();
        QVERIFY(QTest::qWaitForWindowActive(&panel));
        panel.edDtINI->setText("14/12/2026");
        panel.edDtFIM->setText("15/12/2026");
        panel.Executa();
        QTRY_VERIFY(!panel.totalsPending());
        panel.Grid->setFocus();
    }
    static AgendaFilter exportedFilter()
    {
        AgendaFilter f;
        f.from = QDate(2026, 12, 14);
        f.to = QDate(2026, 12, 15);
        return f;
    }

    std::unique_ptr<DataModuleDatabase> data;
    std::unique_ptr<PGconn, PgConnCloser> raw;
    std::unique_ptr<ScopedConfigFile> config;
    QString chosenFrom;
};

QTEST_MAIN(TestCalendarExport)
#include "tst_calendarexport.moc"
