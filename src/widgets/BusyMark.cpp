/*
 * Puts a visible, cancellable wait in place of a frozen window. InstallBusyMark hands PgConnection
 * a factory for BusyWaiter objects: the constructor shows the mark and starts filtering the
 * application's events, keepWaiting lets pending events run, and the destructor takes mark and
 * filter away. Esc travels from the filter to giveUp, which cancels on the connection and makes
 * keepWaiting return false. The waits share a counter, the latest mark and a list of callbacks,
 * none of them locked.
 */
#include "BusyMark.h"

#include "data/PgConnection.h"
#include "foundation/Worker.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QWindow>

#include <utility>

namespace {

// All of it lives on the windows' thread.
int waitsUnderway = 0;
QPointer<QWidget> markShown;
// Callbacks held until the count of waits is back to zero, in the order they were added. The
// guarded context lets one whose owner has died be dropped.
QList<std::pair<QPointer<QObject>, std::function<void(bool)>>> afterWait;

// One statement's wait behind the mark.
class BusyWaiter final : public QObject, public StatementWaiter {
public:
    // The modal window active before the wait is remembered, since answering must tell it from a
    // box opened later.
    explicit BusyWaiter(PgConnection &connection)
        : m_connection(connection)
        , m_modalBefore(QApplication::activeModalWidget())
    {
        ++waitsUnderway;
        QWidget *over = QApplication::activeModalWidget();
        if (!over)
            over = QApplication::activeWindow();
        // With neither a modal nor an active window there is no mark, but the filter below is
        // installed all the same.
        if (over) {
            auto *mark = new QLabel(BusyMarkText(), over);
            mark->setObjectName(QStringLiteral("busyMark"));
            mark->setFocusPolicy(Qt::NoFocus);
            mark->setAttribute(Qt::WA_TransparentForMouseEvents);
            mark->setStyleSheet(QStringLiteral(
                "QLabel { background: #FFF4C2; color: #202020; border: 2px solid #C08000; "
                "border-radius: 6px; padding: 10px 18px; font-weight: bold; font-size: 14px; }"));
            mark->adjustSize();
            mark->move((over->width() - mark->width()) / 2, (over->height() - mark->height()) / 2);
            mark->raise();
            mark->show();
            m_mark = mark;
            markShown = mark;
        }
        qApp->installEventFilter(this);
    }

    ~BusyWaiter() override
    {
        qApp->removeEventFilter(this);
        // The mark is a child of the window it covers and may have gone with it; the guarded
        // pointer is then null and the delete does nothing. markShown empties itself the same way.
        delete m_mark.data();
        // The counter allows for nesting: with two waits underway the first to end takes it from 2
        // to 1 and leaves the callbacks alone, the second takes it to 0 and releases them with its
        // own answer.
        if (--waitsUnderway > 0)
            return;
        // Queued, not called: the statement that ends here is still on the stack.
        const bool givenUp = m_givenUp;
        for (auto &[context, fn] : std::exchange(afterWait, {}))
            if (context)
                QMetaObject::invokeMethod(
                    context.data(), [fn = std::move(fn), givenUp] { fn(givenUp); },
                    Qt::QueuedConnection);
    }

    bool keepWaiting() override
    {
        // Timers wait: one that fired now could start another statement on this thread
        // (the panel's filter timer), which has to wait its turn.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::X11ExcludeTimers);
        return !m_givenUp;
    }

protected:
    // Returning true swallows the event, false lets it through. Painting and posted calls fall to
    // the default branch, which keeps the windows alive during the wait.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::ShortcutOverride:
            if (answering(watched))
                return false;
            if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
                giveUp();
            event->accept();
            return true;
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::InputMethod:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::NonClientAreaMouseButtonRelease:
        case QEvent::NonClientAreaMouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return !answering(watched);
        case QEvent::Close:
            // The window manager's close box: the window is in use further up the stack.
            if (!event->spontaneous() || answering(watched))
                return false;
            // Refused as well as swallowed, because an event counts as accepted until it is
            // ignored.
            event->ignore();
            return true;
        default:
            return false;
        }
    }

private:
    // One press of Esc can pass the filter several times, as ShortcutOverride and as KeyPress, and
    // repeats while held; the flag lets only the first reach cancelRunning.
    void giveUp()
    {
        if (m_givenUp)
            return;
        m_givenUp = true;
        m_connection.cancelRunning();
    }

    // Input for a box that code run during the wait opened (an error box a worker's step
    // shows): it must be answerable, or the wait could not go on.
    bool answering(QObject *watched) const
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal == m_modalBefore)
            return false;
        if (const auto *w = qobject_cast<QWidget *>(watched))
            return w->window() == modal;
        // Input passes the filter for the native window before it does for the widget inside, so
        // both must be recognised or the box would get nothing.
        if (const auto *window = qobject_cast<QWindow *>(watched))
            return window == modal->windowHandle();
        return false;
    }

    PgConnection &m_connection;
    QPointer<QWidget> m_modalBefore;
    QPointer<QLabel> m_mark;
    bool m_givenUp = false;
};

} // namespace

void InstallBusyMark()
{
    PgConnection::setWindowWaiter([](PgConnection &c) -> std::unique_ptr<StatementWaiter> {
        // No waiter is made without a widgets application, nor once the user interface is closed:
        // there is then no window to mark.
        if (!qobject_cast<QApplication *>(QCoreApplication::instance()) ||
            Worker::userInterfaceClosed())
            return nullptr;
        return std::make_unique<BusyWaiter>(c);
    });
}

QString BusyMarkText()
{
    return QStringLiteral("Aguardando o servidor... Esc cancela");
}

QWidget *BusyMarkShown()
{
    return markShown.data();
}

bool ServerWaitUnderway()
{
    return waitsUnderway > 0;
}

void AfterServerWait(QObject *context, std::function<void(bool)> fn)
{
    if (!context)
        return;
    // With no wait underway fn runs at once, before this function returns, so a caller must be
    // ready for both orders. A null context drops fn in either case.
    if (waitsUnderway == 0) {
        fn(false);
        return;
    }
    afterWait.append({QPointer<QObject>(context), std::move(fn)});
}
