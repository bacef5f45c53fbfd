/*
 * Shows a frameless modal dialog while a worker thread tries to reopen the main connection. The
 * worker is handed the dialog when it is built, starts on the first show, and reports through
 * showState, showMessage and closeWindow. The dialog ends with accept when the worker asks for
 * closing, or with reject when the user cancels. Both ways, like the destructor, first stop the
 * worker and wait for it, so it never calls into a window that is going away.
 */
#include "ufrmDiag_ReConnect.h"

#include "data/uDBFunc.h"
#include "foundation/Worker.h"
#include "widgets/uWidgets.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Draws the picture in code: a 44-pixel disc inside 48 by 48 leaves a 2-pixel margin, so the
// smoothed edge is not cut off.
QPixmap statePicture(bool ok)
{
    QPixmap pm(48, 48);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(ok ? QColor(0, 160, 60) : QColor(200, 30, 30));
    p.setPen(Qt::NoPen);
    p.drawEllipse(2, 2, 44, 44);
    p.setPen(QPen(Qt::white, 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (ok) {
        p.drawPolyline(QPolygon({QPoint(13, 25), QPoint(21, 33), QPoint(35, 16)}));
    } else {
        p.drawLine(16, 16, 32, 32);
        p.drawLine(32, 16, 16, 32);
    }
    return pm;
}

// c.name() yields the "#rrggbb" form a style sheet accepts; QColor(220, 30, 30) becomes "#dc1e1e".
void setBarColour(QProgressBar *bar, const QColor &c)
{
    bar->setStyleSheet(QStringLiteral("QProgressBar { border: 0; background: #202020; }"
                                      "QProgressBar::chunk { background: %1; }")
                           .arg(c.name()));
}

} // namespace

TfrmDiag_ReConnect::TfrmDiag_ReConnect(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
    , m_worker(*this)
{
    setModal(true);
    // The window lives on the stack in InstallReconnectWindow, so Qt must not delete it when it
    // closes.
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto *header = new GradientBand(Colors::bandTop, Colors::bandBottom, this);
    auto *hl = new QHBoxLayout(header);
    hl->addWidget(MakeLabel(QStringLiteral("  Utilitário de Conexão"), 18, Qt::white, true, true));
    hl->addStretch();
    acReconectar = AddHeaderCommand(this, header, QStringLiteral("Reconectar F5"), Qt::Key_F5);
    acCancelar = AddHeaderCommand(this, header, QStringLiteral("Cancelar ESC"), Qt::Key_Escape);
    root->addWidget(header);

    auto *body = new QWidget(this);
    auto *bl = new QHBoxLayout(body);
    m_failure = new QLabel(body);
    m_failure->setPixmap(statePicture(false));
    m_connected = new QLabel(body);
    m_connected->setPixmap(statePicture(true));
    bl->addWidget(m_failure);
    bl->addWidget(m_connected);
    auto *texts = new QVBoxLayout;
    texts->addWidget(new QLabel(QStringLiteral("Sem conexão com o servidor de dados."), body));
    m_reason = new QLabel(body);
    QPalette reasonPal = m_reason->palette();
    reasonPal.setColor(QPalette::WindowText, QColor(120, 120, 120));
    m_reason->setPalette(reasonPal);
    m_reason->hide();
    texts->addWidget(m_reason);
    bl->addLayout(texts, 1);
    root->addWidget(body);

    m_bar = new QProgressBar(this);
    // A range of 0 to 1 with the value 1 keeps the bar full, which makes it a strip of colour for
    // the state and not a progress display.
    m_bar->setRange(0, 1);
    m_bar->setValue(1);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(4);
    root->addWidget(m_bar);
    m_message = new QLabel(this);
    m_message->setContentsMargins(8, 4, 8, 4);
    root->addWidget(m_message);

    connect(acReconectar, &QAction::triggered, this, [this] { m_worker.attemptNow(); });
    connect(acCancelar, &QAction::triggered, this, &TfrmDiag_ReConnect::reject);
    // Comes after the labels and the bar are built, because showState uses all three.
    showState(ReconnectState::Initial);
    adjustSize();
}

// The worker holds a reference to this window, so it has to stop before the members and child
// widgets are destroyed.
TfrmDiag_ReConnect::~TfrmDiag_ReConnect()
{
    stopWorker();
}

void TfrmDiag_ReConnect::setReason(const QString &reason)
{
    // The first line of the server's or the client library's words (the rest is advice
    // for administrators), cut to the window's width; the whole text in the tooltip.
    const QString line = reason.section(u'\n', 0, 0).simplified();
    m_reason->setText(m_reason->fontMetrics().elidedText(line, Qt::ElideRight, 460));
    m_reason->setToolTip(reason.trimmed());
    m_reason->setVisible(!line.isEmpty());
    adjustSize();
}

// Reads the tooltip, since the label itself may hold only a shortened first line.
QString TfrmDiag_ReConnect::reason() const
{
    return m_reason->toolTip();
}

void TfrmDiag_ReConnect::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Centred on the screen, not on the window that was active.
    const QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (s)
        move(s->availableGeometry().center() - rect().center());
    // A repeated show event must not start the worker twice, nor start it again once it has run to
    // its end.
    if (!m_worker.isRunning() && !m_worker.isFinished())
        m_worker.start(QThread::LowPriority);
}

void TfrmDiag_ReConnect::stopWorker()
{
    m_worker.stopAndWait();
}

void TfrmDiag_ReConnect::reject()
{
    // Cancel: the worker stops without a further attempt before the caller goes on.
    stopWorker();
    QDialog::reject();
}

// Initial and Failure share the cross and the red bar. Any other state gets the blue bar, and only
// Connected shows the tick.
void TfrmDiag_ReConnect::showState(ReconnectState state)
{
    m_state = state;
    m_failure->setVisible(state == ReconnectState::Initial || state == ReconnectState::Failure);
    m_connected->setVisible(state == ReconnectState::Connected);
    const bool error = state == ReconnectState::Initial || state == ReconnectState::Failure;
    setBarColour(m_bar, error ? QColor(220, 30, 30) : QColor(0, 120, 215));
}

void TfrmDiag_ReConnect::showMessage(const QString &text)
{
    m_message->setText(text);
}

QString TfrmDiag_ReConnect::message() const
{
    return m_message->text();
}

// The call is queued because stopWorker waits for the worker, while the worker is itself waiting
// for this step to return; stopping it here directly would block both.
void TfrmDiag_ReConnect::closeWindow()
{
    // Called from the worker's synchronised step: close once that step has returned.
    QMetaObject::invokeMethod(
        this,
        [this] {
            stopWorker();
            accept();
        },
        Qt::QueuedConnection);
}

void InstallReconnectWindow()
{
    SetReconnectWindowHook([](const QString &reason) {
        // Widgets may only be used on the user-interface thread, and the hook can be called from
        // another one. The local window and the captured reference hold because exec returns only
        // after accept or reject.
        Worker::synchronize([&] {
            TfrmDiag_ReConnect window(QApplication::activeWindow());
            window.setReason(reason);
            window.exec();
        });
    });
}
