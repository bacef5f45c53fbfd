#include "FieldBinder.h"

#include "data/MemTable.h"
#include "data/PgValues.h"
#include "foundation/uDateUtils.h"
#include "foundation/uFunc.h"

#include <QFocusEvent>
#include <QLineEdit>

FieldBinder::FieldBinder(MemTable &table, QObject *parent)
    : QObject(parent)
    , m_table(table)
{
    connect(&m_table, &DataSet::currentChanged, this, &FieldBinder::refresh);
    connect(&m_table, &DataSet::dataChanged, this, &FieldBinder::refresh);
}

QString FieldBinder::captionOf(const QString &column) const
{
    for (const Binding &b : m_bindings)
        if (b.column.compare(column, Qt::CaseInsensitive) == 0)
            return b.edit->accessibleName();
    return {};
}

void FieldBinder::bind(QLineEdit *edit, const QString &column, Case letterCase)
{
    const Binding b{edit, column, letterCase};
    m_bindings << b;
    edit->installEventFilter(this);
    connect(edit, &QLineEdit::textEdited, this, [this, b](const QString &typed) {
        QString text = typed;
        if (b.letterCase == Case::Upper)
            text = typed.toUpper();
        else if (b.letterCase == Case::Lower)
            text = typed.toLower();
        text = fitted(b, text);
        if (text != typed) {
            const int pos = b.edit->cursorPosition();
            b.edit->setText(text);
            b.edit->setCursorPosition(qMin(pos, int(text.size())));
        }
        m_typed.insert(b.edit);
        store(b, text);
    });
}

QString FieldBinder::fitted(const Binding &b, const QString &text) const
{
    // The column's size counts characters; the edit's own limit would count UTF-16 units
    // and could cut an emoji in half.
    const int field = m_table.fieldIndex(b.column);
    const int size = field >= 0 ? m_table.fields().at(field).size : 0;
    return size > 0 ? CutText(text, size) : text;
}

void FieldBinder::store(const Binding &b, const QString &text)
{
    if (m_updating || !m_table.isActive())
        return;
    m_updating = true;
    m_table.setText(b.column, text);
    m_updating = false;
}

void FieldBinder::refresh()
{
    if (m_updating)
        return;
    m_updating = true;
    for (const Binding &b : m_bindings) {
        const QString text = m_table.text(b.column);
        if (b.edit->text() != text) {
            b.edit->setText(text);
            m_typed.remove(b.edit); // another record, or a value set by the window
        }
    }
    m_updating = false;
}

void FieldBinder::setText(QLineEdit *edit, const QString &text)
{
    for (const Binding &b : m_bindings)
        if (b.edit == edit) {
            const QString value = fitted(b, text);
            edit->setText(value);
            // What a change handler of the edit made of the text is what counts: the
            // window shows it, so it is what is stored.
            store(b, edit->text());
            return;
        }
    edit->setText(text);
}

void FieldBinder::showTypedDate(QLineEdit *edit)
{
    for (const Binding &b : std::as_const(m_bindings)) {
        if (b.edit != edit)
            continue;
        const int field = m_table.fieldIndex(b.column);
        const FieldType type = field < 0 ? FieldType::Text : m_table.fields().at(field).type;
        if ((type == FieldType::Date || type == FieldType::Timestamp) && m_typed.remove(edit))
            showAsUnderstood(b, type == FieldType::Timestamp);
        return;
    }
}

void FieldBinder::showAsUnderstood(const Binding &b, bool withTime)
{
    // "15/12/26 10:00" becomes "15/12/2026 10:00:00"; a date alone in a date-time field
    // shows its midnight. The same reading as the save's, so what shows is what is saved.
    TDateTime value = 0;
    if (!TryStrToDateTime(b.edit->text(), value))
        return;
    const QString full = withTime ? DateToStr(value) + u' ' + TimeToStr(value) : DateToStr(value);
    if (full == b.edit->text())
        return;
    b.edit->setText(full);
    store(b, b.edit->text());
}

bool FieldBinder::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::FocusOut)
        return false;
    // Only a move inside the window: a box or another window taking the focus is no
    // reason to judge a half-typed date.
    const auto reason = static_cast<QFocusEvent *>(event)->reason();
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
        return false;
    for (const Binding &b : std::as_const(m_bindings)) {
        if (b.edit != watched)
            continue;
        const int field = m_table.fieldIndex(b.column);
        if (field < 0 || m_table.fields().at(field).type == FieldType::Text)
            return false;
        const FieldType type = m_table.fields().at(field).type;
        try {
            PgValues::toServer(m_table.fields().at(field), b.edit->text());
        } catch (const DbError &e) {
            emit unreadable(b.edit, e.message());
            return false;
        }
        if (m_typed.remove(b.edit) && (type == FieldType::Date || type == FieldType::Timestamp))
            showAsUnderstood(b, type == FieldType::Timestamp);
        return false;
    }
    return false;
}
