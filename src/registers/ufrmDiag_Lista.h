#pragma once

// The code pick dialogs: a borderless modal list, centred on the screen, without title.
// Enter hands back the position of the highlighted entry ("-1" when none is) through
// vgFiltro.ID; Esc cancels. The state dialog hands back the abbreviation instead.

#include <QDialog>

class QListWidget;
class CodeList;

class TfrmDiag_Lista : public QDialog {
    Q_OBJECT
public:
    TfrmDiag_Lista(const QStringList &entries, const QString &listName, QWidget *parent = nullptr);

    QListWidget *Lista;

protected:
    // What Enter hands back for the highlighted row (-1 for none).
    virtual QString handBack(int row) const;
    bool eventFilter(QObject *watched, QEvent *event) override;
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

// The 28 states, "ES - Espírito Santo" highlighted at the start.
class TfrmDiag_UF : public TfrmDiag_Lista {
public:
    explicit TfrmDiag_UF(QWidget *parent = nullptr);

protected:
    QString handBack(int row) const override;
};
