/*
 * Draws a week as one row per user and seven day columns, and turns keys and mouse into a
 * selection or into signals asking to open, create or move an appointment; it changes no
 * appointment itself. setContent brings the rows, relayout turns them into row tops, and painting,
 * hit testing and scrolling all work from those tops together with dayLeft and shownRange, so what
 * is drawn and what is clicked agree. The selection is a position in the current content plus the
 * appointment's number, which lets it be found again when new content arrives. Row numbers in the
 * signals refer to the content held at that moment.
 */
#include "WeekBoardView.h"

#include "widgets/uWidgets.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStaticText>
#include <QTimer>
#include <QToolTip>

#include <algorithm>

namespace {

// A cell from top to bottom: the scale at 4 to 10, the cards from 13 (4 + 6 + 3), then the pad.
// relayout, cardRect, hitTest and paintCell share these values, so a height changed in just one of
// them would put clicks on the wrong card.
constexpr int ScaleTop = 4;
constexpr int ScaleHeight = 6;
constexpr int CardsTop = ScaleTop + ScaleHeight + 3;
constexpr int RowBottomPad = 4;
// The weekend's columns, against a weekday's.
constexpr double WeekendShare = 0.55;

const QColor selectedColour(0x0E, 0x50, 0xB1);
const QColor lateColour(0xC0, 0x00, 0x00);
const QColor gridLine(0xC8, 0xD3, 0xDE);

// The colours of the appointment panel's totals for each state.
QColor stateColour(QChar st)
{
    // State 3 shares the colour of late cards. A code not listed, a blank included, falls to the
    // default blue.
    switch (st.unicode()) {
    case u'1':
        return QColor(0x71, 0x93, 0x82);
    case u'2':
        return QColor(0x2B, 0x8A, 0x9B);
    case u'3':
        return lateColour;
    case u'4':
        return QColor(0x73, 0x86, 0x95);
    case u'5':
        return QColor(0x8E, 0x74, 0x98);
    default:
        return QColor(0x32, 0x8A, 0xBE);
    }
}

// Mixes a colour towards white: 0 leaves it as it is, 1 gives white. With 0.78 a red part of 192
// becomes 192 + 63 * 0.78 = 241, the fraction cut off.
QColor tint(const QColor &c, double amount)
{
    return QColor(int(c.red() + (255 - c.red()) * amount),
                  int(c.green() + (255 - c.green()) * amount),
                  int(c.blue() + (255 - c.blue()) * amount));
}

// The type's short tag, from the type list ("1 - Instalação" gives "IN").
QString typeTag(QChar tipo)
{
    static const QString tags[] = {QStringLiteral("OU"), QStringLiteral("IN"),
                                   QStringLiteral("AT"), QStringLiteral("TR"),
                                   QStringLiteral("RE"), QStringLiteral("CO")};
    // digitValue gives -1 for a blank or a letter, so those and the digits 6 to 9 get an empty
    // tag. paintCell repeats the 0 to 5 range to leave out the tag's space altogether.
    const int t = tipo.digitValue();
    return t >= 0 && t < 6 ? tags[t] : QString();
}

// Gives "09:00–10:30 Client · Description". Only a planned end is written; the assumed one from
// shownEnd appears on the scale but not as text. The cards, the drag image, the tooltip and the
// overflow menu all use this line.
QString cardText(const WeekCard &c)
{
    QString t = c.start.toString(QStringLiteral("HH:mm"));
    if (c.end.isValid())
        t += u'\x2013' + c.end.toString(QStringLiteral("HH:mm"));
    t += u' ' + c.client;
    if (!c.description.isEmpty())
        t += QStringLiteral(" \x00B7 ") + c.description;
    return t;
}

// An empty row still gets the height of one card, which leaves room to click and drop in it; a
// crowded one stops growing at MaxCardLines.
int linesOf(int cards)
{
    return qBound(1, cards, WeekBoardView::MaxCardLines);
}

} // namespace

WeekBoardView::WeekBoardView(QWidget *parent)
    : QAbstractScrollArea(parent)
    , m_blink(new QTimer(this))
{
    setFocusPolicy(Qt::StrongFocus);
    // dayLeft fits the seven columns to the viewport's width, so there is nothing to scroll
    // sideways.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setMouseTracking(true);
    // Qt no longer clears the background before painting, so paintEvent has to cover the whole
    // viewport itself.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    QFont f = font();
    f.setPixelSize(11);
    setFont(f);
    m_boldFont = f;
    m_boldFont.setBold(true);
    m_strikeFont = f;
    m_strikeFont.setStrikeOut(true);
    m_tagFont = f;
    m_tagFont.setPixelSize(9);
    m_tagFont.setBold(true);

    m_now = QDateTime::currentDateTime();
    // The local clock reading is relabelled as UTC, not converted: 10:30 here stays 10:30.
    // paintCell builds the day's start and midday in UTC, and secsTo between differing time specs
    // would shift the marks by the local offset.
    m_now = QDateTime(m_now.date(), m_now.time(), Qt::UTC);
    // Late cards blink as on the wall board.
    m_blink->setInterval(600);
    // Only the phase is flipped here; setContent starts and stops the timer.
    connect(m_blink, &QTimer::timeout, this, [this] {
        m_blinkOn = !m_blinkOn;
        viewport()->update();
    });
}

const QPixmap &WeekBoardView::tagPixmap(int tag, QChar st, bool selected, const QSize &size) const
{
    // Drawn once for each type, state and selection: a board has thousands of them.
    const int key = (tag * 16 + st.unicode() % 16) * 2 + (selected ? 1 : 0);
    // A new key yields a null pixmap whose size differs from the one asked for, so the first use
    // and a change of size both lead to drawing. Tag 2 in state '3', selected, has the key (2 * 16
    // + 3) * 2 + 1 = 71. A blank state shares its key with '0', and both have the default colour.
    QPixmap &pm = m_tagPixmaps[key];
    if (pm.size() != size) {
        pm = QPixmap(size);
        pm.fill(selected ? tint(selectedColour, 0.25) : tint(stateColour(st), 0.45));
        QPainter p(&pm);
        p.setFont(m_tagFont);
        p.setPen(selected ? QColor(Qt::white) : QColor(0x20, 0x30, 0x50));
        p.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, typeTag(QChar(u'0' + tag)));
    }
    return pm;
}

const QStaticText &WeekBoardView::labelFor(const WeekCard &c, int width, const QFont &f) const
{
    // Each card's line is laid out once for the width of its column, and again only when
    // what it says or that width changes: a drag repaints the board many times a second,
    // and a read after a change elsewhere brings back mostly the same cards.
    Label &l = m_labels[c.id];
    // The font is not compared because paintCell chooses it from the state alone, so a change of
    // st covers it. If a font ever depends on something else, that must be compared here too.
    if (l.width != width || l.st != c.st || l.start != c.start || l.end != c.end ||
        l.client != c.client || l.description != c.description) {
        QString text = cardText(c);
        if (c.inVisit())
            text = QStringLiteral("\x25B6 ") + text;
        else if (c.st == u'2')
            text = QStringLiteral("\x2713 ") + text;
        l.text = QStaticText(QFontMetrics(f).elidedText(text, Qt::ElideRight, width));
        // Plain text keeps a client name or description with angle brackets from being read as
        // rich text. The format is set before prepare so that the prepared layout is the one
        // drawn.
        l.text.setTextFormat(Qt::PlainText);
        l.text.prepare(QTransform(), f);
        l.width = width;
        l.st = c.st;
        l.start = c.start;
        l.end = c.end;
        l.client = c.client;
        l.description = c.description;
    }
    return l.text;
}

void WeekBoardView::setNow(const QDateTime &now)
{
    // Relabelled as UTC as in the constructor. setContent judges lateness by this time when it
    // decides whether the blink timer runs, so a new time belongs before new content.
    m_now = QDateTime(now.date(), now.time(), Qt::UTC);
    viewport()->update();
}

void WeekBoardView::setContent(WeekBoardContent content)
{
    // The selected number and user are read before the content is replaced, because the row and
    // index in m_sel mean nothing in the new rows.
    const int keepId = m_selectedId;
    const Selection keep = m_sel;
    const int keepUser =
        keep.row >= 0 && keep.row < m_content.rows.size() ? m_content.rows.at(keep.row).user : 0;
    // Pointers and references to cards taken from the old content, such as the result of
    // selectedCard, are no longer valid from here on.
    m_content = std::move(content);
    // The lines of cards no longer on the board go; the others stay laid out.
    if (m_labels.size() > 4 * qMax(1, m_content.cards) + 1024)
        m_labels.clear();
    // The row tops must match the new rows before the repaint and before a selectionChanged
    // handler asks for a rectangle.
    relayout();
    // The same appointment where it is now; else the same person's same cell.
    Selection next;
    // First choice: the same appointment, even if it is now on another day or with another user.
    if (keepId) {
        const WeekBoardContent::Place at = m_content.find(keepId);
        if (at.row >= 0)
            next = {at.row, at.day, at.index};
    }
    // Second choice: the same user's cell on the same day, with index -1 for the cell itself
    // rather than one of its cards.
    if (next.row < 0 && keepUser) {
        const int row = m_content.rowOf(keepUser);
        if (row >= 0)
            next = {row, keep.day, -1};
    }
    // Last choice: the nearest row that exists. With row 9 selected and four rows left this gives
    // row 3; with nothing selected before, row 0 on Monday.
    if (next.row < 0 && !m_content.rows.isEmpty())
        next = {qBound(0, keep.row, int(m_content.rows.size()) - 1), qMax(0, keep.day), -1};
    m_sel = next;
    // Becomes 0 when a cell rather than a card ends up selected, so the next content does not look
    // for an appointment that has gone.
    m_selectedId = selectedCard() ? selectedCard()->id : 0;
    bool anyLate = false;
    for (const WeekRow &r : m_content.rows)
        for (const auto &cell : r.days)
            for (const WeekCard &c : cell)
                anyLate = anyLate || c.late(m_now);
    // Without a late card the timer stays off and the board is not repainted for nothing. Cards
    // folded under the "+N" line count as well.
    if (anyLate)
        m_blink->start();
    else
        m_blink->stop();
    viewport()->update();
    // Sent even when the position is unchanged, since the card at that position may hold new data.
    emit selectionChanged();
}

// Fills m_rowTop with one entry more than there are rows, the last being the total height. Rows 50
// and 80 high give 0, 50, 130, so row r runs from entry r up to entry r + 1 without a special case
// for the last.
void WeekBoardView::relayout()
{
    m_rowTop.clear();
    int y = 0;
    for (const WeekRow &r : m_content.rows) {
        m_rowTop << y;
        // The fullest day decides the height of the whole row.
        int most = 0;
        for (const auto &cell : r.days)
            most = qMax(most, int(cell.size()));
        y += CardsTop + linesOf(most) * CardHeight + RowBottomPad;
    }
    m_rowTop << y;
    // The header does not scroll, so the page is the viewport less the header. setRange also pulls
    // the scroll position back when the content became shorter.
    const int page = qMax(0, viewport()->height() - HeaderHeight);
    verticalScrollBar()->setRange(0, qMax(0, y - page));
    verticalScrollBar()->setPageStep(page);
    verticalScrollBar()->setSingleStep(CardHeight * 2);
}

int WeekBoardView::contentHeight() const
{
    return m_rowTop.isEmpty() ? 0 : m_rowTop.last();
}

void WeekBoardView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The column widths follow the viewport, so the lines were cut for widths that no longer
    // apply.
    m_labels.clear();
    relayout();
}

void WeekBoardView::scrollContentsBy(int, int)
{
    // The header must stay in place, so everything is repainted from the scroll bar's value
    // instead of shifting pixels.
    viewport()->update();
}

int WeekBoardView::dayWidth(int day, int width) const
{
    // Taken as the difference of two rounded edges, so neighbouring columns meet without a gap or
    // an overlap.
    return dayLeft(day + 1, width) - dayLeft(day, width);
}

// Day 7 is valid and gives the right edge of Sunday. With 610 pixels beside the names a weekday is
// 610 / 6.1 = 100 wide: Saturday starts at 500, Sunday at 555 and the edge is at 610.
int WeekBoardView::dayLeft(int day, int width) const
{
    const double room = qMax(0, width - NameWidth);
    const double unit = room / (5 + 2 * WeekendShare);
    const double x = day <= 5 ? day * unit : 5 * unit + (day - 5) * unit * WeekendShare;
    return NameWidth + int(x + 0.5);
}

int WeekBoardView::rowAt(int contentY) const
{
    if (m_rowTop.size() < 2 || contentY < 0 || contentY >= m_rowTop.last())
        return -1;
    // Finds the first top beyond the position and steps back one. With tops 0, 50, 130, position
    // 49 gives row 0 and position 50 gives row 1. The check above keeps the total height from
    // being taken for a row.
    const auto it = std::upper_bound(m_rowTop.begin(), m_rowTop.end(), contentY);
    return int(it - m_rowTop.begin()) - 1;
}

// Gives the first card drawn in a cell and how many are drawn. paintCell, cardRect and hitTest
// must all go through it, because the range moves with the selection.
std::pair<int, int> WeekBoardView::shownRange(int row, int day) const
{
    const int n = int(m_content.rows.at(row).days.at(day).size());
    if (n <= MaxCardLines)
        return {0, n};
    // One line is given up for "+N". Were MaxCardLines 4, a cell of six would show three;
    // selecting index 4 makes first 4 - 3 + 1 = 2, so cards 2 to 4 are drawn and the selected one
    // is the last of them.
    const int shown = MaxCardLines - 1;
    int first = 0;
    if (m_sel.row == row && m_sel.day == day && m_sel.index >= shown)
        first = m_sel.index - shown + 1;
    return {first, shown};
}

// In viewport coordinates, with scrolling taken off; a cell scrolled away gets a rectangle outside
// the visible area, and one outside the grid an empty rectangle.
QRect WeekBoardView::cellRect(int row, int day) const
{
    if (row < 0 || row >= m_content.rows.size() || day < 0 || day > 6)
        return {};
    const int w = viewport()->width();
    const int top = HeaderHeight + m_rowTop.at(row) - verticalScrollBar()->value();
    return QRect(dayLeft(day, w), top, dayWidth(day, w), m_rowTop.at(row + 1) - m_rowTop.at(row));
}

QRect WeekBoardView::cardRect(int row, int day, int index) const
{
    const QRect cell = cellRect(row, day);
    if (cell.isEmpty())
        return {};
    // A card folded under "+N" has no place on the board and gets an empty rectangle.
    const auto [first, shown] = shownRange(row, day);
    if (index < first || index >= first + shown)
        return {};
    return QRect(cell.left() + 3, cell.top() + CardsTop + (index - first) * CardHeight,
                 cell.width() - 6, CardHeight - 2);
}

// The index tells what was hit: 0 or more is the card's place in the full cell, not its visible
// line; -1 is the cell outside its cards; -2 is the "+N" line. Callers test for a negative row to
// learn that no cell was hit.
WeekBoardView::Selection WeekBoardView::hitTest(const QPoint &p) const
{
    if (p.y() < HeaderHeight || p.x() < NameWidth)
        return {};
    const int row = rowAt(p.y() - HeaderHeight + verticalScrollBar()->value());
    if (row < 0)
        return {};
    const int w = viewport()->width();
    int day = -1;
    for (int d = 0; d < 7; ++d)
        if (p.x() >= dayLeft(d, w) && p.x() < dayLeft(d + 1, w))
            day = d;
    if (day < 0)
        return {};
    const QRect cell = cellRect(row, day);
    const auto [first, shown] = shownRange(row, day);
    const int line = (p.y() - cell.top() - CardsTop);
    // Tested before dividing, since a small negative value divided by CardHeight would round to 0
    // and make a click on the scale hit the first card.
    if (line >= 0) {
        const int i = line / CardHeight;
        if (i < shown)
            return {row, day, first + i};
        if (i == shown && int(m_content.rows.at(row).days.at(day).size()) > shown)
            return {row, day, -2}; // the "+N" line
    }
    return {row, day, -1};
}

// Null when a cell rather than a card is selected, or the position is outside the content. The
// pointer leads into m_content and must not be kept past the next setContent.
const WeekCard *WeekBoardView::selectedCard() const
{
    if (m_sel.row < 0 || m_sel.row >= m_content.rows.size() || m_sel.day < 0 || m_sel.index < 0)
        return nullptr;
    const QList<WeekCard> &cell = m_content.rows.at(m_sel.row).days.at(m_sel.day);
    return m_sel.index < cell.size() ? &cell.at(m_sel.index) : nullptr;
}

void WeekBoardView::select(const Selection &sel)
{
    if (sel.row < 0 || sel.row >= m_content.rows.size() || sel.day < 0 || sel.day > 6)
        return;
    m_sel = sel;
    // The "+N" marker from hitTest is not a selectable place and becomes the cell itself.
    if (m_sel.index < -1)
        m_sel.index = -1;
    m_selectedId = selectedCard() ? selectedCard()->id : 0;
    ensureSelectionVisible();
    viewport()->update();
    emit selectionChanged();
}

void WeekBoardView::selectCard(int id)
{
    const WeekBoardContent::Place at = m_content.find(id);
    if (at.row >= 0)
        select({at.row, at.day, at.index});
}

// Scrolls no further than needed. With row 1 between 50 and 130, a page of 100 and the scroll at
// 0, the new value is 130 - 100 = 30.
void WeekBoardView::ensureSelectionVisible()
{
    if (m_sel.row < 0)
        return;
    const int top = m_rowTop.at(m_sel.row);
    const int bottom = m_rowTop.at(m_sel.row + 1);
    const int page = viewport()->height() - HeaderHeight;
    QScrollBar *bar = verticalScrollBar();
    if (top < bar->value())
        bar->setValue(top);
    else if (bottom > bar->value() + page)
        bar->setValue(bottom - page);
}

// Works on a copy of the selection and hands it to select at the end, so the scrolling, the
// repaint and the signal happen once per key.
void WeekBoardView::moveSelection(int dRow, int dDay, int dIndex)
{
    if (m_content.rows.isEmpty())
        return;
    Selection s = m_sel;
    if (s.row < 0)
        s = {0, 0, -1};
    const WeekCard *from = selectedCard();
    if (dDay) {
        s.day = qBound(0, s.day + dDay, 6);
        const QList<WeekCard> &cell = m_content.rows.at(s.row).days.at(s.day);
        s.index = cell.isEmpty() ? -1 : 0;
        // The card nearest in the time of day to the one left.
        if (from && !cell.isEmpty()) {
            // Leaving a 14:00 card for a day with cards at 09:00, 13:00 and 16:00 selects 13:00.
            // On a tie the earlier card stays, because the comparison is strict.
            const int t = from->start.time().msecsSinceStartOfDay();
            int best = 0;
            for (int i = 1; i < cell.size(); ++i)
                if (qAbs(cell.at(i).start.time().msecsSinceStartOfDay() - t) <
                    qAbs(cell.at(best).start.time().msecsSinceStartOfDay() - t))
                    best = i;
            s.index = best;
        }
    }
    if (dIndex) {
        const int n = int(m_content.rows.at(s.row).days.at(s.day).size());
        // From the cell itself (index -1), down leads to 0, its first card if it has one. A step
        // past either end goes on to the neighbouring row on the same day; at the first or last
        // row nothing moves.
        const int next = s.index + dIndex;
        if (next >= 0 && next < n) {
            s.index = next;
        } else if (dIndex < 0 && s.row > 0) {
            --s.row;
            // Going up enters at the last card; for an empty cell 0 - 1 gives -1, the cell itself.
            s.index = int(m_content.rows.at(s.row).days.at(s.day).size()) - 1;
        } else if (dIndex > 0 && s.row + 1 < m_content.rows.size()) {
            ++s.row;
            s.index = m_content.rows.at(s.row).days.at(s.day).isEmpty() ? -1 : 0;
        }
    }
    if (dRow)
        s.row = qBound(0, s.row + dRow, int(m_content.rows.size()) - 1);
    select(s);
}

// Only asks for the move: the card stays where it is drawn until setContent brings changed
// content. A row off the board is ignored, while a day before Monday or after Sunday is passed on,
// so a card can leave the shown week.
void WeekBoardView::requestMove(int dRow, int dDay, int dMinutes)
{
    const WeekCard *c = selectedCard();
    if (!c)
        return;
    const int row = m_sel.row + dRow;
    if (row < 0 || row >= m_content.rows.size())
        return;
    emit moveRequested(c->id, row, c->start.addDays(dDay).addSecs(qint64(dMinutes) * 60));
}

void WeekBoardView::keyPressEvent(QKeyEvent *e)
{
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    const bool alt = e->modifiers() & Qt::AltModifier;
    switch (e->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const int d = e->key() == Qt::Key_Left ? -1 : 1;
        if (ctrl)
            requestMove(0, d, 0);
        else
            moveSelection(0, d, 0);
        return;
    }
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const int d = e->key() == Qt::Key_Up ? -1 : 1;
        // Must come before the test for Ctrl alone, which would otherwise take this combination
        // and change the user instead of the time by 30 minutes.
        if (ctrl && alt)
            requestMove(0, 0, d * 30);
        else if (ctrl)
            requestMove(d, 0, 0);
        else
            moveSelection(0, 0, d);
        return;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (const WeekCard *c = selectedCard())
            emit openRequested(c->id);
        return;
    case Qt::Key_Insert:
        if (m_sel.row >= 0)
            emit newRequested(m_sel.row, m_sel.day);
        return;
    case Qt::Key_Escape:
        // Clearing m_pressSel as well as m_dragging keeps the button still held down from starting
        // the drag again, and its release from dropping. Without a drag, Escape is passed on to
        // the window.
        if (m_dragging) {
            m_dragging = false;
            m_pressSel = {};
            viewport()->update();
            return;
        }
        break;
    default:
        break;
    }
    // Week keys and the window's commands go to the window.
    e->ignore();
}

void WeekBoardView::mousePressEvent(QMouseEvent *e)
{
    setFocus();
    if (e->button() != Qt::LeftButton)
        return;
    const Selection hit = hitTest(e->position().toPoint());
    if (hit.row < 0)
        return;
    // Returns before m_pressSel is set, so the "+N" line cannot be dragged.
    if (hit.index == -2) {
        select({hit.row, hit.day, -1});
        showOverflow(hit.row, hit.day, e->globalPosition().toPoint());
        return;
    }
    select(hit);
    m_pressPos = e->position().toPoint();
    // Only a card can start a drag; a press on the free part of a cell just selects it.
    m_pressSel = hit.index >= 0 ? hit : Selection{};
}

void WeekBoardView::mouseMoveEvent(QMouseEvent *e)
{
    const QPoint pos = e->position().toPoint();
    if (!(e->buttons() & Qt::LeftButton) || m_pressSel.row < 0)
        return;
    // The distance counts only until the drag begins, so returning close to the starting point
    // does not end it.
    if (!m_dragging && (pos - m_pressPos).manhattanLength() < QApplication::startDragDistance())
        return;
    m_dragging = true;
    m_dragPos = pos;
    // Near the top or the bottom the rows scroll under the card.
    if (pos.y() < HeaderHeight + 16)
        verticalScrollBar()->setValue(verticalScrollBar()->value() - CardHeight);
    else if (pos.y() > viewport()->height() - 16)
        verticalScrollBar()->setValue(verticalScrollBar()->value() + CardHeight);
    // Looked up after the scrolling above, which may have put another row under the pointer. The
    // target is the whole cell, as a drop changes day and user but not the time.
    const Selection hit = hitTest(pos);
    m_dropTarget = hit.row >= 0 ? Selection{hit.row, hit.day, -1} : Selection{};
    viewport()->update();
}

void WeekBoardView::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return;
    // The drag is copied and cleared before the signal goes out, so a handler that repaints or
    // replaces the content finds no drag in progress.
    const Selection from = m_pressSel;
    const bool dragged = m_dragging;
    m_dragging = false;
    m_pressSel = {};
    viewport()->update();
    if (!dragged || from.row < 0)
        return;
    const Selection to = hitTest(e->position().toPoint());
    // Letting go over the header, the names or the starting cell changes nothing.
    if (to.row < 0 || (to.row == from.row && to.day == from.day))
        return;
    const WeekCard &c = m_content.rows.at(from.row).days.at(from.day).at(from.index);
    // The time of day is kept: Tuesday (1) to Friday (4) adds three days to the start.
    emit moveRequested(c.id, to.row, c.start.addDays(to.day - from.day));
}

void WeekBoardView::mouseDoubleClickEvent(QMouseEvent *e)
{
    const Selection hit = hitTest(e->position().toPoint());
    if (hit.row < 0 || hit.index == -2)
        return;
    if (hit.index >= 0)
        emit openRequested(m_content.rows.at(hit.row).days.at(hit.day).at(hit.index).id);
    else
        emit newRequested(hit.row, hit.day);
}

bool WeekBoardView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *he = static_cast<QHelpEvent *>(event);
        const Selection hit = hitTest(he->pos());
        if (hit.row < 0) {
            QToolTip::hideText();
            return true;
        }
        const QList<WeekCard> &cell = m_content.rows.at(hit.row).days.at(hit.day);
        QStringList lines;
        if (hit.index >= 0) {
            const WeekCard &c = cell.at(hit.index);
            lines << QStringLiteral("Agendamento %1").arg(c.id) << cardText(c);
        } else if (hit.index == -2) {
            // The "+N" line lists the whole cell, the visible cards included.
            for (const WeekCard &c : cell)
                lines << cardText(c);
        }
        if (lines.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(he->globalPos(), lines.join(u'\n'), viewport());
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void WeekBoardView::showOverflow(int row, int day, const QPoint &globalPos)
{
    QMenu menu(this);
    for (const WeekCard &c : m_content.rows.at(row).days.at(day)) {
        QAction *a = menu.addAction(cardText(c));
        // The number is captured rather than the card, because exec runs an event loop in which
        // new content may arrive and destroy the card. selectCard looks the number up again and
        // does nothing if it has gone.
        const int id = c.id;
        connect(a, &QAction::triggered, this, [this, id] {
            selectCard(id);
            emit openRequested(id);
        });
    }
    menu.exec(globalPos);
}

void WeekBoardView::paintEvent(QPaintEvent *)
{
    QPainter p(viewport());
    const int w = viewport()->width();
    const int h = viewport()->height();
    p.fillRect(QRect(0, 0, w, h), Qt::white);
    const int scroll = verticalScrollBar()->value();
    p.save();
    // Keeps partly scrolled rows from painting over the header.
    p.setClipRect(QRect(0, HeaderHeight, w, h - HeaderHeight));
    // The visible band is passed in content coordinates, and the offset turns them into the
    // painter's: at scroll 50, a row top of 130 is drawn at HeaderHeight + 80.
    paintRows(p, scroll, scroll + h - HeaderHeight, HeaderHeight - scroll, w);
    p.restore();
    paintHeader(p, w);
    if (m_dragging && m_pressSel.row >= 0) {
        const WeekCard &c =
            m_content.rows.at(m_pressSel.row).days.at(m_pressSel.day).at(m_pressSel.index);
        const QRect ghost(m_dragPos + QPoint(8, 4), QSize(dayWidth(m_pressSel.day, w), CardHeight));
        p.setOpacity(0.85);
        p.fillRect(ghost, selectedColour);
        p.setPen(Qt::white);
        p.drawText(ghost.adjusted(4, 0, -2, 0), Qt::AlignVCenter | Qt::TextSingleLine, cardText(c));
        p.setOpacity(1);
    }
}

// Paints all rows at the given width, whatever the scroll position; the height used is
// HeaderHeight plus contentHeight(). Crowded cells keep their "+N" line, and a width other than
// the viewport's makes labelFor lay the lines out again.
void WeekBoardView::paintWhole(QPainter &p, int width)
{
    paintHeader(p, width);
    p.save();
    paintRows(p, 0, contentHeight(), HeaderHeight, width);
    p.restore();
}

void WeekBoardView::paintHeader(QPainter &p, int w)
{
    const QRect band(0, 0, w, HeaderHeight);
    QLinearGradient g(0, 0, 0, HeaderHeight);
    g.setColorAt(0, Colors::bandTop);
    g.setColorAt(1, Colors::bandBottom);
    p.fillRect(band, g);
    QFont f = font();
    f.setPixelSize(13);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(8, 0, NameWidth - 8, HeaderHeight), Qt::AlignVCenter,
               QStringLiteral("Equipe"));
    const QDate today = m_now.date();
    for (int d = 0; d < 7; ++d) {
        const QDate day = m_content.monday.addDays(d);
        const QRect r(dayLeft(d, w), 0, dayWidth(d, w), HeaderHeight);
        if (day == today)
            p.fillRect(r.adjusted(1, 3, -1, 0), QColor(255, 214, 0));
        p.setPen(day == today ? QColor(0, 39, 174) : QColor(Qt::white));
        p.drawText(r, Qt::AlignCenter,
                   m_content.monday.isValid() ? WeekDayCaption(day) : QString());
    }
    p.setFont(font());
}

void WeekBoardView::paintRows(QPainter &p, int fromY, int toY, int offsetY, int w)
{
    if (m_content.rows.isEmpty()) {
        p.setPen(Qt::darkGray);
        p.drawText(QRect(0, offsetY + fromY, w, 60), Qt::AlignCenter,
                   QStringLiteral("Ninguém nos setores escolhidos."));
        return;
    }
    int first = rowAt(fromY);
    if (first < 0)
        first = 0;
    QFont nameFont = font();
    nameFont.setBold(true);
    nameFont.setPixelSize(12);
    for (int r = first; r < m_content.rows.size() && m_rowTop.at(r) < toY; ++r) {
        const int top = offsetY + m_rowTop.at(r);
        const int height = m_rowTop.at(r + 1) - m_rowTop.at(r);
        const WeekRow &row = m_content.rows.at(r);
        const QRect nameRect(0, top, NameWidth, height);
        // The stripe follows the row's number and not its place on the screen, so colours stay
        // with their rows while scrolling.
        p.fillRect(nameRect, r % 2 ? QColor(0xE4, 0xEE, 0xF7) : QColor(0xEE, 0xF4, 0xFA));
        p.setPen(QColor(0, 39, 174));
        p.setFont(nameFont);
        p.drawText(nameRect.adjusted(8, 3, -4, 0), Qt::AlignTop | Qt::TextSingleLine,
                   QFontMetrics(nameFont).elidedText(row.name, Qt::ElideRight, NameWidth - 12));
        // paintCell expects the painter to carry the board's font on entry, and would otherwise
        // write the first plain card in the bold name font.
        p.setFont(font());
        p.setPen(Qt::darkGray);
        p.drawText(nameRect.adjusted(8, 19, -4, 0), Qt::AlignTop | Qt::TextSingleLine,
                   QStringLiteral("%1 \x00B7 %2 agend.").arg(row.login).arg(row.cardCount()));
        for (int d = 0; d < 7; ++d)
            paintCell(p, QRect(dayLeft(d, w), top, dayWidth(d, w), height), r, d);
        p.setPen(gridLine);
        p.drawLine(0, top + height - 1, w, top + height - 1);
    }
    p.setPen(gridLine);
    const int bottom = qMin(offsetY + toY, offsetY + contentHeight());
    for (int d = 0; d < 7; ++d)
        p.drawLine(dayLeft(d, w), offsetY + fromY, dayLeft(d, w), bottom);
}

void WeekBoardView::paintCell(QPainter &p, const QRect &r, int row, int day)
{
    const QDate date = m_content.monday.addDays(day);
    QColor back = Qt::white;
    if (date == m_now.date())
        back = QColor(0xFF, 0xF8, 0xDC);
    else if (day >= 5)
        back = QColor(0xF3, 0xF3, 0xF3);
    // Applied after the today and weekend colours, so the drop target shows on any day.
    const bool dropHere = m_dragging && m_dropTarget.row == row && m_dropTarget.day == day;
    if (dropHere)
        back = QColor(0xD6, 0xF5, 0xD6);
    p.fillRect(r, back);

    const QList<WeekCard> &cell = m_content.rows.at(row).days.at(day);
    // The scale of the working day: booked hours filled, free ones left light.
    const QRect scale(r.left() + 3, r.top() + ScaleTop, r.width() - 6, ScaleHeight);
    p.fillRect(scale, QColor(0xE3, 0xEA, 0xF0));
    const qint64 span = (ScaleToHour - ScaleFromHour) * 3600;
    const QDateTime dayFrom(date, QTime(ScaleFromHour, 0), Qt::UTC);
    // Times outside the scale are held at its ends. On a scale of ten hours and 100 pixels, an
    // appointment two and a half hours after the start lands at 25.
    const auto xOf = [&](const QDateTime &t) {
        const qint64 s = qBound<qint64>(0, dayFrom.secsTo(t), span);
        return scale.left() + int(scale.width() * s / span);
    };
    for (const WeekCard &c : cell) {
        // State 5 leaves its hours looking free, while its card is still listed below, struck out.
        if (c.st == u'5')
            continue;
        // At least one pixel wide, so a very short appointment or one wholly outside the scale
        // still leaves a mark.
        const int x0 = xOf(c.start), x1 = qMax(x0 + 1, xOf(c.shownEnd()));
        p.fillRect(QRect(x0, scale.top(), x1 - x0, scale.height()), stateColour(c.st));
    }
    // Midday and the current time, for orientation.
    p.fillRect(
        QRect(xOf(QDateTime(date, QTime(12, 0), Qt::UTC)), scale.top() - 1, 1, scale.height() + 2),
        QColor(0x90, 0x9A, 0xA6));
    if (date == m_now.date())
        p.fillRect(QRect(xOf(m_now), scale.top() - 2, 2, scale.height() + 4), lateColour);

    const auto [first, shown] = shownRange(row, day);
    // The painter's font is the board's between cells.
    const QFont *painterFont = &font();
    for (int i = first; i < first + shown; ++i) {
        const WeekCard &c = cell.at(i);
        const QRect card(r.left() + 3, r.top() + CardsTop + (i - first) * CardHeight, r.width() - 6,
                         CardHeight - 2);
        const bool selected = m_sel.row == row && m_sel.day == day && m_sel.index == i;
        const QColor base = stateColour(c.st);
        QColor fill = tint(base, 0.78);
        QColor text(0x10, 0x20, 0x40);
        // The order sets the priority: state tint, then the late blink, then the selection, so a
        // selected late card does not blink. The strip at the left keeps the state's colour
        // throughout.
        if (c.late(m_now) && m_blinkOn) {
            fill = lateColour;
            text = Qt::white;
        }
        if (selected) {
            fill = selectedColour;
            text = Qt::white;
        }
        p.fillRect(card, fill);
        p.fillRect(QRect(card.left(), card.top(), 4, card.height()), base);
        if (c.inVisit()) {
            p.setPen(QPen(base, 2));
            p.drawRect(card.adjusted(1, 1, -1, -1));
        }
        const int tagIndex = c.tipo.digitValue();
        const bool hasTag = tagIndex >= 0 && tagIndex < 6;
        const int tagWidth = hasTag ? 20 : 0;
        if (hasTag)
            p.drawPixmap(
                card.right() - tagWidth + 1, card.top() + 2,
                tagPixmap(tagIndex, c.st, selected, QSize(tagWidth - 2, card.height() - 4)));
        const QFont &f = c.st == u'5' ? m_strikeFont : c.inVisit() ? m_boldFont : font();
        // Fonts are compared by address, which works because f refers to one of three lasting
        // objects; most cards then need no font change.
        if (&f != painterFont) {
            p.setFont(f);
            painterFont = &f;
        }
        p.setPen(text);
        const QRect textRect = card.adjusted(7, 0, -tagWidth - 2, 0);
        const QStaticText &label = labelFor(c, textRect.width(), f);
        p.drawStaticText(textRect.left(),
                         textRect.top() + (textRect.height() - int(label.size().height())) / 2,
                         label);
    }
    const int n = int(cell.size());
    // Counts the hidden cards on both sides of the drawn range: six cards with three drawn give
    // "+3", wherever the range starts.
    if (n > shown) {
        const QRect more(r.left() + 3, r.top() + CardsTop + shown * CardHeight, r.width() - 6,
                         CardHeight - 2);
        p.setPen(QColor(0, 39, 174));
        p.setFont(m_boldFont);
        p.drawText(more.adjusted(6, 0, 0, 0), Qt::AlignVCenter | Qt::TextSingleLine,
                   QStringLiteral("+%1").arg(n - shown));
    }
    // Puts the board's font back for the next cell, which relies on it.
    p.setFont(font());
    // The frame marks a selected cell; a selected card is shown by its own fill instead.
    if (m_sel.row == row && m_sel.day == day && m_sel.index < 0) {
        p.setPen(QPen(selectedColour, 2));
        p.drawRect(r.adjusted(1, 1, -1, -1));
    }
    if (dropHere) {
        p.setPen(QPen(QColor(0x2E, 0x8B, 0x57), 2, Qt::DashLine));
        p.drawRect(r.adjusted(1, 1, -1, -1));
    }
}
