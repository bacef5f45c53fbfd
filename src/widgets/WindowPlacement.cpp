#include "WindowPlacement.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <optional>

QMargins SaneFrameMargins(const QMargins &reported)
{
    const auto side = [](int v) { return std::clamp(v, 0, MaxFrameSide); };
    return {side(reported.left()), side(reported.top()), side(reported.right()),
            side(reported.bottom())};
}

QSize FramedSize(const QSize &client, const QMargins &reportedFrame)
{
    const QMargins m = SaneFrameMargins(reportedFrame);
    return {std::max(0, client.width()) + m.left() + m.right(),
            std::max(0, client.height()) + m.top() + m.bottom()};
}

QPoint KeptInside(const QRect &area, const QSize &framed, const QPoint &topLeft)
{
    // The right and bottom edges first, so that a frame larger than the area ends at its
    // top-left corner, where the title bar can still be grabbed.
    const int x =
        std::max(area.x(), std::min(topLeft.x(), area.x() + area.width() - framed.width()));
    const int y =
        std::max(area.y(), std::min(topLeft.y(), area.y() + area.height() - framed.height()));
    return {x, y};
}

QPoint AlignedPosition(const QRect &area, const QSize &framed, int horizontal, int vertical,
                       const QPoint &current)
{
    const int right = area.x() + area.width(), bottom = area.y() + area.height();
    int left = current.x(), top = current.y();
    switch (horizontal) {
    case 1:
        left = 0;
        break;
    case 2:
        left = (right - area.x() - framed.width()) / 2;
        break;
    case 3:
        left = right - framed.width();
        break;
    default:
        break;
    }
    switch (vertical) {
    case 1:
        top = 0;
        break;
    case 2:
        top = (bottom - area.y() - framed.height()) / 2;
        break;
    case 3:
        top = bottom - framed.height();
        break;
    default:
        break;
    }
    return {left, top};
}

QPoint CentredPosition(const QRect &area, const QSize &framed)
{
    return {area.x() + (area.width() - framed.width()) / 2,
            area.y() + (area.height() - framed.height()) / 2};
}

QPoint LoginWindowPosition(const QRect &area, const QSize &client, const QMargins &reportedFrame)
{
    const QSize framed = FramedSize(client, reportedFrame);
    const QPoint corner = AlignedPosition(area, framed, 3, 3, {});
    return KeptInside(area, framed, corner - QPoint(15, 15));
}

namespace {

QPoint slotPosition(const QPoint &first, int slot)
{
    return first + QPoint(CascadeStep, CascadeStep) * slot;
}

} // namespace

int CascadeSlot(const QRect &area, const QSize &framed, const QPoint &first,
                const QList<QPoint> &taken)
{
    // The places that keep the whole frame on the screen; the first always counts.
    const int roomX = area.x() + area.width() - (first.x() + framed.width());
    const int roomY = area.y() + area.height() - (first.y() + framed.height());
    const int places = std::max(1, std::min(roomX, roomY) / CascadeStep + 1);
    for (int slot = 0; slot < places; ++slot) {
        const QPoint at = slotPosition(first, slot);
        const bool occupied = std::any_of(taken.begin(), taken.end(), [&](const QPoint &p) {
            return std::abs(p.x() - at.x()) < CascadeStep && std::abs(p.y() - at.y()) < CascadeStep;
        });
        if (!occupied)
            return slot;
    }
    return int(taken.size() % places);
}

QPoint CascadePosition(const QRect &area, const QSize &framed, const QPoint &first, int slot)
{
    return KeptInside(area, framed, slotPosition(first, slot));
}

QMargins FrameOf(const QWidget *window)
{
    const QWindow *handle = window->windowHandle();
    return handle ? SaneFrameMargins(handle->frameMargins()) : QMargins();
}

namespace {

const char *const PlacerName = "framePlacer";

// Watches a window's events for a frame different from the one it was placed with. No
// event says "the frame changed", but the window manager's framing always comes with a
// configure (a move), a showing, an activation or a repaint, and the platform reads the
// frame afresh after each configure.
class FramePlacer : public QObject {
public:
    FramePlacer(QWidget *window, PlacementRule rule)
        : QObject(window)
        , m_window(window)
        , m_rule(std::move(rule))
    {
        setObjectName(QLatin1String(PlacerName));
        window->installEventFilter(this);
    }

    void setRule(PlacementRule rule)
    {
        m_rule = std::move(rule);
        m_placedWith.reset();
    }

    void place()
    {
        m_pending = false;
        if (!m_window)
            return;
        const QMargins frame = FrameOf(m_window);
        m_placedWith = frame;
        m_window->move(m_rule(m_window->size(), frame));
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_window || !m_window->isWindow())
            return false;
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowActivate:
        case QEvent::Paint:
        case QEvent::UpdateRequest:
            break;
        default:
            return false;
        }
        // A maximised or full-screen window is the window manager's to place.
        if (m_pending || m_window->windowState() != Qt::WindowNoState ||
            (m_placedWith && *m_placedWith == FrameOf(m_window)))
            return false;
        // Not from inside the window system's own event: moved once it is done.
        m_pending = true;
        QMetaObject::invokeMethod(this, &FramePlacer::place, Qt::QueuedConnection);
        return false;
    }

private:
    QPointer<QWidget> m_window;
    PlacementRule m_rule;
    std::optional<QMargins> m_placedWith;
    bool m_pending = false;
};

} // namespace

void KeepPlaced(QWidget *window, PlacementRule rule)
{
    // Found by name: the placer has no meta-object of its own to be told apart by.
    auto *placer = static_cast<FramePlacer *>(
        window->findChild<QObject *>(QLatin1String(PlacerName), Qt::FindDirectChildrenOnly));
    if (placer)
        placer->setRule(std::move(rule));
    else
        placer = new FramePlacer(window, std::move(rule));
    placer->place();
}
