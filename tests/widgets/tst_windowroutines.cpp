#include "support/GuiTestHelpers.h"
#include "widgets/uFuncWindows.h"

#include <QTest>
#include <QTextEdit>

Q_DECLARE_METATYPE(GridCellState)

class TestWindowRoutines : public QObject {
    Q_OBJECT
private slots:
    void confirmations()
    {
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
        edit.setTextCursor(c);
        RichEdit_Mudar_Estilo(FontStyle::Bold, &edit);
        QVERIFY(edit.currentCharFormat().fontWeight() > QFont::Normal);
        RichEdit_Mudar_Estilo(FontStyle::Bold, &edit);
        QCOMPARE(edit.currentCharFormat().fontWeight(), int(QFont::Normal));
        RichEdit_Mudar_Estilo(FontStyle::Italic, &edit);
        RichEdit_Mudar_Estilo(FontStyle::Underline, &edit);
        RichEdit_Mudar_Estilo(FontStyle::StrikeOut, &edit);
        QVERIFY(edit.currentCharFormat().fontItalic());
        QVERIFY(edit.currentCharFormat().fontUnderline());
        QVERIFY(edit.currentCharFormat().fontStrikeOut());
        // The rest of the text is untouched.
        c.setPosition(5);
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
        c.mergeCharFormat(bold);
        c.setPosition(backwards ? 7 : 4);
        c.setPosition(backwards ? 4 : 7, QTextCursor::KeepAnchor);
        edit.setTextCursor(c);
        RichEdit_Mudar_Estilo(FontStyle::Bold, &edit);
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
        part.mergeCharFormat(bold);
        RichEdit_Mudar_Estilo(FontStyle::Bold, &edit);
        for (int pos = 1; pos <= 11; ++pos) {
            QTextCursor probe(edit.document());
            probe.setPosition(pos);
            QVERIFY(probe.charFormat().fontWeight() > QFont::Normal);
        }
    }

    void gridHighlight_data()
    {
        QTest::addColumn<GridCellState>("cell");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QColor>("text");
        GridCellState s;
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
