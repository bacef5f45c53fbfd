/*
 * Lists appointments by period, client, person, description, type and state, and runs commands on
 * the selected one. The filter boxes are gathered into m_filter when TimerFiltro calls Executa;
 * showList then opens the shared appointments query page by page, while m_totals counts in the
 * background and gives the list its length later. m_shown keeps the filter of the list on show,
 * which refreshes, date jumps and the export use, whatever is being prepared in m_filter. Commands
 * on a row begin with currentId(), which moves the shared query to the grid's selection, as
 * editors may have moved it elsewhere.
 */
#include "ufrmZimbetaPanel.h"

#include "CalendarExportDialog.h"
#include "data/BackgroundQuery.h"
#include "data/uMDServidor.h"
#include "foundation/Clock.h"
#include "foundation/StallWatch.h"
#include "foundation/Timing.h"
#include "foundation/uDateUtils.h"
#include "foundation/uFunc.h"
#include "registers/ClientLookup.h"
#include "registers/DataSetModel.h"
#include "registers/HistoryTimeline.h"
#include "registers/RecordEditor.h"
#include "registers/UserLookup.h"
#include "registers/uRotinas.h"
#include "registers/ufrmClientes.h"
#include "registers/ufrmHistorico.h"
#include "ufrmQuadroSemana.h"
#include "ufrmZimbeta.h"
#include "widgets/uFuncWindows.h"
#include "widgets/uThreads.h"
#include "widgets/uWidgets.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

// Points to the open panel. The appointment editor tests it before opening one, and the destructor
// resets it.
TfrmZimbetaPanel *frmZimbetaPanel = nullptr;

namespace {

const QColor captionColour(0, 39, 174);

QString dateText(const QDate &d)
{
    return d.toString(QStringLiteral("dd/MM/yyyy"));
}

// Empty or unreadable text gives no date, which callers take as a bound left open, a cancelled
// picker or a field still to be filled.
std::optional<QDate> dateOf(const QString &text)
{
    TDateTime value = 0;
    if (!IsData(Trim(text)) || !TryStrToDate(Trim(text), value))
        return std::nullopt;
    return ToQDate(value);
}

// The order of these eight columns is also the order of the widths and of the sample texts given
// to SetUpRecordGrid; a column added here needs an entry in both.
QList<GridColumn> agendaColumns()
{
    return {
        {QStringLiteral("Cód"), QStringLiteral("zim_id"), false, Qt::AlignHCenter,
         QColor(0xD3, 0xEC, 0xFA)},
        {QStringLiteral("Cliente"), QStringLiteral("zim_clinome"), true},
        {QStringLiteral("Descrição"), QStringLiteral("zim_descricao")},
        {QStringLiteral("Tipo"), QStringLiteral("zim_tipo"), false, Qt::AlignLeft,
         QColor(0xFF, 0xFB, 0xF0)},
        {QStringLiteral("Status"), QStringLiteral("zim_st"), false, Qt::AlignLeft,
         QColor(0xFF, 0xEF, 0xE8)},
        {QStringLiteral("Habilidade"), QStringLiteral("zim_nomehabilidade"), true, Qt::AlignLeft,
         QColor(0x69, 0xA2, 0xC2), Qt::white},
        {QStringLiteral("Hr. Inicial"), QStringLiteral("zim_hrini"), false, Qt::AlignHCenter,
         QColor(0x9F, 0xC5, 0xD9)},
        {QStringLiteral("Hr. Final"), QStringLiteral("zim_hrfin"), false, Qt::AlignLeft,
         QColor(0xBB, 0xD6, 0xE3)},
    };
}

QLabel *totalLabel(const QString &text, const QColor &background, QWidget *parent)
{
    auto *l = MakeLabel(text, 12, Qt::white, true, false, parent);
    // A label does not paint its Window colour by itself; without this the background set below
    // would not be seen.
    l->setAutoFillBackground(true);
    QPalette p = l->palette();
    p.setColor(QPalette::Window, background);
    l->setPalette(p);
    l->setContentsMargins(4, 2, 4, 2);
    return l;
}

} // namespace

// Builds the window and its commands but reads no appointments: the first list comes from
// showEvent, which starts the filter timer. The grid needs its model before the selection is
// connected, and the boxes exist before the opening period is put into them.
TfrmZimbetaPanel::TfrmZimbetaPanel(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    const StallWatch::Activity opening("appointment panel: opening");
    m_totals = new BackgroundQuery(this);
    // The counts arrive as signals, after showList has returned, so both handlers must cope with a
    // list that has changed or closed in the meantime.
    connect(m_totals, &BackgroundQuery::finished, this, &TfrmZimbetaPanel::totalsCounted);
    connect(m_totals, &BackgroundQuery::failed, this, &TfrmZimbetaPanel::totalsFailed);
    setWindowTitle(QStringLiteral("Zimbeta [ Painel de Agendamentos ]"));
    // Closing does not destroy the window by itself: closeEvent refuses the close and lets the
    // window slide out.
    setAttribute(Qt::WA_DeleteOnClose, false);
    resize(1120, 700);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto *header = new GradientBand(Colors::bandTop, Colors::bandBottom, this);
    auto *hl = new QHBoxLayout(header);
    hl->addWidget(MakeLabel(QStringLiteral(" Grade Agendas"), 24, Qt::white, true, true, header),
                  1);
    AcNovoCliente = AddHeaderCommand(this, header, QStringLiteral("Clientes F3"), {});
    AcNovoCliente->setText(QStringLiteral("N Cliente F3"));
    AcNovaAgenda = AddHeaderCommand(this, header, QStringLiteral("Novo F4"), {});
    AcFiltros = AddHeaderCommand(this, header, QStringLiteral("Filtros F5"), {});
    AcLimpaFiltro = AddHeaderCommand(this, header, QStringLiteral("Limpa F6"), {});
    AcOpcoes = AddHeaderCommand(this, header, QStringLiteral("Opções F8"), {});
    AcIrParaData = AddHeaderCommand(this, header, QStringLiteral("Data F9"), {});
    AcIrParaData->setToolTip(
        QStringLiteral("Vai à primeira agenda de uma data, na lista como está (F9)"));
    AcIr = AddHeaderCommand(this, header, QStringLiteral("Ir F10"), {});
    AcQuadroSemana = AddHeaderCommand(this, header, QStringLiteral("Quadro F2"), {});
    AcQuadroSemana->setToolTip(QStringLiteral("O quadro da semana da equipe (F2)"));
    AcSair = AddHeaderCommand(this, header, QStringLiteral("Sair Esc"), {});
    root->addWidget(header);

    // The filter strip.
    auto *pnlPesq = new QWidget(this);
    auto *pg = new QGridLayout(pnlPesq);
    pg->setContentsMargins(10, 4, 10, 4);
    pg->setHorizontalSpacing(8);
    pg->setVerticalSpacing(1);
    // Makes one filter box. A width of 0 leaves it free to stretch with its column; the event
    // filter gives it the focus colour and, for the dates, the full form on leaving.
    const auto edit = [&](const QString &caption, int col, int width) {
        QLineEdit *e = CaptionedEdit(pg, caption, 0, col);
        if (width > 0)
            e->setFixedWidth(width);
        e->installEventFilter(this);
        return e;
    };
    edDtINI = edit(QStringLiteral("Dt Inicial"), 0, 110);
    edDtFIM = edit(QStringLiteral("Dt Final"), 1, 110);
    edDescricao = edit(QStringLiteral("Descrição"), 2, 0);
    edCliente = edit(QStringLiteral("Cliente"), 3, 0);
    edHabilidade = edit(QStringLiteral("Atendido Por"), 4, 0);
    pg->setColumnStretch(2, 2);
    pg->setColumnStretch(3, 3);
    pg->setColumnStretch(4, 2);
    auto *bitPesq = new QPushButton(QStringLiteral("Ir F10"), pnlPesq);
    // A click leaves the focus in the filter box, and Tab does not stop at the button.
    bitPesq->setFocusPolicy(Qt::NoFocus);
    pg->addWidget(bitPesq, 1, 5);
    root->addWidget(pnlPesq);
    for (QLineEdit *e : {edDescricao, edCliente, edHabilidade})
        ForceCapitals(e);

    Info_Reg = MakeLabel(QStringLiteral(" Opções de Filtro"), 13, captionColour, true, false, this);
    Info_Reg->setContentsMargins(8, 2, 8, 2);
    root->addWidget(Info_Reg);

    Grid = new QTableView(this);
    // The grid shows the shared query itself, not a copy. An editor opened from here reads from
    // the same query, so its cursor and the highlighted row can differ.
    m_model = new DataSetModel(MDServidor->QryAgendas, agendaColumns(), this);
    // The widest each column realistically holds: seven-digit numbers, names and
    // descriptions of 30 capitals, the longest type and state, a 15-letter login.
    const QFontMetrics metrics(Grid->font());
    // Finds the entry that takes the most room in the grid's font, measured in pixels because the
    // longest text is not always the widest. The leading space is part of what is measured and
    // returned.
    const auto longest = [&metrics](const CodeList &list) {
        QString widest;
        for (const QString &entry : list.entries())
            if (metrics.horizontalAdvance(u' ' + entry) > metrics.horizontalAdvance(widest))
                widest = u' ' + entry;
        return widest;
    };
    const QString moment = QStringLiteral("00/00/0000 00:00:00");
    SetUpRecordGrid(Grid, m_model, {60, 200, 170, 105, 99, 85, 130, 130},
                    {QStringLiteral("0000000"), QStringLiteral("REPRESENTAÇÕES WAGNER MONTEIRO"),
                     QStringLiteral("MANUTENÇÃO NO MÓDULO WMS MÓVEL"), longest(vgLstTipoAgenda),
                     longest(vgLstSituacaoAgenda), QStringLiteral("ALESSANDRA.LIMA"), moment,
                     moment});
    // As wide as its columns, within the screen.
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Leaves 40 pixels of the screen free: 1920 available gives 1880, which is also the figure
    // used when no screen is known.
    const int room = screen ? screen->availableGeometry().width() - 40 : 1880;
    // The inner qMax keeps the upper bound from falling below the lower one, which qBound
    // requires. With 1024 pixels available, room is 984 and the width stays at 1120.
    resize(qBound(1120, RecordGridWidth(Grid) + 16, qMax(1120, room)), height());
    Grid->setContextMenuPolicy(Qt::CustomContextMenu);
    Grid->installEventFilter(this);
    auto *gl = new QHBoxLayout;
    gl->setContentsMargins(8, 0, 8, 0);
    gl->addWidget(Grid);
    root->addLayout(gl, 1);

    // The detail strip (keypad "+").
    pnlDados = new QFrame(this);
    pnlDados->setFrameShape(QFrame::StyledPanel);
    auto *dl = new QGridLayout(pnlDados);
    zim_descricao = MakeLabel(QString(), 13, Qt::black, true, false, pnlDados);
    zim_inicio = MakeLabel(QString(), 13, QColor(0, 0, 128), true, false, pnlDados);
    zim_fim = MakeLabel(QString(), 13, QColor(192, 0, 0), true, false, pnlDados);
    zim_obsinicial = new QTextEdit(pnlDados);
    zim_obsinicial->setReadOnly(true);
    zim_obsinicial->setFocusPolicy(Qt::NoFocus);
    zim_obsinicial->setFixedHeight(70);
    dl->addWidget(zim_descricao, 0, 0);
    dl->addWidget(zim_inicio, 0, 1);
    dl->addWidget(zim_fim, 0, 2);
    dl->addWidget(zim_obsinicial, 1, 0, 1, 3);
    pnlDados->hide();
    root->addWidget(pnlDados);

    // The totals bar.
    auto *pnlTotals = new QWidget(this);
    auto *tl = new QGridLayout(pnlTotals);
    tl->setContentsMargins(8, 4, 8, 4);
    tl->setHorizontalSpacing(2);
    tl->setVerticalSpacing(0);
    const QColor captionBack(0x00, 0x63, 0x93);
    int col = 0;
    // Adds a caption with its figure below and moves on to the next column, so the order of the
    // calls is the order on screen.
    const auto total = [&](const QString &caption, const QColor &back) {
        tl->addWidget(totalLabel(caption, captionBack, pnlTotals), 0, col);
        QLabel *value = totalLabel(QStringLiteral("0  "), back, pnlTotals);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        tl->addWidget(value, 1, col++);
        return value;
    };
    const QColor blue(0x32, 0x8A, 0xBE);
    Info_TotAgendado = total(QStringLiteral(" Agendado"), blue);
    Info_TotEmVisita = total(QStringLiteral("Em Visita"), QColor(0x71, 0x93, 0x82));
    Info_TotRemarcadas = total(QStringLiteral("Remarcadas"), QColor(0x73, 0x86, 0x95));
    Info_TotCanceladas = total(QStringLiteral("Canceladas"), QColor(0x8E, 0x74, 0x98));
    Info_TotConcluidas = total(QStringLiteral(" Concluídas"), QColor(0x2B, 0x8A, 0x9B));
    Info_TotOutros = total(QStringLiteral("Outros"), blue);
    Info_TotComercial = total(QStringLiteral("Comercial"), blue);
    Info_TotReparos = total(QStringLiteral("Reparo"), blue);
    Info_TotTreinamento = total(QStringLiteral("Treinamento"), blue);
    Info_TotAtualizacao = total(QStringLiteral("Atualização"), blue);
    Info_TotInstalacoes = total(QStringLiteral("Instalação"), blue);
    Info_TotRegistros = total(QStringLiteral(" N.o Registros"), QColor(0xE1, 0x8C, 0x59));
    root->addWidget(pnlTotals);

    auto *footer = new GradientBand(QColor(40, 40, 40), QColor(10, 10, 10), this);
    footer->setFixedHeight(26);
    auto *fl = new QHBoxLayout(footer);
    fl->setContentsMargins(6, 0, 6, 0);
    Info_Mensagem = MakeLabel(QString(), 12, Qt::white, true, true, footer);
    fl->addWidget(Info_Mensagem);
    root->addWidget(footer);

    // The timer repeats by nature, but Executa stops it first, so each start leads to one run.
    // Starting it again while it runs begins the delay anew: several requests in quick succession
    // read the list once.
    TimerFiltro = new QTimer(this);
    TimerFiltro->setInterval(timing().filterDelayMs);
    connect(TimerFiltro, &QTimer::timeout, this, &TfrmZimbetaPanel::Executa);

    // The commands of the menus.
    AcEditarAgenda = command(QStringLiteral("Editar Agenda"));
    AcClonarAgenda = command(QStringLiteral("Clonar Agenda"));
    AcMarcarEmVisita = command(QStringLiteral("Marcar c/ Em Visita"));
    AcMarcarConcluido = command(QStringLiteral("Marcar c/ Concluído"));
    AcMarcarCancelado = command(QStringLiteral("Marcar c/ Cancelado"));
    AcRemarcar = command(QStringLiteral("Remarcar Agenda"));
    AcSemanaCorrente = command(QStringLiteral("Semana Atual"));
    AcSemanaPassada = command(QStringLiteral("Semana Passada"));
    AcSemanaSeguinte = command(QStringLiteral("Semana Seguinte"));
    AcMesCorrente = command(QStringLiteral("Mês Atual"));
    AcMesPassado = command(QStringLiteral("Mês Passado"));
    AcMesSeguinte = command(QStringLiteral("Mês Seguinte"));
    AcTodosDoDia = command(QStringLiteral("Todas do Dia [ ]"));
    AcTodosDoMes = command(QStringLiteral("Todas do Mês [ ]"));
    AcTodosDoCliente = command(QStringLiteral("Todas do Cliente [ ]"));
    AcTodosDoResp = command(QStringLiteral("Todas do Resp. [ ]"));
    AcSomenteDoTipo = command(QStringLiteral("Somente do tipo [ ]"));
    AcSomenteEm = command(QStringLiteral("Somente em [ ]"));
    AcAlterarDescricao = command(QStringLiteral("Alterar Descrição"));
    AcAlterarCliente = command(QStringLiteral("Alterar Cliente"));
    AcAlterarResponsavel = command(QStringLiteral("Alterar Responsavél"));
    AcHistorico = command(QStringLiteral("Histórico"));
    // Shown in the menu; F7 itself is the window's key (below).
    AcHistorico->setShortcut(TRecordEditor::historyKey);

    popFiltros = new QMenu(this);
    popFiltros->addAction(QStringLiteral("=-=-=-=-=-=-=[ Filtros  F5 ]=-=-=-=-=-="))
        ->setEnabled(false);
    popFiltros->addSeparator();
    popFiltros->addActions({AcSemanaCorrente, AcSemanaPassada, AcSemanaSeguinte});
    popFiltros->addSeparator();
    popFiltros->addActions({AcSomenteEm, AcSomenteDoTipo, AcTodosDoCliente, AcTodosDoResp,
                            AcTodosDoDia, AcTodosDoMes});
    popFiltros->addSeparator();
    popFiltros->addActions({AcMesCorrente, AcMesSeguinte, AcMesPassado});
    popFiltros->addSeparator();
    popGrade = new QMenu(this);
    popGrade->addAction(QStringLiteral("=-=-=-=-=-=-=[ Opções  F8 ]=-=-=-=-=-="))
        ->setEnabled(false);
    popGrade->addSeparator();
    popGrade->addActions({AcMarcarEmVisita, AcMarcarConcluido, AcMarcarCancelado, AcRemarcar});
    popGrade->addSeparator();
    popGrade->addActions({AcEditarAgenda, AcClonarAgenda, AcHistorico});
    popGrade->addSeparator();
    popGrade->addActions({AcAlterarDescricao, AcAlterarCliente, AcAlterarResponsavel});
    popGrade->addSeparator();
    AcExportarAgenda = command(QStringLiteral("Exportar agenda (.ics)"));
    popGrade->addAction(AcExportarAgenda);
    // Exports by the filter of the list on show, not by what the boxes hold now.
    connect(AcExportarAgenda, &QAction::triggered, this,
            [this] { ExportAgendaCalendar(this, m_shown); });

    // Worked out when a menu opens, as the window may have moved: 360 pixels from the left edge
    // and 80 below the top of the grid.
    const auto menuAt = [this] {
        return mapToGlobal(QPoint(360, 0)) + QPoint(0, Grid->mapTo(this, QPoint(0, 0)).y() + 80);
    };
    connect(AcFiltros, &QAction::triggered, this, [this, menuAt] { popFiltros->popup(menuAt()); });
    connect(AcOpcoes, &QAction::triggered, this, [this, menuAt] { popGrade->popup(menuAt()); });
    connect(Grid, &QWidget::customContextMenuRequested, this,
            [this](QPoint p) { popGrade->popup(Grid->viewport()->mapToGlobal(p)); });
    // Goes through the timer like the other ways to run the filter, so a double press still reads
    // once.
    connect(AcIr, &QAction::triggered, TimerFiltro, qOverload<>(&QTimer::start));
    connect(bitPesq, &QPushButton::clicked, AcIr, &QAction::trigger);
    connect(AcSair, &QAction::triggered, this, &QWidget::close);
    connect(AcLimpaFiltro, &QAction::triggered, this, &TfrmZimbetaPanel::limpa);
    connect(AcIrParaData, &QAction::triggered, this, &TfrmZimbetaPanel::IrParaData);
    connect(AcHistorico, &QAction::triggered, this, &TfrmZimbetaPanel::Historico);
    connect(AcQuadroSemana, &QAction::triggered, this, [] { TfrmQuadroSemana::Abre(); });
    connect(AcNovoCliente, &QAction::triggered, this, [] {
        vgCliente.IniciarCadastro = true;
        SlideFormIn(new TfrmClientes);
    });
    // The flag is raised before the window slides in, to begin with a new appointment; the
    // editor's afterNew lowers it again.
    connect(AcNovaAgenda, &QAction::triggered, this, [] {
        auto *w = new TfrmZimbeta;
        vgZimbeta.IniciarCadastro = true;
        SlideFormIn(w);
    });
    connect(AcEditarAgenda, &QAction::triggered, this, [this] { Editar(false); });
    connect(AcClonarAgenda, &QAction::triggered, this, [this] { Editar(true); });
    connect(Grid, &QAbstractItemView::doubleClicked, this, [this] { Editar(false); });
    connect(AcMarcarEmVisita, &QAction::triggered, this, [this] { Marca(QStringLiteral("1")); });
    connect(AcMarcarConcluido, &QAction::triggered, this, [this] { Marca(QStringLiteral("2")); });
    connect(AcMarcarCancelado, &QAction::triggered, this, [this] { Marca(QStringLiteral("5")); });
    connect(AcRemarcar, &QAction::triggered, this, [this] { Marca(QStringLiteral("4")); });

    // The quick periods are worked out when they are run, from the clock then: a panel
    // left open overnight or across a month end still means the week and month of now.
    const auto period = [this](QuickPeriod which) {
        // Returns the handler for one period. The period is fixed now, the dates are not:
        // CurrentDate() is asked inside the inner function, on each run.
        return [this, which] {
            const auto [from, to] = QuickPeriodDates(which, CurrentDate());
            setPeriod(from, to);
            TimerFiltro->start();
        };
    };
    connect(AcSemanaCorrente, &QAction::triggered, this, period(QuickPeriod::ThisWeek));
    connect(AcSemanaPassada, &QAction::triggered, this, period(QuickPeriod::LastWeek));
    connect(AcSemanaSeguinte, &QAction::triggered, this, period(QuickPeriod::NextWeek));
    connect(AcMesCorrente, &QAction::triggered, this, period(QuickPeriod::ThisMonth));
    connect(AcMesPassado, &QAction::triggered, this, period(QuickPeriod::LastMonth));
    connect(AcMesSeguinte, &QAction::triggered, this, period(QuickPeriod::NextMonth));
    connect(AcTodosDoDia, &QAction::triggered, this, [this] {
        const std::optional<QDate> day = dateOf(Escolhe_Data(dateText(CurrentDate())));
        // A cancelled picker gives no readable date, and the list and the boxes stay as they were.
        if (!day)
            return;
        setPeriod(*day, *day);
        const QString d = dateText(*day);
        AcTodosDoDia->setText(QStringLiteral("Todos do Dia [ ") + d + QStringLiteral(" ]"));
        // Shown while the filter waits for its timer; Executa then replaces it with the heading
        // worked out from the filter itself.
        Info_Reg->setText(QStringLiteral(" Todas Agendas do Dia [ ") + d + QStringLiteral(" ]"));
        vgFiltro.DescFiltro = Info_Reg->text();
        TimerFiltro->start();
    });
    connect(AcTodosDoMes, &QAction::triggered, this, [this] {
        const std::optional<QDate> day = dateOf(Escolhe_Data(dateText(CurrentDate())));
        if (!day)
            return;
        const QDate start(day->year(), day->month(), 1);
        // The last day is found by going one month on and one day back, which fits months of any
        // length: 01/02/2024 becomes 01/03/2024 and then 29/02/2024.
        setPeriod(start, start.addMonths(1).addDays(-1));
        TimerFiltro->start();
    });
    connect(AcTodosDoCliente, &QAction::triggered, this, [this] {
        // The text returned by the lookup goes into the box as it is; Executa takes the number out
        // of it with PegaID.
        edCliente->setText(PesquisaCliente(QStringLiteral("BUSCA")));
        const QString t = Trim(edCliente->text());
        AcTodosDoCliente->setText(QStringLiteral("Todas do Cliente [ ") + t + QStringLiteral(" ]"));
        Info_Reg->setText(QStringLiteral(" Todas Agendas do Cliente [ ") + t +
                          QStringLiteral(" ]"));
        vgFiltro.DescFiltro = Info_Reg->text();
        TimerFiltro->start();
    });
    connect(AcTodosDoResp, &QAction::triggered, this, [this] {
        edHabilidade->setText(PesquisaHabilidade(QStringLiteral("BUSCA")));
        const QString t = Trim(edHabilidade->text());
        AcTodosDoResp->setText(QStringLiteral("Todos do Resp. [ ") + t + QStringLiteral(" ]"));
        Info_Reg->setText(QStringLiteral(" Todas Agendas do Responsavél [ ") + t +
                          QStringLiteral(" ]"));
        vgFiltro.DescFiltro = Info_Reg->text();
        TimerFiltro->start();
    });
    connect(AcSomenteDoTipo, &QAction::triggered, this, [this] {
        // A cancelled pick hands back a code beyond the list, which reads as its last entry.
        const QString entry = Trim(Retorna_DescTipoAgenda(Retorna_DescTipoAgenda({}, true), false));
        // Keeps what stands before the dash: an entry that starts with "3-" gives "3". An entry
        // without a dash is kept whole, since left() with -1 returns the full text. The type holds
        // for one run, as Executa clears it afterwards.
        m_filter.tipo = Trim(entry.left(entry.indexOf(u'-')));
        AcSomenteDoTipo->setText(QStringLiteral("Somente do Tipo [ ") + entry +
                                 QStringLiteral(" ]"));
        Info_Reg->setText(QStringLiteral(" Somente Agendas do Tipo [ ") + entry +
                          QStringLiteral(" ]"));
        vgFiltro.DescFiltro = Info_Reg->text();
        TimerFiltro->start();
    });
    connect(AcSomenteEm, &QAction::triggered, this, [this] {
        const QString entry =
            Trim(Retorna_DescSituacaoAgenda(Retorna_DescSituacaoAgenda({}, true), false));
        // Taken out of the entry in the same way as the type, and likewise good for one run.
        m_filter.st = Trim(entry.left(entry.indexOf(u'-')));
        AcSomenteEm->setText(QStringLiteral("Somente em [ ") + entry + QStringLiteral(" ]"));
        Info_Reg->setText(QStringLiteral(" Somente Agendas Em [ ") + entry + QStringLiteral(" ]"));
        vgFiltro.DescFiltro = Info_Reg->text();
        TimerFiltro->start();
    });
    connect(AcAlterarDescricao, &QAction::triggered, this, [this] {
        // Besides testing for a selection, this puts the query on the selected row, so the text
        // offered for editing below is that row's.
        if (currentId().isEmpty())
            return;
        bool ok = false;
        const QString text = QInputDialog::getText(
            this, QStringLiteral("Alterar Descrição"), QStringLiteral("Descrição:"),
            QLineEdit::Normal, MDServidor->QryAgendas.text(QStringLiteral("zim_descricao")), &ok);
        // Written in capitals and cut to 30 characters, whatever the user typed. Cancelling writes
        // nothing, while an empty text that was confirmed is written.
        if (ok)
            changeColumn(QStringLiteral("ZIM_DESCRICAO"), CutText(Trim(text).toUpper(), 30));
    });
    connect(AcAlterarCliente, &QAction::triggered, this, [this] {
        if (currentId().isEmpty() || !PickClient(this, QStringLiteral("-")))
            return;
        const SharedQuery &c = MDServidor->QryClientes;
        // The number and the name are columns of the same row and are changed in one statement, so
        // that the list cannot show one client's name with another's number.
        changeColumn(QStringLiteral("ZIM_IDCLIENTE"), Trim(c.text(QStringLiteral("cli_id"))),
                     QStringLiteral("ZIM_CLINOME"),
                     CutText(Trim(c.text(QStringLiteral("cli_fantasia"))), 30));
    });
    connect(AcAlterarResponsavel, &QAction::triggered, this, [this] {
        if (currentId().isEmpty() || !PickUser(this))
            return;
        const SharedQuery &u = MDServidor->QryHabilidades;
        // As for the client: number and login go together, the login cut to 15 characters.
        changeColumn(QStringLiteral("ZIM_IDHABILIDADE"), Trim(u.text(QStringLiteral("hab_id"))),
                     QStringLiteral("ZIM_NOMEHABILIDADE"),
                     CutText(Trim(u.text(QStringLiteral("hab_login"))), 15));
    });
    // A page can fail to arrive while the grid is asking its model for rows; the message is put
    // off so that no dialog opens in the middle of that.
    connect(m_model, &DataSetModel::fetchFailed, this,
            [this](const QString &message) { ShowErrorBoxLater(this, message); });
    // Connected after the model is set, because setting a model gives the view a new selection
    // model. The handler fills the detail strip, even while it is hidden, and leaves the shared
    // query on the selected row, which IrParaData relies on.
    connect(Grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        const int row = Grid->currentIndex().row();
        SharedQuery &q = MDServidor->QryAgendas;
        try {
            // Grid rows count from 0 and the query's from 1, hence row + 1. Moving may have to
            // fetch a page, which is why it can throw.
            if (row < 0 || !q.moveTo(row + 1))
                return;
        } catch (const std::exception &e) {
            ShowErrorBoxLater(this, QString::fromUtf8(e.what()));
            return;
        }
        zim_descricao->setText(q.text(QStringLiteral("zim_descricao")));
        zim_inicio->setText(q.text(QStringLiteral("zim_hrini")));
        zim_fim->setText(q.text(QStringLiteral("zim_hrfin")));
        zim_obsinicial->setPlainText(q.text(QStringLiteral("zim_obsabertura")));
    });

    new KeyPreview(this, [this](QKeyEvent *e) { return keyPreview(e); });
    // Dates for the first run; the list itself is read when the window is shown.
    setPeriod(QuickPeriodDates(QuickPeriod::Opening, CurrentDate()));
    vgFiltro = TDadosFiltro();
}

TfrmZimbetaPanel::~TfrmZimbetaPanel()
{
    // Resets the pointer only if it still names this panel, so that one being destroyed cannot
    // erase another that took its place.
    if (frmZimbetaPanel == this)
        frmZimbetaPanel = nullptr;
}

QAction *TfrmZimbetaPanel::command(const QString &caption)
{
    return new QAction(caption, this);
}

void TfrmZimbetaPanel::setPeriod(const std::pair<QDate, QDate> &period)
{
    setPeriod(period.first, period.second);
}

void TfrmZimbetaPanel::setPeriod(const QDate &from, const QDate &to)
{
    edDtINI->setText(dateText(from));
    edDtFIM->setText(dateText(to));
}

// Puts the boxes and the pending type and state back to their opening values. The list on show is
// not read again until the filter is run.
void TfrmZimbetaPanel::limpa()
{
    setPeriod(QuickPeriodDates(QuickPeriod::Opening, CurrentDate()));
    edDescricao->clear();
    edCliente->clear();
    edHabilidade->clear();
    vgFiltro = TDadosFiltro();
    m_filter.tipo.clear();
    m_filter.st.clear();
}

void TfrmZimbetaPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Reads the list on each show, by what the boxes hold at that moment.
    TimerFiltro->start();
    PiscaMSG(Info_Mensagem,
             QStringLiteral("Escolha os filtro para visualizar os agendamentos desejados!"));
    edDtINI->setFocus();
}

void TfrmZimbetaPanel::closeEvent(QCloseEvent *event)
{
    // The event is refused so that the window stays visible while SlideFormOut takes it away.
    event->ignore();
    // Further requests to close during the slide are ignored, so it is started once.
    if (m_releasing)
        return;
    m_releasing = true;
    // A filter still waiting for its delay must not run on a window that is leaving.
    TimerFiltro->stop();
    SlideFormOut(this);
}

// Turns the boxes into a filter, runs it and sets the heading. A date that does not read leaves
// that end of the period open, and a client or person box without a number in it does not limit
// the list. An error leaves the totals at zero and the neutral heading.
void TfrmZimbetaPanel::Executa()
{
    const StallWatch::Activity running("appointment panel: filter");
    TimerFiltro->stop();
    m_filter.from = dateOf(edDtINI->text());
    m_filter.to = dateOf(edDtFIM->text());
    int number = 0;
    m_filter.client =
        TryStrToInt(PegaID(edCliente->text()), number) && IsInteger(PegaID(edCliente->text()))
            ? std::optional<int>(number)
            : std::nullopt;
    m_filter.user =
        TryStrToInt(PegaID(edHabilidade->text()), number) && IsInteger(PegaID(edHabilidade->text()))
            ? std::optional<int>(number)
            : std::nullopt;
    m_filter.description = Trim(edDescricao->text());
    // Worked out before Filtro, which empties the client and person boxes that the heading is made
    // from.
    const QString heading = AgendaHeading(m_filter, edCliente->text(), edHabilidade->text());
    try {
        Filtro();
        m_shownHeading = heading;
    } catch (const std::exception &e) {
        showTotals(TDadosTotals()); // no list, no counts
        m_shownHeading = QStringLiteral(" Opções de Filtro");
        ShowErrorBox(this, e);
    }
    Info_Reg->setText(m_shownHeading);
    // The type and state come from a menu and apply to this run alone. They can go now because
    // showList has put its own copy into m_shown.
    m_filter.tipo.clear();
    m_filter.st.clear();
}

// Opens the list for m_filter and selects its first row. The two dates stay in their boxes for the
// next run, while the other three are emptied. Errors go to the caller.
void TfrmZimbetaPanel::Filtro()
{
    // Comes first: if the connection fails, the exception leaves before the boxes are emptied, and
    // the user's filter is still there to try again.
    ConnectServ();
    MDServidor->QryAgendas.close();
    edDtINI->setFocus();
    edDescricao->clear();
    edHabilidade->clear();
    edCliente->clear();
    vgFiltro = TDadosFiltro();
    showList();
    selectRow(0);
}

// Starts the count, then opens the first page without waiting for it. m_shown changes only after
// the list was opened, so after an error it still holds the last filter that worked.
void TfrmZimbetaPanel::showList()
{
    SharedQuery &q = MDServidor->QryAgendas;
    q.close();
    // A row awaited for the previous list has no meaning in the new one.
    m_wantedRow = -1;
    // The counts over a long list take the server a while (half a second over a million
    // appointments): they come apart from the window, and give the list its length.
    Totaliza();
    // Copied because the page source lives on after this call and builds a statement for each
    // later page, when m_filter may have been cleared or changed.
    const AgendaFilter f = m_filter;
    try {
        // Pages are asked for before or after an anchor row, which is identified by its start and
        // its number: the number tells apart appointments that start at the same moment. The
        // column positions are looked up when a page is requested, not here.
        q.openPagedUncounted(pageSize,
                             PageSource{[f, &q](bool backward, const std::optional<Row> &anchor) {
                                            return AgendaListPage(
                                                f, backward, anchor,
                                                q.fieldIndex(QStringLiteral("zim_hrini")),
                                                q.fieldIndex(QStringLiteral("zim_id")));
                                        },
                                        true});
    } catch (...) {
        // Without a list the count is of no use, and its result must not appear over the zeros
        // that the caller shows.
        m_totals->cancel();
        throw;
    }
    m_shown = f;
}

// Counts by m_filter, so the caller must have set it to the filter of the list being opened. Until
// totalsCounted or totalsFailed answers, the bar shows dots.
void TfrmZimbetaPanel::Totaliza()
{
    showTotalsComing();
    m_totals->run(MDServidor->SrvConnect1.params(), AgendaTotalsStatement(m_filter));
}

bool TfrmZimbetaPanel::totalsPending() const
{
    return m_totals->pending();
}

// Shows the figures and gives the list its true length. The selection is then put right: a row
// that was waiting for the count comes first, otherwise the row that was current before.
void TfrmZimbetaPanel::totalsCounted(int, const PgResult &result)
{
    vgTotals = AgendaTotalsFrom(result);
    showTotals(vgTotals);
    SharedQuery &q = MDServidor->QryAgendas;
    if (!q.isActive() || !q.isPaged())
        return;
    // Remembered before setTotal, because the new length can make the grid lose its current row.
    const int row = Grid->currentIndex().row();
    q.setTotal(vgTotals.TotRegistros);
    if (m_wantedRow >= 0)
        selectRow(m_wantedRow);
    else if (row >= 0 && !Grid->currentIndex().isValid())
        selectRow(row);
    m_wantedRow = -1;
}

void TfrmZimbetaPanel::totalsFailed(int, const QString &message)
{
    showTotals(TDadosTotals());
    // Without a count the awaited row cannot be reached; the selection stays where selectRow left
    // it for the time being.
    m_wantedRow = -1;
    ShowErrorBoxLater(this,
                      QStringLiteral("Os totais da lista não puderam ser contados: ") + message);
}

void TfrmZimbetaPanel::showTotalsComing()
{
    // A figure is on its way.
    for (QLabel *l :
         {Info_TotAgendado, Info_TotEmVisita, Info_TotRemarcadas, Info_TotCanceladas,
          Info_TotConcluidas, Info_TotOutros, Info_TotComercial, Info_TotReparos,
          Info_TotTreinamento, Info_TotAtualizacao, Info_TotInstalacoes, Info_TotRegistros})
        l->setText(QStringLiteral("…  "));
}

// Selects a row by its position from 0, held within the rows known. If 100 rows are known and row
// 350 is asked for before the count is done, row 99 is selected for now and 350 is kept in
// m_wantedRow; totalsCounted tries again, and a final length of 300 then gives row 299. An empty
// list selects nothing.
void TfrmZimbetaPanel::selectRow(int row)
{
    const SharedQuery &q = MDServidor->QryAgendas;
    // Beyond the first page of a list still being counted: once it is.
    if (row >= q.recordCount() && !q.isCounted())
        m_wantedRow = row;
    if (!q.isActive() || q.isEmpty())
        return;
    const QModelIndex at = m_model->index(qBound(0, row, q.recordCount() - 1), 0);
    Grid->setCurrentIndex(at);
    Grid->scrollTo(at, QAbstractItemView::PositionAtCenter);
}

// Runs a statement that returns a single number. No row, or a null, counts as 0; an error from the
// server is thrown to the caller.
int TfrmZimbetaPanel::countOf(const SqlStatement &s)
{
    const PgResult r = MDServidor->SrvConnect1.exec(s.sql, s.params);
    return r.rows.isEmpty() ? 0
                            : r.rows.constFirst().value(0).value_or(QStringLiteral("0")).toInt();
}

void TfrmZimbetaPanel::showTotals(const TDadosTotals &t)
{
    const auto show = [](QLabel *l, int n) {
        l->setText(QString::number(n) + QStringLiteral("  "));
    };
    show(Info_TotAgendado, t.TotAgendadas);
    show(Info_TotEmVisita, t.TotEmVista);
    show(Info_TotRemarcadas, t.TotRemarcadas);
    show(Info_TotCanceladas, t.TotCanceladas);
    show(Info_TotConcluidas, t.TotConcluidas);
    show(Info_TotOutros, t.TotOutros);
    show(Info_TotComercial, t.TotComercial);
    show(Info_TotReparos, t.TotReparo);
    show(Info_TotTreinamento, t.TotTreinamento);
    show(Info_TotAtualizacao, t.TotAtualizacoes);
    show(Info_TotInstalacoes, t.TotInstalacoes);
    show(Info_TotRegistros, t.TotRegistros);
}

// Does two things: it returns the number of the selected appointment and leaves the shared query
// on that row, so callers may read further columns right after it. The result is empty when there
// is no list, no selection, or the row could not be fetched.
QString TfrmZimbetaPanel::currentId()
{
    // The row highlighted in the grid, whatever an editor stepping through the same
    // query did to its cursor meanwhile.
    SharedQuery &q = MDServidor->QryAgendas;
    const int row = Grid->currentIndex().row();
    try {
        if (!q.isActive() || q.isEmpty() || row < 0 || !q.moveTo(row + 1))
            return {};
    } catch (const std::exception &e) {
        ShowErrorBox(this, e);
        return {};
    }
    return Trim(q.text(QStringLiteral("zim_id")));
}

void TfrmZimbetaPanel::Historico()
{
    const QString id = currentId();
    int key = 0;
    // An empty id fails to convert, so a missing selection ends here with the message as well.
    if (!TryStrToInt(id, key) || key <= 0) {
        PiscaMSG(Info_Mensagem,
                 QStringLiteral("Escolha na lista a agenda cujo histórico quer ver."));
        return;
    }
    // currentId() left the query on the selected row.
    const SharedQuery &q = MDServidor->QryAgendas;
    QStringList names;
    for (const char *column : {"zim_clinome", "zim_descricao"})
        if (const QString v = Trim(q.text(QString::fromLatin1(column))); !v.isEmpty())
            names << v;
    // Begins with the record's own name and adds the client and description if there are any,
    // joined by a slash.
    QString title = HistoryRecordName(HistoryTable::appointments, key);
    if (!names.isEmpty())
        title += QStringLiteral(": ") + names.join(QStringLiteral(" / "));
    TfrmHistorico::Mostra(this, HistoryTable::appointments, key, title);
}

QString TfrmZimbetaPanel::PesquisaCliente(const QString &text)
{
    return LookupClientText(this, text, [this] {
        PiscaMSG(Info_Mensagem, QStringLiteral("Cliente não encontrado..."));
    });
}

QString TfrmZimbetaPanel::PesquisaHabilidade(const QString &text)
{
    return LookupUserText(this, text, [this] {
        PiscaMSG(Info_Mensagem, QStringLiteral("Registro não encontrado..."));
    });
}

// Writes the new state to the server and then reads the list again around the same row. When the
// update fails, the list is left as it is.
void TfrmZimbetaPanel::Marca(const QString &state)
{
    const QString id = currentId();
    if (id.isEmpty())
        return;
    // Taken before the list is read again, since afterwards this position may hold another
    // appointment. serverRow() counts from 0, like the grid, unlike moveTo().
    const std::optional<Row> marked = MDServidor->QryAgendas.serverRow(Grid->currentIndex().row());
    try {
        ConnectServ();
        ExecScriptSRV(AgendaMark(id, state));
        // Committed before the refresh, which counts on another connection too and would otherwise
        // not see the new state.
        CommitServ();
    } catch (const std::exception &e) {
        ShowErrorBox(this, e);
        return;
    }
    const SharedQuery &q = MDServidor->QryAgendas;
    const int start = q.fieldIndex(QStringLiteral("zim_hrini"));
    // The start and the number together give the row's place in the list; the start stays empty if
    // its column or row is not there.
    refreshKeeping(marked && start >= 0 ? marked->value(start) : Value(), id.toInt());
}

void TfrmZimbetaPanel::refreshKeeping(const Value &start, int id)
{
    // One row changed: the same list again, with the row where it was (or, when it no
    // longer belongs to the list, the row that took its place). A filter chosen and not
    // yet run stays chosen.
    const AgendaFilter pending = m_filter;
    m_filter = m_shown;
    try {
        ConnectServ();
        showList();
        // The number of rows that come before the appointment is its position counted from 0: with
        // 37 before it, row 37 is the one. This works even if the row has left the list, as the
        // count then gives the place where it would stand.
        selectRow(countOf(AgendaRowsBefore(m_shown, start, id)));
    } catch (const std::exception &e) {
        showTotals(TDadosTotals());
        ShowErrorBox(this, e);
    }
    // Reached after an error too, because the exception was handled above.
    m_filter = pending;
}

// Moves within the list on show, without changing its filter. The server counts the rows that come
// before the chosen day, and that count is the position to select; the rows between need not be
// read to find it.
void TfrmZimbetaPanel::IrParaData()
{
    const SharedQuery &q = MDServidor->QryAgendas;
    if (!q.isActive() || !q.isPaged())
        return;
    const QString current = currentId().isEmpty() ? QString() : q.text(QStringLiteral("zim_hrini"));
    // The first ten characters of a moment are its date: "05/03/2026 09:00:00" gives "05/03/2026".
    // The picker opens on the selected row's day, or on today if there is none.
    const std::optional<QDate> from = dateOf(Trim(current).left(10));
    const std::optional<QDate> day = dateOf(Escolhe_Data(dateText(from ? *from : CurrentDate())));
    if (!day)
        return;
    int row = 0;
    try {
        ConnectServ();
        row = countOf(AgendaRowsBeforeDay(m_shown, *day));
    } catch (const std::exception &e) {
        ShowErrorBox(this, e);
        return;
    }
    if (q.isEmpty())
        return;
    // True when each row of the counted list comes before the day. Tested with the number as
    // counted, because selectRow holds it to the last row.
    const bool past = row >= q.recordCount() && q.isCounted();
    selectRow(row);
    const QModelIndex at = Grid->currentIndex();
    // Replaces the centred position chosen by selectRow, so that the day's appointments follow
    // below the first.
    Grid->scrollTo(at, QAbstractItemView::PositionAtTop);
    Grid->setFocus();
    // The query stands on the row just selected, moved there by the selection handler, so this is
    // the date the jump arrived at.
    const std::optional<QDate> found = dateOf(Trim(q.text(QStringLiteral("zim_hrini"))).left(10));
    // While a row is still awaited the selection is provisional, and a message about its date
    // would be premature.
    if (m_wantedRow < 0 && (past || !found || *found != *day))
        PiscaMSG(Info_Mensagem, QStringLiteral("Nenhuma agenda em %1 nesta lista: a mais próxima "
                                               "antes dela.")
                                    .arg(dateText(*day)));
}

// Changes one or two columns of the selected appointment. The column names become part of the
// statement, so they must be fixed names from the code; the values travel as parameters. An empty
// column2 means one column.
void TfrmZimbetaPanel::changeColumn(const QString &column, const QString &value,
                                    const QString &column2, const QString &value2)
{
    const QString id = currentId();
    if (id.isEmpty())
        return;
    SqlStatement s{QStringLiteral("UPDATE ZIMBETA SET ") + column + QStringLiteral(" = $1"),
                   {value}};
    if (!column2.isEmpty()) {
        s.sql += u',' + column2 + QStringLiteral(" = $2");
        s.params << value2;
    }
    // The number is added last, and the parameter count gives its place: $2 after one column, $3
    // after two, as in "SET ZIM_IDCLIENTE = $1,ZIM_CLINOME = $2 WHERE ZIM_ID = $3".
    s.params << id;
    s.sql += QStringLiteral(" WHERE ZIM_ID = $%1").arg(s.params.size());
    try {
        ConnectServ();
        ExecScriptSRV(s);
    } catch (const std::exception &e) {
        ShowErrorBox(this, e);
        return;
    }
    // Unlike Marca, this runs the filter again from the boxes rather than keeping the list and its
    // position.
    TimerFiltro->start();
}

// Opens the selected appointment in an editor, or a new one when nothing is selected. A copy is
// made by loading the original first and then letting the editor drop its number.
void TfrmZimbetaPanel::Editar(bool clone)
{
    auto *w = new TfrmZimbeta;
    if (!currentId().isEmpty()) {
        // Reads the shared query's current row, which the currentId() call just before has placed
        // on the selection; nothing may move the query between the two.
        w->LerdadosZimbeta();
        if (clone)
            w->Clonar();
    } else {
        vgZimbeta.IniciarCadastro = true;
    }
    SlideFormIn(w);
}

bool TfrmZimbetaPanel::eventFilter(QObject *watched, QEvent *event)
{
    // A date left in a short form ("5/3", "05/03/26") shows the date it was taken for.
    if (event->type() == QEvent::FocusOut && (watched == edDtINI || watched == edDtFIM)) {
        auto *e = static_cast<QLineEdit *>(watched);
        // Text that is no date is left as typed, and a date already in full form is not set again.
        if (const std::optional<QDate> day = dateOf(e->text()); day && dateText(*day) != e->text())
            e->setText(dateText(*day));
    }
    // Leaving an edit repaints the focus colours of the five.
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        // Each box is coloured by whether it has the focus now, so one pass both lights the box
        // entered and clears the one left. The grid passes through this filter too.
        for (QLineEdit *e : {edDtINI, edDtFIM, edDescricao, edCliente, edHabilidade}) {
            QPalette p = e->palette();
            p.setColor(QPalette::Base, e->hasFocus() ? QColor(0xDD, 0xF7, 0xFB) : Qt::white);
            e->setPalette(p);
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Sees keys before the focused widget does; true means the key was used and goes no further, false
// lets the widget have it.
bool TfrmZimbetaPanel::keyPreview(QKeyEvent *e)
{
    QWidget *focus = QApplication::focusWidget();
    // Stands for a selected row, not merely a list with rows. As currentId() moves the shared
    // query, each key pressed brings it back to the selection.
    const bool hasRows = !currentId().isEmpty();
    switch (e->key()) {
    case Qt::Key_F2:
        AcQuadroSemana->trigger();
        return true;
    case Qt::Key_F3:
        AcNovoCliente->trigger();
        return true;
    case Qt::Key_F4:
        AcNovaAgenda->trigger();
        return true;
    case Qt::Key_F5:
        AcFiltros->trigger();
        return true;
    case Qt::Key_F6:
        AcLimpaFiltro->trigger();
        return true;
    case Qt::Key_F8:
        AcOpcoes->trigger();
        return true;
    case Qt::Key_F10:
        AcIr->trigger();
        return true;
    case Qt::Key_Escape:
        // Goes through closeEvent, so Esc slides the window out like the exit command.
        close();
        return true;
    case Qt::Key_PageDown:
    case Qt::Key_PageUp:
        // In the grid they page the list, as Ctrl+Home and Ctrl+End go to its ends.
        if (focus == Grid)
            return false;
        if (e->key() == Qt::Key_PageDown)
            focusNextChild();
        else
            focusPreviousChild();
        return true;
    case Qt::Key_F9:
        AcIrParaData->trigger();
        return true;
    case TRecordEditor::historyKey:
        AcHistorico->trigger();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (focus == Grid) {
            if (hasRows)
                Editar(false);
            // Enter is used up even when no row is selected, so the focus stays in the grid.
            return true;
        }
        if (focus == edDtINI || focus == edDtFIM) {
            auto *d = static_cast<QLineEdit *>(focus);
            // The picker opens only for a date that is empty or does not read; a good one is
            // accepted and Enter just moves on. After a cancelled picker the text stays.
            if (!dateOf(d->text())) {
                const QString chosen = Escolhe_Data(d->text());
                if (!chosen.isEmpty())
                    d->setText(chosen);
            }
        } else if (focus == edCliente) {
            edCliente->setText(PesquisaCliente(edCliente->text()));
        } else if (focus == edHabilidade) {
            edHabilidade->setText(PesquisaHabilidade(edHabilidade->text()));
        }
        // Enter acts as Tab once the field's own action is done, whether or not that found
        // anything.
        focusNextChild();
        return true;
    case Qt::Key_Down:
        // From a filter box the down arrow enters the list, provided a row is selected there.
        if (hasRows && qobject_cast<QLineEdit *>(focus)) {
            Grid->setFocus();
            return true;
        }
        return false;
    case Qt::Key_Up:
        // From the first row, or with none selected (-1), the up arrow returns to the first date;
        // on other rows the grid handles it.
        if (focus == Grid && Grid->currentIndex().row() <= 0) {
            edDtINI->setFocus();
            return true;
        }
        return false;
    case Qt::Key_Plus:
        // The plus of the main keyboard is left for typing; the keypad's shows or hides the detail
        // strip, even from a filter box.
        if (e->modifiers() & Qt::KeypadModifier) {
            pnlDados->setVisible(!pnlDados->isVisible());
            return true;
        }
        return false;
    default:
        return false;
    }
}
