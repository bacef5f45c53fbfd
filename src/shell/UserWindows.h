#pragma once

// The windows a logged-in user works in (the record editors and the appointment panel):
// what becomes of them when the user switches or the program ends.

#include <QList>
#include <QString>

class QWidget;

// The user's windows open now.
QList<QWidget *> UserWindows();

// Before the windows go: when an editor holds changes not saved, one question lists them
// and offers to save them ("Gravar"), to let them go ("Descartar") or to go back
// ("Voltar"). True when the caller may go on: nothing was pending, the changes were let
// go, or every one of them was saved. A save that fails (a check, the server) leaves its
// window in front with its message, and the caller stops. `action` completes "Gravar
// antes de ...?".
bool SettleUnsavedWork(QWidget *parent, const QString &action);

// Closes every one of the user's windows at once, without a question or a slide.
void CloseUserWindows();
