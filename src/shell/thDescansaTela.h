#pragma once

// The idle-screen worker: while the dashboard runs it waits for the idle request of the
// dashboard's pulse worker and answers it with a slideshow of eight idle-screen windows,
// each slid in over the dashboard from another side.

#include "foundation/Worker.h"

class thDescansaTela : public Worker {
    Q_OBJECT
public:
    using Worker::Worker;
    ~thDescansaTela() override;

protected:
    void execute() override;

private:
    // One window per direction 1..4, each shown for a while and then closed; false on a
    // stop request.
    bool showRound(bool pauseAfterLast);
};

// Starts the idle-screen worker at lower than normal priority, unless it already runs:
// there is only ever one slideshow. For the user-interface thread. The worker ends with
// the program (vgSair, or the end of the user interface) or with StopDescansaTela().
void StartDescansaTela();
// Stops the worker, closing the window it shows, and waits for its end.
void StopDescansaTela();
