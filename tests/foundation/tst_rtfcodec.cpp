/*
 * Feeds RTF text to a reader and checks what comes out, both as plain text and as runs with their
 * formatting. A table of small inputs covers escapes, skipped destinations, fields, tables,
 * Unicode fallbacks, code pages and damaged input. A recording handler then shows the order and
 * format of the runs for one realistic sample. Last, cut and deeply nested input must still come
 * to an end.
 */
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

// One piece of text together with the format it was delivered in.
struct Run {
    QString text;
    RtfTextFormat format;
};

// Keeps what the reader reports, in order of arrival, so that a test can inspect it after read
// returns. Runs and paragraph ends go to separate lists, so their order relative to each other is
// not kept.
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
        // Without an RTF header the input comes back untouched, braces, backslash and CR LF
        // included.
        QTest::newRow("plain passes") << "Linha 1\r\nLinha {2} \\x"
                                      << "Linha 1\r\nLinha {2} \\x";
        QTest::newRow("empty") << ""
                               << "";
        // Line breaks in the RTF source are not text; \par and \line give the newlines. The \par
        // that ends the document adds none, and of the two spaces after \b0 the first only ends
        // the control word.
        QTest::newRow("sample") << sample
                                << QString::fromUtf8(
                                       "Instalação concluída\nCliente: João\tOK\nfim");
        // \~ becomes a no-break space, \- is an optional hyphen and vanishes, \_ comes out as a
        // plain hyphen.
        QTest::newRow("escapes") << R"({\rtf1 a\\b\{c\}d\~e\-f\_g})"
                                 << QString::fromUtf8("a\\b{c}d\u00A0ef-g");
        QTest::newRow("unicode fallback 2")
            << R"({\rtf1\uc2 x\u8364\'80\'80y})" << QString::fromUtf8("x€y");
        // The parameter is a signed 16-bit number: 65536 - 3913 = 61623, which is F0B7 in hex.
        QTest::newRow("unicode negative") << R"({\rtf1 \u-3913?})" << QString(QChar(0xF0B7));
        // 55357 and 56832 are D83D and DE00, two surrogate halves that must be joined even with a
        // fallback character between them.
        QTest::newRow("surrogates") << R"({\rtf1 \u55357?\u56832?})" << QString::fromUtf8("😀");
        QTest::newRow("cp1252 high") << R"({\rtf1 \'80\'93x\'94})" << QString::fromUtf8("€“x”");
        QTest::newRow("ignorable unknown") << R"({\rtf1 a{\*\unknowndest secret}b})"
                                           << "ab";
        QTest::newRow("field result kept")
            << R"({\rtf1 {\field{\*\fldinst HYPERLINK "x"}{\fldrslt link}}})"
            << "link";
        QTest::newRow("pict skipped") << R"({\rtf1 a{\pict\pngblip 89504e47}b})"
                                      << "ab";
        // The three bytes after the delimiting space are data although they look like closing
        // braces. The b after them is text again, and the last brace closes only the inner group.
        QTest::newRow("bin skipped") << "{\\rtf1 a{\\bin3 }}}b}"
                                     << "ab";
        QTest::newRow("symbols") << R"({\rtf1 \ldblquote x\rdblquote\emdash y\bullet})"
                                 << QString::fromUtf8("“x”—y•");
        QTest::newRow("text after end ignored") << R"({\rtf1 a}b)"
                                                << "a";
        // Two \par in a row leave an empty paragraph, while the last one adds nothing.
        QTest::newRow("two paragraphs") << R"({\rtf1 a\par\par b\par})"
                                        << "a\n\nb";
        QTest::newRow("blank before") << "  {\\rtf1 a}"
                                      << "a";
        // Fields: what a reader sees is the result, whatever the instruction.
        QTest::newRow("field: page number")
            << R"({\rtf1 p. {\field{\*\fldinst{ PAGE }}{\fldrslt{\lang1024 3}}} de 5})"
            << "p. 3 de 5";
        QTest::newRow("field: merge field, instruction without the mark")
            << R"({\rtf1 Caro {\field\fldedit{\fldinst MERGEFIELD Nome}{\fldrslt Jo\'e3o}},})"
            << QString::fromUtf8("Caro João,");
        // The bookmark groups carry the \* mark, so their names stay out, while the formatted
        // group inside the result is kept.
        QTest::newRow("field: result with its own groups and a bookmark")
            << R"({\rtf1 {\field{\*\fldinst {HYPERLINK "http://x" }{\*\datafield 00d0c9}})"
               R"({\fldrslt {\*\bkmkstart a}{\ul\cf2 site}{\*\bkmkend a} da loja}}.})"
            << "site da loja.";
        // The inner field has a result of its own, 1, but it sits inside the outer instruction and
        // must not be shown.
        QTest::newRow("field: nested field") << R"({\rtf1 {\field{\*\fldinst IF {\field{\*\fldinst)"
                                                R"( PAGE}{\fldrslt 1}} = 1 "a"}{\fldrslt a}}!})"
                                             << "a!";
        // \* marks only the group it opens as a destination that may be skipped.
        QTest::newRow("mark after text") << R"({\rtf1 {antes \*\foo depois} fim})"
                                         << "antes depois fim";
        // The mark is not the first thing in its group here, as \b comes before it, so the group
        // is not skipped.
        QTest::newRow("mark after a word") << R"({\rtf1 {\b\*\foo negrito} fim})"
                                           << "negrito fim";
        QTest::newRow("unknown destination without the mark") << R"({\rtf1 a{\foo texto}b})"
                                                              << "atextob";
        QTest::newRow("unknown destination with the mark, nested groups")
            << R"({\rtf1 a{\*\foo x{y{z}}w}b})"
            << "ab";
        // The mark is followed by a symbol, not by the name of a destination, so there is nothing
        // to skip and the no-break space and x remain.
        QTest::newRow("mark before a symbol")
            << R"({\rtf1 {\*\~x}y})" << QString::fromUtf8("\u00A0xy");
        // Nested tables: inner cells in reading order, separated like the outer table's.
        QTest::newRow("nested table")
            << R"({\rtf1 \trowd\cellx4000\trowd\cellx8000 )"
               R"(\pard\intbl A\cell )"
               R"(\pard\intbl\itap2 B1\nestcell B2\nestcell{\*\nesttableprops\trowd\cellx2000)"
               R"(\cellx4000\nestrow}{\nonesttables\par}\pard\intbl\itap1 \cell\row )"
               R"(\pard C\par})"
            << "A\tB1\tB2\t\n\t\nC";
        // Unicode pairs: the Unicode alternative, once.
        QTest::newRow("unicode pair")
            << R"({\rtf1 a{\upr{\f1 \'3f\'3f}{\*\ud{\f1 \u8364?\u8364?}}}b})"
            << QString::fromUtf8("a€€b");
        // Inside the group two characters are skipped. After it the count is back to one, so only
        // the question mark goes and x stays.
        QTest::newRow("uc in a group ends with it")
            << R"({\rtf1 {\uc2 \u8364??}\u8364?x})" << QString::fromUtf8("€€x");
        QTest::newRow("a control word counts as one fallback character")
            << R"({\rtf1 \uc1\u8364\'80x})" << QString::fromUtf8("€x");
        // Declared code pages: the document's and each font's.
        QTest::newRow("document code page 1251")
            << R"({\rtf1\ansi\ansicpg1251 \'cf\'f0\'e8\'e2\'e5\'f2})"
            << QString::fromUtf8("Привет");
        // Each font's charset picks the table for its bytes: \'e9 is é under \f0, and coming back
        // to \f0 restores that table.
        QTest::newRow("font charsets")
            << R"({\rtf1\ansi\ansicpg1252{\fonttbl{\f0 Arial;}{\f1\fcharset238 Arial CE;})"
               R"({\f2\fcharset161 Arial Greek;}{\f3\fcharset162 Arial Tur;}})"
               R"(\f0 \'e9 \f1 \'9a\'e8 \f2 \'e1\'e2 \f3 \'fe\'f0 \f0 \'e9})"
            << QString::fromUtf8("é šč αβ şğ é");
        // Two \' escapes in a row form one character. The same Chinese character comes from d6 d0
        // under \f1 and from a4 a4 under \f3.
        QTest::newRow("double-byte pairs")
            << R"({\rtf1\ansi\ansicpg932{\fonttbl{\f0\fcharset128 MS Mincho;})"
               R"({\f1\fcharset134 SimSun;}{\f2\fcharset129 Gulim;}{\f3\fcharset136 MingLiU;}})"
               R"(\f0 \'82\'a0\'93\'fa a \f1\'d6\'d0 \f2\'c7\'d1 \f3\'a4\'a4})"
            << QString::fromUtf8("あ日 a 中 한 中");
        // A code page nobody knows must not lose text: e9 still reads as é, as in Windows-1252.
        QTest::newRow("unknown code page")
            << R"({\rtf1\ansi\ansicpg99999 caf\'e9 ok})" << QString::fromUtf8("café ok");
        // With no font entry to ask, the document's code page decides, and e0 is a Cyrillic letter
        // in 1251.
        QTest::newRow("code page of a font that is not in the table")
            << R"({\rtf1\ansi\ansicpg1251 \f9 \'e0})" << QString::fromUtf8("а");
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
        // Both characters after \' are consumed even when they aren't hex digits.
        QTest::newRow("bad hex") << R"({\rtf1 a\'zzb})"
                                 << "ab";
        // A number takes a limited count of digits. The ones left over fall through as text, hence
        // the three nines.
        QTest::newRow("huge parameter") << R"({\rtf1 a\fs99999999999999b})"
                                        << "a999b";
        // The announced length runs past the end, so the rest of the input is taken as data.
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
        // The sample holds only ASCII characters; accented letters are written as escapes, so
        // Latin-1 loses nothing.
        reader.read(QString::fromLatin1(sample), rec);

        // The nested \panose and \falt groups must add neither fonts nor letters to the name
        // Arial.
        QCOMPARE(reader.fonts().size(), 2);
        QCOMPARE(reader.fonts().at(0).name, QString("Calibri"));
        QCOMPARE(reader.fonts().at(1).number, 1);
        QCOMPARE(reader.fonts().at(1).name, QString("Arial"));
        // The lone semicolon at the head of the color table is an entry too, number 0, the default
        // color. That makes \cf1 the red one and \cf2 the blue one.
        QCOMPARE(reader.colors().size(), 3);
        QVERIFY(reader.colors().at(0).isDefault());
        QCOMPARE(reader.colors().at(2).blue, 187);

        QVERIFY(rec.runs.size() >= 3);
        // The two escaped letters don't split the run, because the format is the same on both
        // sides.
        QCOMPARE(rec.runs.at(0).text, QString::fromUtf8("Instalação"));
        QVERIFY(rec.runs.at(0).format.bold);
        QCOMPARE(rec.runs.at(0).format.color, 1);
        // \fs counts half points, so 22 means 11 points.
        QCOMPARE(rec.runs.at(0).format.halfPoints, 22);
        QVERIFY(!rec.runs.at(1).format.bold);
        bool italicJoao = false;
        // Searched by text, not by index, so the test doesn't depend on how the runs before it are
        // divided.
        for (const Run &r : rec.runs)
            italicJoao = italicJoao || (r.text == QString::fromUtf8("João") && r.format.italic);
        QVERIFY(italicJoao);
        // One entry for each \par. The first paragraph is centered by \qc, and \pard sets the
        // second back to left.
        QCOMPARE(rec.alignments, QList<RtfAlignment>({RtfAlignment::Center, RtfAlignment::Left}));
    }

    void everyTruncationEnds()
    {
        // Cut the sample at every position: each prefix reads without failing.
        const QString full = QString::fromLatin1(sample);
        // Starts with the empty string and ends with the whole sample, so cuts inside words,
        // escapes and tables are all included.
        for (qsizetype n = 0; n <= full.size(); ++n) {
            const QString text = RtfToPlainText(full.left(n));
            QVERIFY(text.size() <= full.size());
        }
        // A hundred thousand open groups, none closed. A reader that called itself for each group
        // could run out of stack here.
        QCOMPARE(RtfToPlainText(QString("{\\rtf1 ") + QString(100000, u'{') + "x"), QString("x"));
    }
};

QTEST_GUILESS_MAIN(TestRtfCodec)
#include "tst_rtfcodec.moc"
