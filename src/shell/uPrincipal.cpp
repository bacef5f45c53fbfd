#include "uPrincipal.h"
#include "reports/ufrmDiag_ClientePeriodo.h"
#include "reports/ufrmDiag_HabilidadePeriodo.h"
#include "reports/ufrmDiag_SituacaoClientePeriodo.h"
#include "reports/ufrmRel_Comercial.h"
#include "reports/ufrmRel_Treinamento.h"
#include "widgets/uFuncWindows.h"

#include "HotKey.h"
#include "UserWindows.h"
#include "appointments/AgendaPulse.h"
#include "appointments/WeekBoard.h"
#include "appointments/ufrmQuadroSemana.h"
#include "appointments/ufrmZimbeta.h"
#include "appointments/ufrmZimbetaPanel.h"
#include "dashboard/ufrmDashBoard_02.h"
#include "data/BackgroundQuery.h"
#include "data/uDBFunc.h"
#include "data/uMDServidor.h"
#include "foundation/Clock.h"
#include "foundation/uFunc.h"
#include "foundation/uGlobalVars.h"
#include "registers/ufrmClientes.h"
#include "registers/ufrmHabilidades.h"
#include "thDescansaTela.h"
#include "ufrmDescansaTela.h"
#include "ufrmDiag_Login.h"
#include "ufrmSisParams.h"
#include "widgets/uThreads.h"
#include "widgets/uWidgets.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

TfrmPrincipal *frmPrincipal = nullptr;

namespace {

// The user line's letters, and the smallest they get to fit a long line.
constexpr int UserLinePixels = 12;
constexpr int UserLineMinPixels = 10;

struct Tile {
    const char *caption;
    const char *counter;
    QColor colour;
    QColor counterColour;
    int pixelSize;
    int direction; // of the idle-screen window a click slides in; 0: a click does nothing
};

// A click anywhere on a tile is the tile's: its labels leave the mouse to it.
class TileWidget : public QWidget {
public:
    TileWidget(int direction, QWidget *parent)
        : QWidget(parent)
        , m_direction(direction)
    {}

protected:
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (m_direction && event->button() == Qt::LeftButton &&
            rect().contains(event->position().toPoint()))
            SlideDescansaTela(window(), m_direction);
    }

private:
    int m_direction;
};

QWidget *makeTile(const Tile &t, QWidget *parent, QLabel **counterOut)
{
    auto *tile = new TileWidget(t.direction, parent);
    auto *l = new QHBoxLayout(tile);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    auto *caption = MakeLabel(QString::fromUtf8(t.caption), t.pixelSize, Qt::white, false);
    auto *counter = MakeLabel(QString::fromUtf8(t.counter), t.pixelSize + 4, Qt::white, true);
    counter->setAlignment(Qt::AlignCenter);
    counter->setFixedWidth(48);
    for (auto [label, colour] :
         {std::pair{caption, t.colour}, std::pair{counter, t.counterColour}}) {
        label->setAutoFillBackground(true);
        QPalette pal = label->palette();
        pal.setColor(QPalette::Window, colour);
        label->setPalette(pal);
        label->setContentsMargins(6, 0, 0, 0);
    }
    l->addWidget(caption, 1);
    l->addWidget(counter);
    *counterOut = counter;
    return tile;
}

} // namespace

TfrmPrincipal::TfrmPrincipal(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral(" SmartPanel"));
    setFixedSize(216, 467);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(30, 50, 80));
    setPalette(pal);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(2);

    auto *band = new GradientBand(Colors::bandTop, Colors::bandBottom, this);
    band->setFixedHeight(52);
    auto *bl = new QHBoxLayout(band);
    Label1 = MakeLabel(QStringLiteral(" Zimbeta"), 30, Qt::white, true, true, band);
    bl->addWidget(Label1, 1);
    auto *SpeedButton2 = new QToolButton(band);
    SpeedButton2->setText(QStringLiteral("F5"));
    StyleBandButton(SpeedButton2);
    bl->addWidget(SpeedButton2);
    root->addWidget(band);

    auto *userBand = new GradientBand(QColor(70, 90, 120), QColor(35, 50, 75), this);
    userBand->setFixedHeight(26);
    auto *ul = new QHBoxLayout(userBand);
    ul->setContentsMargins(2, 0, 2, 0);
    ul->setSpacing(0);
    ul->addWidget(MakeLabel(QStringLiteral(" >>"), 12, QColor(255, 255, 160), true));
    Info_User = MakeLabel(QString(), UserLinePixels, Qt::white, true, false, userBand);
    // Its width is what the band leaves it, whatever the user's name: the text is fitted
    // to it when the panel shows.
    Info_User->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    Info_User->setCursor(Qt::PointingHandCursor);
    Info_User->installEventFilter(this);
    ul->addWidget(Info_User, 1);
    root->addWidget(userBand);

    const QColor blue(50, 108, 167), darkBlue(41, 72, 107);
    // The counters are the logged-in user's counts (PanelCountsStatement says what each
    // counts); empty until they are read.
    const Tile tiles[] = {
        {" Agendamentos", "", blue, blue, 19, 1},
        {" Pendências", "", QColor(52, 99, 126), QColor(52, 99, 126), 19, 2},
        {"Mensagens", "", QColor(62, 121, 153), QColor(62, 121, 153), 19, 3},
        {"Urgências", "", QColor(136, 154, 183), QColor(136, 154, 183), 19, 4},
        {"Visitas no Mês", "", blue, darkBlue, 16, 1},
        {"Pend. Resolvidas", "", blue, darkBlue, 16, 0},
        {"Agendamentos", "", blue, darkBlue, 16, 0},
    };
    static_assert(std::size(tiles) == PanelTileCount);
    for (const Tile &t : tiles) {
        QLabel *counter = nullptr;
        root->addWidget(makeTile(t, this, &counter), t.pixelSize == 19 ? 3 : 2);
        m_tileCounters << counter;
    }
    // Late and imminent ones change with the clock alone.
    m_countsTimer = new QTimer(this);
    m_countsTimer->setInterval(60000);
    connect(m_countsTimer, &QTimer::timeout, this, &TfrmPrincipal::AtualizaContadores);

    for (int i = 0; i < 2; ++i) {
        auto *gauge = new QProgressBar(this);
        gauge->setRange(0, 100);
        gauge->setValue(0);
        gauge->setTextVisible(false);
        gauge->setFixedHeight(3);
        gauge->setStyleSheet(QStringLiteral("QProgressBar { border: 0; background: #a01010; }"));
        root->addWidget(gauge);
    }
    auto *bottom = new GradientBand(QColor(40, 40, 40), QColor(10, 10, 10), this);
    bottom->setFixedHeight(24);
    auto *fl = new QHBoxLayout(bottom);
    fl->setContentsMargins(4, 0, 4, 0);
    Info_Flag = MakeLabel(QStringLiteral(" Iniciando Modulo de Dados"), 11, Qt::white, true, true);
    fl->addWidget(Info_Flag);
    root->addWidget(bottom);

    // The command set; keys act while the panel is the active window.
    AcHabilidade = action(QStringLiteral("Cadastro de Habilidades"), Qt::Key_F2);
    AcClientes = action(QStringLiteral("Cadastro de Clientes"), Qt::Key_F3);
    AcAgendas = action(QStringLiteral("Cadastro de Agendamentos"), Qt::Key_F4);
    AcPOP = action(QStringLiteral("F5"), Qt::Key_F5);
    AcPainelAgendas = action(QStringLiteral("Painel de Agendamentos"), Qt::Key_F7);
    AcQuadroSemana = action(QStringLiteral("Quadro da Semana"), Qt::Key_F6);
    AcIniciaDashBoard = action(QStringLiteral("Iniciar Modo Dashboard F10"), Qt::Key_F10);
    AcParametros = action(QStringLiteral("Parametros F11"), Qt::Key_F11);
    AcTrocaUser = action(QStringLiteral("Troca de Usuário"), Qt::Key_F12);
    AcMinimizar = action(QStringLiteral("Minimizar"));
    AcSair = action(QStringLiteral("Sair ( Fechar Zimbeta )"));
    AcSmartPanel = action(QStringLiteral("Mostrar SmartPanel"));
    AcPendencias = action(QStringLiteral("Pendências"));
    AcRel_Treinamento = action(QStringLiteral("Treinamento ( Visitas )"));
    AcRel_Comercial_HabilidadePeriodo = action(QStringLiteral("Comercial por Representante"));
    AcRel_Comercial_SituacaoCliente = action(QStringLiteral("Comercial por Situação do Cliente"));
    AcAtualizaDashBoard = action(QStringLiteral("Atualiza DashBoard"));
    AcFechaDashBoard = action(QStringLiteral("Fechar DashBoard"));
    AcRelatorios = action(QStringLiteral("Relatórios"));
    AcRel_Comercial_Cliente = action(QStringLiteral("Comercial por Cliente"));
    // These two captions name their key already: the menu does not show it a second time.
    for (QAction *a : {AcIniciaDashBoard, AcParametros})
        a->setShortcutVisibleInContextMenu(false);

    connect(AcPOP, &QAction::triggered, this, [this] {
        if (m_reachable)
            popZimbeta->popup(QPoint(x() - 100, y() + 100));
    });
    connect(AcHabilidade, &QAction::triggered, this, [this] {
        if (!m_reachable)
            return;
        vgHabilidade.IniciarCadastro = true;
        auto *w = new TfrmHabilidades;
        SlideFormIn(w);
    });
    connect(AcClientes, &QAction::triggered, this, [this] {
        if (!m_reachable)
            return;
        vgCliente.IniciarCadastro = true;
        auto *w = new TfrmClientes;
        SlideFormIn(w);
    });
    connect(AcAgendas, &QAction::triggered, this, [this] {
        if (!m_reachable)
            return;
        auto *w = new TfrmZimbeta;
        vgZimbeta.IniciarCadastro = true;
        SlideFormIn(w);
    });
    connect(AcPainelAgendas, &QAction::triggered, this, [this] {
        if (!m_reachable)
            return;
        if (frmZimbetaPanel) {
            frmZimbetaPanel->show();
            frmZimbetaPanel->raise();
            frmZimbetaPanel->activateWindow();
            return;
        }
        frmZimbetaPanel = new TfrmZimbetaPanel;
        SlideFormIn(frmZimbetaPanel);
    });
    connect(AcQuadroSemana, &QAction::triggered, this, [this] {
        if (m_reachable)
            TfrmQuadroSemana::Abre();
    });
    connect(AcParametros, &QAction::triggered, this, [this] {
        TfrmSisParams params(this);
        params.exec();
    });
    connect(AcTrocaUser, &QAction::triggered, this, &TfrmPrincipal::TrocaUsuario);
    // Both end the program by closing the login window; it asks first when no dashboard
    // is open. Work not saved in an editor is settled before that: saved, let go, or kept
    // with the program running.
    const auto closeProgram = [this] {
        if (!SettleUnsavedWork(this, QStringLiteral("fechar o Zimbeta")))
            return;
        vgSair = true;
        if (frmDiag_Login)
            frmDiag_Login->close();
    };
    connect(AcSair, &QAction::triggered, this, closeProgram);
    connect(AcFechaDashBoard, &QAction::triggered, this, closeProgram);
    connect(AcSmartPanel, &QAction::triggered, this, [this] {
        show();
        raise();
        activateWindow();
    });
    connect(AcAtualizaDashBoard, &QAction::triggered, this, &TfrmPrincipal::AtualizaDashBoard);
    // The report loops: the period dialog opens again after each report until it is
    // cancelled. One loop at a time: the tray menu stays open to clicks while a dialog is.
    const auto reportLoop = [this](bool (*choose)(), const std::function<void()> &print) {
        if (m_reportLoop)
            return;
        m_reportLoop = true;
        // The program closing or the user switching ends the loop, also while a dialog
        // was open.
        const auto goOn = [this] { return !vgSair && m_reachable; };
        while (goOn() && choose() && goOn())
            print();
        m_reportLoop = false;
    };
    connect(AcRel_Treinamento, &QAction::triggered, this, [this, reportLoop] {
        reportLoop(Escolhe_Cliente_Periodo, [this] {
            TfrmRel_Treinamento host(this);
            host.Imprime_Rel_Treinamento_Cli_por_Horas();
        });
    });
    connect(AcRel_Comercial_HabilidadePeriodo, &QAction::triggered, this, [this, reportLoop] {
        reportLoop(Escolhe_Habilidade_Periodo, [this] {
            TfrmRel_Comercial host(this);
            host.Imprime_Relatorio_Comercial_Por_Representante();
        });
    });
    connect(AcRel_Comercial_SituacaoCliente, &QAction::triggered, this, [this, reportLoop] {
        reportLoop(Escolhe_SituacaoCliente_Periodo, [this] {
            TfrmRel_Comercial host(this);
            host.Imprime_Relatorio_Comercial_Por_SituacaoCliente();
        });
    });
    connect(SpeedButton2, &QToolButton::clicked, AcPOP, &QAction::trigger);
    SpeedButton2->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(SpeedButton2, &QWidget::customContextMenuRequested, this,
            [this, SpeedButton2](QPoint p) {
                if (m_reachable)
                    popZimbeta->popup(SpeedButton2->mapToGlobal(p));
            });

    buildMenus();
    setReachable(false);

    TrayIcon1 = new QSystemTrayIcon(QIcon(ZimbetaLogo(64)), this);
    TrayIcon1->setToolTip(QStringLiteral("Zimbeta"));
    TrayIcon1->setContextMenu(popZimbeta);
    connect(TrayIcon1, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason r) {
                if (r == QSystemTrayIcon::DoubleClick)
                    trayDoubleClicked();
            });
    TrayIcon1->show();

    tmClose = new QTimer(this);
    tmClose->setSingleShot(true);
    tmClose->setInterval(200);
    connect(tmClose, &QTimer::timeout, this, &QWidget::hide);

    m_hotKey = new ScrollLockWatcher(this);
    connect(m_hotKey, &ScrollLockWatcher::pressed, this, &TfrmPrincipal::hotKeyPressed,
            Qt::QueuedConnection);
    m_hotKey->start(QThread::LowPriority);

    // The right edge of the work area, centred, 20 pixels in.
    Alinha_Form(this, 3, 2);
    move(x() - 20, y());
}

TfrmPrincipal::~TfrmPrincipal()
{
    // A board opened from the user line is a child of this window, and its end speaks to
    // the tray icon: it goes first, while the icon is still there.
    qDeleteAll(findChildren<TfrmDashBoard *>(Qt::FindDirectChildrenOnly));
    if (frmPrincipal == this)
        frmPrincipal = nullptr;
}

QAction *TfrmPrincipal::action(const QString &caption, const QKeySequence &key)
{
    auto *a = new QAction(caption, this);
    m_commands << a;
    if (!key.isEmpty()) {
        a->setShortcut(key);
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
    }
    return a;
}

void TfrmPrincipal::buildMenus()
{
    popZimbeta = new QMenu(this);
    auto *title = popZimbeta->addAction(QStringLiteral("=-=-=-=-=-=-=[ Opções ]=-=-=-=-=-="));
    title->setEnabled(false);
    popZimbeta->addAction(AcSmartPanel);
    popZimbeta->addSeparator();
    popZimbeta->addAction(AcHabilidade);
    popZimbeta->addAction(AcClientes);
    popZimbeta->addAction(AcAgendas);
    popZimbeta->addSeparator();
    popZimbeta->addAction(AcPendencias);
    popZimbeta->addAction(AcPainelAgendas);
    popZimbeta->addAction(AcQuadroSemana);
    QMenu *reports = popZimbeta->addMenu(QStringLiteral("Relatórios"));
    reports->addAction(AcRel_Treinamento);
    reports->addAction(AcRel_Comercial_HabilidadePeriodo);
    reports->addAction(AcRel_Comercial_SituacaoCliente);
    popZimbeta->addSeparator();
    popZimbeta->addAction(AcIniciaDashBoard);
    popZimbeta->addAction(AcParametros);
    popZimbeta->addSeparator();
    popZimbeta->addAction(AcTrocaUser);
    popZimbeta->addAction(AcMinimizar);
    popZimbeta->addAction(AcSair);
    connect(popZimbeta, &QMenu::aboutToShow, this,
            [this] { AcSmartPanel->setVisible(isHidden()); });

    PopDashBoard = new QMenu(this);
    PopDashBoard->addAction(AcAtualizaDashBoard);
    PopDashBoard->addAction(AcFechaDashBoard);
}

void TfrmPrincipal::setReachable(bool reachable)
{
    m_reachable = reachable;
    // The commands act only while a user is logged in; their keys and menu entries
    // follow that, whatever menu was opened last. Three never act.
    for (QAction *a : m_commands)
        a->setEnabled(reachable && a != AcIniciaDashBoard && a != AcMinimizar && a != AcPendencias);
}

void TfrmPrincipal::userLoggedIn()
{
    setReachable(true);
    show();
    if (MDServidor) {
        if (!m_pulse || m_pulse->params() != MDServidor->SrvConnect1.params()) {
            m_pulse = AgendaPulse::shared(MDServidor->SrvConnect1.params());
            connect(m_pulse.get(), &AgendaPulse::changed, this, &TfrmPrincipal::AtualizaContadores);
            // The title names the server the work goes to; after a switch to a standby,
            // the new one.
            connect(m_pulse.get(), &AgendaPulse::onlineChanged, this, [this](bool online) {
                if (online && m_pulse && !m_pulse->serverReached().isEmpty())
                    setWindowTitle(m_pulse->serverReached());
            });
        }
        m_countsTimer->start();
    }
    AtualizaContadores();
}

void TfrmPrincipal::AtualizaContadores()
{
    int user = 0;
    if (!m_reachable || !MDServidor || !TryStrToInt(Trim(vgUserLogado.ID), user))
        return;
    if (!m_counts) {
        // Made at the first login, not at start: its thread waits for nothing before.
        m_counts = new BackgroundQuery(this);
        connect(m_counts, &BackgroundQuery::finished, this, &TfrmPrincipal::countsRead);
        connect(m_counts, &BackgroundQuery::failed, this, [this] {
            // Shown as they were; the next change or the next minute counts again.
            m_countAgain = false;
        });
    }
    if (m_counts->pending()) {
        m_countAgain = true;
        return;
    }
    m_counts->run(MDServidor->SrvConnect1.params(), PanelCountsStatement(user, CurrentDateTime()));
}

void TfrmPrincipal::countsRead(int, const PgResult &result)
{
    if (m_reachable) {
        const std::array<int, PanelTileCount> counts = PanelCountsFrom(result);
        for (int i = 0; i < PanelTileCount; ++i)
            m_tileCounters.at(i)->setText(QString::number(counts[size_t(i)]));
    }
    if (m_countAgain) {
        m_countAgain = false;
        AtualizaContadores();
    }
}

void TfrmPrincipal::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The sector with its closing bracket always shows; a long login gives way first.
    FitLabelText(Info_User, UserLinePixels, UserLineMinPixels, u' ' + vgUserLogado.UserLogin,
                 QStringLiteral(" - [ ") + vgUserLogado.Setor.mid(4) + QStringLiteral(" ]"));
    raise();
    if (MDServidor) {
        const QString reached = MDServidor->SrvConnect1.serverReached();
        setWindowTitle(reached.isEmpty() ? MDServidor->SrvConnect1.param(QStringLiteral("Server"))
                                         : reached);
    }
    // Asked once the panel is up, not from inside its showing.
    QTimer::singleShot(0, this, &TfrmPrincipal::PerguntaDashBoard);
}

void TfrmPrincipal::PerguntaDashBoard()
{
    if (!isVisible() || !m_reachable)
        return;
    if (!DashboardPromptDue(FindDashBoardWindow() != nullptr, vgMaquina.DashBoard,
                            MonitorGeometries()))
        return;
    if (ConfirmaCancela(
            QStringLiteral("Foi identificado 2º monitor 1080p!\nDeseja abrir DashBoard")))
        IniciaModoDashBoard();
}

void TfrmPrincipal::AbreDashBoard(QWidget *owner)
{
    auto *board = new TfrmDashBoard(owner);
    frmDashBoard = board;
    TrayIcon1->setIcon(QIcon(ZimbetaLogo(64, true)));
    board->setContextMenu(PopDashBoard);
    // A board opened from the user line goes without the rest of dashboard mode: the
    // program looks like itself again once it is closed.
    connect(board, &QObject::destroyed, this, [this] {
        if (ApplicationTitle() == u"DashBoard" || FindDashBoardWindow())
            return;
        SetApplicationTitle(QStringLiteral("Zimbeta"));
        TrayIcon1->setIcon(QIcon(ZimbetaLogo(64)));
    });
    board->show();
}

void TfrmPrincipal::IniciaModoDashBoard()
{
    if (FindDashBoardWindow())
        return;
    // A board closed a moment ago may still wind down: this one runs beside it, on a
    // connection of its own, without waiting for it.
    AbreDashBoard(nullptr);
    StartDescansaTela();
    SetApplicationTitle(QStringLiteral("DashBoard"));
    TrayIcon1->setContextMenu(PopDashBoard);
    tmClose->start();
}

void TfrmPrincipal::AbreDashBoardDoPainel()
{
    // One board per program: its pulse uses the data module's pulse connection. A click
    // while one is open brings that one forward.
    if (QWidget *open = FindDashBoardWindow()) {
        open->show();
        open->raise();
        open->activateWindow();
        return;
    }
    StartDescansaTela();
    AbreDashBoard(this);
}

bool TfrmPrincipal::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Info_User && event->type() == QEvent::MouseButtonRelease && m_reachable &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        AbreDashBoardDoPainel();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmPrincipal::closeEvent(QCloseEvent *event)
{
    event->ignore(); // closing only hides: the program goes on in the tray
    hide();
}

void TfrmPrincipal::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        hide();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TfrmPrincipal::hotKeyPressed()
{
    if (!m_reachable)
        return;
    if (isHidden()) {
        show();
    } else {
        raise();
        activateWindow();
    }
}

void TfrmPrincipal::trayDoubleClicked()
{
    if (m_reachable && ApplicationTitle() != u"DashBoard")
        show();
}

void TfrmPrincipal::AtualizaDashBoard()
{
    // The pulse connection belongs to this program's board while one runs (its worker may
    // be waiting for the server on it); the command's statements go on the main one.
    if (!FindDashBoardWindow() && !TfrmDashBoard::anyClosing())
        ConnectPulser();
    try {
        SharedQuery &q = MDServidor->Qry;
        ResetPulse(q, 6); // the notification below brings the boards all the same
        // Every board listening reloads at once, each on its own notification: the
        // first to see the counter would otherwise set it back before the others poll.
        q.setSql(QStringLiteral("select pg_notify('pulsezimbeta', '')"));
        q.execSql();
    } catch (const std::exception &e) {
        ShowErrorBox(this, e);
    }
    MDServidor->SrvConnect1.close();
}

void TfrmPrincipal::TrocaUsuario()
{
    // A question another window asks still waits for its answer: that comes first.
    if (QWidget *modal = QApplication::activeModalWidget()) {
        modal->raise();
        modal->activateWindow();
        return;
    }
    // The next person must not find the windows of this one, nor work in them under
    // their own name.
    if (!SettleUnsavedWork(this, QStringLiteral("trocar de usuário")))
        return;
    CloseUserWindows();
    // Until the next login, a write is nobody's.
    StateProgramUser(QString(), QString());
    if (frmDiag_Login)
        frmDiag_Login->resetForSwitch();
    vgSair = false;
    setReachable(false);
    // The counts were the last user's.
    if (m_counts)
        m_counts->cancel();
    m_countAgain = false;
    m_countsTimer->stop();
    for (QLabel *counter : m_tileCounters)
        counter->clear();
    hide();
    if (frmDiag_Login) {
        // It comes forward with the keyboard: the next keys are the next user's, not
        // text for a window left open.
        frmDiag_Login->show();
        frmDiag_Login->raise();
        frmDiag_Login->activateWindow();
    }
}
