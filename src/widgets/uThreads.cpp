#include "uThreads.h"

#include "WindowPlacement.h"
#include "foundation/SiteSettings.h"
#include "foundation/Timing.h"
#include "foundation/Worker.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QScreen>

#include <algorithm>
#include <functional>

namespace {

// A worker that runs one effect and deletes itself when done.
class EffectWorker : public Worker {
public:
    explicit EffectWorker(std::function<void(EffectWorker &)> body)
        : m_body(std::move(body))
    {
        connect(this, &QThread::finished, this, &QObject::deleteLater);
        // Effects still running when the program closes end with it.
        connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { requestStop(); });
    }
    ~EffectWorker() override { stopAndWait(); }
    bool pause(int ms) { return sleepFor(ms); }

protected:
    void execute() override { m_body(*this); }

private:
    std::function<void(EffectWorker &)> m_body;
};

void runEffect(std::function<void(EffectWorker &)> body, QThread::Priority priority)
{
    auto *w = new EffectWorker(std::move(body));
    w->start(priority);
}

QRect screenRect()
{
    const QScreen *s = QGuiApplication::primaryScreen();
    return s ? s->geometry() : QRect(0, 0, 1024, 768);
}

} // namespace

QList<QRect> MonitorGeometries()
{
    QList<QRect> screens;
    for (const QScreen *s : QGuiApplication::screens())
        screens << s->geometry();
    return screens;
}

QWidget *FindDashBoardWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->windowTitle() == u"DashBoard")
            return w;
    return nullptr;
}

void PiscaMSG(QLabel *vpLabel, const QString &vpMensagem)
{
    QPointer<QLabel> label(vpLabel);
    runEffect(
        [label, vpMensagem](EffectWorker &w) {
            Worker::synchronize([&] {
                if (!label)
                    return;
                label->setText(vpMensagem);
                QPalette pal = label->palette();
                pal.setColor(QPalette::Window, Qt::red);
                label->setPalette(pal);
                label->setAutoFillBackground(true);
            });
            w.pause(timing().flashRedMs);
            Worker::synchronize([&] {
                if (label)
                    label->setAutoFillBackground(false);
            });
            w.pause(timing().flashPlainMs);
            Worker::synchronize([&] {
                if (label)
                    label->setText(SiteSettings::current().banner());
            });
        },
        QThread::LowestPriority);
}

namespace {

// The windows on their way in, with the place where each will stop: a window of the same
// kind opened meanwhile must not pick that place too. Used on the user-interface thread
// only.
struct Arrival {
    QPointer<QWidget> window;
    QPoint target;
};
QList<Arrival> &arrivals()
{
    static QList<Arrival> list;
    return list;
}

bool sameKind(const QWidget *a, const QWidget *b)
{
    return qstrcmp(a->metaObject()->className(), b->metaObject()->className()) == 0;
}

// Where the frames of the other windows of the form's class are, or will be once they
// have arrived.
QList<QPoint> placesOfTheSameKind(const QWidget *form)
{
    QList<QPoint> places;
    const auto arriving = [](const QWidget *w) {
        return std::any_of(arrivals().cbegin(), arrivals().cend(),
                           [w](const Arrival &a) { return a.window == w; });
    };
    for (const QWidget *w : QApplication::topLevelWidgets())
        if (w != form && w->isVisible() && sameKind(w, form) && !arriving(w))
            places << w->pos();
    for (const Arrival &a : arrivals())
        if (a.window && a.window != form && sameKind(a.window, form))
            places << a.target;
    return places;
}

// The size the window will have on the screen. Its layout grows it to the layout's
// minimum only when it is shown, which is too late for a slide that starts from its width.
QSize finalSize(QWidget *w)
{
    w->ensurePolished();
    if (QLayout *l = w->layout())
        l->activate();
    if (!w->isVisible() && !w->testAttribute(Qt::WA_Resized))
        w->adjustSize();
    return w->size();
}

} // namespace

void SlideFormIn(QWidget *vpForm)
{
    if (!vpForm)
        return;
    QPointer<QWidget> form(vpForm);
    const QScreen *s = QGuiApplication::primaryScreen();
    const QRect screen = screenRect();
    const QRect area = s ? s->availableGeometry() : screen;
    // Centred by the frame, not by the window alone; a further window of the same kind a
    // step right and down, so that two are seen as two. The frame is known once the window
    // manager has framed the window: the end of the slide places it again by then.
    const QSize framed = FramedSize(finalSize(vpForm), FrameOf(vpForm));
    const int slot =
        CascadeSlot(area, framed, CentredPosition(screen, framed), placesOfTheSameKind(vpForm));
    const PlacementRule rule = [screen, area, slot](const QSize &client, const QMargins &frame) {
        const QSize f = FramedSize(client, frame);
        return CascadePosition(area, f, CentredPosition(screen, f), slot);
    };
    const QPoint target = rule(vpForm->size(), FrameOf(vpForm));
    arrivals().append({form, target});
    runEffect(
        [form, screen, target, rule](EffectWorker &w) {
            // Up from below the screen in 45-pixel steps; the last step ends on the target.
            int top = screen.y() + screen.height() + 100;
            while (form && top - 45 > target.y() && !w.stopRequested()) {
                top -= 45;
                Worker::synchronize([&] {
                    if (!form)
                        return;
                    form->move(target.x(), top);
                    form->show();
                    form->repaint();
                });
                w.pause(timing().slideStepMs);
            }
            const bool arrived = !w.stopRequested();
            Worker::synchronize([&] {
                arrivals().removeIf(
                    [&](const Arrival &a) { return !a.window || a.window == form; });
                if (!form || !arrived)
                    return;
                KeepPlaced(form, rule);
                form->show();
            });
        },
        QThread::NormalPriority);
}

void SlideFormOut(QWidget *vpForm)
{
    QPointer<QWidget> form(vpForm);
    const int limit = screenRect().width() - 50;
    runEffect(
        [form, limit](EffectWorker &w) {
            for (;;) {
                bool more = false;
                Worker::synchronize([&] {
                    if (!form || form->x() >= limit)
                        return;
                    form->move(form->x() + 45, form->y());
                    form->repaint();
                    more = true;
                });
                if (!more || w.stopRequested())
                    break;
                w.pause(timing().slideStepMs);
            }
            Worker::synchronize([&] {
                if (form)
                    form->deleteLater();
            });
        },
        QThread::NormalPriority);
}

void SlideForm(QWidget *vpForm, int vpIDirect)
{
    QPointer<QWidget> form(vpForm);
    runEffect(
        [form, vpIDirect](EffectWorker &w) {
            QPointer<QWidget> dash;
            int left = 0, top = 0, h = 0, dashLeftOnce = 0;
            Worker::synchronize([&] {
                dash = FindDashBoardWindow();
                if (!form || !dash)
                    return;
                h = form->height();
                dashLeftOnce = dash->x();
                switch (vpIDirect) {
                case 1:
                    left = dash->x();
                    top = screenRect().height() + 100;
                    break;
                case 2:
                    left = dash->x();
                    top = 100 - h;
                    break;
                case 3:
                    left = dash->width();
                    top = 0;
                    break;
                default:
                    left = dash->x() + dash->width() + 100;
                    top = 0;
                    break;
                }
            });
            if (!form || !dash)
                return;
            auto step = [&](int x, int y) {
                Worker::synchronize([&] {
                    if (!form)
                        return;
                    form->move(x, y);
                    form->show();
                    form->repaint();
                });
                w.pause(timing().slideStepMs);
            };
            auto dashLeft = [&] {
                int x = 0;
                Worker::synchronize([&] { x = dash ? dash->x() : 0; });
                return x;
            };
            while (form && !w.stopRequested()) {
                if (vpIDirect == 1) {
                    if (top <= 0) {
                        top = 0;
                        break;
                    }
                    top -= 45;
                } else if (vpIDirect == 2) {
                    if (top >= 0) {
                        top = 0;
                        break;
                    }
                    top += 45;
                } else if (vpIDirect == 3) {
                    const int target = dashLeft();
                    if (left <= target) {
                        left = target;
                        break;
                    }
                    left -= 45;
                } else {
                    if (left <= dashLeftOnce) {
                        left = dashLeftOnce;
                        break;
                    }
                    left -= 45;
                }
                step(left, top);
            }
            Worker::synchronize([&] {
                if (!form)
                    return;
                form->move(left, top);
                form->show();
            });
        },
        QThread::NormalPriority);
}

void Alinha_Form(QWidget *vpForm, int horizontal, int vertical)
{
    const QScreen *s = vpForm->screen() ? vpForm->screen() : QGuiApplication::primaryScreen();
    const QRect area = s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
    // The frame as far as it can be trusted: a half-made one must not decide the place.
    const QSize framed = FramedSize(vpForm->size(), FrameOf(vpForm));
    vpForm->move(AlignedPosition(area, framed, horizontal, vertical, vpForm->pos()));
}
