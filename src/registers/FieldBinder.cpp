#include "FieldBinder.h"

#include "data/MemTable.h"

#include <QLineEdit>

FieldBinder::FieldBinder(MemTable &table, QObject *parent)
    : QObject(parent)
    , m_table(table)
{
    connect(&m_table, &DataSet::currentChanged, this, &FieldBinder::refresh);
    connect(&m_table, &DataSet::dataChanged, this, &FieldBinder::refresh);
}

void FieldBinder::bind(QLineEdit *edit, const QString &column, Case letterCase)
{
    const Binding b{edit, column, letterCase};
    m_bindings << b;
    connect(edit, &QLineEdit::textEdited, this, [this, b](const QString &typed) {
        QString text = typed;
        if (b.letterCase == Case::Upper)
            text = typed.toUpper();
        else if (b.letterCase == Case::Lower)
            text = typed.toLower();
        if (text != typed) {
            const int pos = b.edit->cursorPosition();
            b.edit->setText(text);
            b.edit->setCursorPosition(pos);
        }
        store(b, text);
    });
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
        const int field = m_table.fieldIndex(b.column);
        if (field >= 0 && m_table.fields().at(field).size > 0)
            b.edit->setMaxLength(m_table.fields().at(field).size);
        const QString text = m_table.text(b.column);
        if (b.edit->text() != text)
            b.edit->setText(text);
    }
    m_updating = false;
}

void FieldBinder::setText(QLineEdit *edit, const QString &text)
{
    edit->setText(text);
    for (const Binding &b : m_bindings)
        if (b.edit == edit)
            store(b, text);
}
