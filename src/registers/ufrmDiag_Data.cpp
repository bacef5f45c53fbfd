#include "ufrmDiag_Data.h"

#include "foundation/Clock.h"
#include "foundation/uDateUtils.h"
#include "foundation/uGlobalVars.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimeEdit>
#include <QVBoxLayout>

TfrmDiag_Data::TfrmDiag_Data(const QDate &start, QWidget *parent)
    : TfrmDiag_Data(start, parent, false)
{}

TfrmDiag_Data::TfrmDiag_Data(const QDate &start, QWidget *parent, bool withTime)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setModal(true);
    // Enter confirms from anywhere, so the user must see where the focus is and that OK is
    // the default: the calendar and OK get the band colour's frame when focused (the time
    // field's own focus frame shows already), OK a bold caption. The calendar's own view
    // carries its focus: the calendar hands it on.
    setStyleSheet(QStringLiteral(
        "#qt_calendar_calendarview { border: 2px solid transparent; }"
        "#qt_calendar_calendarview:focus { border: 2px solid #0E75C9; }"
        "QPushButton#btnOK { font-weight: bold; padding: 5px; border: 1px solid #0027AE;"
        " border-radius: 3px; background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
        " stop:0 #F6F9FF, stop:1 #D8E3F4); }"
        "QPushButton#btnOK:focus { border: 2px solid #0E75C9; padding: 4px; }"
        "QPushButton#btnOK:pressed { background: #C4D4EE; }"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(4, 4, 4, 4);
    MonthCalendar1 = new QCalendarWidget(this);
    MonthCalendar1->setObjectName(QStringLiteral("MonthCalendar1"));
    MonthCalendar1->setGridVisible(true);
    MonthCalendar1->setLocale(QLocale(QLocale::Portuguese, QLocale::Brazil));
    MonthCalendar1->setSelectedDate(start.isValid() ? start : CurrentDate());
    l->addWidget(MonthCalendar1);
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setAutoDefault(false);
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, [this] {
        recordChoice();
        accept();
    });
    qApp->installEventFilter(this);
    if (!withTime)
        finishLayout(MonthCalendar1);
}

void TfrmDiag_Data::finishLayout(QWidget *beforeOk)
{
    layout()->addWidget(btnOK);
    setTabOrder(beforeOk, btnOK);
    MonthCalendar1->setFocus();
    // The calendar's size leaves out the focus frame (2 pixels each side), which would
    // otherwise cut into the last week.
    MonthCalendar1->setMinimumSize(MonthCalendar1->sizeHint() + QSize(4, 4));
    adjustSize();
    if (const QScreen *s = screen())
        move(s->availableGeometry().center() - rect().center());
}

void TfrmDiag_Data::recordChoice()
{
    vgFiltro.dtInicial = EncodeDateTime(MonthCalendar1->selectedDate());
}

bool TfrmDiag_Data::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType() ||
        watched != QApplication::focusWidget() || !isAncestorOf(static_cast<QWidget *>(watched)))
        return false;
    switch (static_cast<QKeyEvent *>(event)->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Wherever the focus is, the calendar and the time field together are the answer.
        btnOK->click();
        return true;
    case Qt::Key_PageDown:
        focusNextChild();
        return true;
    case Qt::Key_PageUp:
        focusPreviousChild();
        return true;
    default:
        return false;
    }
}

TfrmDiag_DataHora::TfrmDiag_DataHora(const QDateTime &start, QWidget *parent)
    : TfrmDiag_Data(start.isValid() ? start.date() : QDate(), parent, true)
{
    DateTimePicker1 = new QTimeEdit(this);
    DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
    DateTimePicker1->setDisplayFormat(QStringLiteral("HH:mm"));
    DateTimePicker1->setTime(start.isValid() ? start.time() : CurrentDateTime().time());
    layout()->addWidget(DateTimePicker1);
    setTabOrder(MonthCalendar1, DateTimePicker1);
    finishLayout(DateTimePicker1);
}

void TfrmDiag_DataHora::recordChoice()
{
    DateTimePicker1->interpretText(); // an hour typed just before Enter counts
    vgFiltro.dtInicial = EncodeDateTime(MonthCalendar1->selectedDate(), DateTimePicker1->time());
}
