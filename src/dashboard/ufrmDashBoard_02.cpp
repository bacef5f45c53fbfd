/*
 * Builds the wall board window and owns the three workers that keep it moving. The constructors
 * settle which query and table the board uses, lay out the labels and create the workers, which
 * start at the first show. From then on the workers reach the labels through the PulseView and
 * AlertView overrides and GiraCaption, on the user-interface thread. Closing only asks the workers
 * to stop; the window is deleted after the last of them has ended, and a count of boards in that
 * state tells the next board to bring its own data.
 */
#include "ufrmDashBoard_02.h"

#include "data/uMDServidor.h"
#include "foundation/Clock.h"
#include "foundation/StallWatch.h"
#include "foundation/Timing.h"
#include "foundation/uFunc.h"
#include "foundation/uGlobalVars.h"
#include "widgets/uThreads.h"
#include "widgets/uWidgets.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>

// A QPointer, so it turns null by itself once the board it names is deleted.
QPointer<TfrmDashBoard> frmDashBoard;

namespace {
// Goes up once per board in closeEvent and down in the destructor, so the two must stay paired. It
// is a plain int because both run on the user-interface thread.
int closingBoards = 0; // closed, not yet released
} // namespace

bool TfrmDashBoard::anyClosing()
{
    return closingBoards > 0;
}

namespace {

constexpr int Width = 1920;
constexpr int Height = 1080;
constexpr int HeaderTop = 0;
constexpr int HeaderHeight = 44;
constexpr int RowHeight = 66;
constexpr int BoardTop = HeaderTop + HeaderHeight;
// The tops build on each other, so one changed height shifts all below it. With ten rows: 44 + 10
// * 66 + 4 = 708 here, then 708 + 50 + 4 = 762 for the bottom areas. That leaves 1080 - 762 = 318
// pixels, enough for a 44 pixel caption and four rows of 66 (308).
constexpr int MarqueeTop = BoardTop + BoardRows * RowHeight + 4;
constexpr int MarqueeHeight = 50;
constexpr int BottomTop = MarqueeTop + MarqueeHeight + 4;
constexpr int BottomHeaderHeight = 44;
constexpr int BottomRowHeight = 66;
constexpr int Split = 955; // the pending area ends here; the red stripe follows
constexpr int StripeWidth = 10;

// The board's columns: caption, label name, pixel size, width. The symbol column last.
struct Column {
    const char *caption;
    const char *name;
    int pixelSize;
    int width;
};
// The widths add up to 1880, which with the 40 pixel symbol column fills the 1920 of the window.
// showBoardRow fills the labels by position, so its list of texts must follow the order used here.
const Column Columns[] = {
    {"Dia", "InfoZB_Dia_", 48, 150},         {"Hora", "InfoZB_HR_", 48, 150},
    {"Cliente", "InfoZB_Cli_", 37, 440},     {"Descrição", "InfoZB_Desc_", 35, 420},
    {"Responsável", "InfoZB_hab_", 35, 250}, {" Atividade", "InfoZB_Tipo_", 37, 250},
    {"Status", "InfoZB_ST_", 37, 220},
};
constexpr int SymbolWidth = 40;

const QColor ColumnTop(0x0E, 0x75, 0xC9);
const QColor ColumnBottom(0x00, 0x27, 0xAE);
// The system's tooltip background: the rows' pale yellow.
const QColor RowText(255, 255, 225);

QFont condensedBold(int pixelSize)
{
    QFont f;
    f.setFamilies({QStringLiteral("Arial Narrow"), QStringLiteral("Liberation Sans Narrow"),
                   QStringLiteral("Nimbus Sans Narrow"), QStringLiteral("DejaVu Sans Condensed"),
                   QStringLiteral("DejaVu Sans")});
    f.setStretch(QFont::Condensed);
    f.setBold(true);
    f.setPixelSize(pixelSize);
    return f;
}

// Pads for the object names: 7 gives "07", 10 stays "10".
QString twoDigits(int n)
{
    return QString::number(n).rightJustified(2, u'0');
}

// The dark blue columns behind the board rows.
class BoardColumns : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
        // One gradient over the whole height, so the blue runs on through all the rows instead of
        // starting again in each.
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, ColumnTop);
        g.setColorAt(1, ColumnBottom);
        int x = 0;
        for (const Column &c : Columns) {
            // One pixel is left out on either side, so the black below shows as a two pixel line
            // between neighbouring columns.
            p.fillRect(QRect(x + 1, 0, c.width - 2, height()), g);
            x += c.width;
        }
    }
};

// A plain coloured panel.
QWidget *panel(QWidget *parent, const QRect &geometry, const QColor &colour)
{
    auto *w = new QWidget(parent);
    w->setGeometry(geometry);
    // Without this a child widget does not paint its palette's Window colour and the panel would
    // not show.
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, colour);
    w->setPalette(pal);
    return w;
}

// The label's own autoFillBackground flag holds the state; FlagRed reads it back to know which way
// to switch.
void setTransparent(QLabel *label, bool transparent)
{
    label->setAutoFillBackground(!transparent);
    label->update();
}

} // namespace

// The query is built on the connection, so the connection must be declared first: it is then
// created before the query and destroyed after it.
struct TfrmDashBoard::OwnData {
    PgConnection connection;
    SharedQuery query{connection};
    MemTable table;
};

// Null when no closed board is still winding down, which sends the constructor on to the data
// module's query and table. Otherwise the new connection only gets the same parameters as the data
// module's; it is not opened here.
std::unique_ptr<TfrmDashBoard::OwnData> TfrmDashBoard::ownDataWhileAnotherCloses()
{
    if (!TfrmDashBoard::anyClosing())
        return nullptr;
    auto own = std::make_unique<TfrmDashBoard::OwnData>();
    own->connection.setParams(MDServidor->SrvConnect1.params());
    return own;
}

TfrmDashBoard::TfrmDashBoard(QWidget *parent)
    : TfrmDashBoard(ownDataWhileAnotherCloses(), nullptr, nullptr, parent)
{}

TfrmDashBoard::TfrmDashBoard(SharedQuery &qry, MemTable &board, QWidget *parent)
    : TfrmDashBoard(nullptr, &qry, &board, parent)
{}

// The other constructors end up here. The board's own data wins, then the caller's, then the data
// module's. The initialisers test m_own and not own, which has already been moved from; this
// relies on m_own being declared before the two references.
TfrmDashBoard::TfrmDashBoard(std::unique_ptr<OwnData> own, SharedQuery *qry, MemTable *board,
                             QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
    , m_own(std::move(own))
    , m_qry(m_own ? m_own->query
            : qry ? *qry
                  : MDServidor->QryPulse)
    , m_board(m_own   ? m_own->table
              : board ? *board
                      : MDServidor->cdsDashBoard)
{
    const StallWatch::Activity opening("wall board: opening");
    setWindowTitle(QStringLiteral("DashBoard"));
    setFixedSize(Width, Height);
    move(0, 0);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    build();
    // The workers start when the board shows.
    m_pulse = new thPulse(*this, m_qry, m_board, this);
    // Must come before the worker starts, since the order is a plain member that its thread reads.
    // A text that names no order leaves the worker's default, Latest, in place.
    if (const auto order = BoardOrderFromText(vgMaquina.DashBoardOrdem))
        m_pulse->setOrder(*order);
    else
        qWarning("Zimbeta: Config.ini [DashBoard] Ordem=%s names no order of the board "
                 "(Recentes or Agora); the board keeps the latest first",
                 qUtf8Printable(vgMaquina.DashBoardOrdem));
    // These workers get no parent, so the destructor has to delete them itself.
    m_beep = new thBeep;
    m_gira = new thGira([this] { GiraCaption(); });
    // Each worker's end is queued to the user-interface thread, where releaseWhenStopped looks at
    // all three again. The order in which they end therefore does not matter.
    for (Worker *w : {static_cast<Worker *>(m_pulse), static_cast<Worker *>(m_beep),
                      static_cast<Worker *>(m_gira)})
        connect(w, &QThread::finished, this, &TfrmDashBoard::releaseWhenStopped,
                Qt::QueuedConnection);
    // Creation: the board starts empty and the program answers to its board's name.
    LimpaDashBoard();
    SetApplicationTitle(QStringLiteral("ZimDashboard"));
}

TfrmDashBoard::~TfrmDashBoard()
{
    // The workers paint into this window: they end before it goes.
    if (m_closing)
        --closingBoards;
    // All three are asked to stop before the first is deleted, so they wind down side by side
    // rather than one after another. The query, table and connection are let go only afterwards,
    // as the pulse worker uses them.
    stopWorkers();
    delete m_pulse; // ends the alerts worker too
    delete m_beep;
    delete m_gira;
    // What the board read goes with it: the open appointments of years of history make
    // a large table, and the memory they took goes back to the system.
    m_qry.close();
    m_board.emptyDataSet();
    m_qry.connection().close();
    // The program's board entries are another board's once a newer one is open.
    if (!frmDashBoard || frmDashBoard == this) {
        vgDashBoard = {};
        // Only a reload lowers this flag otherwise, and with the pulse worker gone none would
        // follow.
        vfSndAlerta = false;
    }
    ReleaseFreeMemory();
}

// Runs once, before the workers exist. Later siblings lie above earlier ones, so the blue columns
// must be created before the labels that stand on them. Each data label goes into m_tagged as well
// as its row list, because the clearing routines walk m_tagged alone.
void TfrmDashBoard::build()
{
    // Header strip: blue bold captions on light grey.
    auto *header = new GradientBand(QColor(0xF4, 0xF4, 0xF4), QColor(0xB8, 0xB8, 0xB8), this);
    header->setGeometry(0, HeaderTop, Width, HeaderHeight);
    int x = 0;
    for (const Column &c : Columns) {
        auto *caption =
            MakeLabel(QString::fromUtf8(c.caption), 24, QColor(0, 0, 0xC0), true, false, header);
        caption->setGeometry(x + 4, 0, c.width - 8, HeaderHeight);
        x += c.width;
    }
    Info_ZFlag = MakeLabel(QStringLiteral("Z"), 30, QColor(0, 0, 0xFF), true, false, header);
    Info_ZFlag->setObjectName(QStringLiteral("Info_ZFlag"));
    Info_ZFlag->setAlignment(Qt::AlignCenter);
    Info_ZFlag->setGeometry(Width - SymbolWidth, 0, SymbolWidth, HeaderHeight);

    // Board: ten rows over the gradient columns, a thin bar under rows 1 to 9.
    auto *columns = new BoardColumns(this);
    columns->setGeometry(0, BoardTop, Width - SymbolWidth, BoardRows * RowHeight);
    // Rows count from 1 in names and calls, but from 0 in the lists. Row 3 has its top at 44 + 2 *
    // 66 = 176, its first label is named InfoZB_Dia_03, and it is stored at index 2.
    for (int r = 1; r <= BoardRows; ++r) {
        QList<QLabel *> row;
        int left = 0;
        const int top = BoardTop + (r - 1) * RowHeight;
        for (const Column &c : Columns) {
            auto *l = new QLabel(this);
            l->setObjectName(QString::fromLatin1(c.name) + twoDigits(r));
            l->setFont(condensedBold(c.pixelSize));
            QPalette lp = l->palette();
            lp.setColor(QPalette::WindowText, RowText);
            l->setPalette(lp);
            // The label stops six pixels short of the row's height to leave room for the bar. In
            // row 1 it covers 44 to 103, the bar 105 to 108, and row 2 begins at 110.
            l->setGeometry(left + 1, top, c.width - 2, RowHeight - 6);
            l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            row << l;
            m_tagged << l;
            left += c.width;
        }
        m_rows << row;
        auto *symbol = new QLabel(this);
        symbol->setObjectName(QStringLiteral("InfoZB_W_") + twoDigits(r));
        symbol->setFont(QFont(QStringLiteral("Symbol"), 24));
        symbol->setGeometry(Width - SymbolWidth, top, SymbolWidth, RowHeight - 6);
        m_symbols << symbol;
        m_tagged << symbol;
        // The last row gets no bar, so m_bars is one shorter than m_rows and must be checked
        // separately.
        if (r < BoardRows) {
            auto *bar = new QProgressBar(this);
            bar->setObjectName(QStringLiteral("pb") + QString::number(r));
            bar->setRange(0, 100);
            bar->setValue(100);
            bar->setTextVisible(false);
            bar->setStyleSheet(QStringLiteral(
                "QProgressBar { border: 0; background: #001850; }"
                "QProgressBar::chunk { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, "
                "stop:0 #5FB0FF, stop:1 #0E75C9); }"));
            bar->setGeometry(0, top + RowHeight - 5, Width, 4);
            bar->hide();
            m_bars << bar;
        }
    }

    // The marquee between the board and the bottom areas.
    auto *strip = new GradientBand(QColor(0x40, 0x40, 0x40), Qt::black, this);
    strip->setGeometry(0, MarqueeTop, Width, MarqueeHeight);
    letreiro = new QLabel(strip);
    letreiro->setObjectName(QStringLiteral("letreiro"));
    QFont mf;
    mf.setFamilies({QStringLiteral("Century Gothic"), QStringLiteral("URW Gothic"),
                    QStringLiteral("TeX Gyre Adventor"), QStringLiteral("DejaVu Sans")});
    mf.setItalic(true);
    mf.setPixelSize(27);
    letreiro->setFont(mf);
    QPalette mp = letreiro->palette();
    mp.setColor(QPalette::WindowText, Qt::white);
    letreiro->setPalette(mp);
    letreiro->setGeometry(0, 0, Width, MarqueeHeight);
    // Shown until the marquee worker makes its first turn.
    letreiro->setText(m_marquee.unrotated());

    // Bottom left: the pending area, yellow, with a red stripe towards the visits.
    const int bottomHeight = Height - BottomTop;
    auto *pending = panel(this, QRect(0, BottomTop, Split, bottomHeight), QColor(255, 255, 0));
    panel(this, QRect(Split, BottomTop, StripeWidth, bottomHeight), QColor(255, 0, 0));
    auto *visits = panel(
        this, QRect(Split + StripeWidth, BottomTop, Width - Split - StripeWidth, bottomHeight),
        QColor(0, 255, 0));

    // Builds one bottom area and returns its labels as [row][column]. The loop goes column by
    // column, yet each label is appended to its own row, so every row still ends up in column
    // order. heads and names are matched by index and must have the same length.
    auto area = [this](QWidget *host, const QList<QPair<const char *, int>> &heads,
                       const QList<const char *> &names, bool italic) {
        QList<QList<QLabel *>> rows(InVisitRows);
        int left = 0;
        for (qsizetype c = 0; c < heads.size(); ++c) {
            auto *caption =
                MakeLabel(QString::fromUtf8(heads.at(c).first), 26, Qt::black, true, false, host);
            caption->setGeometry(left, 0, heads.at(c).second, BottomHeaderHeight);
            for (int r = 1; r <= InVisitRows; ++r) {
                auto *l = MakeLabel(QString(), 34, Qt::black, true, italic, host);
                l->setObjectName(QString::fromLatin1(names.at(c)) + twoDigits(r));
                l->setGeometry(left, BottomHeaderHeight + (r - 1) * BottomRowHeight,
                               heads.at(c).second, BottomRowHeight - 4);
                rows[r - 1] << l;
                m_tagged << l;
            }
            left += heads.at(c).second;
        }
        return rows;
    };
    m_pending = area(pending, {{" De", 220}, {"Para", 220}, {"Pendência", Split - 440}},
                     {"InfoPen_De_", "InfoPen_Para_", "InfoPen_Pendencia_"}, false);
    // 1920 - 955 - 10 = 955, which leaves 955 - 280 - 170 = 505 pixels for the middle column.
    const int vw = Width - Split - StripeWidth;
    m_inVisit =
        area(visits, {{" Pessoa", 280}, {"Cliente / Local", vw - 280 - 170}, {" Tempo", 170}},
             {"InfoOut_Hab_", "InfoOut_Local_", "InfoOut_Tempo_"}, true);

    for (QLabel *l : m_tagged)
        l->setProperty("tag", 1);
}

// Clears texts only; backgrounds and row bars stay as they are, unlike in LimpaLabels.
void TfrmDashBoard::LimpaDashBoard()
{
    for (QLabel *l : m_tagged)
        l->clear();
}

void TfrmDashBoard::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    FormActivate();
    // A window can be shown more than once. The placement is worked out each time, but the workers
    // are started only the first time.
    if (m_started)
        return;
    m_started = true;
    for (Worker *w : {static_cast<Worker *>(m_pulse), static_cast<Worker *>(m_beep),
                      static_cast<Worker *>(m_gira)})
        w->start(QThread::LowPriority);
}

void TfrmDashBoard::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The event comes both when the window gains and when it loses activation; only the gain
    // places the board again.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

// The target is worked out from the monitors present now and the board's current position. Without
// a result the board stays where it is.
void TfrmDashBoard::FormActivate()
{
    if (const auto p = DashboardPlacement(MonitorGeometries(), pos()))
        move(*p);
}

void TfrmDashBoard::contextMenuEvent(QContextMenuEvent *event)
{
    // The menu belongs to someone else; the QPointer is null if it was never set or has been
    // deleted, and the click then does nothing.
    if (m_menu)
        m_menu->popup(event->globalPos());
}

// Only asks and returns at once. It runs on closing and again in the destructor, so a repeated
// call must do no harm.
void TfrmDashBoard::stopWorkers()
{
    if (m_pulse)
        m_pulse->requestStopNow();
    if (m_beep)
        m_beep->requestStop();
    if (m_gira)
        m_gira->requestStop();
}

void TfrmDashBoard::closeEvent(QCloseEvent *event)
{
    // The workers paint into the board, so it is released only once they have ended.
    // Meanwhile it is out of sight and no longer counts as the program's dashboard.
    event->accept();
    // A second close event must not count the same board twice, as the destructor takes off only
    // one.
    if (!m_closing)
        ++closingBoards;
    m_closing = true;
    setWindowTitle(QString());
    stopWorkers();
    // Needed for a board whose workers are not running, for instance one that was never shown: no
    // finished signal would come to release it. m_closing has to be set by now, or the call would
    // return without effect.
    releaseWhenStopped();
}

void TfrmDashBoard::releaseWhenStopped()
{
    if (!m_closing)
        return;
    for (Worker *w : {static_cast<Worker *>(m_pulse), static_cast<Worker *>(m_beep),
                      static_cast<Worker *>(m_gira)})
        if (w && w->isRunning())
            return; // its end calls back here
    // Deferred, because this may run inside closeEvent, which still uses the window. Several
    // queued finished signals may each get this far; repeated calls still delete the board only
    // once.
    deleteLater();
}

void TfrmDashBoard::GiraCaption()
{
    // Once this is set the strip stops turning: its worker is asked to end and the text stays as
    // it was.
    if (vgSair) {
        if (m_gira)
            m_gira->requestStop();
        return;
    }
    letreiro->setText(m_marquee.step(CurrentDateTime().time()));
}

void TfrmDashBoard::setFlagColour(const QColor &colour)
{
    QPalette p = Info_ZFlag->palette();
    p.setColor(QPalette::WindowText, colour);
    Info_ZFlag->setPalette(p);
    // Paints at once. With update() two quick colour changes could merge into one paint and the
    // first would never be seen.
    Info_ZFlag->repaint();
}

void TfrmDashBoard::Flag()
{
    setFlagColour(QColor(0x00, 0x00, 0xFF));
}

void TfrmDashBoard::PulseFlag2()
{
    setFlagColour(QColor(0xFF, 0xFF, 0x00));
}

void TfrmDashBoard::PulseFlag()
{
    setFlagColour(QColor(0x00, 0xFF, 0x00));
}

// Covers the visit and pending labels as well as the board rows. The bars stay hidden until
// showBoardRow fills their row again, so empty rows show none.
void TfrmDashBoard::LimpaLabels()
{
    for (QLabel *l : m_tagged) {
        l->clear();
        setTransparent(l, true);
    }
    for (QProgressBar *b : m_bars)
        b->hide();
}

void TfrmDashBoard::showBoardRow(int row, const BoardRowTexts &t)
{
    if (row < 1 || row > m_rows.size())
        return;
    const QList<QLabel *> &l = m_rows.at(row - 1);
    // Same order as Columns, seven texts for seven labels.
    const QString texts[] = {t.dia, t.hora, t.cli, t.desc, t.hab, t.tipo, t.st};
    // A long name is cut short with "…" rather than run into the next column.
    for (int c = 0; c < 7; ++c)
        SetElidedText(l.at(c), texts[c]);
    // Row 10 passes the check above but has no bar, so it is left out here.
    if (row <= m_bars.size())
        m_bars.at(row - 1)->show();
}

void TfrmDashBoard::showInVisitRow(int row, const InVisitTexts &t)
{
    if (row < 1 || row > m_inVisit.size())
        return;
    const QList<QLabel *> &l = m_inVisit.at(row - 1);
    SetElidedText(l.at(0), t.hab);
    SetElidedText(l.at(1), t.local);
    SetElidedText(l.at(2), t.tempo);
}

// Resets only the backgrounds; the texts remain, so this can run between reloads without emptying
// the board.
void TfrmDashBoard::LimpaPisca()
{
    for (QLabel *l : m_tagged)
        setTransparent(l, true);
}

// Sets the colours on every call, but the background colour is seen only while a label is opaque.
// The symbol label is not in m_rows and so does not blink.
void TfrmDashBoard::FlagRed(int row, unsigned fontColour, unsigned backColour, bool blink)
{
    if (row < 1 || row > m_rows.size())
        return;
    for (QLabel *l : m_rows.at(row - 1)) {
        QPalette p = l->palette();
        p.setColor(QPalette::Window, QColor::fromRgb(backColour));
        p.setColor(QPalette::WindowText, QColor::fromRgb(fontColour));
        l->setPalette(p);
        // Switches the state: an opaque label has the flag set, so true is passed and it turns
        // transparent; the next call finds it unset and makes it opaque again. The blink rate is
        // thus the rate of the calls.
        if (blink)
            setTransparent(l, l->autoFillBackground());
    }
}
