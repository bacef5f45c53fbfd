#pragma once

// The history of one record (an appointment, a client): who changed what and when, newest
// first, as the database recorded it. Modal; Esc closes. The changes are fetched apart
// from the window, which shows that they are coming meanwhile.

#include "HistoryTimeline.h"

#include <QDialog>

class BackgroundQuery;
class QLabel;
class QPlainTextEdit;

class TfrmHistorico : public QDialog {
    Q_OBJECT
public:
    // The latest changes shown; older ones are said to exist.
    static constexpr int shownChanges = 500;

    TfrmHistorico(const QString &table, int key, const QString &recordTitle,
                  QWidget *parent = nullptr);
    ~TfrmHistorico() override;

    // Opens the window for the record and waits until it is closed.
    static void Mostra(QWidget *parent, const QString &table, int key, const QString &recordTitle);

    QLabel *Info_Reg, *Info_Mensagem;
    QPlainTextEdit *Timeline;

    // The changes are still being fetched.
    bool loading() const;

private:
    void fetched(const PgResult &result);
    void failedToFetch(const QString &message, const QString &sqlState);

    BackgroundQuery *m_query;
    QString m_table;
};
