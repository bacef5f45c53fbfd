#pragma once

// Helpers for the window tests: answering the modal boxes a window opens.

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QHash>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

// Once a modal message box with the button shows, note its text and press the button.
// The text stays empty when no box came. The watch ends with the object: one left waiting for a box
// that never came must not answer the box of a later test.
class MessageBoxAnswer {
public:
    explicit MessageBoxAnswer(QMessageBox::StandardButton button)
        : m_state(std::make_shared<State>())
    {
        m_state->button = button;
        poll(m_state);
    }
    ~MessageBoxAnswer() { m_state->ended = true; }
    MessageBoxAnswer(const MessageBoxAnswer &) = delete;
    MessageBoxAnswer &operator=(const MessageBoxAnswer &) = delete;
    QString text() const { return m_state->text; }
    QString title() const { return m_state->title; }
    QMessageBox::Icon icon() const { return m_state->icon; }
    bool seen() const { return m_state->seen; }

private:
    struct State {
        QMessageBox::StandardButton button;
        QString text, title;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        bool seen = false;
        bool ended = false;
        int tries = 0;
    };
    static void poll(std::shared_ptr<State> s)
    {
        QTimer::singleShot(10, [s] {
            if (s->ended)
                return;
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            // A box without the button is another's question: wait for ours.
            if (!box || !box->button(s->button)) {
                if (++s->tries < 1000)
                    poll(s);
                return;
            }
            s->seen = true;
            s->text = box->text();
            s->title = box->windowTitle();
            s->icon = box->icon();
            box->button(s->button)->click();
        });
    }
    std::shared_ptr<State> m_state;
};

// Presses keys in the next modal dialog, each on the widget that has the focus then, once
// the dialog is active; inspect sees the dialog first. leftOpen tells whether the dialog
// was still showing after the keys; with closeIfLeftOpen such a dialog is then cancelled,
// so that a test of keys that should close it fails instead of waiting for ever.
struct ModalDriver {
    QList<int> keys;
    std::function<void(QWidget *)> inspect = [](QWidget *) {};
    bool seen = false;
    bool closeIfLeftOpen = false;
    bool leftOpen = false;

    void start()
    {
        QTimer::singleShot(10, [this] { step(0); });
    }

private:
    void step(int tries)
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isActiveWindow() || !QApplication::focusWidget()) {
            if (tries < 500)
                QTimer::singleShot(10, [this, tries] { step(tries + 1); });
            return;
        }
        seen = true;
        inspect(modal);
        QPointer<QWidget> dialog(modal);
        for (int key : keys) {
            QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : modal;
            QTest::keyClick(target, Qt::Key(key));
        }
        leftOpen = dialog && dialog->isVisible();
        if (leftOpen && closeIfLeftOpen)
            if (auto *d = qobject_cast<QDialog *>(dialog.data()))
                d->reject();
    }
};

// Types a text key by key into a widget, accents included (QTest's own typing knows only
// ASCII).
inline void typeText(QWidget *w, const QString &text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Acts in the windows while they wait for the server behind the busy mark, when their timers
// wait too: a thread of its own posts `act` to the windows' thread every few milliseconds,
// where it runs whenever events are processed, until it returns true (done()). Posting
// ends with the object.
class DuringServerWait {
public:
    explicit DuringServerWait(std::function<bool()> act)
        : m_state(std::make_shared<State>())
    {
        m_state->act = std::move(act);
        m_thread = std::thread([s = m_state] {
            while (!s->ended && !s->done) {
                QMetaObject::invokeMethod(
                    qApp,
                    [s] {
                        if (!s->ended && !s->done && s->act())
                            s->done = true;
                    },
                    Qt::QueuedConnection);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
    }
    ~DuringServerWait()
    {
        m_state->ended = true;
        m_thread.join();
    }
    DuringServerWait(const DuringServerWait &) = delete;
    DuringServerWait &operator=(const DuringServerWait &) = delete;
    bool done() const { return m_state->done; }

private:
    struct State {
        std::function<bool()> act;
        std::atomic<bool> done{false};
        std::atomic<bool> ended{false};
    };
    std::shared_ptr<State> m_state;
    std::thread m_thread;
};

// Counts the paint events of the widgets it watches.
class PaintCounter : public QObject {
public:
    void watch(QWidget *w)
    {
        w->installEventFilter(this);
        m_counts[w] = 0;
    }
    int paints(QWidget *w) const { return m_counts.value(w); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            if (auto *w = qobject_cast<QWidget *>(watched); w && m_counts.contains(w))
                ++m_counts[w];
        return false;
    }

private:
    QHash<QWidget *, int> m_counts;
};
