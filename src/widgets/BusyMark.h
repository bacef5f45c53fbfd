#pragma once

// A statement that the windows' thread waits for longer than a moment does not freeze
// them: a mark over the active window says "Aguardando o servidor... Esc cancela", the
// windows go on painting, Esc gives the statement up (it ends as cancelled, through the
// usual error path), and no other input reaches any window until it is over. Posted work
// (the workers' synchronised steps, a grid's deferred fetch) runs meanwhile; timers wait.

#include <QString>

#include <functional>

class QObject;
class QWidget;

// From now on, for every connection of the process.
void InstallBusyMark();
// The text of the mark.
QString BusyMarkText();
// The mark shown now, if any (nothing between waits).
QWidget *BusyMarkShown();
// A statement is being waited for behind the mark: code that runs meanwhile must not start
// another on the windows' thread.
bool ServerWaitUnderway();
// Calls fn on the windows' thread once the wait under way is over, telling whether the user
// gave it up (never when context has gone by then).
void AfterServerWait(QObject *context, std::function<void(bool givenUp)> fn);
