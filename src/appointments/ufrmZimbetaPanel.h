#pragma once

// The appointment panel: the appointments that match a filter, latest start first, a
// page at a time, with totals per state and type from one aggregate; marks, edit, clone,
// new appointment and new client.

#include "AgendaQueries.h"

#include <QWidget>

class DataSetModel;
class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QTableView;
class QTextEdit;
class QTimer;

class TfrmZimbetaPanel : public QWidget {
    Q_OBJECT
public:
    explicit TfrmZimbetaPanel(QWidget *parent = nullptr);
    ~TfrmZimbetaPanel() override;

    QLineEdit *edDtINI, *edDtFIM, *edDescricao, *edCliente, *edHabilidade;
    QTableView *Grid;
    QFrame *pnlDados;
    QLabel *zim_descricao, *zim_inicio, *zim_fim;
    QTextEdit *zim_obsinicial;
    QLabel *Info_Reg, *Info_Mensagem;
    QLabel *Info_TotAgendado, *Info_TotEmVisita, *Info_TotRemarcadas, *Info_TotCanceladas,
        *Info_TotConcluidas, *Info_TotOutros, *Info_TotComercial, *Info_TotReparos,
        *Info_TotTreinamento, *Info_TotAtualizacao, *Info_TotInstalacoes, *Info_TotRegistros;
    QTimer *TimerFiltro;
    QMenu *popFiltros, *popGrade;
    QAction *AcNovoCliente, *AcNovaAgenda, *AcFiltros, *AcLimpaFiltro, *AcOpcoes, *AcIr, *AcSair,
        *AcEditarAgenda, *AcClonarAgenda, *AcMarcarEmVisita, *AcMarcarConcluido, *AcMarcarCancelado,
        *AcRemarcar, *AcSemanaCorrente, *AcSemanaPassada, *AcSemanaSeguinte, *AcMesCorrente,
        *AcMesPassado, *AcMesSeguinte, *AcTodosDoDia, *AcTodosDoMes, *AcTodosDoCliente,
        *AcTodosDoResp, *AcSomenteDoTipo, *AcSomenteEm, *AcAlterarDescricao, *AcAlterarCliente,
        *AcAlterarResponsavel;

    // Rows fetched at a time.
    static constexpr int pageSize = 200;

    // The run of the filter (the timer's): the edits into the filter, the list, the totals.
    void Executa();
    void Filtro();
    void Totaliza();
    QString PesquisaCliente(const QString &text);
    QString PesquisaHabilidade(const QString &text);
    void Marca(const QString &state);
    void Editar(bool clone);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QAction *command(const QString &caption);
    void setPeriod(const QDate &from, const QDate &to);
    void setPeriod(const std::pair<QDate, QDate> &period);
    void limpa();
    void showTotals(const TDadosTotals &t);
    QString currentId();
    void changeColumn(const QString &column, const QString &value, const QString &column2 = {},
                      const QString &value2 = {});
    bool keyPreview(class QKeyEvent *e);

    DataSetModel *m_model;
    AgendaFilter m_filter;
    bool m_releasing = false;
};

extern TfrmZimbetaPanel *frmZimbetaPanel;
