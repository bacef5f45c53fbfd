/*
 * Tests the idle-screen slideshow at three levels: one TfrmDescansaTela by itself, the
 * thDescansaTela worker that shows a run of them, and the panel tiles that bring one over the
 * dashboard. The tests talk to the worker through globals: they raise vgDescansaTela to ask for a
 * show and vgSair to end it, and read vgDirection as each window appears. ShowWatch has to exist
 * before the action under test, since it records only what shows during its lifetime. Timings and
 * the picture folder outlive a test, so cleanup puts them back.
 */
#include "foundation/SiteSettings.h"
#include "foundation/Timing.h"
#include "foundation/Worker.h"
#include "foundation/uGlobalVars.h"
#include "shell/thDescansaTela.h"
#include "shell/uPrincipal.h"
#include "shell/ufrmDescansaTela.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// Notes each idle-screen window as it first shows: where it was then and the idle
// worker's direction at that moment.
class ShowWatch : public QObject {
public:
    // A filter on the application sees events of every object in the main thread, so windows made
    // elsewhere are caught without a pointer to them.
    ShowWatch() { qApp->installEventFilter(this); }
    ~ShowWatch() override { qApp->removeEventFilter(this); }

    QList<int> directions;
    QList<QPoint> positions;
    std::function<void()> onShow = [] {};

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            if (auto *w = qobject_cast<TfrmDescansaTela *>(watched)) {
                // Recorded before onShow runs, so a callback that finds directions.size() == 1 is
                // handling the first window.
                directions << vgDirection;
                positions << w->pos();
                onShow();
            }
        return false;
    }
};

// Hidden windows count too, so an empty list means they are destroyed, not merely out of sight.
// The pointers are a snapshot: a window that slides out deletes itself, so ask again after running
// the event loop.
QList<TfrmDescansaTela *> idleWindows()
{
    QList<TfrmDescansaTela *> found;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *idle = qobject_cast<TfrmDescansaTela *>(w))
            found << idle;
    return found;
}

// What the dashboard mode shows the idle screen over.
struct StandInDashboard : QWidget {
    StandInDashboard()
    {
        setWindowTitle("DashBoard");
        setGeometry(0, 0, 400, 300);
        show();
    }
};

// Leaves room for JPEG loss: the saved 255, 0, 0 may come back slightly different.
bool isRed(QRgb c)
{
    return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60;
}

} // namespace

class TestDescansaTela : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        ResetSessionVars();
        timing() = Timing().scaled(0.05);
    }
    void cleanup()
    {
        // The worker is stopped before the windows are deleted, so that it does not put up new
        // ones meanwhile. They are deleted outright because close() would only start the slide.
        StopDescansaTela();
        for (TfrmDescansaTela *w : idleWindows())
            delete w;
        QTRY_VERIFY(Worker::waitForAll(0)); // no slide of this test reaches the next
        timing() = Timing();
        qunsetenv("ZIMBETA_SPLASH_FOLDER");
        SiteSettings::reload();
    }

    void window_data()
    {
        QTest::addColumn<bool>("picture");
        QTest::newRow("picture") << true;
        QTest::newRow("no picture folder") << false;
    }
    void window()
    {
        QFETCH(bool, picture);
        QTemporaryDir dir;
        if (picture) {
            QImage small(200, 100, QImage::Format_RGB32);
            small.fill(Qt::red);
            QVERIFY(small.save(dir.filePath("Splash_001.jpg")));
        }
        qputenv("ZIMBETA_SPLASH_FOLDER",
                QFile::encodeName(picture ? dir.path() : dir.filePath("missing")));
        // Reloaded after the variable is set, so that the window built next looks in the new
        // folder.
        SiteSettings::reload();

        TfrmDescansaTela w;
        QCOMPARE(frmDescansaTela, &w);
        QCOMPARE(w.size(), QSize(1920, 1080));
        QVERIFY(w.isWindow());
        QVERIFY(w.windowFlags().testFlag(Qt::FramelessWindowHint));
        QCOMPARE(int(vgISplsh), picture ? 1 : 0);

        // Drawn at its own size in the middle, black around it.
        const QImage shot = w.grab().toImage();
        QCOMPARE(shot.size(), QSize(1920, 1080));
        // The 200 x 100 picture, centred, covers x 860 to 1059 and y 490 to 589, since (1920 -
        // 200) / 2 = 860 and (1080 - 100) / 2 = 490. The four points near its edges lie 5 pixels
        // outside it; the corner points tested for red lie 4 pixels inside.
        for (QPoint p : {QPoint(0, 0), QPoint(1919, 1079), QPoint(855, 540), QPoint(1064, 540),
                         QPoint(960, 485), QPoint(960, 594)})
            QCOMPARE(shot.pixel(p), qRgb(0, 0, 0));
        for (QPoint p : {QPoint(960, 540), QPoint(864, 494), QPoint(1055, 585)})
            QCOMPARE(isRed(shot.pixel(p)), picture);
    }

    void closingSlidesOut()
    {
        // On the heap because the window deletes itself once it has slid out; the QPointer then
        // turns null, which is how the end is seen.
        QPointer<TfrmDescansaTela> w = new TfrmDescansaTela;
        w->move(0, 0);
        w->show();
        QVERIFY(!w->close()); // it does not go at once
        QVERIFY(w->isVisible());
        QTRY_VERIFY(w && w->x() > 0);
        QTRY_VERIFY_WITH_TIMEOUT(w.isNull(), 5000);
        QCOMPARE(frmDescansaTela, nullptr);
    }

    // Eight windows, directions 1 to 4 twice; a request raised during the first half is
    // dropped at the middle rather than giving a second show.
    void requestGivesOneSlideshow()
    {
        StandInDashboard dash;
        ShowWatch watch;
        bool clearedOnStart = false;
        watch.onShow = [&] {
            // The worker must have lowered the request by its first window; raising it again here
            // makes the one that is to be dropped.
            if (watch.directions.size() == 1) {
                clearedOnStart = !vgDescansaTela;
                vgDescansaTela = true;
            }
        };
        StartDescansaTela();
        StartDescansaTela();
        QCOMPARE(qApp->findChildren<thDescansaTela *>().size(), 1);
        vgDescansaTela = true;

        QTRY_COMPARE_WITH_TIMEOUT(watch.directions.size(), 8, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(idleWindows().size(), 0, 5000); // each slid out and went
        QCOMPARE(watch.directions, QList<int>({1, 2, 3, 4, 1, 2, 3, 4}));
        QVERIFY(clearedOnStart);
        QVERIFY(!vgDescansaTela);
        QTest::qWait(20 * timing().idleRequestPollMs);
        QCOMPARE(watch.directions.size(), 8);
    }

    void nothingShowsWithoutARequest()
    {
        StandInDashboard dash;
        ShowWatch watch;
        StartDescansaTela();
        QTest::qWait(20 * timing().idleRequestPollMs);
        QVERIFY(watch.directions.isEmpty());
        QVERIFY(idleWindows().isEmpty());
        vgDescansaTela = true; // it was listening all along
        QTRY_VERIFY(!watch.directions.isEmpty());
    }

    void stopEndsTheShowPromptly_data()
    {
        QTest::addColumn<bool>("programEnds");
        QTest::newRow("stop") << false;
        QTest::newRow("program end") << true;
    }
    void stopEndsTheShowPromptly()
    {
        QFETCH(bool, programEnds);
        // One slide now lasts a minute, so a stop that waited for it to finish would break the 5
        // second limit below.
        timing().idleSlideShowMs = 60000;
        StandInDashboard dash;
        ShowWatch watch;
        StartDescansaTela();
        vgDescansaTela = true;
        QTRY_COMPARE(watch.directions.size(), 1);

        QElapsedTimer t;
        t.start();
        if (programEnds) {
            Worker::closeUserInterface();
            QVERIFY(Worker::waitForAll(5000));
            Worker::reopenUserInterface();
        } else {
            StopDescansaTela();
            QTRY_VERIFY(idleWindows().isEmpty()); // the one showing slid out
        }
        QVERIFY(t.elapsed() < 5000);
        QCOMPARE(watch.directions.size(), 1);
    }

    // An exit request ends it; an exit taken back lets the dashboard start it again.
    void exitRequestEndsIt()
    {
        StartDescansaTela();
        // Held by QPointer since the second StartDescansaTela() deletes the finished worker, which
        // the test sees as null.
        const QPointer<thDescansaTela> first = qApp->findChild<thDescansaTela *>();
        QVERIFY(first && first->isRunning());
        vgSair = true;
        QTRY_VERIFY(first->isFinished());
        vgSair = false;
        StartDescansaTela();
        QVERIFY(first.isNull());
        QVERIFY(qApp->findChild<thDescansaTela *>()->isRunning());
    }

    void tileClicks_data()
    {
        QTest::addColumn<QString>("tile");
        QTest::addColumn<bool>("dashboard");
        // Where the window first shows: 0 nowhere, 1 below the dashboard, 2 above it,
        // 3 at its right edge, 4 beyond it.
        QTest::addColumn<int>("side");
        // The leading space is part of the caption: captions are matched exactly, and it tells
        // this tile from the small one, which leaves no window.
        QTest::newRow("Agendamentos") << " Agendamentos" << true << 1;
        QTest::newRow("Pendências") << " Pendências" << true << 2;
        QTest::newRow("Mensagens") << "Mensagens" << true << 3;
        QTest::newRow("Urgências") << "Urgências" << true << 4;
        QTest::newRow("Visitas no Mês") << "Visitas no Mês" << true << 1;
        QTest::newRow("Pend. Resolvidas") << "Pend. Resolvidas" << true << 0;
        QTest::newRow("small Agendamentos") << "Agendamentos" << true << 0;
        QTest::newRow("no dashboard") << " Agendamentos" << false << 0;
    }
    void tileClicks()
    {
        QFETCH(QString, tile);
        QFETCH(bool, dashboard);
        QFETCH(int, side);
        std::unique_ptr<StandInDashboard> dash;
        if (dashboard)
            dash = std::make_unique<StandInDashboard>();
        TfrmPrincipal panel;
        panel.show();
        QLabel *caption = nullptr;
        for (QLabel *l : panel.findChildren<QLabel *>())
            if (l->text() == tile)
                caption = l;
        QVERIFY(caption);
        ShowWatch watch;

        QTest::mouseClick(caption, Qt::LeftButton);
        const auto made = panel.findChildren<TfrmDescansaTela *>();
        if (side == 0) {
            QVERIFY(made.isEmpty()); // without a dashboard it is released at once
            QCOMPARE(frmDescansaTela, nullptr);
            return;
        }
        QCOMPARE(made.size(), 1);
        QTRY_COMPARE(watch.positions.size(), 1);
        const QRect d(dash->pos(), dash->size()); // as the slide reads the dashboard
        // With the dashboard at 0, 0 and 400 x 300, bottom() is 299: y 300 gives 1 and y -1 gives
        // 2. Otherwise x 400 gives 3 and x 401 gives 4. The height is tested first, so x counts
        // only for a window level with the dashboard.
        const auto sideOf = [&](QPoint p) {
            if (p.y() > d.bottom())
                return 1;
            if (p.y() < 0)
                return 2;
            return p.x() <= d.x() + d.width() ? 3 : 4;
        };
        const int seen = sideOf(watch.positions.first());
        QCOMPARE(seen, side);
        QTRY_COMPARE(made.first()->pos(), QPoint(d.x(), 0));
        QVERIFY(made.first()->isVisible());
    }
};

QTEST_MAIN(TestDescansaTela)
#include "tst_descansatela.moc"
