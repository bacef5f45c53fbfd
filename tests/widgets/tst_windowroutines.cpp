/*
 * Checks the confirmation dialogs, the rich text style toggle, the placement of windows and the
 * colours of grid cells. The placement and grid tests pass plain rectangles, margins and flags and
 * compare the values returned, so they need no real screen layout or grid. The style tests select
 * text in an editor that is never shown and read the formats back from its document. Where a test
 * has a data function, each of its rows is one independent case.
 */
#include "support/GuiTestHelpers.h"
#include "widgets/WindowPlacement.h"
#include "widgets/uFuncWindows.h"

#include <QTest>
#include <QTextEdit>

// Test data columns keep their values as QVariant, which needs these types declared as metatypes
// before addColumn and QFETCH can use them.
Q_DECLARE_METATYPE(GridCellState)
Q_DECLARE_METATYPE(QMargins)

class TestWindowRoutines : public QObject {
    Q_OBJECT
private slots:
    void confirmations()
    {
        // The answer has to be in place before the call, because the call returns its result only
        // once the dialog has been answered. What the dialog showed is read from the helper
        // afterwards.
        MessageBoxAnswer ok(QMessageBox::Ok);
        QVERIFY(ConfirmaCancela("Pergunta?"));
        QCOMPARE(ok.title(), QString("Zimbeta - [ Confirmação ]"));
        QCOMPARE(ok.text(), QString("Pergunta?"));
        QCOMPARE(ok.icon(), QMessageBox::Question);

        MessageBoxAnswer cancel(QMessageBox::Cancel);
        QVERIFY(!ConfirmaCancelaAlerta("Alerta!"));
        QCOMPARE(cancel.icon(), QMessageBox::Warning);
    }

    void styleToggle()
    {
        QTextEdit edit;
        edit.setPlainText("abc def");
        QTextCursor c = edit.textCursor();
        c.setPosition(0);
        c.setPosition(3, QTextCursor::KeepAnchor);
        // textCursor() returned a copy, so the selection of "abc" reaches the editor only when the
        // cursor is set back.
        edit.setTextCursor(c);
        RichEdit_Mudar_Estilo(FontStyle::Bold, &edit);
        QVERIFY(edit.currentCharFormat().fontWeight() > QFont::Normal);
        RichEdit_Mudar_Estilo(FontStyle::Bold, &edit);
        // The second toggle must restore exactly the normal weight, not just a lighter one.
        QCOMPARE(edit.currentCharFormat().fontWeight(), int(QFont::Normal));
        RichEdit_Mudar_Estilo(FontStyle::Italic, &edit);
        RichEdit_Mudar_Estilo(FontStyle::Underline, &edit);
        RichEdit_Mudar_Estilo(FontStyle::StrikeOut, &edit);
        // The three styles are checked together at the end, so setting one must not clear those
        // set before it.
        QVERIFY(edit.currentCharFormat().fontItalic());
        QVERIFY(edit.currentCharFormat().fontUnderline());
        QVERIFY(edit.currentCharFormat().fontStrikeOut());
        // The rest of the text is untouched.
        c.setPosition(5);
        // charFormat() describes the character before the cursor, so position 5 reads the "d" of
        // "def".
        QVERIFY(!c.charFormat().fontItalic());
    }

    // Whichever way the selection was made, the toggle looks at the selected text: a bold
    // word selected from its end to its start loses the bold (the character before the
    // selection, where the cursor then stands, is not bold).
    void styleToggleLooksAtTheSelection_data()
    {
        QTest::addColumn<bool>("backwards");
        QTest::newRow("left to right") << false;
        QTest::newRow("right to left") << true;
    }
    void styleToggleLooksAtTheSelection()
    {
        QFETCH(bool, backwards);
        QTextEdit edit;
        edit.setPlainText("abc def ghi");
        QTextCursor c = edit.textCursor();
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        c.setPosition(4);
        c.setPosition(7, QTextCursor::KeepAnchor);
        // Merging changes only the weight and works on the document itself, so "def" is bold
        // before the editor gets its selection.
        c.mergeCharFormat(bold);
        c.setPosition(backwards ? 7 : 4);
        // The first setPosition places the anchor and this one the cursor. Both directions select
        // 4 to 7, but backwards leaves the cursor at 4, just after a space that is not bold.
        c.setPosition(backwards ? 4 : 7, QTextCursor::KeepAnchor);
        edit.setTextCursor(c);
        RichEdit_Mudar_Estilo(FontStyle::Bold, &edit);
        // Each position reads the character before it, so 5 to 7 cover "def"; position 4 would
        // read the space.
        for (int pos = 5; pos <= 7; ++pos) {
            QTextCursor probe(edit.document());
            probe.setPosition(pos);
            QCOMPARE(probe.charFormat().fontWeight(), int(QFont::Normal));
        }
        // A selection only partly bold becomes bold throughout.
        c.setPosition(backwards ? 11 : 0);
        c.setPosition(backwards ? 0 : 11, QTextCursor::KeepAnchor);
        edit.setTextCursor(c);
        QTextCursor part(edit.document());
        part.setPosition(0);
        part.setPosition(3, QTextCursor::KeepAnchor);
        // By now "def" has lost its bold, so making "abc" bold leaves the selection from 0 to 11
        // mixed.
        part.mergeCharFormat(bold);
        RichEdit_Mudar_Estilo(FontStyle::Bold, &edit);
        for (int pos = 1; pos <= 11; ++pos) {
            QTextCursor probe(edit.document());
            probe.setPosition(pos);
            QVERIFY(probe.charFormat().fontWeight() > QFont::Normal);
        }
    }

    // The login window's frame ends 15 pixels in from the bottom-right corner of the work
    // area, whatever the platform reported about the frame on the way: a frame it has not
    // read yet, one read while the window manager's frame was still 1x1 (the window then
    // landed at 1904,1065, a sliver on the screen) or one as large as the screen.
    void loginWindowPlacement_data()
    {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QMargins>("frame");
        QTest::addColumn<QPoint>("expected");
        const QRect hd(0, 0, 1920, 1080);
        const QSize framed(179, 351); // 177 x 330 with a 1, 20, 1, 1 frame
        // With no frame the client size alone counts: 1920 - 15 - 177 = 1728 and 1080 - 15 - 330 =
        // 735.
        QTest::newRow("frame not known yet") << hd << QMargins() << QPoint(1728, 735);
        QTest::newRow("tool window frame")
            << hd << QMargins(1, 20, 1, 1)
            << QPoint(1920 - 15 - framed.width(), 1080 - 15 - framed.height());
        // The right and bottom margins are -176 and -329, which would shrink the framed window to
        // 1x1. The expected point equals that of an unknown frame, so negative margins must count
        // as zero.
        QTest::newRow("half-made frame, 1x1")
            << hd << QMargins(0, 0, 1 - 177, 1 - 330) << QPoint(1728, 735);
        // Margins of 1743 and 750 would push the window far off; the expected point takes away
        // only MaxFrameSide in each direction.
        QTest::newRow("frame as big as the screen")
            << hd << QMargins(0, 0, 1920 - 177, 1080 - 330)
            << QPoint(1920 - 15 - 177 - MaxFrameSide, 1080 - 15 - 330 - MaxFrameSide);
        // Sides are judged one by one: left and top count as zero while the right and bottom pixel
        // remain, giving 178 x 331.
        QTest::newRow("negative top and left")
            << hd << QMargins(-500, -500, 1, 1) << QPoint(1920 - 15 - 178, 1080 - 15 - 331);
        QTest::newRow("taskbar at the bottom")
            << QRect(0, 0, 1920, 1040) << QMargins(1, 20, 1, 1) << QPoint(1726, 1040 - 15 - 351);
        // The area's right edge is 1968 + 1872 = 3840, so the position must be worked out from the
        // area's own origin, not from zero.
        QTest::newRow("panel at the left, second monitor")
            << QRect(1968, 0, 1872, 1080) << QMargins(1, 20, 1, 1)
            << QPoint(3840 - 15 - 179, 1080 - 15 - 351);
        // The framed 179 x 351 window cannot fit in 150 x 300, so it goes to the area's top-left
        // corner.
        QTest::newRow("area smaller than the window")
            << QRect(10, 20, 150, 300) << QMargins(1, 20, 1, 1) << QPoint(10, 20);
    }
    void loginWindowPlacement()
    {
        QFETCH(QRect, area);
        QFETCH(QMargins, frame);
        QFETCH(QPoint, expected);
        const QSize client(177, 330);
        const QPoint at = LoginWindowPosition(area, client, frame);
        QCOMPARE(at, expected);
        // Never outside the area, whatever the frame was said to be.
        const QRect placed(at, FramedSize(client, frame));
        // The second condition covers the area that is too small, where containment is impossible.
        QVERIFY(area.contains(placed) || placed.topLeft() == area.topLeft());
    }

    // A further window of a kind goes a step right and down of those there already; a place
    // left free again is used again; the places end where the frame would leave the area.
    void cascade_data()
    {
        QTest::addColumn<QList<QPoint>>("taken");
        QTest::addColumn<int>("slot");
        const QPoint first(460, 190);
        QTest::newRow("the first") << QList<QPoint>() << 0;
        QTest::newRow("one open") << QList<QPoint>{first} << 1;
        // The places are listed in reverse to show that the order of the open windows does not
        // matter.
        QTest::newRow("two open") << QList<QPoint>{first + QPoint(30, 30), first} << 2;
        QTest::newRow("the first was closed") << QList<QPoint>{first + QPoint(30, 30)} << 0;
        QTest::newRow("one moved away")
            << QList<QPoint>{first + QPoint(30, 30), QPoint(10, 10)} << 0;
        // A window 4 pixels right and 3 up still occupies the first place, so the match allows a
        // small distance.
        QTest::newRow("one a few pixels off") << QList<QPoint>{first + QPoint(4, -3)} << 1;
        QList<QPoint> full;
        // Height sets the limit: the seventh place starts at 190 + 180 = 370 and ends at 1070,
        // while an eighth would end at 1100, below the 1080 area.
        for (int i = 0; i < 7; ++i)
            full << first + QPoint(30, 30) * i;
        // When no place is free the cascade starts over at slot 0, on top of an existing window.
        QTest::newRow("every place taken") << full << 0; // 190 pixels below: 7 places
        full.removeAt(3);
        QTest::newRow("a gap") << full << 3;
    }
    void cascade()
    {
        QFETCH(QList<QPoint>, taken);
        QFETCH(int, slot);
        const QRect screen(0, 0, 1920, 1080);
        const QSize framed(1000, 700);
        // The rows carry this point as a constant, so it is checked first: (1920 - 1000) / 2 = 460
        // and (1080 - 700) / 2 = 190.
        const QPoint first = CentredPosition(screen, framed);
        QCOMPARE(first, QPoint(460, 190));
        QCOMPARE(CascadeSlot(screen, framed, first, taken), slot);
        QCOMPARE(CascadePosition(screen, framed, first, slot), first + QPoint(30, 30) * slot);
    }

    void gridHighlight_data()
    {
        QTest::addColumn<GridCellState>("cell");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QColor>("text");
        // One state is reused for all rows. Assigning {} returns it to its defaults; where that is
        // missing, the row builds on the flags of the row before, so moving rows changes their
        // meaning.
        GridCellState s;
        // The empty grid takes precedence: even a current row gets no colours.
        s.gridEmpty = true;
        s.currentRow = true;
        QTest::newRow("empty grid") << s << false << QColor() << QColor();
        s = {};
        s.rowMarked = true;
        QTest::newRow("marked row") << s << true << QColor(0x62, 0x95, 0x4D) << QColor(Qt::white);
        s = {};
        QTest::newRow("other row") << s << false << QColor() << QColor();
        s.currentRow = true;
        s.wholeRowSelect = true;
        QTest::newRow("read-only current")
            << s << true << QColor(0x0E, 0x50, 0xB1) << QColor(Qt::white);
        // Still the current read-only row, now marked too: the combination has a background of its
        // own, neither that of the marked row nor that of the current one.
        s.rowMarked = true;
        QTest::newRow("read-only current marked")
            << s << true << QColor(0x2E, 0x62, 0x96) << QColor(Qt::white);
        s = {};
        s.currentRow = true;
        s.editable = true;
        s.wholeRowSelect = true;
        QTest::newRow("editable current")
            << s << true << QColor(0x77, 0x9B, 0x6A) << QColor(Qt::white);
        s.rowMarked = true;
        QTest::newRow("editable current marked")
            << s << true << QColor(0xFD, 0xCD, 0xB0) << QColor(Qt::black);
        s = {};
        s.currentRow = true;
        s.editable = true;
        s.selectedColumn = true;
        QTest::newRow("editable focused column")
            << s << true << QColor(0xFF, 0x80, 0x80) << QColor(Qt::white);
        // On the focused column this flag turns the text from white to black and also changes the
        // background.
        s.columnBlack = true;
        QTest::newRow("editable focused black column")
            << s << true << QColor(0xFF, 0x80, 0x40) << QColor(Qt::black);
        s = {};
        s.currentRow = true;
        s.selectedColumn = true;
        QTest::newRow("read-only focused column")
            << s << true << QColor(Qt::black) << QColor(Qt::white);
        s.columnBlack = true;
        QTest::newRow("read-only focused black column")
            << s << true << QColor(Qt::white) << QColor(Qt::black);
    }
    void gridHighlight()
    {
        QFETCH(GridCellState, cell);
        QFETCH(bool, changed);
        QFETCH(QColor, background);
        QFETCH(QColor, text);
        const GridCellColors c = GridSelect(cell, true);
        QCOMPARE(c.changed, changed);
        // Rows without a change carry invalid colours as placeholders, so the colours are compared
        // only when a change is expected.
        if (changed) {
            QCOMPARE(c.background, background);
            QCOMPARE(c.text, text);
        }
        if (cell.currentRow && !cell.gridEmpty)
            QVERIFY(!c.bold); // the current row loses bold unless the grid's font is bold
    }
};

QTEST_MAIN(TestWindowRoutines)
#include "tst_windowroutines.moc"
