#pragma once

// The date and the date-and-time dialogs: a month calendar (and a time field), and OK,
// the default button. One Enter anywhere confirms the calendar's date (with the time
// field's time); Page Down and Page Up move between the controls. The chosen moment goes
// back through vgFiltro.dtInicial.

#include <QDateTime>
#include <QDialog>

class QCalendarWidget;
class QPushButton;
class QTimeEdit;

class TfrmDiag_Data : public QDialog {
    Q_OBJECT
public:
    // start: the calendar's first date (invalid: today).
    explicit TfrmDiag_Data(const QDate &start = {}, QWidget *parent = nullptr);

    QCalendarWidget *MonthCalendar1;
    QPushButton *btnOK;

protected:
    TfrmDiag_Data(const QDate &start, QWidget *parent, bool withTime);
    bool eventFilter(QObject *watched, QEvent *event) override;
    virtual void recordChoice();
    void finishLayout(QWidget *beforeOk);
};

class TfrmDiag_DataHora : public TfrmDiag_Data {
    Q_OBJECT
public:
    // start: the calendar's date and the time field's time (invalid: now).
    explicit TfrmDiag_DataHora(const QDateTime &start = {}, QWidget *parent = nullptr);

    QTimeEdit *DateTimePicker1;

protected:
    void recordChoice() override;
};
