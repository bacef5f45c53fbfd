// The feed links' tokens: random, in one text form only, kept as a hash.

#include "registers/CalendarTokens.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <sodium.h>

class TestCalendarTokens : public QObject {
    Q_OBJECT
private slots:
    // 22 URL-safe characters for 128 bits; a new one each time; its hash is what a link
    // carrying it is looked up by.
    void newTokens()
    {
        QSet<QString> seen;
        for (int i = 0; i < 200; ++i) {
            const FeedToken t = NewFeedToken();
            QVERIFY2(QRegularExpression("^[A-Za-z0-9_-]{22}$").match(t.text).hasMatch(),
                     qPrintable(t.text));
            QCOMPARE(t.hash.size(), 32);
            QVERIFY(!seen.contains(t.text));
            seen.insert(t.text);
            const auto hash = FeedTokenHash(t.text);
            QVERIFY(hash);
            QVERIFY(SameFeedTokenHash(*hash, t.hash));
            QVERIFY(!t.hash.contains(t.text.toLatin1()));
        }
    }

    // The hash is BLAKE2b of the token's bits, as anyone may check.
    void hashIsOfTheBits()
    {
        const QString text = QStringLiteral("AAECAwQFBgcICQoLDA0ODw"); // bytes 0..15
        unsigned char bits[16];
        for (int i = 0; i < 16; ++i)
            bits[i] = static_cast<unsigned char>(i);
        QByteArray expected(32, '\0');
        crypto_generichash(reinterpret_cast<unsigned char *>(expected.data()), 32, bits, 16,
                           nullptr, 0);
        QCOMPARE(FeedTokenHash(text).value_or(QByteArray()), expected);
    }

    // Whatever is not a token's one text form is no token.
    void refused_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("short") << "AAECAwQFBgcICQoLDA0OD";
        QTest::newRow("long") << "AAECAwQFBgcICQoLDA0ODwA";
        QTest::newRow("padded") << "AAECAwQFBgcICQoLDA0ODw==";
        QTest::newRow("another spelling of the last bits") << "AAECAwQFBgcICQoLDA0ODx";
        QTest::newRow("standard alphabet") << "AAECAwQFBgcICQoLDA0O+w";
        QTest::newRow("a slash") << "AAECAwQFBgcICQoLDA0O/w";
        QTest::newRow("a dot") << "AAECAwQFBgcICQoLDA0O.w";
        QTest::newRow("non-ASCII") << QString::fromUtf8("AAECAwQFBgcICQoLDA0OÁw");
        QTest::newRow("a blank") << "AAECAwQFBgcICQoLDA0O w";
    }
    void refused()
    {
        QFETCH(QString, text);
        QVERIFY(!FeedTokenHash(text));
    }

    void comparison()
    {
        const QByteArray a(32, 'a');
        QByteArray b = a;
        QVERIFY(SameFeedTokenHash(a, b));
        b[31] = 'b';
        QVERIFY(!SameFeedTokenHash(a, b));
        QVERIFY(!SameFeedTokenHash(a, a.left(31)));
        QVERIFY(!SameFeedTokenHash({}, {}));
    }
};

QTEST_GUILESS_MAIN(TestCalendarTokens)
#include "tst_calendartokens.moc"
