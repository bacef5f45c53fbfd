#include "foundation/uSounds.h"

#include <QElapsedTimer>
#include <QTest>

class TestSounds : public QObject {
    Q_OBJECT
private slots:
    void signals_()
    {
        auto sink = std::make_shared<RecordingToneSink>();
        SetToneSink(sink);
        StartPrograma();
        ErroPrograma();
        SndSplashDash();
        SndSplashReg();
        SndAlerta15min();
        const QList<QList<Tone>> expected = {
            {{880, 400}},
            {{1568, 200}, {1568, 200}},
            {{880, 400}},
            {{440, 100}},
            {{440, 200}, {783, 200}, {1568, 200}},
        };
        QCOMPARE(sink->played(), expected);
        SetToneSink({});
    }

    void soundOffIsSilent()
    {
        qputenv("ZIMBETA_SOUND", "off");
        SetToneSink({});
        QVERIFY(dynamic_cast<NullToneSink *>(&CurrentToneSink()));
        qunsetenv("ZIMBETA_SOUND");
        SetToneSink({});
        QVERIFY(dynamic_cast<AlsaToneSink *>(&CurrentToneSink()));
    }

    void alsaWithoutDeviceReturns()
    {
        // On a machine without a sound card the tones are silently skipped; with one
        // they take about their length. Either way the call comes back.
        QElapsedTimer t;
        t.start();
        AlsaToneSink().play({{440, 50}});
        QVERIFY(t.elapsed() < 5000);
    }
};

QTEST_GUILESS_MAIN(TestSounds)
#include "tst_sounds.moc"
