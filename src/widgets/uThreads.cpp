#include "uThreads.h"

#include "WindowPlacement.h"
#include "foundation/SiteSettings.h"
#include "foundation/Timing.h"
#include "foundation/Worker.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>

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

void SlideFormIn(QWidget *vpForm)
{
    QPointer<QWidget> form(vpForm);
    const QRect screen = screenRect();
    runEffect(
        [form, screen](EffectWorker &w) {
            int left = 0, top = 0, target = 0;
            Worker::synchronize([&] {
                if (!form)
                    return;
                left = (screen.width() - form->width()) / 2;
                top = screen.height() + 100;
                target = (screen.height() - form->height()) / 2;
            });
            while (form && top > target && !w.stopRequested()) {
                top -= 45;
                Worker::synchronize([&] {
                    if (!form)
                        return;
                    form->move(left, top);
                    form->show();
                    form->repaint();
                });
                w.pause(timing().slideStepMs);
            }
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
