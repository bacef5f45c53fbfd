#include "data/uDBFunc.h"
#include "data/uMDServidor.h"
#include "support/DataModuleFixture.h"
#include "support/TestDatabase.h"

#include <QSignalSpy>
#include <QTest>

class TestDataModule : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        data = std::make_unique<DataModuleDatabase>();
        const QString error = data->setUp();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        MDServidor->SrvConnect1.open();
    }
    void cleanupTestCase() { data.reset(); }

    void freshModuleHasNoParameters()
    {
        TMDServidor fresh;
        QVERIFY(fresh.SrvConnect1.params().isEmpty());
        QVERIFY(fresh.fdcPulse.params().isEmpty());
        QVERIFY(!fresh.SrvConnect1.isOpen());
        QVERIFY(fresh.QryHabilidades.defaultSql().contains("hab_id = -1"));
    }

    void prototypesGiveColumnsAndNoRows_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QString>("column");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("size");
        QTest::newRow("users") << "QryHabilidades" << 14 << "hab_login" << int(FieldType::Text)
                               << 15;
        QTest::newRow("clients") << "QryClientes" << 52 << "cli_vrcontrato" << int(FieldType::Money)
                                 << 0;
        QTest::newRow("clients cnpj")
            << "QryClientes" << 52 << "cli_cnpj" << int(FieldType::Text) << 18;
        QTest::newRow("appointments")
            << "QryAgendas" << 19 << "zim_hrini" << int(FieldType::Timestamp) << 0;
        QTest::newRow("appointments type")
            << "QryAgendas" << 19 << "zim_tipo" << int(FieldType::Text) << 2;
    }
    void prototypesGiveColumnsAndNoRows()
    {
        QFETCH(QString, query);
        QFETCH(int, columns);
        QFETCH(QString, column);
        QFETCH(int, type);
        QFETCH(int, size);
        SharedQuery &q = query == u"QryHabilidades" ? MDServidor->QryHabilidades
                         : query == u"QryClientes"  ? MDServidor->QryClientes
                                                    : MDServidor->QryAgendas;
        q.openDefault();
        QVERIFY(q.isActive());
        QVERIFY(q.isEmpty());
        QCOMPARE(q.fields().size(), columns);
        const int i = q.fieldIndex(column.toUpper());
        QVERIFY(i >= 0);
        QCOMPARE(int(q.fields().at(i).type), type);
        QCOMPARE(q.fields().at(i).size, size);
    }

    void rowsCursorAndDisplay()
    {
        std::unique_ptr<PGconn, PgConnCloser> c(data->db.connect());
        TestDatabase::query(
            c.get(), "INSERT INTO ZIMBETA (ZIM_TIPO, ZIM_ST, ZIM_DESCRICAO, ZIM_HRINI) VALUES "
                     "('3', '1', 'a', '2026-12-14 08:00'), ('9', NULL, 'b', '2026-12-14 09:00'), "
                     "(' 4', '0', 'c', '2026-12-14 10:00')");
        SharedQuery &q = MDServidor->QryAgendas;
        q.setSql("SELECT * FROM ZIMBETA WHERE ZIM_HRINI >= $1 ORDER BY ZIM_HRINI",
                 {QString("2026-12-14")});
        q.open();
        QCOMPARE(q.recordCount(), 3);
        QCOMPARE(q.text("ZIM_TIPO"), QString("3")); // char(2): the blank is trimmed
        QCOMPARE(q.displayText("ZIM_TIPO"), QString(" 3 - Treinamento"));
        QCOMPARE(q.displayText("zim_st"), QString(" 1 - Em Visita"));
        QCOMPARE(q.text("zim_hrini"), QString("14/12/2026 08:00:00"));
        q.next();
        QCOMPARE(q.displayText("ZIM_TIPO"), QString(" 5 - Comercial")); // beyond the list
        QCOMPARE(q.displayText("ZIM_ST"), QString(" "));
        QVERIFY(!q.value("ZIM_ST").has_value());
        q.next();
        QCOMPARE(q.text("ZIM_TIPO"), QString("4"));
        q.next();
        QVERIFY(q.eof());
        q.close();
        QVERIFY(!q.isActive());
    }

    // A long result comes a page at a time: the cursor walks on into the next page, the
    // pages neither overlap nor skip, and a page that fails keeps what came before.
    void pagedResult()
    {
        SharedQuery &q = MDServidor->Qry;
        q.setSql("SELECT g, 'linha ' || g AS t FROM generate_series(1, $1::int) g ORDER BY g",
                 {QString("7")});
        QSignalSpy appended(&q, &DataSet::rowsAppended);
        q.open(3);
        QCOMPARE(q.recordCount(), 3);
        QVERIFY(q.canFetchMore());
        QStringList seen;
        while (!q.eof()) {
            seen << q.text("t");
            q.next();
        }
        QCOMPARE(seen, QStringList({"linha 1", "linha 2", "linha 3", "linha 4", "linha 5",
                                    "linha 6", "linha 7"}));
        QVERIFY(!q.canFetchMore());
        QCOMPARE(appended.count(), 2);
        QCOMPARE(appended.at(0), QVariantList({3, 5}));
        QCOMPARE(q.valueAt(6, 0), Value("7"));

        // An exact multiple of the page: no empty page is announced.
        q.setSql("SELECT g FROM generate_series(1, 6) g ORDER BY g");
        q.open(3);
        q.fetchMore();
        QCOMPARE(q.recordCount(), 6);
        QVERIFY(!q.canFetchMore());

        // The second page divides by zero (rows come in the function's order, worked out
        // only as far as the limit asks).
        q.setSql("SELECT g, 1 / (5 - g) FROM generate_series(1, 10) g");
        q.open(3);
        QVERIFY_THROWS_EXCEPTION(DbError, q.fetchMore());
        QCOMPARE(q.recordCount(), 3);
        QVERIFY(!q.canFetchMore());
        QCOMPARE(q.valueAt(2, 0), Value("3"));
        q.last();
        q.next(); // nothing more is asked for
        QVERIFY(q.eof());
    }

    // A counted list held a page at a time, read by key or by counting rows: any row is
    // reached at once and holds the value a single statement gives it, from whichever
    // direction it is reached, and only a bounded number of pages stays in memory.
    void pagedWindow_data()
    {
        QTest::addColumn<bool>("keyset");
        QTest::newRow("by key") << true;
        QTest::newRow("by counting rows") << false;
    }
    void pagedWindow()
    {
        QFETCH(bool, keyset);
        SharedQuery &q = MDServidor->Qry;
        QStringList sent;
        // The list runs 2000 down to 1, as a latest-first list does.
        const auto source = [&sent](bool backward, const std::optional<Row> &anchor) {
            SqlStatement st;
            st.sql = "SELECT g, 'linha ' || g AS t FROM generate_series(1, 2000) g";
            if (anchor) {
                st.sql += backward ? " WHERE g > $1::int" : " WHERE g < $1::int";
                st.params << anchor->at(0);
            }
            st.sql += backward ? " ORDER BY g" : " ORDER BY g DESC";
            sent << st.sql;
            return st;
        };
        q.openPaged(7, 2000, PageSource{source, keyset});
        QCOMPARE(q.recordCount(), 2000);
        QCOMPARE(q.text("t"), QString("linha 2000"));
        QVERIFY(q.rowLoaded(6));
        QVERIFY(!q.rowLoaded(7));
        const auto expect = [&](int row) { return QString("linha %1").arg(2000 - row); };
        // The last row and the one before it: from the end of the list.
        q.last();
        QCOMPARE(q.text("t"), expect(1999));
        QVERIFY(sent.last().endsWith("ORDER BY g"));
        q.prior();
        QCOMPARE(q.text("t"), expect(1998));
        // A row in the middle, then across the edges of its page both ways.
        QVERIFY(q.moveTo(1001));
        QCOMPARE(q.text("t"), expect(1000));
        for (int row = 1000; row < 1020; ++row) {
            q.loadRow(row);
            QCOMPARE(q.valueAt(row, 1), Value(expect(row)));
        }
        for (int row = 999; row > 975; --row) {
            q.loadRow(row);
            QCOMPARE(q.valueAt(row, 1), Value(expect(row)));
        }
        if (keyset) // the neighbours of a page were read from its edge rows
            QVERIFY(sent.filter("WHERE g").size() >= 6);
        else
            QVERIFY(sent.filter("WHERE g").isEmpty());
        // Walking the whole list keeps no more than the kept pages.
        for (int row = 0; row < 2000; ++row) {
            q.loadRow(row);
            QCOMPARE(q.valueAt(row, 0), Value(QString::number(2000 - row)));
            QVERIFY(q.pagesHeld() <= SharedQuery::keptPages);
        }
        // The current row's page stays, however many others were read.
        QCOMPARE(q.text("t"), expect(1000));
        QVERIFY(q.serverRow(1000));
        q.close();
        QVERIFY(!q.isActive());
    }

    // Fewer rows than counted (deleted since): the list still begins with its first row
    // and ends with its last, and rows beyond what the server has read as empty; a page
    // that cannot be fetched leaves the current row where it was; an empty list still has
    // its columns.
    void pagedWindowEdges()
    {
        SharedQuery &q = MDServidor->Qry;
        const auto source = [](bool backward, const std::optional<Row> &) {
            // The division is worked out only for the rows a page takes.
            return SqlStatement{QString("SELECT g, 10 / (g - 6) AS d FROM (SELECT g FROM "
                                        "generate_series(1, 10) g ORDER BY g ") +
                                    (backward ? "DESC" : "ASC") + ") AS s",
                                {}};
        };
        q.openPaged(4, 12, PageSource{source, false});
        QCOMPARE(q.recordCount(), 12);
        QCOMPARE(q.text("g"), QString("1"));
        q.last(); // counted from the end
        QCOMPARE(q.text("g"), QString("10"));
        QVERIFY(q.moveTo(2));
        // Rows 4..7, counted from the start, hold g = 5..8: g = 6 divides by zero.
        QVERIFY_THROWS_EXCEPTION(DbError, q.moveTo(6));
        QCOMPARE(q.text("g"), QString("2"));
        QVERIFY(!q.rowLoaded(5));

        const auto shortList = [](bool, const std::optional<Row> &) {
            return SqlStatement{"SELECT g FROM generate_series(1, 5) g ORDER BY g", {}};
        };
        q.openPaged(8, 7, PageSource{shortList, false});
        QCOMPARE(q.valueAt(4, 0), Value("5"));
        QCOMPARE(q.valueAt(5, 0), Value());
        QVERIFY(q.moveTo(7));
        QCOMPARE(q.value(0), Value());

        const auto none = [](bool, const std::optional<Row> &) {
            return SqlStatement{"SELECT g AS numero FROM generate_series(1, 0) g ORDER BY g", {}};
        };
        q.openPaged(4, 0, PageSource{none, false});
        QVERIFY(q.isEmpty());
        QCOMPARE(q.fieldIndex("numero"), 0);
        q.close();
    }

private:
    std::unique_ptr<DataModuleDatabase> data;
};

QTEST_GUILESS_MAIN(TestDataModule)
#include "tst_datamodule.moc"
