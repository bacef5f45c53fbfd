#pragma once

// The grid of the week board: one row per person, one column per day (the weekend
// narrower), today's column highlighted. Each cell opens with a thin scale of the working
// day on which every appointment covers its hours, so the free gaps show at a glance;
// below it the appointments as compact cards in time order, as many as the row holds and
// "+N" for the others. Only the rows in sight are painted.
//
// The view moves nothing itself: a card dragged to another cell, or moved with the
// keyboard, is asked for with moveRequested, and the window decides.

#include "WeekBoard.h"

#include <QAbstractScrollArea>
#include <QDateTime>
#include <QHash>
#include <QPixmap>
#include <QStaticText>

class QTimer;

class WeekBoardView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit WeekBoardView(QWidget *parent = nullptr);

    // New content: the selection stays on the same appointment (or cell) when it is still
    // there, and the scroll position stays where it was.
    void setContent(WeekBoardContent content);
    const WeekBoardContent &content() const { return m_content; }
    // "Now" for the late marks and today's column.
    void setNow(const QDateTime &now);

    struct Selection {
        int row = -1;
        int day = -1;
        int index = -1; // -1: the cell itself
        bool operator==(const Selection &) const = default;
    };
    const Selection &selection() const { return m_sel; }
    void select(const Selection &sel);
    // The selected appointment, if a card is selected.
    const WeekCard *selectedCard() const;
    void selectCard(int id);

    // Geometry, for tests and the drag: the rectangle of a cell and of a card in
    // viewport coordinates (empty when not in sight).
    QRect cellRect(int row, int day) const;
    QRect cardRect(int row, int day, int index) const;
    // Where a viewport point falls.
    Selection hitTest(const QPoint &p) const;

    // Paints every row (not only those in sight) into an image, for the benchmark.
    void paintWhole(QPainter &painter, int width);
    int contentHeight() const;

    // Cards a cell shows before "+N".
    static constexpr int MaxCardLines = 5;
    static constexpr int NameWidth = 170;
    static constexpr int HeaderHeight = 36;
    static constexpr int CardHeight = 17;
    // The hours the cells' scale covers.
    static constexpr int ScaleFromHour = 7;
    static constexpr int ScaleToHour = 20;

signals:
    void moveRequested(int id, int toRow, const QDateTime &toStart);
    void openRequested(int id);
    void newRequested(int row, int day);
    void selectionChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void relayout();
    void paintRows(QPainter &p, int fromY, int toY, int offsetY, int width);
    void paintCell(QPainter &p, const QRect &r, int row, int day);
    void paintHeader(QPainter &p, int width);
    int dayLeft(int day, int width) const;
    int dayWidth(int day, int width) const;
    int rowAt(int contentY) const;
    // The first card a cell shows and how many: the selected card is always among them.
    std::pair<int, int> shownRange(int row, int day) const;
    void ensureSelectionVisible();
    void moveSelection(int dRow, int dDay, int dIndex);
    void requestMove(int dRow, int dDay, int dMinutes);
    void showOverflow(int row, int day, const QPoint &globalPos);

    const QStaticText &labelFor(const WeekCard &c, int width, const QFont &f) const;

    // A card's line as last laid out, with what it was laid out from (the state picks the
    // font).
    struct Label {
        int width = -1;
        QChar st;
        QDateTime start, end;
        QString client, description;
        QStaticText text;
    };
    mutable QHash<int, Label> m_labels; // by appointment
    QFont m_boldFont, m_strikeFont, m_tagFont;
    const QPixmap &tagPixmap(int tag, QChar st, bool selected, const QSize &size) const;
    mutable QHash<int, QPixmap> m_tagPixmaps;
    WeekBoardContent m_content;
    QList<int> m_rowTop; // content y of each row's top; one more entry: the total height
    Selection m_sel;
    int m_selectedId = 0;
    QDateTime m_now;
    // The drag of a card.
    QPoint m_pressPos;
    Selection m_pressSel;
    bool m_dragging = false;
    Selection m_dropTarget;
    QPoint m_dragPos;
    QTimer *m_blink;
    bool m_blinkOn = true;
};
