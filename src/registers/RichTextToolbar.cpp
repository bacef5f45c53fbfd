/*
 * Builds a row of tool buttons that act on one QTextEdit, and holds the two pick dialogs that all
 * bars share. The clipboard, undo and select-all buttons call the editor's own slots; the style,
 * colour, font and alignment buttons go through handlers here. The state of the three style
 * buttons is read back from the editor by showFormat, after a click and when the character format
 * at the cursor changes, so the editor stays the one source of that state.
 */
#include "RichTextToolbar.h"

#include "widgets/uFuncWindows.h"

#include <QColorDialog>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QTextEdit>
#include <QToolButton>

// The dialog is created on the first call, without a parent, and the same object is returned from
// then on, so it keeps what was last set in it. As with any widget, the QApplication must exist
// before the first call.
QColorDialog *SharedPickers::colorDialog()
{
    static QColorDialog *dialog = new QColorDialog;
    return dialog;
}

QFontDialog *SharedPickers::fontDialog()
{
    static QFontDialog *dialog = new QFontDialog;
    return dialog;
}

RichTextToolbar::RichTextToolbar(QTextEdit *editor, QWidget *parent)
    : QWidget(parent)
    , m_editor(editor)
{
    // The layout has to be in place before the first add(), which puts its button into layout().
    auto *l = new QHBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(1);
    // Present in the bar, without an operation.
    add(QStringLiteral("Novo"), QStringLiteral("Cria um novo documento."));
    add(QStringLiteral("Abrir"), QStringLiteral("Abre um documento existente."));
    add(QStringLiteral("Salvar"), QStringLiteral("Salva o documento que está sendo trabalhado."));
    add(QStringLiteral("Imprimir"), QStringLiteral("Imprime o texto."));
    connect(add(QStringLiteral("Copiar"),
                QStringLiteral("Copia o texto selecionado para a área de transferência. .")),
            &QToolButton::clicked, editor, &QTextEdit::copy);
    connect(add(QStringLiteral("Cortar"),
                QStringLiteral("Recorta o texto selecionado para a área de transferência.")),
            &QToolButton::clicked, editor, &QTextEdit::cut);
    connect(add(QStringLiteral("&Copiar"),
                QStringLiteral("Cola o texto da área de transferência para o editor.")),
            &QToolButton::clicked, editor, &QTextEdit::paste);
    connect(add(QStringLiteral("Desfazer"), QStringLiteral("Desfaz a última operação efetuada.")),
            &QToolButton::clicked, editor, &QTextEdit::undo);
    connect(add(QStringLiteral("Selecionar_tudo"), QStringLiteral("Seleciona todo o texto.")),
            &QToolButton::clicked, editor, &QTextEdit::selectAll);
    m_bold =
        add(QStringLiteral("Negrito"), QStringLiteral("Transforma o texto selecionado em negrito"));
    m_italic = add(QStringLiteral("Itálico"),
                   QStringLiteral("Transforma o texto selecionado em itálico."));
    m_underline = add(QStringLiteral("Sublinhado"),
                      QStringLiteral("Transforma o texto selcionado em sublinhado"));
    // A click flips a checkable button by itself, so showFormat runs afterwards to set the state
    // from the format the editor really has. It uses setChecked, which does not emit clicked, so
    // the handler is not entered again.
    for (auto [b, style] :
         {std::pair{m_bold, FontStyle::Bold}, std::pair{m_italic, FontStyle::Italic},
          std::pair{m_underline, FontStyle::Underline}}) {
        b->setCheckable(true);
        connect(b, &QToolButton::clicked, this, [this, style] {
            RichEdit_Mudar_Estilo(style, m_editor);
            showFormat();
        });
    }
    connect(add(QStringLiteral("Cor da Fonte"), QStringLiteral("Altera a cor do texto.")),
            &QToolButton::clicked, this, &RichTextToolbar::chooseColour);
    connect(add(QStringLiteral("Fonte"), QStringLiteral("Altera a fonte do texto.")),
            &QToolButton::clicked, this, &RichTextToolbar::chooseFont);
    const std::pair<const char *, Qt::Alignment> alignments[] = {{"Esquerda", Qt::AlignLeft},
                                                                 {"Centralizado", Qt::AlignHCenter},
                                                                 {"Direita", Qt::AlignRight}};
    const char *hints[] = {"Alinhamento a esquerda.", "Alinha o texto de modo centralizado.",
                           "Alinha o texto a direita."};
    for (int i = 0; i < 3; ++i) {
        const Qt::Alignment a = alignments[i].second;
        connect(add(QString::fromUtf8(alignments[i].first), QString::fromUtf8(hints[i])),
                &QToolButton::clicked, this, [this, a] { m_editor->setAlignment(a); });
    }
    l->addStretch();
    connect(editor, &QTextEdit::currentCharFormatChanged, this, &RichTextToolbar::showFormat);
}

QToolButton *RichTextToolbar::add(const QString &caption, const QString &hint)
{
    auto *b = new QToolButton(this);
    b->setText(caption);
    b->setToolTip(hint);
    b->setAutoRaise(true);
    // A click leaves the keyboard focus in the editor, so typing goes on there.
    b->setFocusPolicy(Qt::NoFocus);
    layout()->addWidget(b);
    m_buttons << b;
    return b;
}

QToolButton *RichTextToolbar::button(const QString &caption) const
{
    // The match is exact, including an & in the caption; the first hit wins and an unknown caption
    // gives null.
    for (QToolButton *b : m_buttons)
        if (b->text() == caption)
            return b;
    return nullptr;
}

void RichTextToolbar::showFormat()
{
    const QTextCharFormat f = m_editor->currentCharFormat();
    // Weights between normal and bold, such as DemiBold, also show as bold.
    m_bold->setChecked(f.fontWeight() > QFont::Normal);
    m_italic->setChecked(f.fontItalic());
    m_underline->setChecked(f.fontUnderline());
}

void RichTextToolbar::chooseColour()
{
    QColorDialog *dialog = SharedPickers::colorDialog();
    if (m_editor->textCursor().hasSelection())
        dialog->setCurrentColor(m_editor->palette().color(QPalette::Base));
    if (dialog->exec() != QDialog::Accepted)
        return;
    QTextCharFormat f;
    f.setForeground(dialog->selectedColor());
    // Merging changes the foreground and leaves the other formatting alone. Without a selection it
    // applies to the text typed next.
    m_editor->mergeCurrentCharFormat(f);
}

void RichTextToolbar::chooseFont()
{
    QFontDialog *dialog = SharedPickers::fontDialog();
    if (m_editor->textCursor().hasSelection())
        dialog->setCurrentFont(m_editor->font());
    // Confirmed or not, what the dialog holds is applied.
    const bool confirmed = dialog->exec() == QDialog::Accepted;
    // After a cancel there is no selected font, so the one highlighted when the dialog closed is
    // taken.
    const QFont font = confirmed ? dialog->selectedFont() : dialog->currentFont();
    QTextCharFormat f;
    f.setFontFamilies({font.family()});
    // A font sized in pixels reports -1 points; it then gets 10.
    f.setFontPointSize(font.pointSizeF() > 0 ? font.pointSizeF() : 10);
    f.setFontWeight(font.weight());
    f.setFontItalic(font.italic());
    f.setFontUnderline(font.underline());
    f.setFontStrikeOut(font.strikeOut());
    m_editor->mergeCurrentCharFormat(f);
}
