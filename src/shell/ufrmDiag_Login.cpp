#include "ufrmDiag_Login.h"

#include "LoginLogic.h"
#include "SelfUpdate.h"
#include "data/ConnectProcedure.h"
#include "data/uMDServidor.h"
#include "foundation/SiteSettings.h"
#include "foundation/Timing.h"
#include "foundation/uConfigIni.h"
#include "foundation/uDateUtils.h"
#include "foundation/uFunc.h"
#include "foundation/uGlobalVars.h"
#include "foundation/uSounds.h"
#include "ufrmSisParams.h"
#include "widgets/WindowPlacement.h"
#include "widgets/uFuncWindows.h"
#include "widgets/uThreads.h"
#include "widgets/uWidgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

TfrmDiag_Login *frmDiag_Login = nullptr;

namespace {

// The connect procedure's questions, asked on the user-interface thread.
class LoginConnectUi : public ConnectUserInterface {
public:
    explicit LoginConnectUi(TfrmDiag_Login &window)
        : m_window(window)
    {}
    void progress(int step, const QString &text) override
    {
        Worker::synchronize([&] { m_window.Gauga(step, text); });
    }
    std::optional<QString> askServerAddress(const QString &suggested) override
    {
        std::optional<QString> answer;
        Worker::synchronize([&] {
            bool ok = false;
            const QString text =
                QInputDialog::getText(&m_window, QStringLiteral("Zimbeta - [Conexão]"),
                                      QStringLiteral("Digite o IP do Servidor Postgres!"),
                                      QLineEdit::Normal, suggested, &ok);
            if (ok)
                answer = text;
        });
        return answer;
    }
    void openParameters() override
    {
        Worker::synchronize([&] {
            TfrmSisParams params(&m_window);
            params.exec();
        });
    }
    void reportFailure(const QString &reason, const QString &detail) override
    {
        Worker::synchronize([&] {
            m_window.Info_Flag->setText(reason);
            m_window.Info_Flag->setToolTip(detail);
        });
    }

private:
    TfrmDiag_Login &m_window;
};

} // namespace

TAlpha::TAlpha(TfrmDiag_Login &window)
    : m_window(window)
{}

TAlpha::~TAlpha()
{
    stopAndWait();
}

void TAlpha::execute()
{
    int alpha = 0;
    while (alpha < 255 && !stopRequested()) {
        const int value = alpha;
        synchronize([&] { m_window.applyOpacity(value); });
        alpha += 5;
        sleepFor(alpha < 200 ? timing().fadeStepMs : timing().fadeStepSlowMs);
    }
    if (stopRequested())
        return;
    synchronize([&] { m_window.StartDados(); });
    StartPrograma();
}

thLogon::thLogon(TfrmDiag_Login &window)
    : m_window(window)
{}

thLogon::~thLogon()
{
    stopAndWait();
}

void thLogon::execute()
{
    try {
        LoginConnectUi ui(m_window);
        if (!RunConnectProcedure(ui, [this] { return !stopRequested() && !vgSair; }))
            return;
        QString user;
        synchronize([&] { user = Trim(m_window.beUser->text()); });
        SharedQuery &q = MDServidor->Qry;
        const SqlStatement lookup = UserLookupStatement(user);
        q.setSql(lookup.sql, lookup.params);
        q.open();
        synchronize([&] { m_window.TrataLogin(); });
        synchronize([] { GravDadosINI(); }); // the session records are the windows' own
    } catch (const std::exception &e) {
        // Whatever went wrong reaches the user as the general error box.
        synchronize([&] { ShowErrorBox(&m_window, e); });
    }
}

TfrmDiag_Login::TfrmDiag_Login(QWidget *parent)
    : QWidget(parent,
              Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    // A tool window without title text. An empty title would get the application's
    // name from Qt; a blank shows nothing.
    setWindowTitle(QStringLiteral(" "));
    setFixedSize(177, 330);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(235, 240, 246));
    setPalette(pal);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    auto *band = new GradientBand(Colors::bandTop, Colors::bandBottom, this);
    band->setFixedHeight(52);
    auto *bl = new QVBoxLayout(band);
    Label1 = MakeLabel(QStringLiteral(" Zimbeta"), 30, Qt::white, true, true, band);
    bl->addWidget(Label1);
    root->addWidget(band);

    Image2 = new QLabel(this);
    Image2->setPixmap(ZimbetaLogo(110));
    Image2->setAlignment(Qt::AlignCenter);
    root->addWidget(Image2, 1);

    DrawLogin = new QWidget(this);
    auto *dl = new QVBoxLayout(DrawLogin);
    dl->setContentsMargins(14, 8, 14, 8);
    dl->addWidget(MakeLabel(QStringLiteral("Usuário"), 12, QColor(0, 39, 174), true, false));
    beUser = new QLineEdit(DrawLogin);
    beUser->setObjectName(QStringLiteral("beUser"));
    dl->addWidget(beUser);
    dl->addWidget(MakeLabel(QStringLiteral("Senha"), 12, QColor(0, 39, 174), true, false));
    bePass = new QLineEdit(DrawLogin);
    bePass->setObjectName(QStringLiteral("bePass"));
    bePass->setEchoMode(QLineEdit::Password);
    dl->addWidget(bePass);
    ckAutoLogin = new QCheckBox(QStringLiteral(" Auto Login"), DrawLogin);
    dl->addWidget(ckAutoLogin);
    dl->addStretch();
    DrawLogin->hide();
    root->addWidget(DrawLogin, 1);

    Gauge1 = new QProgressBar(this);
    Gauge1->setRange(0, 10);
    Gauge1->setValue(0);
    Gauge1->setTextVisible(false);
    Gauge1->setFixedHeight(4);
    Gauge1->setStyleSheet(QStringLiteral("QProgressBar { border: 0; background: #303030; }"
                                         "QProgressBar::chunk { background: rgb(255, 128, 0); }"));
    root->addWidget(Gauge1);
    auto *bottom = new GradientBand(QColor(40, 40, 40), QColor(10, 10, 10), this);
    bottom->setFixedHeight(26);
    auto *bb = new QVBoxLayout(bottom);
    bb->setContentsMargins(4, 0, 4, 0);
    Info_Flag = MakeLabel(QString(), 11, Qt::white, true, true, bottom);
    bb->addWidget(Info_Flag);
    root->addWidget(bottom);

    setTabOrder(beUser, bePass);
    setTabOrder(bePass, ckAutoLogin);

    ForceCapitals(beUser);
    connect(ckAutoLogin, &QCheckBox::clicked, this,
            [this] { vgMaquina.AutoLogin = ckAutoLogin->isChecked(); });

    m_focus = new FocusColors(this);
    new KeyPreview(this, [this](QKeyEvent *e) { return keyPreview(e); });

    place();
    beUser->clear();
    bePass->clear();
    vgMaquina.NomeMaquina = fcMaq_Nome();
}

TfrmDiag_Login::~TfrmDiag_Login()
{
    if (m_update)
        m_update->cancel(); // its thread ends on its own, leaving no partial file
    delete m_alpha;
    delete m_logon;
    if (frmDiag_Login == this)
        frmDiag_Login = nullptr;
}

void TfrmDiag_Login::place()
{
    // The bottom-right corner of the work area, 15 pixels in from each side, frame
    // included. The frame is known only once the window manager has framed the window, and
    // what is reported on the way can be absurd: the rule is applied again each time the
    // frame turns out different, and never trusts an impossible one.
    KeepPlaced(this, [this](const QSize &client, const QMargins &frame) {
        const QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
        const QRect area = s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
        return LoginWindowPosition(area, client, frame);
    });
}

void TfrmDiag_Login::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Every showing begins with the self-update check; the rest of the showing follows
    // when it ends. A showing while it runs changes nothing.
    if (m_update)
        return;
    if (!startUpdateCheck())
        continueShow();
}

bool TfrmDiag_Login::startUpdateCheck()
{
    const QString folder = UpdateProgramFolder();
    // A folder the user cannot write is a system-wide install, updated by its package
    // manager: nothing to check, nothing to say.
    if (!FolderWritable(folder))
        return false;
    // A check of an earlier showing that never came back still waits on the release
    // folder: another one would only wait beside it.
    if (UpdateCheck::running() > 0) {
        Info_Flag->setText(QStringLiteral(" Atualização adiada:\n pasta sem resposta"));
        return false;
    }
    const SiteSettings &site = SiteSettings::current();
    m_update = UpdateCheck::start({folder, site.releaseFolder, site.updatePublicKey,
                                   StartedByUpdateRestart(), ProgramVersion(),
                                   qint64(site.updateMaxSizeMB) << 20});
    m_updateStarted = UpdateCheck::clockMs();
    // After a user switch the fields are there: nothing is typed into them until the
    // check has said its piece.
    DrawLogin->setEnabled(false);
    if (!m_updateWatch) {
        m_updateWatch = new QTimer(this);
        m_updateWatch->setInterval(20);
        connect(m_updateWatch, &QTimer::timeout, this, &TfrmDiag_Login::watchUpdateCheck);
    }
    m_updateWatch->start();
    return true;
}

void TfrmDiag_Login::watchUpdateCheck()
{
    if (!m_update) {
        m_updateWatch->stop();
        return;
    }
    if (m_update->finished()) {
        const UpdateResult result = m_update->result();
        m_update.reset();
        m_updateWatch->stop();
        DrawLogin->setEnabled(true);
        QPointer<TfrmDiag_Login> self(this);
        finishUpdateCheck(result);
        if (self && !vgSair)
            continueShow();
        return;
    }
    const UpdateCheck::Progress p = m_update->progress();
    const qint64 now = UpdateCheck::clockMs();
    if (now - p.lastActivityMs > qint64(SiteSettings::current().updateTimeoutSeconds) * 1000) {
        // The release folder stopped answering (a hung network mount): the check is
        // left to end on its own, and the login goes on.
        m_update->cancel();
        m_update.reset();
        m_updateWatch->stop();
        DrawLogin->setEnabled(true);
        m_updateProgressShown = false;
        Info_Flag->setText(QStringLiteral(" Atualização adiada:\n pasta sem resposta"));
        continueShow();
        return;
    }
    const QString before = Info_Flag->text();
    switch (p.phase) {
    case UpdateCheck::Phase::Copying:
        if (p.total > 0)
            Info_Flag->setText(
                QStringLiteral(" Copiando versão... %1%").arg(p.copied * 100 / p.total));
        else
            Info_Flag->setText(
                QStringLiteral(" Copiando versão... %1 MB").arg(p.copied / (1024 * 1024)));
        break;
    case UpdateCheck::Phase::Verifying:
        Info_Flag->setText(QStringLiteral(" Verificando versão..."));
        break;
    default:
        // Only a check that takes a while says so: the usual one ends unseen.
        if (now - m_updateStarted > 300)
            Info_Flag->setText(QStringLiteral(" Buscando nova versão..."));
        break;
    }
    if (Info_Flag->text() != before)
        m_updateProgressShown = true;
}

void TfrmDiag_Login::clearUpdateProgress()
{
    if (m_updateProgressShown)
        Info_Flag->clear();
    m_updateProgressShown = false;
}

void TfrmDiag_Login::finishUpdateCheck(const UpdateResult &result)
{
    switch (result.outcome) {
    case UpdateOutcome::UpToDate: {
        clearUpdateProgress();
        QMessageBox box(QMessageBox::Information, QStringLiteral("Zimbeta"),
                        QStringLiteral("Sistema Atualizado!\nAtual: ") +
                            DateTimeToStr(ToTDateTime(result.current)) +
                            QStringLiteral("\nNovo: ") + DateTimeToStr(ToTDateTime(result.release)),
                        QMessageBox::Ok, this);
        box.exec();
        break;
    }
    case UpdateOutcome::Installed:
        m_updateProgressShown = false;
        Info_Flag->setText(QStringLiteral(" Nova versão instalada:\n vale no próximo início"));
        break;
    case UpdateOutcome::Refused:
        m_updateProgressShown = false;
        Info_Flag->setText(QStringLiteral(" Nova versão recusada:\n ") + result.reason);
        Info_Flag->setToolTip(Info_Flag->text());
        qWarning("Zimbeta: new build refused: %s", qUtf8Printable(result.reason));
        break;
    case UpdateOutcome::NotInstalled:
        // Tried again at the next showing, from whatever files are there then.
        clearUpdateProgress();
        qWarning("Zimbeta: new build not installed: %s", qUtf8Printable(result.reason));
        break;
    case UpdateOutcome::RestartNeeded: {
        clearUpdateProgress();
        QString error;
        if (!Atualiza_Zimbeta(UpdateProgramFolder(), QCoreApplication::arguments().mid(1), &error))
            qWarning("Zimbeta: restart script not run: %s", qUtf8Printable(error));
        break;
    }
    default:
        // No release, an older one, a skipped check: the login simply goes on.
        clearUpdateProgress();
        break;
    }
}

void TfrmDiag_Login::continueShow()
{
    if (!vgSair && DrawLogin->isVisible()) {
        beUser->setFocus();
        return;
    }
    if (!m_alpha && !DrawLogin->isVisible()) {
        m_alpha = new TAlpha(*this);
        connect(m_alpha, &QThread::finished, m_alpha, &QObject::deleteLater);
        m_alpha->start();
    }
}

void TfrmDiag_Login::applyOpacity(int value)
{
    m_opacity = value;
    // Platforms without window opacity (offscreen, minimal) only warn about it.
    static const bool hasOpacity = QGuiApplication::platformName() != u"offscreen" &&
                                   QGuiApplication::platformName() != u"minimal";
    if (hasOpacity)
        setWindowOpacity(value / 255.0);
}

void TfrmDiag_Login::StartDados()
{
    CreateMDServidor();
    RemoveStaleConfigTemporaries();
    LerDados();
    Image2->hide();
    DrawLogin->show();
    beUser->setFocus();
    m_focus->repaint();
}

void TfrmDiag_Login::LerDados()
{
    try {
        LerDadosINI();
    } catch (const IniReadError &e) {
        // The session keeps its defaults, so nobody logs in automatically either.
        ShowErrorBox(this, e);
    }
    ckAutoLogin->setChecked(vgMaquina.AutoLogin);
    if (vgMaquina.AutoLogin) {
        beUser->setText(vgMaquina.Usuario.UserLogin);
        bePass->setText(vgMaquina.Usuario.Pass);
        startLogin();
    }
}

bool TfrmDiag_Login::loginRunning() const
{
    return m_logon && !m_logon->isFinished();
}

void TfrmDiag_Login::startLogin()
{
    // One attempt at a time: the lookup query is shared.
    if (loginRunning())
        return;
    m_logon = new thLogon(*this);
    connect(m_logon, &QThread::finished, m_logon, &QObject::deleteLater);
    m_logon->start(QThread::LowPriority);
}

void TfrmDiag_Login::Gauga(int position, const QString &message)
{
    Gauge1->setMaximum(10);
    Gauge1->setValue(position);
    Info_Flag->setText(message);
}

bool TfrmDiag_Login::keyPreview(QKeyEvent *e)
{
    vgMaquina.AutoLogin = ckAutoLogin->isChecked();
    switch (e->key()) {
    case Qt::Key_F11:
        // Not while an attempt runs: the attempt reads the connection settings the
        // window would change.
        if (DrawLogin->isVisible() && !loginRunning()) {
            TfrmSisParams params(this);
            params.exec();
        }
        return true;
    case Qt::Key_PageDown:
        focusNextChild();
        return true;
    case Qt::Key_PageUp:
        focusPreviousChild();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        QWidget *focus = QApplication::focusWidget();
        const QString user = Trim(beUser->text());
        if (focus == beUser && IsInteger(user) && Trim(bePass->text()).isEmpty()) {
            startLogin();
            focusNextChild();
        } else if (focus == ckAutoLogin) {
            if (!user.isEmpty()) {
                vgMaquina.AutoLogin = ckAutoLogin->isChecked();
                startLogin();
            } else {
                focusNextChild();
            }
        } else {
            focusNextChild();
        }
        return true;
    }
    default:
        return false;
    }
}

void TfrmDiag_Login::TrataLogin()
{
    const QString user = Trim(beUser->text());
    const QString pass = Trim(bePass->text());
    SharedQuery &q = MDServidor->Qry;
    switch (DecideLogin(q, user, pass, ckAutoLogin->isChecked(), vgMaquina.NomeMaquina)) {
    case LoginDecision::UnknownUser:
        PiscaMSG(Info_Flag, QStringLiteral("Usuário Inválido"));
        return;
    case LoginDecision::FillLogin:
        beUser->setText(Trim(q.text(QStringLiteral("HAB_LOGIN"))));
        return;
    case LoginDecision::WrongPassword:
        PiscaMSG(Info_Flag, QStringLiteral("Senha Inválida"));
        return;
    case LoginDecision::Accepted:
        break;
    }
    Gauga(10, QStringLiteral(" Benvindo Zimbeta"));
    LerDadosUsuario(q);
    StateProgramUser(vgUserLogado.ID, vgUserLogado.UserLogin);
    // The save below writes the Recentes and Filtro entries of this login whatever they
    // hold; they must be hers, not those of whoever was logged in before.
    ReadPerUserSettings();
    vgMaquina.Usuario.UserLogin = vgUserLogado.UserLogin;
    vgMaquina.Usuario.Pass = Trim(q.text(QStringLiteral("HAB_PASS")));
    GravDadosINI();
    LerDadosINI();
    repaint();
    QThread::msleep(timing().welcomePauseMs); // the window stays on " Benvindo Zimbeta"
    hide();
    emit loggedIn();
}

void TfrmDiag_Login::resetForSwitch()
{
    beUser->clear();
    bePass->clear();
    Gauge1->setValue(0);
}

void TfrmDiag_Login::closeEvent(QCloseEvent *event)
{
    if (vgSair && !FindDashBoardWindow() &&
        !ConfirmaCancela(QStringLiteral("Ao fechar o sistema não receberá avisos e alertas!\n"
                                        "Deseja continuar mesmo assim?"))) {
        vgSair = false;
        event->ignore();
        return;
    }
    vgSair = true; // every worker loop ends
    event->accept();
    emit endRequested();
}
