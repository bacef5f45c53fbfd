#pragma once

// The client search: one line of text whose first character chooses the search ("$"
// phones, "*" CNPJ, "/" contacts, "=" kind, "@" e-mail, a number, or else the name); the
// result fills the shared clients query a page at a time, and the row picked stays
// current there for the caller.

#include <QDialog>

class QLabel;
class QLineEdit;
class QTableView;
class QFrame;
class DataSetModel;

class TfrmClientesPesq : public QDialog {
    Q_OBJECT
public:
    explicit TfrmClientesPesq(QWidget *parent = nullptr);

    QLineEdit *pesqEdit;
    QTableView *Grid;
    QFrame *DrawHelp;
    QLabel *Info_Pesquisa;

    // Builds the statement from the search box and runs it.
    void Pesquisa();
    // Runs the last statement with the current order: the first page shows at once; a
    // longer result is counted apart from the window and takes its whole length then.
    void Executa();
    // A click on the title of column `section`.
    void OrdenaPor(int section);
    void Help();

    // Rows fetched at a time.
    static constexpr int pageSize = 200;
    // The result is longer than its first page and still being counted.
    bool counting() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void syncCurrent();
    bool hasRows() const;
    DataSetModel *m_model;
    class BackgroundQuery *m_count;
};
