#include "foundation/uFunc.h"

#include <QTest>

#include <array>

// The date validators called from this unit's own static initialiser, before main. This
// object comes first on the link line, so its initialiser runs before those of the
// library's units: whatever the validators lean on must already hold its value then.

namespace {

constexpr std::array<const char *, 7> earlyTexts = {
    "01/01/1800",          "15/03/2024",          "30/12/1899", "31/12/1799",
    "01/01/1800 00:00:00", "15/03/2024 08:30:00", "abc",
};

struct EarlyAnswers {
    std::array<bool, earlyTexts.size()> isData{};
    std::array<bool, earlyTexts.size()> isDataTime{};
};

EarlyAnswers askEarly()
{
    EarlyAnswers a;
    for (size_t i = 0; i < earlyTexts.size(); ++i) {
        a.isData[i] = IsData(QString::fromLatin1(earlyTexts[i]));
        a.isDataTime[i] = IsDataTime(QString::fromLatin1(earlyTexts[i]));
    }
    return a;
}

const EarlyAnswers early = askEarly();

} // namespace

class TestStaticInit : public QObject {
    Q_OBJECT
private slots:
    void validatorsBeforeMain_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("isData");
        QTest::addColumn<bool>("isDataTime");
        const auto row = [](int index, bool isData, bool isDataTime) {
            QTest::newRow(earlyTexts[index]) << index << isData << isDataTime;
        };
        // 01/01/1800 is the validators' stand-in for text that is no date, so it is
        // refused like one.
        row(0, false, false);
        row(1, true, true);
        row(2, true, true);
        row(3, true, true);
        row(4, false, false);
        row(5, false, true);
        row(6, false, false);
    }
    void validatorsBeforeMain()
    {
        QFETCH(int, index);
        QFETCH(bool, isData);
        QFETCH(bool, isDataTime);
        const QString text = QString::fromLatin1(earlyTexts[index]);
        QCOMPARE(early.isData[index], isData);
        QCOMPARE(early.isDataTime[index], isDataTime);
        // The same answers once everything is initialised.
        QCOMPARE(IsData(text), isData);
        QCOMPARE(IsDataTime(text), isDataTime);
    }
};

QTEST_GUILESS_MAIN(TestStaticInit)
#include "tst_staticinit.moc"
