#include "foundation/SiteSettings.h"
#include "foundation/Timing.h"
#include "widgets/uThreads.h"

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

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

    // The slide ends with the frame in the middle of the screen: at the size the window
    // really has once shown (its layout may grow it), and on the centre, not up to 44
    // pixels above it.
    void slideInEndsCentredByTheFrame_data()
    {
        QTest::addColumn<bool>("grownByItsLayout");
        QTest::newRow("as resized") << false;
        QTest::newRow("grown by its layout") << true;
    }
    void slideInEndsCentredByTheFrame()
    {
        QFETCH(bool, grownByItsLayout);
        QWidget w;
        w.resize(300, 200);
        if (grownByItsLayout) {
            auto *content = new QWidget;
            content->setMinimumSize(640, 380);
            (new QVBoxLayout(&w))->addWidget(content);
        }
        SlideFormIn(&w);
        QTRY_VERIFY(w.isVisible());
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        const auto centred = [&] {
            const QSize framed = w.frameGeometry().size();
            return QPoint((screen.width() - framed.width()) / 2,
                          (screen.height() - framed.height()) / 2);
        };
        QTRY_COMPARE_WITH_TIMEOUT(w.pos(), centred(), 5000);
        QVERIFY(w.frameGeometry().size() != w.size()); // the frame counted
        if (grownByItsLayout)
            QVERIFY(w.width() >= 640);
        QTest::qWait(100);
        QCOMPARE(w.pos(), centred());
    }

    // A second window of a kind lands a step right and down of the first, not on it, even
    // when it starts while the first is still on its way; a window of another kind takes
    // the middle all the same; a third goes a step further.
    void furtherWindowsOfAKindStepAside()
    {
        QWidget first, second, third;
        QFrame other;
        for (QWidget *w : {&first, &second, &third, static_cast<QWidget *>(&other)})
            w->resize(300, 200);
        SlideFormIn(&first);
        SlideFormIn(&second);
        SlideFormIn(&other);
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QTRY_VERIFY(first.isVisible());
        const QSize framed = first.frameGeometry().size();
        const QPoint middle((screen.width() - framed.width()) / 2,
                            (screen.height() - framed.height()) / 2);
        QTRY_COMPARE_WITH_TIMEOUT(first.pos(), middle, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(second.pos(), middle + QPoint(30, 30), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(other.pos(), middle, 5000);
        SlideFormIn(&third);
        QTRY_COMPARE_WITH_TIMEOUT(third.pos(), middle + QPoint(60, 60), 5000);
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
