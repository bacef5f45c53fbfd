#pragma once

// The main panel: a small window at the right edge of the screen with the program's
// commands, a tray icon and the Scroll Lock hot key. It is reachable only while a user
// is logged in.

#include <QList>

#include <QWidget>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QSystemTrayIcon;
class QTimer;
class ScrollLockWatcher;

class TfrmPrincipal : public QWidget {
    Q_OBJECT
public:
    explicit TfrmPrincipal(QWidget *parent = nullptr);
    ~TfrmPrincipal() override;

    QLabel *Label1, *Info_User, *Info_Flag;
    QAction *AcHabilidade, *AcClientes, *AcAgendas, *AcPOP, *AcPainelAgendas, *AcIniciaDashBoard,
        *AcParametros, *AcTrocaUser, *AcMinimizar, *AcSair, *AcSmartPanel, *AcPendencias,
        *AcRel_Treinamento, *AcRel_Comercial_HabilidadePeriodo, *AcRel_Comercial_SituacaoCliente,
        *AcAtualizaDashBoard, *AcFechaDashBoard, *AcRelatorios, *AcRel_Comercial_Cliente,
        *AcQuadroSemana;
    QMenu *popZimbeta, *PopDashBoard;
    QSystemTrayIcon *TrayIcon1;
    QTimer *tmClose;

    // A user logged in: the panel becomes reachable and shows itself.
    void userLoggedIn();
    bool reachable() const { return m_reachable; }
    // The Scroll Lock hot key: show the panel, or bring it forward.
    void hotKeyPressed();
    void trayDoubleClicked();
    void AtualizaDashBoard();
    void TrocaUsuario();
    // Dashboard mode: the board on the second monitor, the idle screen, the program
    // titled "DashBoard", the tray menu of the board and the panel out of sight.
    void IniciaModoDashBoard();
    // A board owned by the panel, without the rest of dashboard mode (the user line).
    void AbreDashBoardDoPainel();
    // The tiles' counters, in their order; the logged-in user's counts (see
    // PanelCountsStatement), read again whenever the appointments change.
    const QList<QLabel *> &tileCounters() const { return m_tileCounters; }
    void AtualizaContadores();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QAction *action(const QString &caption, const QKeySequence &key = {});
    void buildMenus();
    void setReachable(bool reachable);
    void PerguntaDashBoard();
    void AbreDashBoard(QWidget *owner);

    void countsRead(int run, const struct PgResult &result);

    QList<QAction *> m_commands; // every command of the panel, made by action()
    QList<QLabel *> m_tileCounters;
    class BackgroundQuery *m_counts = nullptr;
    std::shared_ptr<class AgendaPulse> m_pulse;
    QTimer *m_countsTimer = nullptr;
    bool m_countAgain = false;
    bool m_reachable = false;
    bool m_reportLoop = false; // a report loop is running
    ScrollLockWatcher *m_hotKey = nullptr;
};

extern TfrmPrincipal *frmPrincipal;
