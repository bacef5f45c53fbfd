/*
 * Checks the in-memory table without any database: its states, its cursor, editing and cancelling,
 * the filter, and the display rules it shares with other data sets. The tests build a small table
 * with define() and addRow() and read it back through the cursor. A value passes through append or
 * edit, setText and post before it counts as stored.
 */
#include "data/MemTable.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// The fields have to be known before createDataSet(), which leaves the table empty and in browse
// state.
void define(MemTable &t)
{
    t.clearFields();
    t.addField({"zim_id", FieldType::Integer});
    t.addField({"zim_st", FieldType::Text, 1});
    t.addField({"zim_tipo", FieldType::Text, 2});
    t.createDataSet();
}

// The two spellings of the column names are deliberate: lookup ignores case. zim_tipo gets no
// value.
void addRow(MemTable &t, const QString &id, const QString &st)
{
    t.append();
    t.setText("ZIM_ID", id);
    t.setText("zim_st", st);
    t.post();
}

} // namespace

class TestMemTable : public QObject {
    Q_OBJECT
private slots:
    void statesAndCursor()
    {
        MemTable t;
        QCOMPARE(t.state(), MemTable::State::Inactive);
        define(t);
        QCOMPARE(t.state(), MemTable::State::Browse);
        QVERIFY(t.isEmpty());
        // With no rows the cursor is at both ends at once, and the record number is 0. With rows
        // it counts from 1.
        QVERIFY(t.eof() && t.bof());
        QCOMPARE(t.recNo(), 0);

        t.append();
        QCOMPARE(t.state(), MemTable::State::Insert);
        t.setText("zim_id", "1");
        QVERIFY(t.isModified());
        t.post();
        QVERIFY(!t.isModified());
        addRow(t, "2", "1");
        addRow(t, "3", "0");
        QCOMPARE(t.recordCount(), 3);
        QCOMPARE(t.recNo(), 3);

        t.first();
        QVERIFY(t.bof());
        QCOMPARE(t.text("zim_id"), QString("1"));
        t.next();
        t.next();
        QVERIFY(!t.eof());
        // Reaching row 3 is not yet the end. Only a further step sets eof, and the cursor stays on
        // row 3, so prior() then leads to row 2.
        t.next();
        QVERIFY(t.eof());
        QCOMPARE(t.text("zim_id"), QString("3"));
        t.prior();
        QCOMPARE(t.recNo(), 2);
        QVERIFY(t.moveTo(1));
        // There are three rows, so 4 is refused and the cursor stays on row 1, which the edit
        // below relies on.
        QVERIFY(!t.moveTo(4));

        // Editing and cancelling restores the row; cancelling an insert drops it.
        t.edit();
        t.setText("zim_id", "99");
        t.cancel();
        QCOMPARE(t.text("zim_id"), QString("1"));
        t.append();
        t.cancel();
        QCOMPARE(t.recordCount(), 3);
        // Setting a value in browse state starts editing that row.
        t.setText("zim_st", "5");
        QCOMPARE(t.state(), MemTable::State::Edit);
        t.post();
        QCOMPARE(t.text("zim_st"), QString("5"));
        QVERIFY_THROWS_EXCEPTION(DbError, t.setText("no_such_column", "x"));

        // Removes the rows but keeps the three columns. Only close() makes the table inactive.
        t.emptyDataSet();
        QVERIFY(t.isEmpty());
        QCOMPARE(t.fields().size(), 3);
        t.close();
        QVERIFY(!t.isActive());
    }

    void filter()
    {
        MemTable t;
        define(t);
        addRow(t, "1", "0");
        addRow(t, "2", "1");
        addRow(t, "3", "1");
        addRow(t, "4", "2");
        const int st = t.fieldIndex("ZIM_ST");
        // The filter gets the stored value, not the display text. A null never equals "1", so such
        // a row would be left out.
        t.setFilter([st](const DataSet &, const Row &r) { return r.at(st) == QString("1"); });
        QCOMPARE(t.recordCount(), 4); // not on yet
        // Created after the rows are in, so that it counts only the change made by switching the
        // filter on.
        QSignalSpy spy(&t, &DataSet::dataChanged);
        t.setFiltered(true);
        QCOMPARE(spy.count(), 1);
        // Of the states 0, 1, 1, 2 two pass, the rows with ids 2 and 3, and the cursor moves to
        // the first of them.
        QCOMPARE(t.recordCount(), 2);
        QCOMPARE(t.text("zim_id"), QString("2"));
        t.last();
        QCOMPARE(t.text("zim_id"), QString("3"));
        QCOMPARE(t.allRows().size(), 4);
        t.setFiltered(false);
        QCOMPARE(t.recordCount(), 4);
    }

    void displayRule()
    {
        QCOMPARE(DataSet::displayText("ZIM_ST", QString("1")), QString(" 1 - Em Visita"));
        QCOMPARE(DataSet::displayText("zim_tipo", QString("3 ")), QString(" 3 - Treinamento"));
        // A code beyond the list, here 9, shows as entry 6. A null shows as a single blank, and a
        // column without a rule gives its text unchanged.
        QCOMPARE(DataSet::displayText("hab_setor", QString("9")), QString(" 6 - Atendimento"));
        QCOMPARE(DataSet::displayText("hab_st", std::nullopt), QString(" "));
        QCOMPARE(DataSet::displayText("zim_descricao", QString("x")), QString("x"));
    }

    void widths()
    {
        QCOMPARE((FieldDef{"a", FieldType::Text, 30}).displayWidth(), 30);
        // A text column without a size falls back to 10, the width that money and integer columns
        // have.
        QCOMPARE((FieldDef{"a", FieldType::Text, 0}).displayWidth(), 10);
        QCOMPARE((FieldDef{"a", FieldType::Timestamp}).displayWidth(), 34);
        QCOMPARE((FieldDef{"a", FieldType::Money}).displayWidth(), 10);
        QCOMPARE((FieldDef{"a", FieldType::Integer}).displayWidth(), 10);
    }
};

QTEST_GUILESS_MAIN(TestMemTable)
#include "tst_memtable.moc"
