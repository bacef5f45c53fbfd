#pragma once

// What the three period dialogs share: the look (a borderless box on the screen's centre,
// a header band with the title and the two commands, a bottom band for the messages), the
// key scheme, the two date fields and the save of the choices. The dialogs that choose a
// client or a representative share their lookup field, Enter rules and confirm rule too.

#include "foundation/uGlobalVars.h"

#include <QDialog>

#include <functional>
#include <optional>

class QAction;
class QGridLayout;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class FocusColors;

class PeriodDialog : public QDialog {
    Q_OBJECT
public:
    QAction *acConfirma, *AcCancela;
    QPushButton *btnIr; // "Ir F10"
    QLineEdit *edDtINI, *edDtFIM;
    QLabel *Info_Pesquisa;

    // Closes the dialog without a choice: vgFiltro goes back to what it was at opening
    // (the date picker records its answer there as the period's start).
    void reject() override;

protected:
    explicit PeriodDialog(const QString &title);

    // The grid between the two bands, where each dialog puts its fields.
    QGridLayout *Fields;
    // Puts the captioned date fields at (row, col) and (row, col + 1), showing
    // vgFiltro's period.
    void addPeriodFields(int row, int col, const QString &iniCaption, const QString &fimCaption);
    // Called once the fields are laid out: the tab order as given, the first one focused.
    void finishLayout(const QList<QWidget *> &tabOrder);

    virtual void Confirma() = 0;
    // Enter, consumed: by default the focus moves on.
    virtual void enterPressed(QWidget *focus);

    // The date a field holds, at 00:00, when it holds one.
    static std::optional<TDateTime> dateOf(const QLineEdit *field);
    // Makes the choice the session's filter and saves the configuration, then closes
    // confirmed; a save that fails is shown and leaves the filter and the dialog as they were.
    void grava(const TDadosFiltro &choice);
    // Waits while the dialog stays alive to paint and to show its messages; keys and
    // commands meanwhile are dropped.
    void pausa(int ms);

private:
    bool keyPreview(QKeyEvent *e);
    void confirma();

    TDadosFiltro m_opened;
    FocusColors *m_focus;
    bool m_busy = false;
};

// The client and the representative dialogs: a field filled by a lookup, then the period.
class LookupPeriodDialog : public PeriodDialog {
    Q_OBJECT
public:
    struct Texts {
        QString title, caption, iniCaption, fimCaption;
        QString notSelected; // flashed on a confirm without a looked-up entry
        QString descFiltro;
        QString TDadosFiltro::*id;   // where the entry's number goes
        QString TDadosFiltro::*desc; // and the field's text, read back at opening
    };

protected:
    explicit LookupPeriodDialog(const Texts &texts);

    // The field, upper-case, at the top, "Ir F10" beside it.
    QLineEdit *m_field;

    // The lookup of a field's text. An empty one opens the search (`search`: true when a
    // row was picked, then `idName` gives the text); a number, or a text that begins
    // with one, is loaded by number (`load`, true when it exists) and gives `idName`, or
    // flashes `notFound`; any other text gives nothing. Database errors are shown and
    // give nothing.
    QString lookup(const QString &typed, const std::function<bool()> &search,
                   const std::function<bool(int)> &load, const std::function<QString()> &idName,
                   const QString &notFound);
    virtual QString Pesquisa(const QString &typed) = 0;

    void enterPressed(QWidget *focus) override;
    void Confirma() override;

private:
    Texts m_texts;
};
