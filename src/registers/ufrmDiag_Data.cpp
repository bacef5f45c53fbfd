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
    adjustSize();
    if (const QScreen *s = screen())
        move(s->availableGeometry().center() - rect().center());
}

bool TfrmDiag_Data::recordsOnEnter(QWidget *field) const
{
    return field == MonthCalendar1 || MonthCalendar1->isAncestorOf(field);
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
        if (watched == btnOK) {
            btnOK->click();
        } else {
            if (recordsOnEnter(static_cast<QWidget *>(watched)))
                recordChoice();
            focusNextChild();
        }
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
    vgFiltro.dtInicial = EncodeDateTime(MonthCalendar1->selectedDate(), DateTimePicker1->time());
}

bool TfrmDiag_DataHora::recordsOnEnter(QWidget *field) const
{
    // Enter in the calendar only moves on here; the time field records the choice.
    return field == DateTimePicker1 || DateTimePicker1->isAncestorOf(field);
}
