/*
 * Holds small helpers for windows: confirmation and error boxes, the style toggle of a rich text
 * editor and the colours of a grid cell. The boxes first ask Worker whether the user interface is
 * closed and then stay silent, a question counting as refused. Lost connections are led from the
 * error box to the reconnect window. The style and colour helpers keep no state and work only from
 * what they are given.
 */
#include "uFuncWindows.h"

#include "data/uDBFunc.h"
#include "foundation/Worker.h"

#include <stdexcept>

#include <QMessageBox>
#include <QPointer>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

namespace {

bool askOkCancel(QMessageBox::Icon icon, const QString &message)
{
    if (Worker::userInterfaceClosed())
        return false; // the program is ending: no more questions
    QMessageBox box(icon, QStringLiteral("Zimbeta - [ Confirmação ]"), message,
                    QMessageBox::Ok | QMessageBox::Cancel);
    // Enter confirms; Esc or closing the box counts as Cancel and gives false.
    box.setDefaultButton(QMessageBox::Ok);
    return box.exec() == QMessageBox::Ok;
}

} // namespace

bool ConfirmaCancela(const QString &vpMensagem)
{
    return askOkCancel(QMessageBox::Question, vpMensagem);
}

// Returns at once and shows the box from the event loop, or not at all if the parent has gone by
// then. Only the text is carried over, as a plain runtime_error, so this way never leads to the
// reconnect window, even for a message that came from a DbError.
void ShowErrorBoxLater(QWidget *parent, const QString &message)
{
    QPointer<QWidget> window(parent);
    QTimer::singleShot(0, parent, [window, message] {
        if (window)
            ShowErrorBox(window, std::runtime_error(message.toStdString()));
    });
}

bool ConfirmaCancelaAlerta(const QString &vpMensagem)
{
    return askOkCancel(QMessageBox::Warning, vpMensagem);
}

void ShowErrorBox(QWidget *parent, const std::exception &error)
{
    if (Worker::userInterfaceClosed())
        return;
    // A connection that went away (or a server past the statement deadline) is not a
    // fault of what the user did: the reconnect window says so and brings it back.
    const auto *db = dynamic_cast<const DbError *>(&error);
    // Without a reconnect window to turn to, a lost connection is reported in the ordinary box
    // like other errors.
    if (db && db->connectionLost() && HasReconnectWindow()) {
        TestaLink(db->message());
        return;
    }
    QMessageBox::critical(parent, QStringLiteral("Zimbeta"), QString::fromUtf8(error.what()));
}

namespace {

// Any weight above normal counts as bold, so demi-bold text does too.
bool hasStyle(const QTextCharFormat &f, FontStyle estilo)
{
    switch (estilo) {
    case FontStyle::Bold:
        return f.fontWeight() > QFont::Normal;
    case FontStyle::Italic:
        return f.fontItalic();
    case FontStyle::Underline:
        return f.fontUnderline();
    case FontStyle::StrikeOut:
        return f.fontStrikeOut();
    }
    return false;
}

// Whether the style is set: on every selected character, or, without a selection, for
// what is typed next. The cursor's own format is that of the character before it, which
// for a selection made from right to left lies outside the selection.
bool selectionHasStyle(const QTextEdit *editor, FontStyle estilo)
{
    const QTextCursor c = editor->textCursor();
    if (!c.hasSelection())
        return hasStyle(editor->currentCharFormat(), estilo);
    const QTextDocument *doc = editor->document();
    QTextCursor probe(editor->document());
    // charFormat describes the character before the position, hence the start at one past the
    // selection's beginning: a selection from 3 to 6 probes 4, 5 and 6 for the characters at 3, 4
    // and 5.
    for (int pos = c.selectionStart() + 1; pos <= c.selectionEnd(); ++pos) {
        // A paragraph mark shows no style, and a plain one between two bold paragraphs must not
        // make the selection count as mixed.
        if (doc->characterAt(pos - 1) == QChar::ParagraphSeparator)
            continue;
        probe.setPosition(pos);
        if (!hasStyle(probe.charFormat(), estilo))
            return false;
    }
    return true;
}

} // namespace

// A partly styled selection is first styled throughout; a second call then removes the style. The
// change carries a single property and is merged, so font, size, colour and the other styles stay
// as they were.
void RichEdit_Mudar_Estilo(FontStyle estilo, QTextEdit *editor)
{
    const bool on = !selectionHasStyle(editor, estilo);
    QTextCharFormat change;
    switch (estilo) {
    case FontStyle::Bold:
        change.setFontWeight(on ? QFont::Bold : QFont::Normal);
        break;
    case FontStyle::Italic:
        change.setFontItalic(on);
        break;
    case FontStyle::Underline:
        change.setFontUnderline(on);
        break;
    case FontStyle::StrikeOut:
        change.setFontStrikeOut(on);
        break;
    }
    editor->mergeCurrentCharFormat(change);
}

// Settles the colours in layers, later ones overriding earlier: marked row, current row, then the
// selected cell. For a current, marked, editable row the background goes from 62954D to FDCDB0,
// and in the selected column to FF8080 when columnBlack is false. An empty grid, or a row neither
// marked nor current, leaves changed as GridCellColors initialises it.
GridCellColors GridSelect(const GridCellState &cell, bool cellBold)
{
    GridCellColors out;
    out.bold = cellBold;
    if (cell.gridEmpty)
        return out;
    if (cell.rowMarked) {
        out = {true, QColor(0x62, 0x95, 0x4D), Qt::white, cellBold};
    }
    if (!cell.currentRow)
        return out;
    QColor focusBg, focusText;
    if (cell.editable) {
        out.background = cell.rowMarked ? QColor(0xFD, 0xCD, 0xB0) : QColor(0x77, 0x9B, 0x6A);
        out.text = cell.rowMarked ? QColor(Qt::black) : QColor(Qt::white);
        focusBg = cell.columnBlack ? QColor(0xFF, 0x80, 0x40) : QColor(0xFF, 0x80, 0x80);
        focusText = cell.columnBlack ? QColor(Qt::black) : QColor(Qt::white);
    } else {
        out.background = cell.rowMarked ? QColor(0x2E, 0x62, 0x96) : QColor(0x0E, 0x50, 0xB1);
        out.text = Qt::white;
        focusBg = cell.columnBlack ? QColor(Qt::white) : QColor(Qt::black);
        focusText = cell.columnBlack ? QColor(Qt::black) : QColor(Qt::white);
    }
    out.changed = true;
    // On the current row the grid's own font decides the weight, replacing cellBold.
    out.bold = cell.gridFontBold;
    // When whole rows are selected no cell stands out, so the focus colours are left unused.
    if (!cell.wholeRowSelect && cell.selectedColumn) {
        out.background = focusBg;
        out.text = focusText;
    }
    return out;
}
