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
    QAction *AcNovoCliente, *AcNovaAgenda, *AcFiltros, *AcLimpaFiltro, *AcOpcoes, *AcIrParaData,
        *AcIr, *AcSair, *AcEditarAgenda, *AcClonarAgenda, *AcMarcarEmVisita, *AcMarcarConcluido,
        *AcMarcarCancelado, *AcRemarcar, *AcSemanaCorrente, *AcSemanaPassada, *AcSemanaSeguinte,
        *AcMesCorrente, *AcMesPassado, *AcMesSeguinte, *AcTodosDoDia, *AcTodosDoMes,
        *AcTodosDoCliente, *AcTodosDoResp, *AcSomenteDoTipo, *AcSomenteEm, *AcAlterarDescricao,
        *AcAlterarCliente, *AcAlterarResponsavel, *AcHistorico, *AcQuadroSemana;
    // The rows of the filter on show as a calendar file (CalendarExportDialog).
    QAction *AcExportarAgenda;

    // Rows fetched at a time.
    static constexpr int pageSize = 200;

    // The run of the filter (the timer's): the edits into the filter, the list, the totals.
    void Executa();
    // The list of the filter, with its totals (whose count is the list's length); the
    // filter edits are consumed. The list shows its first page at once; the totals are
    // counted apart from the window and fill the bar (and the list its length) when they
    // come.
    void Filtro();
    void Totaliza();
    // The totals of the list on show are still being counted.
    bool totalsPending() const;
    // Puts the list at the first appointment of a date picked (F9), counted where it is
    // in the list as it stands.
    void IrParaData();
    // The heading of the list shown.
    const QString &heading() const { return m_shownHeading; }
    QString PesquisaCliente(const QString &text);
    QString PesquisaHabilidade(const QString &text);
    void Marca(const QString &state);
    void Editar(bool clone);
    // The history of the selected appointment (F7).
    void Historico();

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
    void showList();
    void selectRow(int row);
    void refreshKeeping(const Value &start, int id);
    int countOf(const SqlStatement &s);
    void totalsCounted(int run, const PgResult &result);
    void totalsFailed(int run, const QString &message);
    void showTotalsComing();

    DataSetModel *m_model;
    AgendaFilter m_filter;
    AgendaFilter m_shown; // the filter of the list on show
    QString m_shownHeading;
    bool m_releasing = false;
    class BackgroundQuery *m_totals;
    // A row to select once the list is counted that lies beyond its first page; -1: none.
    int m_wantedRow = -1;
};

extern TfrmZimbetaPanel *frmZimbetaPanel;
