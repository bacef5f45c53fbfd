#include "foundation/RtfCodec.h"

#include <QTest>

namespace {

// A document as an older workstation's rich-text editor saved it.
const char *const sample =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0\\nouicompat\\deflang1046"
    "{\\fonttbl{\\f0\\fnil\\fcharset0 Calibri;}{\\f1\\fswiss\\fprq2 Arial{\\*\\panose 020b0604}"
    "{\\*\\falt Helvetica};}}\r\n"
    "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green77\\blue187;}\r\n"
    "{\\*\\generator Riched20 10.0.19041}\\viewkind4\\uc1 \r\n"
    "\\pard\\sa200\\sl276\\slmult1\\qc\\cf1\\b\\f0\\fs22\\lang22 Instala\\'e7\\'e3o\\b0  "
    "conclu\\'edda\\par\r\n"
    "\\pard\\cf2 Cliente: {\\i Jo\\u227?o}\\tab OK\\line fim\\par\r\n}\r\n";

struct Run {
    QString text;
    RtfTextFormat format;
};

class Recorder : public RtfHandler {
public:
    void text(const QString &t, const RtfTextFormat &f) override { runs.append({t, f}); }
    void paragraphEnd(RtfAlignment a) override { alignments.append(a); }
    QList<Run> runs;
    QList<RtfAlignment> alignments;
};

} // namespace

class TestRtfCodec : public QObject {
    Q_OBJECT
private slots:
    void plainText_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain passes") << "Linha 1\r\nLinha {2} \\x"
                                      << "Linha 1\r\nLinha {2} \\x";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("sample") << sample
                                << QString::fromUtf8(
                                       "Instalação concluída\nCliente: João\tOK\nfim");
        QTest::newRow("escapes") << R"({\rtf1 a\\b\{c\}d\~e\-f\_g})"
                                 << QString::fromUtf8("a\\b{c}d\u00A0ef-g");
        QTest::newRow("unicode fallback 2")
            << R"({\rtf1\uc2 x\u8364\'80\'80y})" << QString::fromUtf8("x€y");
        QTest::newRow("unicode negative") << R"({\rtf1 \u-3913?})" << QString(QChar(0xF0B7));
        QTest::newRow("surrogates") << R"({\rtf1 \u55357?\u56832?})" << QString::fromUtf8("😀");
        QTest::newRow("cp1252 high") << R"({\rtf1 \'80\'93x\'94})" << QString::fromUtf8("€“x”");
        QTest::newRow("ignorable unknown") << R"({\rtf1 a{\*\unknowndest secret}b})"
                                           << "ab";
        QTest::newRow("field result kept")
            << R"({\rtf1 {\field{\*\fldinst HYPERLINK "x"}{\fldrslt link}}})"
            << "link";
        QTest::newRow("pict skipped") << R"({\rtf1 a{\pict\pngblip 89504e47}b})"
                                      << "ab";
        QTest::newRow("bin skipped") << "{\\rtf1 a{\\bin3 }}}b}"
                                     << "ab";
        QTest::newRow("symbols") << R"({\rtf1 \ldblquote x\rdblquote\emdash y\bullet})"
                                 << QString::fromUtf8("“x”—y•");
        QTest::newRow("text after end ignored") << R"({\rtf1 a}b)"
                                                << "a";
        QTest::newRow("two paragraphs") << R"({\rtf1 a\par\par b\par})"
                                        << "a\n\nb";
        QTest::newRow("blank before") << "  {\\rtf1 a}"
                                      << "a";
        // Broken input: what could be read, never a failure.
        QTest::newRow("truncated") << R"({\rtf1 {\b abc)"
                                   << "abc";
        QTest::newRow("truncated escape") << R"({\rtf1 ab\')"
                                          << "ab";
        QTest::newRow("truncated hex") << R"({\rtf1 ab\'e)"
                                       << "ab";
        QTest::newRow("truncated word") << R"({\rtf1 ab\pa)"
                                        << "ab";
        QTest::newRow("lone backslash") << "{\\rtf1 ab\\"
                                        << "ab";
        QTest::newRow("extra closing") << R"({\rtf1 a}}}})"
                                       << "a";
        QTest::newRow("bad hex") << R"({\rtf1 a\'zzb})"
                                 << "ab";
        QTest::newRow("huge parameter") << R"({\rtf1 a\fs99999999999999b})"
                                        << "a999b";
        QTest::newRow("unterminated bin") << R"({\rtf1 a\bin999999 b)"
                                          << "a";
    }
    void plainText()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(RtfToPlainText(input), expected);
    }

    void formattingAndTables()
    {
        Recorder rec;
        RtfReader reader;
        reader.read(QString::fromLatin1(sample), rec);

        QCOMPARE(reader.fonts().size(), 2);
        QCOMPARE(reader.fonts().at(0).name, QString("Calibri"));
        QCOMPARE(reader.fonts().at(1).number, 1);
        QCOMPARE(reader.fonts().at(1).name, QString("Arial"));
        QCOMPARE(reader.colors().size(), 3);
        QVERIFY(reader.colors().at(0).isDefault());
        QCOMPARE(reader.colors().at(2).blue, 187);

        QVERIFY(rec.runs.size() >= 3);
        QCOMPARE(rec.runs.at(0).text, QString::fromUtf8("Instalação"));
        QVERIFY(rec.runs.at(0).format.bold);
        QCOMPARE(rec.runs.at(0).format.color, 1);
        QCOMPARE(rec.runs.at(0).format.halfPoints, 22);
        QVERIFY(!rec.runs.at(1).format.bold);
        bool italicJoao = false;
        for (const Run &r : rec.runs)
            italicJoao = italicJoao || (r.text == QString::fromUtf8("João") && r.format.italic);
        QVERIFY(italicJoao);
        QCOMPARE(rec.alignments, QList<RtfAlignment>({RtfAlignment::Center, RtfAlignment::Left}));
    }

    void everyTruncationEnds()
    {
        // Cut the sample at every position: each prefix reads without failing.
        const QString full = QString::fromLatin1(sample);
        for (qsizetype n = 0; n <= full.size(); ++n) {
            const QString text = RtfToPlainText(full.left(n));
            QVERIFY(text.size() <= full.size());
        }
        QCOMPARE(RtfToPlainText(QString("{\\rtf1 ") + QString(100000, u'{') + "x"), QString("x"));
    }
};

QTEST_GUILESS_MAIN(TestRtfCodec)
#include "tst_rtfcodec.moc"
