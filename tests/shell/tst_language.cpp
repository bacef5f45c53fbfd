/*
 * Checks that SetUpLanguage turns number, date and dialog texts Brazilian although the environment
 * is English. main sets that environment, initTestCase confirms it and then switches, and the
 * other tests depend on that switch having been made.
 */
#include "shell/Language.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFileIconProvider>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

// A workstation set up in English: everything the program shows follows Brazilian
// Portuguese all the same.
class TestLanguage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Proves the start really is English; otherwise the later checks could pass on a Brazilian
        // machine with SetUpLanguage doing nothing.
        QCOMPARE(QLocale().toString(1550.0, 'f', 2), QString("1,550.00"));
        QVERIFY(SetUpLanguage());
    }

    void numbersAndDates_data()
    {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("expected");
        // Qt Test calls this after initTestCase, so the texts are already formatted with the new
        // default locale.
        QTest::newRow("thousands") << QLocale().toString(1550.0, 'f', 2) << "1.550,00";
        QTest::newRow("zero") << QLocale().toString(0.0, 'f', 2) << "0,00";
        QTest::newRow("day and month")
            << QLocale().toString(QDate(2026, 12, 14), QStringLiteral("d MMM")) << "14 dez.";
        QTest::newRow("short date")
            << QLocale().toString(QDate(2026, 12, 14), QLocale::ShortFormat) << "14/12/2026";
        QTest::newRow("weekday") << QLocale().dayName(1) << "segunda-feira";
    }
    void numbersAndDates()
    {
        QFETCH(QString, shown);
        QFETCH(QString, expected);
        QCOMPARE(shown, expected);
    }

    // The toolkit's own texts: its catalog, and what the catalog leaves out.
    void standardDialogs()
    {
        QMessageBox box;
        box.setStandardButtons(QMessageBox::Cancel | QMessageBox::Save);
        QCOMPARE(box.button(QMessageBox::Cancel)->text(), QString("Cancelar"));
        QCOMPARE(box.button(QMessageBox::Save)->text(), QString("Salvar"));
        QCOMPARE(QFileIconProvider().type(QFileInfo(QDir::tempPath())), QString("Pasta"));
        QCOMPARE(QCoreApplication::translate("QFileDialog", "Look in:"), QString("Procurar em:"));
    }
};

int main(int argc, char **argv)
{
    // Set before QApplication is built, because Qt takes the system locale from the environment;
    // QTEST_MAIN would leave no place for it.
    qputenv("LC_ALL", "en_US.UTF-8");
    qputenv("LANG", "en_US.UTF-8");
    QApplication app(argc, argv);
    TestLanguage test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_language.moc"
