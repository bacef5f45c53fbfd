/*
 * Pins down the results of the text, number, duration, hash and rich-text helpers, mostly through
 * tables. A _data slot fills rows with a routine name, its arguments and the expected result; the
 * slot of the same name then runs once per row and picks the function to call by that name. One
 * fixed clock covers the whole run, because dates with a short or missing year are read relative
 * to today. Many expected values are quirks of the helpers, so a changed result here means changed
 * behaviour for their callers.
 */
#include "foundation/uDateUtils.h"
#include "foundation/uFunc.h"
#include "support/TestEnvironment.h"

#include <QTest>

class TestFunc : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Runs once before the first test. Rows such as "5/3" need a known current year to be
        // completed.
        m_clock = std::make_unique<ScopedClock>(QDateTime({2026, 12, 14}, {10, 0}));
    }
    void cleanupTestCase() { m_clock.reset(); }

    void validators_data()
    {
        QTest::addColumn<QString>("routine");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");
        // Builds the row name from the routine and its text, so a failure shows the exact input.
        // The text goes through fromUtf8, the routine name is plain ASCII.
        const auto row = [](const char *routine, const char *text, bool expected) {
            QTest::addRow("%s(%s)", routine, text)
                << QString::fromLatin1(routine) << QString::fromUtf8(text) << expected;
        };
        row("IsInteger", " 12 ", true);
        // Only this one value is refused: -9999998 above it and -2147483648 far below it both
        // pass, so it is an excluded value and not a lower limit.
        row("IsInteger", "-9999999", false);
        row("IsInteger", "-9999998", true);
        // Hexadecimal is accepted with a $, 0x or X prefix, but a prefix needs digits after it:
        // "$" alone fails below.
        row("IsInteger", "$FF", true);
        row("IsInteger", "0x1f", true);
        row("IsInteger", "X10", true);
        row("IsInteger", "+5", true);
        // The largest signed 32-bit value passes and the next one fails. The twenty-digit row
        // further down checks that a far larger number is refused too, not wrapped round.
        row("IsInteger", "2147483647", true);
        row("IsInteger", "2147483648", false);
        row("IsInteger", "-2147483648", true);
        row("IsInteger", "12.5", false);
        row("IsInteger", "1 2", false);
        row("IsInteger", "$", false);
        row("IsInteger", "", false);
        row("IsInteger", "abc", false);
        row("IsInteger", "99999999999999999999", false);

        // A real calendar date that is refused all the same. IsDataTime refuses it as well, with
        // or without a time.
        row("IsData", "01/01/1800", false);
        row("IsData", "31/02/2014", false);
        row("IsData", "5/3", true);
        row("IsData", " 10/03/2014 ", true);
        row("IsData", "10/03/14", true);
        row("IsData", "29/02/2024", true);
        row("IsData", "29/02/2023", false);
        row("IsData", "32/01/2014", false);
        // IsData takes a date alone; the same text with its time passes only in IsDataTime.
        row("IsData", "10/03/2014 08:30:00", false);
        row("IsData", "", false);
        row("IsData", "   ", false);
        row("IsData", "abc", false);
        row("IsData", "10-03-2014", false);

        row("IsDataTime", "10/03/2014 08:30:00", true);
        row("IsDataTime", "1/3/2014 8:30:00", true);
        row("IsDataTime", "10/03/2014", true);
        row("IsDataTime", "10/03/2014 08:30", false);     // one ":" only
        row("IsDataTime", " 10/03/2014 08:30:00", false); // 20 characters, not a plain date
        row("IsDataTime", "01/01/1800 00:00:00", false);
        row("IsDataTime", "01/01/1800", false);
        row("IsDataTime", "31/02/2014 08:30:00", false);
        row("IsDataTime", "10/03/2014 25:30:00", false);
        row("IsDataTime", "10/03/2014 08:30:00x", false);
        row("IsDataTime", "", false);
        // Two colons, two slashes and a space are all there, so counting separators is not enough
        // to accept a text.
        row("IsDataTime", "::/ /", false);
    }
    void validators()
    {
        QFETCH(QString, routine);
        QFETCH(QString, text);
        QFETCH(bool, expected);
        bool got = false;
        if (routine == u"IsInteger")
            got = IsInteger(text);
        else if (routine == u"IsData")
            got = IsData(text);
        else
            got = IsDataTime(text);
        QCOMPARE(got, expected);
    }

    void textRoutines_data()
    {
        QTest::addColumn<QString>("routine");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("expected");
        const auto row = [](const char *name, const char *routine, QStringList args,
                            const char *expected) {
            QTest::newRow(name) << QString::fromLatin1(routine) << args
                                << QString::fromUtf8(expected);
        };
        // Eight or nine digits get the prefix 27. With ten or eleven, the first two digits of the
        // input take that place, and the hyphen stands before the last four.
        row("tel 8", "MaskTEL", {"12345678"}, "27 1234-5678");
        row("tel 9", "MaskTEL", {"912345678"}, "27 91234-5678");
        row("tel 10", "MaskTEL", {"2733251234"}, "27 3325-1234");
        row("tel 11 masked", "MaskTEL", {"(31) 98765-4321"}, "31 98765-4321");
        // A digit count that fits no mask gives back the bare digits. MaskCNPJCPF does the same
        // with "12.345" below.
        row("tel 7", "MaskTEL", {"123-4567"}, "1234567");
        row("tel empty", "MaskTEL", {""}, "");
        // The digit count selects the mask: 11 digits give the first form, 14 the second. Existing
        // punctuation is stripped first, so a masked value comes out unchanged.
        row("cpf", "MaskCNPJCPF", {"12345678901"}, "123.456.789-01");
        row("cnpj", "MaskCNPJCPF", {"12.345.678/0001-99"}, "12.345.678/0001-99");
        row("cnpj digits", "MaskCNPJCPF", {"12345678000199"}, "12.345.678/0001-99");
        row("cnpj short", "MaskCNPJCPF", {"12.345"}, "12345");
        // The currency sign, blanks and thousands dots go, then the decimal comma becomes a point.
        // LimpaPonto strips the same characters but keeps the comma.
        row("money", "StrToVrSQL", {"R$ 1.234,56"}, "1234.56");
        row("money empty", "StrToVrSQL", {""}, "0.00");
        row("money whole", "StrToVrSQL", {" 10 "}, "10");
        row("ponto", "LimpaPonto", {"R$ 1.234,56"}, "1234,56");
        // The R of the currency sign is removed wherever it stands, even inside a word.
        row("ponto R in word", "LimpaPonto", {"PRAÇA"}, "PAÇA");
        row("ponto empty", "LimpaPonto", {" . "}, "0,00");
        row("id", "PegaID", {"12 - ACME"}, "12");
        // The cut is at the first dash, and the part before it is trimmed. Without a dash the
        // result is empty.
        row("id two dashes", "PegaID", {" 3 - a - b"}, "3");
        row("id none", "PegaID", {"ACME"}, "");
        row("numeros", "StrToNumeros", {" a1b2-3 "}, "123");
        // The apostrophe becomes a double quote, so the text can stand between single quotes in
        // SQL without ending them.
        row("aspas", "LimpaAspas", {" O'BRIEN "}, "O\"BRIEN");
        row("acentos", "StrToNoAcento", {"Ação São Paulo §1"}, "Acao Sao Paulo º1");
        row("acentos caps", "StrToNoAcento", {"ÀÉÎÕÜÇÑ ñ"}, "AEIOUCN n");
        // Characters outside the replacement table pass through unchanged.
        row("acentos other", "StrToNoAcento", {"Ωæ"}, "Ωæ");
        row("sql accents", "LimpaSql", {"a`b´c"}, "a\"b\"c");
        // An empty quoted value becomes an unquoted Null in the middle, last and first positions,
        // while 'x' keeps its quotes.
        row("sql empty middle", "LimpaSql", {"('x','',1)"}, "('x',Null,1)");
        row("sql empty last", "LimpaSql", {"('a','')"}, "('a',Null)");
        row("sql empty first", "LimpaSql", {"(1,'','b')"}, "(1,Null,'b')");
        row("sql quoted null", "LimpaSql", {"('Null,1)"}, "(Null,1)");
        row("trocar", "Buscar_Trocar", {"a.b.c", ".", ""}, "abc");
        // The result of a replacement is searched again: "aab" becomes "ab", which matches once
        // more and becomes "b".
        row("trocar rescans", "Buscar_Trocar", {"aab", "ab", "b"}, "b");
        row("trocar rescans quote", "Buscar_Trocar", {"''Null,", "'Null,", "Null,"}, "Null,");
        // When the replacement contains the search text, each occurrence is replaced only once.
        // Searching the result again would find a match for ever.
        row("trocar contains", "Buscar_Trocar", {"xx", "x", "xx"}, "xxxx");
        row("trocar contains 2", "Buscar_Trocar", {"abc", "b", "bb"}, "abbc");
        row("trocar empty search", "Buscar_Trocar", {"abc", "", "z"}, "abc");
        row("trocar case", "Buscar_Trocar", {"aAa", "a", "b"}, "bAb");
    }
    void textRoutines()
    {
        QFETCH(QString, routine);
        QFETCH(QStringList, args);
        QFETCH(QString, expected);
        QString got;
        if (routine == u"MaskTEL")
            got = MaskTEL(args[0]);
        else if (routine == u"MaskCNPJCPF")
            got = MaskCNPJCPF(args[0]);
        else if (routine == u"StrToVrSQL")
            got = StrToVrSQL(args[0]);
        else if (routine == u"LimpaPonto")
            got = LimpaPonto(args[0]);
        else if (routine == u"PegaID")
            got = PegaID(args[0]);
        else if (routine == u"StrToNumeros")
            got = StrToNumeros(args[0]);
        else if (routine == u"LimpaAspas")
            got = LimpaAspas(args[0]);
        else if (routine == u"StrToNoAcento")
            got = StrToNoAcento(args[0]);
        else if (routine == u"LimpaSql")
            got = LimpaSql(args[0]);
        else if (routine == u"Buscar_Trocar")
            got = Buscar_Trocar(args[0], args[1], args[2]);
        else
            QFAIL("unknown routine");
        QCOMPARE(got, expected);
    }

    void counting_data()
    {
        QTest::addColumn<QString>("routine");
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("expected");
        // The result is one more than the number of pieces: "A B" has two pieces and gives 3, the
        // empty text has none and gives 1.
        QTest::newRow("palavra blank") << "ContaPalavra"
                                       << " "
                                       << "A B" << 3;
        QTest::newRow("palavra empty line") << "ContaPalavra"
                                            << " "
                                            << "" << 1;
        QTest::newRow("palavra comma") << "ContaPalavra"
                                       << ","
                                       << "a,b,c" << 4;
        QTest::newRow("palavra ignores case") << "ContaPalavra"
                                              << "x"
                                              << "AXBxC" << 4;
        // A separator at the end adds no empty piece, so "A " counts as one piece and gives 2.
        QTest::newRow("palavra final separator") << "ContaPalavra"
                                                 << " "
                                                 << "A " << 2;
        // Line breaks already in the text split it as well as the separator: a, b and c are three
        // pieces, giving 4.
        QTest::newRow("palavra own breaks") << "ContaPalavra"
                                            << ";"
                                            << "a\r\nb;c" << 4;
        QTest::newRow("caracter") << "ContaCaracter"
                                  << "banana"
                                  << "a" << 3;
        // Only a single character can be counted; a longer or empty search gives 0.
        QTest::newRow("caracter two") << "ContaCaracter"
                                      << "banana"
                                      << "an" << 0;
        QTest::newRow("caracter none") << "ContaCaracter"
                                       << "banana"
                                       << "" << 0;
    }
    void counting()
    {
        QFETCH(QString, routine);
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, expected);
        // The argument order differs: ContaPalavra takes the separator first and the text second,
        // ContaCaracter the text first and the character second.
        QCOMPARE(routine == u"ContaPalavra" ? ContaPalavra(a, b) : ContaCaracter(a, b), expected);
    }

    void minutes_data()
    {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("0") << 0 << "0m";
        QTest::newRow("45") << 45 << "45m";
        QTest::newRow("60") << 60 << "1h";
        // The part after the comma is minutes, not a decimal fraction, and has no leading zero: 65
        // minutes is "1,5m" and 90 is "1,30m". Whole hours drop it and end in h.
        QTest::newRow("61") << 61 << "1,1m";
        QTest::newRow("65") << 65 << "1,5m";
        QTest::newRow("80") << 80 << "1,20m";
        QTest::newRow("90") << 90 << "1,30m";
        QTest::newRow("120") << 120 << "2h";
    }
    void minutes()
    {
        QFETCH(int, minutes);
        QFETCH(QString, expected);
        QCOMPARE(AbreviaMinutos(minutes), expected);
    }

    void hoursToMinutes()
    {
        // The date is ignored and the seconds are cut off, not rounded: 14 * 60 + 35 = 875,
        // although 59.9 seconds have passed.
        QCOMPARE(HoraToMinutos(EncodeDateTime({2026, 3, 1}, {14, 35, 59, 900})), 875);
        QCOMPARE(HoraToMinutos(0), 0);
        // The planned duration of an in-visit row: 14:00 to 15:20.
        const TDateTime ini = EncodeDateTime({2026, 3, 1}, {14, 0});
        const TDateTime fin = EncodeDateTime({2026, 3, 1}, {15, 20});
        // 920 - 840 = 80 minutes, written as one hour and twenty.
        QCOMPARE(AbreviaMinutos(HoraToMinutos(fin) - HoraToMinutos(ini)), QString("1,20m"));
    }

    void md5()
    {
        // The digest is written as 32 hexadecimal digits in upper case, so comparisons with stored
        // values depend on the case.
        QCOMPARE(MD5(""), QString("D41D8CD98F00B204E9800998ECF8427E"));
        QCOMPARE(MD5("abc"), QString("900150983CD24FB0D6963F7D28E17F72"));
        // Characters outside ASCII are hashed as "?", one for each character, so texts that differ
        // only in such letters share a digest.
        QCOMPARE(MD5(QString::fromUtf8("José Ação")), MD5("Jos? A??o"));
        QCOMPARE(MD5("abc").size(), 32);
    }

    void richText()
    {
        // Text that is not RTF passes through with its line breaks. In the RTF row the font table
        // and formatting vanish, \'e1 becomes á, and the closing \par leaves no line break.
        QCOMPARE(RichtToStr("plain\r\ntext"), QString("plain\r\ntext"));
        QCOMPARE(RichtToStr(R"({\rtf1\ansi{\fonttbl{\f0 Arial;}}\f0 Ol\'e1 {\b mundo}\par})"),
                 QString::fromUtf8("Olá mundo"));
        // The result is limited to 255 characters, for plain text and for RTF alike.
        QCOMPARE(RichtToStr(QString(300, u'x')).size(), 255);
        QCOMPARE(RichtToStr("{\\rtf1 " + QString(300, u'y') + "}"), QString(255, u'y'));
    }

    // Cutting to a column's length keeps whole characters: the server counts code
    // points, and half a surrogate pair would be stored as "?".
    void cutText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("expected");
        const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80"); // U+1F600
        const QString eAcute = QString::fromUtf8("e\xCC\x81");       // e + combining acute
        QTest::newRow("short") << "abc" << 5 << "abc";
        QTest::newRow("plain cut") << "abcdef" << 4 << "abcd";
        // The emoji takes two UTF-16 units but counts as one, so this text of five units fits a
        // limit of 4.
        QTest::newRow("emoji counts once") << "abc" + smile << 4 << "abc" + smile;
        QTest::newRow("emoji not halved") << "abcd" + smile << 4 << "abcd";
        QTest::newRow("emoji at the edge") << "abc" + smile + "x" << 4 << "abc" + smile;
        // The limit of 3 would leave room for the e but not for its accent, so both go. With 4
        // both stay.
        QTest::newRow("accent kept with its letter") << "ab" + eAcute << 3 << "ab";
        QTest::newRow("accent fits") << "ab" + eAcute << 4 << "ab" + eAcute;
        QTest::newRow("nothing") << "abc" << 0 << "";
    }
    void cutText()
    {
        QFETCH(QString, text);
        QFETCH(int, limit);
        QFETCH(QString, expected);
        QCOMPARE(CutText(text, limit), expected);
        QVERIFY(CharacterCount(CutText(text, limit)) <= limit);
    }

    void trim()
    {
        // Control characters such as \x01 are trimmed along with blanks, which QString::trimmed
        // would not do. The blank between x and y stays.
        QCOMPARE(Trim(QString("\t\r\n x y \x01")), QString("x y"));
        QCOMPARE(Trim(QString(" ")), QString());
    }

private:
    // Held as a member because the pinned clock must outlast initTestCase and stay in force until
    // cleanupTestCase releases it.
    std::unique_ptr<ScopedClock> m_clock;
};

QTEST_GUILESS_MAIN(TestFunc)
#include "tst_func.moc"
