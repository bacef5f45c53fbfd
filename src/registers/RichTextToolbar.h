#pragma once

// The rich-text toolbar of the note editors: clipboard, undo, select all, bold, italic,
// underline, colour, font and paragraph alignment for one editor. "Novo", "Abrir",
// "Salvar" and "Imprimir" are present without an operation.

#include <QWidget>

class QColorDialog;
class QFontDialog;
class QTextEdit;
class QToolButton;

// The colour and font pickers every editor shares (the main panel's).
struct SharedPickers {
    static QColorDialog *colorDialog();
    static QFontDialog *fontDialog();
};

class RichTextToolbar : public QWidget {
    Q_OBJECT
public:
    RichTextToolbar(QTextEdit *editor, QWidget *parent = nullptr);

    QToolButton *button(const QString &caption) const;
    QList<QToolButton *> buttons() const { return m_buttons; }

    void chooseColour();
    void chooseFont();

private:
    QToolButton *add(const QString &caption, const QString &hint);
    void showFormat();

    QTextEdit *m_editor;
    QList<QToolButton *> m_buttons;
    QToolButton *m_bold, *m_italic, *m_underline;
};
