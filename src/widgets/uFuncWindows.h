#pragma once

// The window-side utilities: the two confirmation boxes, the rich-text style toggle and
// the row highlight of the search grids.

#include <QColor>
#include <QString>

class QTextEdit;
class QWidget;

#include <exception>

bool ConfirmaCancela(const QString &vpMensagem);
// The general error box: what went wrong, for errors no routine of the program handles.
// A lost connection shows the reconnect window instead.
void ShowErrorBox(QWidget *parent, const std::exception &error);
bool ConfirmaCancelaAlerta(const QString &vpMensagem);
// The same box, once the event that met the error is over (a grid in the middle of its
// layout or of a move); nothing when the window has gone by then.
void ShowErrorBoxLater(QWidget *parent, const QString &message);

enum class FontStyle { Bold, Italic, Underline, StrikeOut };
// Toggles the style on the editor's selection: off when the selection has it, on if not.
void RichEdit_Mudar_Estilo(FontStyle estilo, QTextEdit *editor);

// What a grid cell is, for the row highlight.
struct GridCellState {
    bool gridEmpty = false;
    bool rowMarked = false;      // among the rows the user marked (multi-selection)
    bool currentRow = false;     // the grid's current row
    bool editable = false;       // the grid allows editing
    bool wholeRowSelect = false; // the grid selects whole rows
    bool selectedColumn = false; // the grid's selected column
    bool columnBlack = false;    // the column's own colour is black
    bool gridFontBold = false;
};

struct GridCellColors {
    bool changed = false; // false: the cell keeps its own colours
    QColor background;
    QColor text;
    bool bold = false;
};

// The colours of a cell of a search grid.
GridCellColors GridSelect(const GridCellState &cell, bool cellBold);
