#include "thDescansaTela.h"

#include "foundation/Timing.h"
#include "foundation/uGlobalVars.h"
#include "ufrmDescansaTela.h"
#include "widgets/uThreads.h"

#include <QCoreApplication>
#include <QPointer>

namespace {

QPointer<thDescansaTela> idleWorker; // only touched on the user-interface thread

} // namespace

thDescansaTela::~thDescansaTela()
{
    stopAndWait();
}

void thDescansaTela::execute()
{
    while (!stopRequested()) {
        if (vgSair)
            return;
        if (vgDescansaTela) {
            vgDescansaTela = false;
            if (!showRound(true))
                return;
            // A request raised during the first half is dropped here, so that a quiet
            // dashboard does not get two shows back to back.
            vgDescansaTela = false;
            if (!showRound(false))
                return;
        }
        if (!sleepFor(timing().idleRequestPollMs))
            return;
    }
}

bool thDescansaTela::showRound(bool pauseAfterLast)
{
    for (int direction = 1; direction <= 4; ++direction) {
        vgDirection = std::int8_t(direction);
        // Made and closed on the user-interface thread; the program may end meanwhile and
        // take the window with it.
        QPointer<TfrmDescansaTela> window;
        synchronize([&] {
            window = new TfrmDescansaTela;
            SlideForm(window, vgDirection);
        });
        const bool going = sleepFor(timing().idleSlideShowMs);
        synchronize([&] {
            if (window)
                window->close();
        });
        if (!going)
            return false;
        if ((direction < 4 || pauseAfterLast) && !sleepFor(timing().idleSlideGapMs))
            return false;
    }
    return true;
}

void StartDescansaTela()
{
    if (idleWorker && idleWorker->isRunning())
        return;
    delete idleWorker.data(); // one that ended (an exit request the user took back)
    // Owned by the application: whatever is still running at its end stops with it.
    idleWorker = new thDescansaTela(QCoreApplication::instance());
    idleWorker->start(QThread::LowPriority);
}

void StopDescansaTela()
{
    delete idleWorker.data(); // its destructor stops it and waits
}
