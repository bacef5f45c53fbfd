#pragma once

// The user search: by number (under 4 characters), by phone (4 or more digits, over the
// five phone columns) or by name; the result fills the shared users query.

#include <QDialog>

class QLabel;
class QLineEdit;
class QTableView;
class DataSetModel;

class TfrmHabilidadesPesq : public QDialog {
    Q_OBJECT
public:
    explicit TfrmHabilidadesPesq(QWidget *parent = nullptr);

    QLineEdit *pesqEdit;
    QTableView *Grid;
    QLabel *Info_Pesquisa;

    void Pesquisa();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void syncCurrent();
    DataSetModel *m_model;
};
