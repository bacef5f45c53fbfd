#pragma once

// The workflow every record editor shares: a working copy of one record, read from the
// shared browse query and saved through one generated statement; the record-number strip,
// the status line, the function keys, Enter as Tab and the focus colours. Each editor
// gives its fields, its checks and the settings below.

#include "data/MemTable.h"
#include "foundation/uGlobalVars.h"

#include <QHash>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class FieldBinder;
class FocusColors;
class QAction;
class QKeyEvent;
class QLabel;
class QVBoxLayout;
class SharedQuery;
class DbError;
struct SqlStatement;
struct SaveConflict;

struct EditorSettings {
    QString windowTitle; // " Zimbeta - [ Usuario ]"
    QString title;       // "  Habilidades"
    QString table;       // "HABILIDADES"
    QString keyColumn;   // "HAB_ID"
    std::function<SharedQuery &()> browse;
    QStringList abandonColumns;                      // both non-empty: leaving asks first
    QString TDadosHabilidades::*lastSaved = nullptr; // in vgMaquina.Usuario
    bool *startNew = nullptr;                        // the start-new flag of the record type
    bool newAsks = false;
    bool closeAsksOnlyIfModified = false;
    bool saveSkipsUnchanged = false;
    bool saveClosesConnection = true;
    bool stepNeedsBrowseResult = false;
    bool rebuildCopyOnNew = false;
    QString exitCaption = QStringLiteral("Sair Esc");
    // The table under which the history keeps the record's changes; empty: the window
    // has no history command.
    QString historyTable = {};
};

class TRecordEditor : public QWidget {
    Q_OBJECT
public:
    explicit TRecordEditor(EditorSettings settings, QWidget *parent = nullptr);
    ~TRecordEditor() override;

    MemTable cdsCadastro;
    QLabel *lblTitle, *Info_Reg, *Info_Mensagem;
    QAction *acNovo, *acPesquisa, *acDel, *acRecupera, *acGrava, *acSair, *acProximoReg,
        *acVoltaReg;
    QAction *acHistorico = nullptr; // with a history table only

    // Key of the history command: F7, free in every editor and in the appointment panel.
    static constexpr int historyKey = Qt::Key_F7;

    void Novo();
    void Ler(); // the browse query's current row into the window
    void Grava();
    void Recupera(); // F5
    void Proximo();
    void Anterior();
    void Del();
    void Sair();
    // The history of the record shown; for a record not saved yet, says there is none.
    void Historico();

    // The record shown holds changes that are not saved.
    bool hasUnsavedChanges() const;
    // The window and its record, as a question about unsaved changes names them.
    virtual QString unsavedSummary() const;
    // The window is going away (after its question, if any): no more questions.
    bool isReleasing() const { return m_releasing; }
    void release() { m_releasing = true; }

    // The three forms of the record-number strip.
    static QString StripNew();
    static QString StripRecord(int number);
    static QString StripLastSaved(int number);

protected:
    // The number a new record will be saved under, once a save was tried (it stays until
    // the save is known to be done); empty before.
    const QString &reservedKey() const { return m_reservedKey; }

    // Editor parts.
    virtual void LimpaLabels() {}
    virtual void afterRead() {}
    virtual void afterNew() {}
    virtual void prepareSave() {}
    virtual bool validate() { return true; }
    virtual void lastTouches() {}
    virtual void search() {}
    // Caption/value pairs of the delete confirmation (caption already right-aligned).
    virtual QList<QPair<QString, QString>> deleteLines() { return {}; }
    // Per-field Enter handling; false keeps the focus where it is.
    virtual bool fieldEnter(QWidget *field)
    {
        Q_UNUSED(field);
        return true;
    }
    virtual void afterPageDown() {}
    virtual void afterPageUp() {}

    // A failed check: flash the message, focus the field, error beep; returns false.
    bool fail(const QString &message, QWidget *focus);
    void flash(const QString &message);

    QVBoxLayout *fieldsLayout() const { return m_fields; }
    // The name a question shows for a column: the caption given here, else that of the
    // field bound to it, else the column's name.
    void setCaption(const QString &column, const QString &caption);
    QString columnCaption(const QString &column) const;
    // A column whose values a question never shows (a password's digest).
    void hideValues(const QString &column) { m_hidden.insert(column.toLower()); }
    // A further command on the header band, before the exit command.
    QAction *addCommand(const QString &caption, const QKeySequence &key);
    FieldBinder *binder() const { return m_binder; }
    void setFirstField(QWidget *w) { m_firstField = w; }
    QWidget *firstField() const { return m_firstField; }
    const EditorSettings &settings() const { return m_settings; }
    bool abandonFieldsFilled() const;
    void repaintFocus();

    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool keyPreview(QKeyEvent *event);
    void refreshStrip();
    // The statement that saves the working copy (see the .cpp for new records).
    SqlStatement saveStatement();
    // Sends the save and settles a record changed or removed elsewhere meanwhile: the
    // saved key, or nothing when nothing was saved (the user kept the window as it was;
    // the window has said why). Server errors and a lost connection reach the caller.
    std::optional<QString> sendSave();
    // After the answer to a save was lost: reconnect and save again; the saved key, or
    // nothing when the outcome stays unknown or the server refused.
    std::optional<QString> resolveLostSave(const DbError &lost);
    QString conflictQuestion(const SaveConflict &conflict) const;
    // The record goes on being edited, its changes still unsaved.
    void keepEditing();

    EditorSettings m_settings;
    FieldBinder *m_binder;
    FocusColors *m_focus;
    QVBoxLayout *m_fields;
    QWidget *m_header;
    QWidget *m_firstField = nullptr;
    QPoint m_dragFrom;
    bool m_releasing = false;
    QString m_reservedKey; // the number a new record will be saved under
    Row m_clean;           // the record as New or Read left it: unchanged until it differs
    Row m_readServer;      // the record read, as the server sent it (empty for a new one)
    QHash<QString, QString> m_captions; // by column, in lower case
    QSet<QString> m_hidden;             // the same
    Row currentValues() const;
};
