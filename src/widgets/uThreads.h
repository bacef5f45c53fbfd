#pragma once

// The shared visual effects: a status message flashed for three seconds, windows that
// slide in and out, and placement at the edges of the work area. Each effect runs on a
// worker of its own; every window change happens on the user-interface thread.

#include <QList>
#include <QRect>
#include <QString>

class QLabel;
class QWidget;

// Flashes the message in the label (red for a second, plain for two) and then puts the
// maker's banner back. A label that goes away meanwhile is left alone.
void PiscaMSG(QLabel *vpLabel, const QString &vpMensagem);
// Slides the window up from below the screen to the centre of the screen, frame included;
// a further window of the same class stops a step right and down of the ones already
// there.
void SlideFormIn(QWidget *vpForm);
// Slides the window off to the right and releases it.
void SlideFormOut(QWidget *vpForm);
// Slides the window in relative to the dashboard window, from direction 1..4; without a
// dashboard window nothing happens and the window stays hidden.
void SlideForm(QWidget *vpForm, int vpIDirect);
// Places the window: horizontal 1 left, 2 centre, 3 right; vertical 1 top, 2 centre,
// 3 bottom; other codes keep that coordinate.
void Alinha_Form(QWidget *vpForm, int horizontal, int vertical);

// The monitors' geometries, monitor 0 first.
QList<QRect> MonitorGeometries();

// The top-level window titled "DashBoard", if one exists.
QWidget *FindDashBoardWindow();
