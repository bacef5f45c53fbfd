#pragma once

// The client search: one line of text whose first character chooses the search ("$"
// phones, "*" CNPJ, "/" contacts, "=" kind, "@" e-mail, a number, or else the name); the
// result fills the shared clients query a page at a time, and the row picked stays
// current there for the caller.

#include "data/SharedQuery.h"

#include <QDialog>

#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QTableView;
class QFrame;
class DataSetModel;

class TfrmClientesPesq : public QDialog {
    Q_OBJECT
public:
    explicit TfrmClientesPesq(QWidget *parent = nullptr);
    ~TfrmClientesPesq() override;

    QLineEdit *pesqEdit;
    QTableView *Grid;
    QFrame *DrawHelp;
    QLabel *Info_Pesquisa;

    // Builds the statement from the search box and runs it.
    void Pesquisa();
    // Runs the last statement with the current order, off the window: the first page
    // shows when it comes, and a longer result is counted apart and takes its whole
    // length then. Keys pressed meanwhile wait and act on the result, as typed; closing
    // the window gives the search up.
    void Executa();
    // A click on the title of column `section`.
    void OrdenaPor(int section);
    void Help();

    // Rows fetched at a time.
    static constexpr int pageSize = 200;
    // The first page of the search has not come yet.
    bool searching() const { return m_pageRun != 0; }
    // The result is longer than its first page and still being counted.
    bool counting() const { return m_countRun != 0; }

    void done(int result) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void syncCurrent();
    bool hasRows() const;
    void pageCame(const PgRawResult &page);
    void runFailed(int run, const QString &message);
    void replayTypedAhead();
    DataSetModel *m_model;
    class BackgroundQuery &m_runner;
    PageSource m_source;
    int m_pageRun = 0;
    int m_countRun = 0;
    std::vector<std::unique_ptr<QEvent>> m_typedAhead;
};
