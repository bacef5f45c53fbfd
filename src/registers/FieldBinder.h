#pragma once

// Binds line edits to the columns of a working copy: the edit shows the current row's
// value, and what the user types goes into the row at once. A date or date-time typed in
// any form the program reads is shown in the program's full form once the focus leaves the
// field, so the user sees what was understood.

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

class MemTable;
class QLineEdit;

class FieldBinder : public QObject {
    Q_OBJECT
public:
    enum class Case { AsTyped, Upper, Lower };

    explicit FieldBinder(MemTable &table, QObject *parent = nullptr);

    void bind(QLineEdit *edit, const QString &column, Case letterCase = Case::AsTyped);
    // The caption of the edit bound to the column (its accessible name), if any.
    QString captionOf(const QString &column) const;
    // Shows the current row's values in every bound edit.
    void refresh();
    // Puts a text into an edit and into its column, as if it had been typed.
    void setText(QLineEdit *edit, const QString &text);
    // Shows a date typed into the edit in the full form now, as leaving it would: for a
    // move that the edit never sees, because a picker had the focus meanwhile.
    void showTypedDate(QLineEdit *edit);

signals:
    // The focus left an edit whose text does not read as its column's type (a date, a
    // number, a value); the message says why.
    void unreadable(QLineEdit *edit, const QString &message);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Binding {
        QLineEdit *edit;
        QString column;
        Case letterCase;
    };
    void store(const Binding &b, const QString &text);
    // Typed text that reads as a date (or date-time) put in the full form.
    void showAsUnderstood(const Binding &b, bool withTime);
    // The text cut to the size of the binding's column.
    QString fitted(const Binding &b, const QString &text) const;

    MemTable &m_table;
    QList<Binding> m_bindings;
    // Edits typed into since the focus last left them: only typed text is rewritten, a
    // value read is shown as it came (rewriting it would mark the record changed).
    QSet<QLineEdit *> m_typed;
    bool m_updating = false;
};
