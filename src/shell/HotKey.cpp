/*
 * Watches for the Scroll Lock key in a thread of its own and emits pressed() when it goes down.
 * run() sleeps in poll() on the X connection and on a pipe, into which stop() writes to wake it.
 */
#include "HotKey.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// Xlib's default handler would end the process when the grab is refused.
int ignoreXErrors(Display *, XErrorEvent *)
{
    return 0; // a key another program holds simply is not ours
}

} // namespace

ScrollLockWatcher::ScrollLockWatcher(QObject *parent)
    : QThread(parent)
{
    if (pipe2(m_wakePipe, O_CLOEXEC) != 0)
        m_wakePipe[0] = m_wakePipe[1] = -1;
}

ScrollLockWatcher::~ScrollLockWatcher()
{
    // The thread must have finished before the pipe it polls is closed.
    stop();
    wait();
    for (int fd : m_wakePipe)
        if (fd >= 0)
            close(fd);
}

void ScrollLockWatcher::stop()
{
    // Set before the write, so that the woken loop sees it.
    m_stop = true;
    if (m_wakePipe[1] >= 0)
        (void)!write(m_wakePipe[1], "x", 1);
}

void ScrollLockWatcher::run()
{
    // Its own connection to the display: the grab delivers the key to this thread
    // alone, and the blocking wait never holds up the windows.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return;
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return;
    XSetErrorHandler(ignoreXErrors);
    const Window root = DefaultRootWindow(display);
    const KeyCode code = XKeysymToKeycode(display, XK_Scroll_Lock);
    if (code == 0) {
        XCloseDisplay(display);
        return;
    }
    XGrabKey(display, code, AnyModifier, root, False, GrabModeAsync, GrabModeAsync);
    XkbSetDetectableAutoRepeat(display, True, nullptr);
    XSync(display, False);

    pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {m_wakePipe[0], POLLIN, 0}};
    while (!m_stop) {
        // Emptied before poll(), which cannot see events Xlib has already read into its queue.
        while (XPending(display) > 0) {
            XEvent ev;
            XNextEvent(display, &ev);
            if (ev.type == KeyPress && ev.xkey.keycode == code)
                emit pressed();
        }
        // Without a pipe, the 500 ms limit lets the loop notice m_stop.
        if (poll(fds, m_wakePipe[0] >= 0 ? 2 : 1, 500) < 0)
            break;
    }
    XUngrabKey(display, code, AnyModifier, root);
    XCloseDisplay(display);
}
