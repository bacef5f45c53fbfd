/*
 * Shows one week of appointments per person and lets them be moved, undone, opened, created and
 * printed. Changes of week, filter or data lead to a background read, whose rows become the
 * board's content when they arrive. One query object serves both the week on show and the weeks
 * either side, so a few flags record which read is under way and whether another must follow.
 * Moves are written directly on the main connection, shown at once on the board and then confirmed
 * by a new read. The filter and window size are kept per user between sessions.
 */
#include "ufrmQuadroSemana.h"

#include "AgendaPulse.h"
#include "AgendaQueries.h"
#include "WeekBoardView.h"
#include "data/BackgroundQuery.h"
#include "data/uDBFunc.h"
#include "data/uMDServidor.h"
#include "foundation/Clock.h"
#include "foundation/uConfigIni.h"
#include "foundation/uFunc.h"
#include "foundation/uGlobalVars.h"
#include "registers/uRotinas.h"
#include "ufrmZimbeta.h"
#include "widgets/uFuncWindows.h"
#include "widgets/uThreads.h"
#include "widgets/uWidgets.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A QPointer turns null by itself when the window is deleted, so Abre can test it without risk of
// a dangling pointer.
QPointer<TfrmQuadroSemana> openBoard;
// Held in a function-local static, so it is built on first use and shared by all boards. The print
// command tests it before calling, because nothing may have been set yet.
TfrmQuadroSemana::Printer &printer()
{
    static TfrmQuadroSemana::Printer p;
    return p;
}

const QString settingsSection = QStringLiteral("QuadroSemana");

// The board keeps wall-clock times without a zone, as the column does.
QDateTime plainNow()
{
    // The same date and time digits are relabelled as UTC, not converted: 14:30 on the wall
    // becomes 14:30 UTC. Comparing with card times then involves no zone or daylight-saving shift.
    const QDateTime now = CurrentDateTime();
    return QDateTime(now.date(), now.time(), Qt::UTC);
}

QString programText(const QDateTime &t)
{
    return t.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

QString sectorName(int code)
{
    return Trim(vgLstHabSetor.entry(code));
}

} // namespace

// Keeps to one board: an open one is shown and brought to the front with its week and filter as
// they were, and only otherwise is a new one built.
void TfrmQuadroSemana::Abre()
{
    if (openBoard) {
        openBoard->show();
        openBoard->raise();
        openBoard->activateWindow();
        return;
    }
    openBoard = new TfrmQuadroSemana;
    SlideFormIn(openBoard);
}

void TfrmQuadroSemana::setPrinter(Printer p)
{
    printer() = std::move(p);
}

// Builds the widgets first, then connects the signals, and only then restores the filter and
// starts the first read. The last steps depend on that order, since they use the combo, the menu
// and the board view.
TfrmQuadroSemana::TfrmQuadroSemana(QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_load(new BackgroundQuery(this))
    , m_retry(new QTimer(this))
    , m_clock(new QTimer(this))
{
    // A board built directly, not through Abre, is registered too. If one is already registered it
    // stays the one Abre brings forward.
    if (!openBoard)
        openBoard = this;
    setWindowTitle(QStringLiteral("Zimbeta [ Quadro da Semana ]"));
    // Closing deletes the window, which also ends its timers and its query object, as they are its
    // children.
    setAttribute(Qt::WA_DeleteOnClose);
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QRect room = screen ? screen->availableGeometry() : QRect(0, 0, 1920, 1040);
    resize(qMin(1880, room.width() - 40), qMin(900, room.height() - 40));

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    auto *header = new GradientBand(Colors::bandTop, Colors::bandBottom, this);
    auto *hl = new QHBoxLayout(header);
    hl->addWidget(MakeLabel(QStringLiteral(" Quadro da Semana"), 24, Qt::white, true, true, header),
                  1);
    AcSemanaAnterior =
        AddHeaderCommand(this, header, QStringLiteral("< Semana PgUp"), Qt::Key_PageUp);
    AcSemanaSeguinte =
        AddHeaderCommand(this, header, QStringLiteral("Semana > PgDn"), Qt::Key_PageDown);
    AcHoje = AddHeaderCommand(this, header, QStringLiteral("Hoje Home"), Qt::Key_Home);
    // Created without a shortcut, as is the Esc command below: keyPressEvent handles both keys, so
    // a focused child that uses Ins or Esc itself gets them first.
    AcNovo = AddHeaderCommand(this, header, QStringLiteral("Novo Ins"), {});
    AcDesfazer = AddHeaderCommand(this, header, QStringLiteral("Desfazer Ctrl+Z"),
                                  QKeySequence(Qt::CTRL | Qt::Key_Z));
    AcAtualizar = AddHeaderCommand(this, header, QStringLiteral("Atualizar F5"), Qt::Key_F5);
    AcImprimir = AddHeaderCommand(this, header, QStringLiteral("Imprimir F8"), Qt::Key_F8);
    AcSair = AddHeaderCommand(this, header, QStringLiteral("Sair Esc"), {});
    root->addWidget(header);

    // The filter strip: the week, the sectors and one person.
    auto *strip = new QWidget(this);
    auto *sl = new QHBoxLayout(strip);
    sl->setContentsMargins(10, 4, 10, 4);
    sl->setSpacing(8);
    sl->addWidget(FieldCaption(QStringLiteral("Semana de"), strip));
    edSemana = new QDateEdit(strip);
    edSemana->setCalendarPopup(true);
    edSemana->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    edSemana->setFixedWidth(120);
    sl->addWidget(edSemana);
    Info_Semana = MakeLabel(QString(), 14, QColor(0, 39, 174), true, false, strip);
    sl->addWidget(Info_Semana);
    sl->addSpacing(20);
    sl->addWidget(FieldCaption(QStringLiteral("Setores"), strip));
    btSetores = new QToolButton(strip);
    btSetores->setPopupMode(QToolButton::InstantPopup);
    btSetores->setMinimumWidth(220);
    auto *sectors = new QMenu(btSetores);
    for (int code = 0; code <= 6; ++code) {
        QAction *a = sectors->addAction(sectorName(code));
        a->setCheckable(true);
        a->setData(code);
        connect(a, &QAction::toggled, this, [this, sectors] {
            WeekBoardFilter f = m_filter;
            f.sectors.clear();
            for (QAction *s : sectors->actions())
                if (s->isCheckable() && s->isChecked())
                    f.sectors << s->data().toInt();
            if (f.sectors != m_filter.sectors)
                setFilter(f);
        });
    }
    btSetores->setMenu(sectors);
    sl->addWidget(btSetores);
    sl->addWidget(FieldCaption(QStringLiteral("Pessoa"), strip));
    cbPessoa = new QComboBox(strip);
    cbPessoa->setMinimumWidth(240);
    sl->addWidget(cbPessoa);
    sl->addStretch(1);
    root->addWidget(strip);

    Quadro = new WeekBoardView(this);
    root->addWidget(Quadro, 1);

    auto *footer = new GradientBand(QColor(40, 40, 40), QColor(10, 10, 10), this);
    footer->setFixedHeight(26);
    auto *fl = new QHBoxLayout(footer);
    fl->setContentsMargins(8, 0, 8, 0);
    Info_Mensagem = MakeLabel(QString(), 12, Qt::white, true, false, footer);
    // With the Ignored policy a long message is cut off instead of forcing the window to grow
    // wider.
    Info_Mensagem->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    fl->addWidget(Info_Mensagem, 1);
    Info_Conexao = MakeLabel(QString(), 12, QColor(120, 230, 120), true, false, footer);
    fl->addWidget(Info_Conexao);
    root->addWidget(footer);

    connect(AcSemanaAnterior, &QAction::triggered, this,
            [this] { showWeek(m_monday.addDays(-7)); });
    connect(AcSemanaSeguinte, &QAction::triggered, this, [this] { showWeek(m_monday.addDays(7)); });
    connect(AcHoje, &QAction::triggered, this, [this] { showWeek(CurrentDate()); });
    connect(AcNovo, &QAction::triggered, this, [this] {
        const WeekBoardView::Selection s = Quadro->selection();
        if (s.row >= 0)
            Novo(s.row, s.day);
    });
    connect(AcDesfazer, &QAction::triggered, this, &TfrmQuadroSemana::Desfazer);
    connect(AcAtualizar, &QAction::triggered, this, &TfrmQuadroSemana::reload);
    connect(AcImprimir, &QAction::triggered, this, [this] {
        if (!printer()) {
            message(QStringLiteral("A impressão do quadro não está disponível."));
            return;
        }
        printer()(this, Quadro->content(), filterText());
    });
    connect(AcSair, &QAction::triggered, this, &QWidget::close);
    // Choosing another day of the week already on show reads nothing. Only a date whose Monday
    // differs changes the week.
    connect(edSemana, &QDateEdit::dateChanged, this, [this](const QDate &d) {
        if (MondayOf(d) != m_monday)
            showWeek(d);
    });
    // The activated signal comes only from a choice by the user, so fillPeople setting the index
    // does not start a read. The "(Todas)" entry carries 0, which becomes no person at all.
    connect(cbPessoa, &QComboBox::activated, this, [this] {
        WeekBoardFilter f = m_filter;
        const int user = cbPessoa->currentData().toInt();
        f.user = user > 0 ? std::optional<int>(user) : std::nullopt;
        setFilter(f);
    });
    connect(Quadro, &WeekBoardView::moveRequested, this,
            [this](int id, int row, const QDateTime &start) { Move(id, row, start); });
    connect(Quadro, &WeekBoardView::openRequested, this, &TfrmQuadroSemana::Editar);
    connect(Quadro, &WeekBoardView::newRequested, this, &TfrmQuadroSemana::Novo);
    connect(m_load, &BackgroundQuery::finished, this, &TfrmQuadroSemana::weekRead);
    connect(m_load, &BackgroundQuery::failed, this, &TfrmQuadroSemana::weekFailed);

    m_readAhead = new QTimer(this);
    m_readAhead->setSingleShot(true);
    // Waits a little after the week is shown, so someone paging quickly does not set off reads of
    // neighbours they are about to leave.
    m_readAhead->setInterval(ReadAheadAfterMs);
    connect(m_readAhead, &QTimer::timeout, this, &TfrmQuadroSemana::readAhead);
    // A week that could not be read is tried again by itself.
    m_retry->setSingleShot(true);
    m_retry->setInterval(2000);
    connect(m_retry, &QTimer::timeout, this, &TfrmQuadroSemana::reload);
    // Late marks and today's column follow the clock.
    m_clock->setInterval(30000);
    connect(m_clock, &QTimer::timeout, this, [this] { Quadro->setNow(plainNow()); });
    m_clock->start();

    // The pulse is shared, so it may outlive this window; the connections have the window as
    // receiver and end with it.
    m_pulse = AgendaPulse::shared(MDServidor->SrvConnect1.params());
    connect(m_pulse.get(), &AgendaPulse::changed, this, &TfrmQuadroSemana::changedElsewhere);
    connect(m_pulse.get(), &AgendaPulse::onlineChanged, this, &TfrmQuadroSemana::setOnline);

    // The defaults go in first and readSettings overwrites only what it finds stored. The caption,
    // the ticks and the people are then derived from the resulting filter.
    m_filter.sectors = DefaultBoardSectors();
    readSettings();
    updateSectorsCaption();
    for (QAction *a : btSetores->menu()->actions()) {
        // Without the blocker each tick would run the toggled handler, which would take the
        // half-restored ticks as the user's choice and start a read for them.
        const QSignalBlocker block(a);
        a->setChecked(m_filter.sectors.contains(a->data().toInt()));
    }
    fillPeople();
    setOnline(true);
    // Starts the first read, so the filter has to be complete by now.
    showWeek(CurrentDate());
    Quadro->setFocus();
}

TfrmQuadroSemana::~TfrmQuadroSemana()
{
    if (openBoard == this)
        openBoard = nullptr;
}

void TfrmQuadroSemana::showEvent(QShowEvent *event)
{
    // Focus goes to the board on the first showing only. Later showings leave it where the user
    // had it.
    QWidget::showEvent(event);
    if (!m_shownOnce) {
        m_shownOnce = true;
        Quadro->setFocus();
    }
}

void TfrmQuadroSemana::closeEvent(QCloseEvent *event)
{
    try {
        writeSettings();
    } catch (const std::exception &) {
        // The board closes all the same; its size and filter are not worth a question.
    }
    // No result is wanted any more, so the read under way is dropped before the window goes.
    m_load->cancel();
    QWidget::closeEvent(event);
}

void TfrmQuadroSemana::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        close();
        return;
    case Qt::Key_Insert:
        AcNovo->trigger();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

// Switches to the week holding the given day. The board changes at once if that week was read
// ahead; otherwise the old content stays until weekRead delivers the new one.
void TfrmQuadroSemana::showWeek(const QDate &anyDay)
{
    if (!anyDay.isValid())
        return;
    m_monday = MondayOf(anyDay);
    {
        // The field keeps the day asked for, not its Monday: "Hoje" on a Wednesday shows that
        // Wednesday. The signal is blocked because the week is already being changed here.
        const QSignalBlocker block(edSemana);
        edSemana->setDate(anyDay);
    }
    Info_Semana->setText(
        QStringLiteral("%1 a %2").arg(m_monday.toString(QStringLiteral("dd/MM/yyyy")),
                                      m_monday.addDays(6).toString(QStringLiteral("dd/MM/yyyy"))));
    // A neighbour read ahead shows at once; the read that follows confirms it.
    const QDate shown = Quadro->content().monday;
    if (m_neighbours.contains(m_monday)) {
        // Taken out of the store, since it is now the week on show. The week being left goes in
        // instead when it is exactly seven days away, so paging back is immediate as well.
        WeekBoardContent ahead = m_neighbours.take(m_monday);
        if (shown.isValid() && qAbs(shown.daysTo(m_monday)) == 7)
            m_neighbours.insert(shown, Quadro->content());
        Quadro->setNow(plainNow());
        Quadro->setContent(std::move(ahead));
        ++m_weeksShown;
        emit weekShown();
    }
    // Only the new week's neighbours are worth keeping.
    for (const QDate &d : m_neighbours.keys())
        if (qAbs(d.daysTo(m_monday)) != 7)
            m_neighbours.remove(d);
    // Another week supersedes the read under way.
    m_again = false;
    // Called even while another read runs, unlike reload, because that read is for a week no
    // longer wanted.
    startLoad();
}

// Reacts to a change reported by the pulse. A read of the shown week under way is left to finish
// and followed by another, while a read ahead is replaced straight away so the visible week does
// not wait for it.
void TfrmQuadroSemana::changedElsewhere()
{
    // The weeks read ahead may hold what just changed.
    m_neighbours.clear();
    m_readAhead->stop();
    // A read ahead under way may have missed it: superseded by the week's own.
    if (m_aheadRun)
        startLoad();
    else
        reload();
}

// Reads one missing neighbour, the following week before the previous one. weekRead calls it again
// after each result, so the second is fetched next and the chain ends when both are stored.
void TfrmQuadroSemana::readAhead()
{
    if (m_loading)
        return;
    for (const QDate &d : {m_monday.addDays(7), m_monday.addDays(-7)})
        if (!m_neighbours.contains(d)) {
            m_loading = true;
            m_aheadRun = true;
            // Remembers which week the rows will belong to, as m_monday stays on the week being
            // shown.
            m_loadingMonday = d;
            m_load->run(MDServidor->SrvConnect1.params(), WeekBoardStatement(d, m_filter));
            return;
        }
}

// Applies a new filter and reads the week again. The list of people is refilled only when the
// sectors change, because it depends on nothing else in the filter.
void TfrmQuadroSemana::setFilter(const WeekBoardFilter &filter)
{
    const bool sectorsChanged = filter.sectors != m_filter.sectors;
    m_filter = filter;
    if (sectorsChanged) {
        // A person outside the sectors chosen is no longer on offer.
        fillPeople();
        // By now fillPeople has already put the combo back on "(Todas)" for a person it did not
        // find, so clearing the filter keeps the two in step.
        if (m_filter.user && cbPessoa->findData(*m_filter.user) < 0)
            m_filter.user.reset();
    }
    updateSectorsCaption();
    // These weeks were read with the old filter and would show the wrong people.
    m_neighbours.clear();
    m_again = false;
    startLoad();
}

QString TfrmQuadroSemana::sectorNames() const
{
    QStringList names;
    // Drops the first four characters of each sector's entry, so the caption and the printed text
    // carry only what follows them.
    for (int code : m_filter.sectors)
        names << Trim(sectorName(code).mid(4));
    return names.join(QStringLiteral(", "));
}

void TfrmQuadroSemana::updateSectorsCaption()
{
    const QString names = sectorNames();
    btSetores->setText(names.isEmpty() ? QStringLiteral("Todos") : names);
}

// Refills the combo and selects the filter's person again. Each item carries hab_id as its data,
// which setFilter and the activated handler rely on to tell people apart.
void TfrmQuadroSemana::fillPeople()
{
    // Clearing and refilling would otherwise send index changes that no user made.
    const QSignalBlocker block(cbPessoa);
    cbPessoa->clear();
    cbPessoa->addItem(QStringLiteral("(Todas)"), 0);
    SqlStatement s{QStringLiteral("SELECT hab_id, hab_nome, hab_login FROM habilidades "
                                  "WHERE hab_st = '1'"),
                   {}};
    if (!m_filter.sectors.isEmpty()) {
        // The sectors travel as one PostgreSQL array literal in a single parameter, so the
        // statement stays the same however many are chosen.
        s.params << u'{' + SectorsText(m_filter.sectors) + u'}';
        s.sql += QStringLiteral(" AND hab_setor = ANY($1::text[])");
    }
    // Sorts by the text that is displayed: a blank name falls back to the login here just as it
    // does in the loop below. The id settles equal names, so the order is stable.
    s.sql +=
        QStringLiteral(" ORDER BY upper(coalesce(nullif(trim(hab_nome), ''), hab_login)), hab_id");
    try {
        ConnectServ();
        const PgResult r = MDServidor->SrvConnect1.exec(s.sql, s.params);
        for (const Row &row : r.rows) {
            const QString name = Trim(row.value(1).value_or(QString()));
            const QString login = Trim(row.value(2).value_or(QString()));
            cbPessoa->addItem(name.isEmpty() ? login : name + QStringLiteral(" (") + login + u')',
                              row.value(0).value_or(QString()).toInt());
        }
    } catch (const std::exception &e) {
        message(QStringLiteral("Não foi possível ler as pessoas: ") + QString::fromUtf8(e.what()));
    }
    if (m_filter.user) {
        // findData gives -1 for a person no longer listed, and index 0 is "(Todas)".
        const int at = cbPessoa->findData(*m_filter.user);
        cbPessoa->setCurrentIndex(at < 0 ? 0 : at);
    }
}

QString TfrmQuadroSemana::filterText() const
{
    const QString names = sectorNames();
    QString text =
        QStringLiteral("Setores: ") + (names.isEmpty() ? QStringLiteral("todos") : names);
    if (m_filter.user)
        text += QStringLiteral(" \x00B7 Pessoa: ") + cbPessoa->currentText();
    return text;
}

// Asks for a fresh read without interrupting one under way. However many requests come in during a
// read, they add up to a single further one.
void TfrmQuadroSemana::reload()
{
    if (m_loading) {
        // One more read after the one under way: a stream of changes never starves it.
        m_again = true;
        return;
    }
    startLoad();
}

// Starts reading the shown week at once, replacing whatever is running. Both timers are stopped so
// that neither starts a second read over this one.
void TfrmQuadroSemana::startLoad()
{
    m_retry->stop();
    m_readAhead->stop();
    // Cleared so that weekRead treats the result as the week's own, even when a read ahead was
    // just replaced.
    m_aheadRun = false;
    m_loading = true;
    // Fixed at the start, so the rows are built into the week they were asked for.
    m_loadingMonday = m_monday;
    m_load->run(MDServidor->SrvConnect1.params(), WeekBoardStatement(m_monday, m_filter));
}

bool TfrmQuadroSemana::isLoaded() const
{
    // True only when nothing is running or queued, at least one read of a shown week has
    // succeeded, and the board holds the chosen week. A week shown from the store does not count
    // until its own read is done.
    return !m_loading && !m_again && m_loadsDone > 0 && Quadro->content().monday == m_monday;
}

// Receives the rows of either kind of read. A read ahead only goes into the store, leaving the
// board untouched; the week's own read replaces the board's content and updates the footer.
void TfrmQuadroSemana::weekRead(int, const PgResult &result)
{
    m_loading = false;
    WeekBoardContent content = WeekBoardFrom(result.rows.raw(), m_loadingMonday);
    if (m_aheadRun) {
        m_aheadRun = false;
        m_neighbours.insert(m_loadingMonday, std::move(content));
        // A reload asked for during the read ahead was only noted, so the shown week is read now,
        // before any other neighbour.
        if (m_again) {
            m_again = false;
            startLoad();
        } else {
            readAhead();
        }
        return;
    }
    // Both counts are taken before the content is moved into the view, after which this variable
    // no longer holds them.
    const int people = int(content.rows.size());
    const int cards = content.cards;
    Quadro->setNow(plainNow());
    Quadro->setContent(std::move(content));
    ++m_loadsDone;
    // The read worked: the server is there.
    Info_Conexao->setToolTip(QString());
    if (!m_online)
        setOnline(true);
    // A message stays on show a while; then the line tells what the week holds.
    if (m_messageShown.hasExpired())
        Info_Mensagem->setText(
            QStringLiteral(" %1 pessoas \x00B7 %2 agendamentos na semana").arg(people).arg(cards));
    ++m_weeksShown;
    emit weekShown();
    emit loaded();
    if (m_again) {
        m_again = false;
        startLoad();
    } else {
        // The weeks either side, read while the person looks at this one, show at once.
        m_readAhead->start();
    }
}

// Clears the flags of the read that failed and lets the retry timer start over with the shown
// week. Failures of the connection change the status at the right of the footer, others appear as
// a message.
void TfrmQuadroSemana::weekFailed(int, const QString &text, const QString &sqlState)
{
    m_loading = false;
    // A queued read need not be remembered, as the retry reads the week anyway.
    m_again = false;
    m_aheadRun = false;
    // No SQLSTATE means the server gave no answer of its own. Class 08 holds the connection errors
    // and 57014 is a cancelled query, as when a statement times out, so these count as connection
    // trouble.
    const bool connection =
        sqlState.isEmpty() || sqlState.startsWith(u"08") || sqlState == u"57014";
    if (connection) {
        setOnline(false);
        Info_Conexao->setToolTip(text);
    } else {
        message(QStringLiteral("Não foi possível ler a semana: ") + text);
    }
    m_retry->start();
}

// Shows the connection state, which comes from the pulse and from the outcome of reads. Going
// offline also starts the retry timer, so the board recovers even if no read was running when the
// connection dropped.
void TfrmQuadroSemana::setOnline(bool online)
{
    m_online = online;
    if (online) {
        Info_Conexao->setText(QStringLiteral("\x25CF Conectado"));
        Info_Conexao->setStyleSheet(QStringLiteral("color: #78E678;"));
    } else {
        Info_Conexao->setText(
            QStringLiteral("\x25CF Sem conexão com o servidor, tentando de novo"));
        Info_Conexao->setStyleSheet(QStringLiteral("color: #FF6060;"));
        m_retry->start();
    }
}

void TfrmQuadroSemana::message(const QString &text)
{
    Info_Mensagem->setText(u' ' + text);
    // Until this expires weekRead leaves the line alone. Otherwise the reload that follows a move
    // would overwrite its message almost at once.
    m_messageShown = QDeadlineTimer(MessageMs);
}

// Writes one move and reports how it ended, without touching the board or the undo list; Move and
// Desfazer do that. When the connection drops during the write, the row is read back to find out
// whether it took effect.
TfrmQuadroSemana::MoveOutcome TfrmQuadroSemana::send(const WeekMove &move)
{
    const SqlStatement s = WeekMoveStatement(move);
    try {
        ConnectServ();
        const PgResult r = MDServidor->SrvConnect1.exec(s.sql, s.params);
        // No row back means the statement found nothing to change, which is taken as someone else
        // having altered the appointment.
        return r.rows.isEmpty() ? MoveOutcome::ChangedElsewhere : MoveOutcome::Moved;
    } catch (const DbError &e) {
        // PostgreSQL's code for a lock that could not be had: another session holds the row.
        // Nothing was written, so the caller may simply try again.
        if (e.sqlState() == u"55P03") {
            message(QStringLiteral("O agendamento %1 está sendo alterado em outra estação neste "
                                   "momento: nada foi movido. Tente de novo em instantes.")
                        .arg(move.id));
            return MoveOutcome::Busy;
        }
        // The server answered with an error, so the move was refused and there is nothing to look
        // up.
        if (!e.connectionLost()) {
            ShowErrorBox(this, e);
            return MoveOutcome::Failed;
        }
    }
    // The answer was lost: the row itself says whether the move was made.
    try {
        ConnectServ();
        const PgResult r = MDServidor->SrvConnect1.exec(
            QStringLiteral("SELECT zim_hrini, zim_idhabilidade FROM zimbeta WHERE zim_id = $1"),
            {QString::number(move.id)});
        if (r.rows.isEmpty())
            return MoveOutcome::ChangedElsewhere;
        // Take a move from 09:00 with person 4 to 10:00 with person 7. If the row says 10:00 and
        // 7, the write got through. If it says 09:00 and 4, it did not and is sent once more. Any
        // other pair was written by someone else.
        const QDateTime start = ServerTimestamp(r.rows.raw().serverText(0, 0).value_or(QString()));
        const int user = r.rows.raw().serverText(0, 1).value_or(QString()).toInt();
        if (start == move.toStart && user == move.toUser)
            return MoveOutcome::Moved;
        if (ServerTimestamp(move.fromStartServer) == start && user == move.fromUser) {
            // Not made: made now, once.
            const PgResult again = MDServidor->SrvConnect1.exec(s.sql, s.params);
            return again.rows.isEmpty() ? MoveOutcome::ChangedElsewhere : MoveOutcome::Moved;
        }
        return MoveOutcome::ChangedElsewhere;
    } catch (const std::exception &e) {
        ShowErrorBox(this, e);
        return MoveOutcome::Failed;
    }
}

// Moves a card to another time or person after checking it may move and asking about overlaps.
// Returns true only when the server made the move; the undo list and the board change only then.
bool TfrmQuadroSemana::Move(int id, int toRow, const QDateTime &toStart)
{
    const WeekBoardContent &content = Quadro->content();
    const WeekBoardContent::Place at = content.find(id);
    if (at.row < 0 || toRow < 0 || toRow >= content.rows.size() || !toStart.isValid())
        return false;
    // The card and the target row are copied, because the board may be read again while the
    // question below is open, and references into its content would not survive that.
    const WeekCard card = content.rows.at(at.row).days.at(at.day).at(at.index);
    const WeekRow &source = content.rows.at(at.row);
    const WeekRow target = content.rows.at(toRow);
    if (!card.movable()) {
        message(
            QStringLiteral("O agendamento %1 está %2: só agendamentos em aberto mudam de "
                           "dia, de hora ou de pessoa.")
                .arg(id)
                .arg(card.st == u'2' ? QStringLiteral("concluído") : QStringLiteral("cancelado")));
        return false;
    }
    // Dropped back where it was: no write, no message and nothing to undo.
    if (target.user == card.user && toStart == card.start)
        return false;
    const QString sourceLogin = source.login;

    // The editor's double-booking check, for the place it goes to.
    const QDateTime toEnd =
        card.end.isValid() ? card.end.addSecs(card.start.secsTo(toStart)) : QDateTime();
    try {
        ConnectServ();
        const SqlStatement s = AgendaOverlap(target.user, QString::number(id), programText(toStart),
                                             toEnd.isValid() ? programText(toEnd) : QString());
        const PgResult found = MDServidor->SrvConnect1.exec(s.sql, s.params);
        // An overlap is a warning, not a ban: the user may confirm and the move goes ahead.
        if (!found.rows.isEmpty() &&
            !ConfirmaCancelaAlerta(
                DoubleBookingWarning(target.login, found.rows.constFirst(), !card.end.isValid()))) {
            message(QStringLiteral("O agendamento %1 ficou onde estava.").arg(id));
            return false;
        }
    } catch (const std::exception &e) {
        ShowErrorBox(this, e);
        return false;
    }

    // Carries the old start and person along with the new ones, so send can tell from the row
    // whether the move was made.
    const WeekMove move{id, card.startServer(), card.user, toStart, target.user, target.login};
    switch (send(move)) {
    case MoveOutcome::Moved:
        break;
    case MoveOutcome::ChangedElsewhere:
        message(QStringLiteral("O agendamento %1 foi alterado em outra estação").arg(id));
        reload();
        return false;
    case MoveOutcome::Busy:
        return false;
    case MoveOutcome::Failed:
        // The state on the server may be unknown after a failure, so the board is read again.
        reload();
        return false;
    }
    // The old start and login are stored beside the move because reversed needs them to build the
    // way back.
    m_undo << Done{move, card.start, sourceLogin};
    showMoved(move);
    message(QStringLiteral("Agendamento %1 movido para %2, %3.")
                .arg(id)
                .arg(toStart.toString(QStringLiteral("dd/MM HH:mm")), target.name));
    reload();
    return true;
}

// Takes back the latest move first, and repeated calls go further back. The overlap question of
// Move is not asked here.
bool TfrmQuadroSemana::Desfazer()
{
    if (m_undo.isEmpty()) {
        message(QStringLiteral("Nada a desfazer."));
        return false;
    }
    const Done last = m_undo.takeLast();
    const WeekMove back = last.move.reversed(last.fromStart, last.fromLogin);
    switch (send(back)) {
    case MoveOutcome::Moved:
        showMoved(back);
        message(QStringLiteral("Movimento do agendamento %1 desfeito.").arg(back.id));
        reload();
        return true;
    // The entry is not put back: the appointment is no longer where that move left it, so undoing
    // it would override someone else's change.
    case MoveOutcome::ChangedElsewhere:
        message(QStringLiteral("O agendamento %1 foi alterado em outra estação").arg(back.id));
        reload();
        return false;
    case MoveOutcome::Busy:
    case MoveOutcome::Failed:
        // Still to be undone.
        m_undo << last;
        return false;
    }
    return false;
}

// Edits a copy of the content and hands it to the view. If the card or the new person is not on
// the board, nothing is changed and the next read settles it.
void TfrmQuadroSemana::showMoved(const WeekMove &move)
{
    // Shown moved at once (the next key may move it again); the read that the write sets
    // off confirms it. The board may have been read again while a question was open: the
    // places are looked up anew.
    WeekBoardContent moved = Quadro->content();
    const WeekBoardContent::Place at = moved.find(move.id);
    const int toRow = moved.rowOf(move.toUser);
    if (at.row < 0 || toRow < 0)
        return;
    WeekCard c = moved.rows[at.row].days[at.day].takeAt(at.index);
    // Worked out before the start is overwritten, since the end must shift by the same amount.
    const qint64 shift = c.start.secsTo(move.toStart);
    c.user = move.toUser;
    c.start = move.toStart;
    // The fraction belonged to the old start and does not apply to the new one.
    c.startFraction.clear();
    if (c.end.isValid())
        c.end = c.end.addSecs(shift);
    // Counts from Monday as 0, so a Thursday gives 3 and the following Monday 7, which is already
    // outside the board.
    const qint64 day = QDateTime(moved.monday, QTime(0, 0), Qt::UTC).daysTo(move.toStart);
    if (day >= 0 && day < 7) {
        QList<WeekCard> &to = moved.rows[toRow].days[day];
        // Finds the place that keeps the cell sorted by start and then id: of two cards at 09:00,
        // id 12 stands before id 15.
        const auto pos =
            std::upper_bound(to.begin(), to.end(), c, [](const WeekCard &a, const WeekCard &b) {
                return a.start < b.start || (a.start == b.start && a.id < b.id);
            });
        to.insert(pos, c);
    } else {
        --moved.cards; // gone to another week
    }
    Quadro->setContent(std::move(moved));
    // Selected by id, because its row, day and index may all have changed.
    Quadro->selectCard(move.id);
}

// Reads the appointment before the editor is shown. If the read fails or finds nothing, the
// unshown window is deleted here, as nothing else would do it.
void TfrmQuadroSemana::Editar(int id)
{
    auto *w = new TfrmZimbeta;
    bool found = false;
    try {
        found = w->LerAgendamento(id);
    } catch (const std::exception &e) {
        delete w;
        ShowErrorBox(this, e);
        return;
    }
    if (!found) {
        delete w;
        message(QStringLiteral("O agendamento %1 não existe mais.").arg(id));
        reload();
        return;
    }
    SlideFormIn(w);
}

// Opens an editor for a new appointment for the person and day of a cell, starting at the time
// NextFreeStart picks from that day's cards and the current time. Places outside the board are
// ignored.
void TfrmQuadroSemana::Novo(int row, int day)
{
    const WeekBoardContent &content = Quadro->content();
    if (row < 0 || row >= content.rows.size() || day < 0 || day > 6)
        return;
    const WeekRow &r = content.rows.at(row);
    auto *w = new TfrmZimbeta;
    w->NovoPara(r.user, r.login,
                NextFreeStart(r.days.at(day), content.monday.addDays(day), plainNow()));
    vgZimbeta.IniciarCadastro = true;
    SlideFormIn(w);
}

// Overwrites the defaults with the values stored for this login. A missing value leaves its
// default, and without a login nothing is read.
void TfrmQuadroSemana::readSettings()
{
    const QString login = vgUserLogado.UserLogin;
    if (Trim(login).isEmpty())
        return;
    try {
        const auto value = [&](const char *suffix) {
            return ReadConfigValue(settingsSection, PerUserKey(login, QString::fromLatin1(suffix)));
        };
        if (const std::optional<QString> s = value("_Setores"))
            m_filter.sectors = SectorsFromText(*s);
        if (const std::optional<QString> u = value("_Pessoa")) {
            bool ok = false;
            const int user = u->toInt(&ok);
            // writeSettings stores an empty text when no person is chosen. That fails the
            // conversion, so the filter stays on everybody.
            if (ok && user > 0)
                m_filter.user = user;
        }
        const std::optional<QString> w = value("_Largura"), h = value("_Altura");
        if (w && h) {
            const QScreen *screen = QGuiApplication::primaryScreen();
            const QSize most = screen ? screen->availableGeometry().size() : QSize(1920, 1080);
            // Text that is not a number converts to 0 and fails the minimum below. A stored 3000
            // by 900 on a screen with 1920 by 1040 available becomes 1920 by 900.
            const int width = w->toInt(), height = h->toInt();
            // Only a size that fits the screen, whatever the file says.
            if (width >= 640 && height >= 400)
                resize(qMin(width, most.width()), qMin(height, most.height()));
        }
    } catch (const std::exception &) {
        // An unreadable Config.ini: the defaults.
    }
}

// Stores the filter and size under keys that include the login, so users sharing a Config.ini keep
// their own. Errors are left to the caller, and closeEvent ignores them.
void TfrmQuadroSemana::writeSettings()
{
    const QString login = vgUserLogado.UserLogin;
    if (Trim(login).isEmpty())
        return;
    const auto key = [&](const char *suffix) {
        return PerUserKey(login, QString::fromLatin1(suffix));
    };
    WriteConfigValues(
        settingsSection,
        {{key("_Setores"), SectorsText(m_filter.sectors)},
         {key("_Pessoa"), m_filter.user ? QString::number(*m_filter.user) : QString()},
         {key("_Largura"), QString::number(width())},
         {key("_Altura"), QString::number(height())}});
}
