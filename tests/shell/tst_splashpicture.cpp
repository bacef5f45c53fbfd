/*
 * Checks which path NextSplashPicture returns and which number it leaves behind, that number being
 * all that carries the position from one call to the next. The data function describes a folder, a
 * starting number and the results expected; pictureOrder() builds the folder and makes one call
 * per expected result. The pictures are empty files, so only their names and presence count.
 */
#include "shell/SplashPicture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

// The idle screen's pictures in turn, as numbers: each row puts some numbered pictures
// in a folder and asks for the next picture a few times in a row.
class TestSplashPicture : public QObject {
    Q_OBJECT
private slots:
    void pictureOrder_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::addColumn<QList<int>>("pictures");
        QTest::addColumn<int>("start");
        // The picture shown by each call (-1: none, the window stays black) and the
        // number kept after it.
        QTest::addColumn<QList<int>>("shown");
        // Must be as long as "shown": the loop runs over that list and indexes this one with the
        // same position.
        QTest::addColumn<QList<int>>("numbers");

        QTest::newRow("three pictures cycle from the first")
            << true << QList<int>{1, 2, 3} << 0 << QList<int>{1, 2, 3, 1, 2}
            << QList<int>{1, 2, 3, 1, 2};
        QTest::newRow("no folder: nothing, the number stays")
            << false << QList<int>{} << 4 << QList<int>{-1, -1} << QList<int>{4, 4};
        QTest::newRow("after 009 comes 000")
            << true << QList<int>{0, 1, 8, 9} << 8 << QList<int>{9, 0, 1} << QList<int>{9, 0, 1};
        // From 1 comes 2; 003 is missing, so the turn restarts at 001, and 004 and 005 are never
        // reached.
        QTest::newRow("a gap goes back to 001") << true << QList<int>{1, 2, 4, 5} << 1
                                                << QList<int>{2, 1, 2, 1} << QList<int>{2, 1, 2, 1};
        QTest::newRow("000 missing after 009")
            << true << QList<int>{1, 9} << 9 << QList<int>{1} << QList<int>{1};
        // From 0 the next is 001, which is missing, and so is the fallback to 001: no picture, but
        // the number becomes 1. That lets the following call find 002.
        QTest::newRow("001 missing as well: black")
            << true << QList<int>{2} << 0 << QList<int>{-1, 2, -1} << QList<int>{1, 2, 1};
    }
    void pictureOrder()
    {
        QFETCH(bool, folder);
        QFETCH(QList<int>, pictures);
        QFETCH(int, start);
        QFETCH(QList<int>, shown);
        QFETCH(QList<int>, numbers);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QString path = dir.filePath("Splashs");
        // Without the folder the path is still passed on, naming a directory that does not exist.
        if (folder) {
            QVERIFY(QDir().mkdir(path));
            for (int n : pictures) {
                // Padded to three digits: 9 becomes Splash_009.jpg.
                QFile f(QDir(path).filePath(QString("Splash_%1.jpg").arg(n, 3, 10, QChar('0'))));
                QVERIFY(f.open(QIODevice::WriteOnly));
            }
        }

        // Declared outside the loop because each call updates it and the next one starts from it.
        std::int8_t number = std::int8_t(start);
        for (int i = 0; i < shown.size(); ++i) {
            const QString file = NextSplashPicture(path, number);
            const QString expected =
                shown[i] < 0 ? QString()
                             : QDir(path).filePath(
                                   QString("Splash_%1.jpg").arg(shown[i], 3, 10, QChar('0')));
            QCOMPARE(file, expected);
            QCOMPARE(int(number), numbers[i]);
        }
    }
};

QTEST_GUILESS_MAIN(TestSplashPicture)
#include "tst_splashpicture.moc"
