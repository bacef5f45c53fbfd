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

private:
    std::unique_ptr<DataModuleDatabase> data;
};

QTEST_GUILESS_MAIN(TestDataModule)
#include "tst_datamodule.moc"
