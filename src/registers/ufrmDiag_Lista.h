#pragma once

// The code pick dialogs: a borderless modal list under a caption band that names what is
// picked, opened next to the field that had the focus. The entry of the field's code is
// highlighted when the field holds one, otherwise the first. Enter hands back the position
// of the highlighted entry ("-1" when none is) through vgFiltro.ID; Esc cancels. The state
// dialog hands back the abbreviation instead.

#include <QDialog>
#include <QPointer>

class QLabel;
class QListWidget;
class CodeList;

class TfrmDiag_Lista : public QDialog {
    Q_OBJECT
public:
    TfrmDiag_Lista(const QStringList &entries, const QString &listName, const QString &title,
                   QWidget *parent = nullptr);

    // Highlights the entry of the code the field holds; the first entry when it holds none.
    virtual void chooseCurrent(const QString &fieldText);

    QLabel *lblTitulo;
    QListWidget *Lista;

protected:
    // What Enter hands back for the highlighted row (-1 for none).
    virtual QString handBack(int row) const;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void highlight(int row);

private:
    // The field the list belongs to: the focus when the dialog was made.
    QPointer<QWidget> m_field;
};

class TfrmDiag_HabSetor : public TfrmDiag_Lista {
public:
    explicit TfrmDiag_HabSetor(QWidget *parent = nullptr);
};
class TfrmDiag_HabStatus : public TfrmDiag_Lista {
public:
    explicit TfrmDiag_HabStatus(QWidget *parent = nullptr);
};
class TfrmDiag_Regime : public TfrmDiag_Lista {
public:
    explicit TfrmDiag_Regime(QWidget *parent = nullptr);
};
class TfrmDiag_TipoAgenda : public TfrmDiag_Lista {
public:
    explicit TfrmDiag_TipoAgenda(QWidget *parent = nullptr);
};
class TfrmDiag_SituacaoAgenda : public TfrmDiag_Lista {
public:
    explicit TfrmDiag_SituacaoAgenda(QWidget *parent = nullptr);
};
class TfrmDiag_SituacaoCliente : public TfrmDiag_Lista {
public:
    explicit TfrmDiag_SituacaoCliente(QWidget *parent = nullptr);
};
class TfrmDiag_TipoComercias : public TfrmDiag_Lista {
public:
    explicit TfrmDiag_TipoComercias(QWidget *parent = nullptr);
};

// The 28 states; the field's state highlighted, "ES - Espírito Santo" when it holds none.
class TfrmDiag_UF : public TfrmDiag_Lista {
public:
    explicit TfrmDiag_UF(QWidget *parent = nullptr);
    void chooseCurrent(const QString &fieldText) override;

protected:
    QString handBack(int row) const override;
};
