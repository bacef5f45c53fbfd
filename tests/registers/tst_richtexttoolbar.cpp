/*
 * Exercises the rich text toolbar through its own buttons, looked up by caption, and reads the
 * result back from the bound QTextEdit: its text, character format and alignment. Each test builds
 * a fresh editor and toolbar, so none depends on another. Within a test the clicks build on each
 * other, because selection, clipboard and undo history carry over. For the modal dialogs a
 * ModalDriver is started before the call that opens the dialog, and its inspect callback reads and
 * sets the dialog's state.
 */
#include "registers/RichTextToolbar.h"
#include "support/GuiTestHelpers.h"

#include <QColorDialog>
#include <QFontDialog>
#include <QTextEdit>
#include <QToolButton>

class TestRichTextToolbar : public QObject {
    Q_OBJECT
private slots:
    void buttons()
    {
        QTextEdit edit;
        RichTextToolbar bar(&edit);
        QStringList captions;
        for (QToolButton *b : bar.buttons())
            captions << b->text();
        // Pins order and spelling. "Copiar" and "&Copiar" are two different buttons: the one with
        // the ampersand pastes, so a lookup has to keep it.
        QCOMPARE(captions,
                 QStringList({"Novo", "Abrir", "Salvar", "Imprimir", "Copiar", "Cortar", "&Copiar",
                              "Desfazer", "Selecionar_tudo", "Negrito", "Itálico", "Sublinhado",
                              "Cor da Fonte", "Fonte", "Esquerda", "Centralizado", "Direita"}));
        QCOMPARE(bar.button("&Copiar")->toolTip(),
                 QString("Cola o texto da área de transferência para o editor."));
        QVERIFY(bar.button("Negrito")->isCheckable());
    }

    void editing()
    {
        QTextEdit edit;
        RichTextToolbar bar(&edit);
        edit.setPlainText("abc");
        bar.button("Selecionar_tudo")->click();
        QVERIFY(edit.textCursor().hasSelection());
        bar.button("Negrito")->click();
        QVERIFY(edit.currentCharFormat().fontWeight() > QFont::Normal);
        QVERIFY(bar.button("Negrito")->isChecked());
        bar.button("Negrito")->click();
        QVERIFY(!bar.button("Negrito")->isChecked());
        bar.button("Centralizado")->click();
        QCOMPARE(edit.alignment(), Qt::AlignHCenter);
        // The selection made by Selecionar_tudo is still in place, so the cut takes the whole text
        // and leaves it on the clipboard for the paste. The text goes from "abc" to empty, back to
        // "abc", and undo takes back only the paste.
        bar.button("Cortar")->click();
        QCOMPARE(edit.toPlainText(), QString());
        bar.button("&Copiar")->click();
        QCOMPARE(edit.toPlainText(), QString("abc"));
        bar.button("Desfazer")->click();
        QCOMPARE(edit.toPlainText(), QString());
        bar.button("Novo")->click(); // present, no operation
    }

    void colourAndFont()
    {
        QTextEdit edit;
        RichTextToolbar bar(&edit);
        edit.setPlainText("abc");
        edit.selectAll();
        QColor preset;
        ModalDriver colour{{Qt::Key_Return}};
        colour.inspect = [&](QWidget *w) {
            auto *d = static_cast<QColorDialog *>(w);
            preset = d->currentColor();
            d->setCurrentColor(Qt::red);
        };
        colour.start();
        bar.chooseColour();
        // The dialog opens on the editor's background colour, not its text colour. The callback
        // reads it before setting red, which would overwrite it.
        QCOMPARE(preset, edit.palette().color(QPalette::Base));
        QCOMPARE(edit.currentCharFormat().foreground().color(), QColor(Qt::red));

        // A cancelled font dialog still applies the font it holds.
        ModalDriver font{{Qt::Key_Escape}};
        font.inspect = [](QWidget *w) {
            QFont f("DejaVu Serif", 21);
            f.setItalic(true);
            static_cast<QFontDialog *>(w)->setCurrentFont(f);
        };
        font.start();
        bar.chooseFont();
        QVERIFY(font.seen);
        QVERIFY(edit.currentCharFormat().fontItalic());
        QCOMPARE(edit.currentCharFormat().fontPointSize(), 21.0);
    }
};

QTEST_MAIN(TestRichTextToolbar)
#include "tst_richtexttoolbar.moc"
