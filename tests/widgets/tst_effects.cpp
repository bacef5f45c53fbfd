#include "foundation/SiteSettings.h"
#include "foundation/Timing.h"
#include "widgets/uThreads.h"

#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTest>

class TestEffects : public QObject {
    Q_OBJECT
private slots:
    void init() { timing() = Timing().scaled(0.05); }
    void cleanup() { timing() = Timing(); }

    void flashEndsOnTheBanner()
    {
        QLabel label("antes");
        label.show();
        PiscaMSG(&label, "Senha Inválida");
        QTRY_COMPARE(label.text(), QString("Senha Inválida"));
        QVERIFY(label.autoFillBackground());
        QCOMPARE(label.palette().color(QPalette::Window), QColor(Qt::red));
        QTRY_VERIFY(!label.autoFillBackground()); // plain after the first second
        QCOMPARE(label.text(), QString("Senha Inválida"));
        QTRY_COMPARE(label.text(), SiteSettings::current().banner());
    }

    void flashOnAVanishingLabel()
    {
        auto *label = new QLabel;
        PiscaMSG(label, "x");
        QTRY_COMPARE(label->text(), QString("x"));
        delete label; // the worker finds it gone and does nothing more
        QTest::qWait(200);
    }

    void slideInStopsNearTheCentre()
    {
        QWidget w;
        w.resize(300, 200);
        SlideFormIn(&w);
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        const int target = (screen.height() - 200) / 2;
        QTRY_VERIFY(w.isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(w.y() <= target, 5000);
        QTest::qWait(100);
        QVERIFY(target - w.y() < 45);
        QCOMPARE(w.x(), (screen.width() - 300) / 2);
    }

    void slideOutReleases()
    {
        QPointer<QWidget> w = new QWidget;
        w->resize(200, 100);
        w->move(100, 100);
        w->show();
        SlideFormOut(w);
        QTRY_VERIFY_WITH_TIMEOUT(w.isNull(), 5000);
    }

    void directionalSlideNeedsADashboard()
    {
        QWidget w;
        w.resize(200, 100);
        SlideForm(&w, 3);
        QTest::qWait(150);
        QVERIFY(!w.isVisible());

        QWidget dash;
        dash.setWindowTitle("DashBoard");
        dash.setGeometry(0, 0, 400, 300);
        dash.show();
        QCOMPARE(FindDashBoardWindow(), &dash);
        SlideForm(&w, 2); // from above
        QTRY_VERIFY(w.isVisible());
        QTRY_COMPARE(w.pos(), QPoint(dash.x(), 0));
    }

    void placement()
    {
        QWidget w;
        w.resize(100, 50);
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        Alinha_Form(&w, 3, 3);
        QCOMPARE(w.pos(), QPoint(area.x() + area.width() - 100, area.y() + area.height() - 50));
        Alinha_Form(&w, 1, 1);
        QCOMPARE(w.pos(), QPoint(0, 0));
        w.move(7, 9);
        Alinha_Form(&w, 0, 2);
        QCOMPARE(w.pos(), QPoint(7, (area.y() + area.height() - area.y() - 50) / 2));
    }
};

QTEST_MAIN(TestEffects)
#include "tst_effects.moc"
