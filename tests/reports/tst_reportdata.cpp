// The reports' data path on a real database: the statements each variant builds, the rows
// and totals they bring back, the layout over pages, the text exports and the templates.

#include "data/uMDServidor.h"
#include "foundation/uDateUtils.h"
#include "foundation/uFunc.h"
#include "foundation/uGlobalVars.h"
#include "reports/ReportBuilder.h"
#include "reports/ReportDocument.h"
#include "reports/ReportExport.h"
#include "support/DataModuleFixture.h"

#include <QBuffer>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QXmlStreamReader>

namespace {

// Makes a filter from dates written as dd/mm/yyyy. The results of the conversions are not checked,
// because the cases pass an empty text to ask for a filter without that date. Fields other than
// the two dates keep their defaults until the test sets them.
TDadosFiltro Filter(const QString &from, const QString &to)
{
    TDadosFiltro f;
    TryStrToDate(from, f.dtInicial);
    TryStrToDate(to, f.dtFinal);
    return f;
}

// Gives one field's texts in row order, so a test can compare a whole column at once. The index is
// looked up once, before the loop; an empty report gives an empty list.
QStringList Column(const ReportData &data, const char *field)
{
    QStringList values;
    const int index = data.fieldIndex(QString::fromLatin1(field));
    for (qsizetype row = 0; row < data.rowCount(); ++row)
        values << data.value(row, index);
    return values;
}

// Reads a value that is the same for the whole report, such as a total. It goes through row 0 even
// when the report has no rows: emptyReport expects "0" for the client count that way.
QString Constant(const ReportData &data, const char *field)
{
    return data.value(0, data.fieldIndex(QString::fromLatin1(field)));
}

// Runs an export in memory and returns it as text. A failure comes back as text too, so the
// comparison in the calling test fails and shows the reason.
QString Export(const ReportDocument &doc, ExportFormat format)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QString error;
    if (!WriteTextExport(doc, format, buffer, &error))
        return QStringLiteral("failed: ") + error;
    // QString::fromUtf8 drops a leading byte order mark. That is why csvHeader can compare the
    // first line directly, while textExports, which checks the mark, works on the raw bytes.
    return QString::fromUtf8(buffer.data());
}

// A table of an HTML or RTF export: each row's cells as "H:" (a heading row, repeated on
// each page) or "R:" and the cells' texts joined by "|".
using Tables = QList<QStringList>;

// The tables of an HTML export, read as XML (the export is well-formed).
Tables HtmlTables(const QString &html, QString *error)
{
    Tables tables;
    QXmlStreamReader xml(html);
    QString part;
    QStringList cells;
    // atEnd() also becomes true on a parse error, so malformed input ends the loop with the tables
    // read up to that point.
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const auto name = xml.name();
            // A td is read up to its end tag in one step, including the text of elements inside
            // it, so inner markup adds no cells. The section name is kept in part until the next
            // thead or tbody starts, since the rows themselves don't say where they stand.
            if (name == u"table")
                tables.append(QStringList());
            else if (name == u"thead" || name == u"tbody")
                part = name.toString();
            else if (name == u"tr")
                cells.clear();
            else if (name == u"td")
                cells << xml.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (xml.isEndElement() && xml.name() == u"tr" && !tables.isEmpty()) {
            // The row is stored at its end tag, when its cells are complete. Two cells a and b
            // inside thead become "H:a|b"; the same cells in tbody become "R:a|b".
            tables.last() << (part == u"thead" ? "H:" : "R:") + cells.join(u'|');
        }
    }
    // The error text is left alone when the parse succeeds, so callers pass an empty string and
    // test whether it is still empty.
    if (xml.hasError() && error)
        *error = xml.errorString() + QStringLiteral(" at line %1").arg(xml.lineNumber());
    return tables;
}

// The tables of an RTF export: rows between \trowd and \row, a table ending at a
// paragraph outside any table. Pictures, fields' codes, the footer and the document's
// tables of fonts and colours are skipped; \uN reads as its character.
Tables RtfTables(const QString &rtf, QString *footer)
{
    Tables tables;
    QStringList cells;
    QString text;
    // Three states are tracked while reading. inTable says whether the current paragraph belongs
    // to a table, heading marks the row being read, and open says whether the last table in the
    // list still takes rows.
    bool inTable = false, heading = false, open = false;
    // Stops with i on the closing brace, and the step of the calling loop then passes it. Escaped
    // braces don't change the depth, because a backslash skips the character after it. If the
    // group is not closed, i ends at the size of the text.
    const auto skipGroup = [&rtf](qsizetype &i) { // i at '{': moves past its '}'
        int depth = 0;
        for (; i < rtf.size(); ++i) {
            if (rtf.at(i) == u'\\')
                ++i;
            else if (rtf.at(i) == u'{')
                ++depth;
            else if (rtf.at(i) == u'}' && --depth == 0)
                return;
        }
    };
    for (qsizetype i = 0; i < rtf.size(); ++i) {
        const QChar c = rtf.at(i);
        // Groups that hold no cell text are skipped whole. For other groups just the brace is
        // dropped and the content is read in place, so bold text in a cell still counts as part of
        // that cell.
        if (c == u'{') {
            const QStringView group = QStringView(rtf).mid(i);
            if (group.startsWith(u"{\\*") || group.startsWith(u"{\\pict") ||
                group.startsWith(u"{\\fonttbl") || group.startsWith(u"{\\colortbl") ||
                group.startsWith(u"{\\info") || group.startsWith(u"{\\footer")) {
                // The first eight characters are the brace, the backslash and "footer". The footer
                // is returned with its control words intact, both braces included, so a test can
                // look for page number fields in it.
                const qsizetype from = i;
                skipGroup(i);
                if (footer && rtf.mid(from, 8) == u"{\\footer")
                    *footer = rtf.mid(from, i - from + 1);
            }
            continue;
        }
        // Line breaks in RTF source only separate the codes; they are not part of the text.
        if (c == u'}' || c == u'\n' || c == u'\r')
            continue;
        if (c != u'\\') {
            text += c;
            continue;
        }
        // A backslash before a non-letter is taken as an escape for that one character, so an
        // escaped brace enters the text as a plain brace and is not seen as a group.
        if (i + 1 < rtf.size() && !rtf.at(i + 1).isLetter()) {
            text += rtf.at(++i); // \\, \{, \}
            continue;
        }
        qsizetype end = i + 1;
        while (end < rtf.size() && rtf.at(end).isLetter())
            ++end;
        const QString word = rtf.mid(i + 1, end - i - 1);
        qsizetype numberEnd = end;
        if (numberEnd < rtf.size() && rtf.at(numberEnd) == u'-')
            ++numberEnd;
        while (numberEnd < rtf.size() && rtf.at(numberEnd).isDigit())
            ++numberEnd;
        const int number = rtf.mid(end, numberEnd - end).toInt();
        // The for loop adds one to i after this body. On a space, i stays there and the space is
        // swallowed as the delimiter. On another character, i steps back so that the loop lands on
        // it: after \cell in "\cell\row", the next round starts at the second backslash.
        i = numberEnd;
        if (i < rtf.size() && rtf.at(i) == u' ')
            ; // the delimiter, consumed
        else
            --i;
        if (word == u"u") {
            text += QChar(char16_t(quint16(qint16(number))));
            ++i; // the fallback character
        } else if (word == u"pard") {
            // \pard resets the paragraph's properties, so a paragraph is outside a table until
            // \intbl says otherwise.
            inTable = false;
        } else if (word == u"intbl") {
            inTable = true;
        } else if (word == u"trowd") {
            // A new row definition clears the heading mark, otherwise the rows after a heading row
            // would be tagged "H:" as well.
            heading = false;
            cells.clear();
        } else if (word == u"trhdr") {
            heading = true;
        } else if (word == u"cell") {
            cells << text;
            text.clear();
        } else if (word == u"row") {
            // The first row after a closed table starts a new one; later rows join it until a
            // paragraph outside a table closes it. The heading mark was set by \trhdr before the
            // cells, so it is known here.
            if (!open)
                tables.append(QStringList());
            open = true;
            tables.last() << (heading ? "H:" : "R:") + cells.join(u'|');
            cells.clear();
        } else if (word == u"par") {
            // A paragraph that is not in a table separates two tables, which is how adjacent
            // groups are told apart. The gathered text is dropped, as text is kept only when \cell
            // ends it.
            if (!inTable)
                open = false;
            text.clear();
        } else if (word == u"tab") {
            text += u'\t';
        }
    }
    return tables;
}

} // namespace

// Tests share one database, filled once in initTestCase with rows whose ids the expectations
// quote. Most slots get their report through fetch or document, which follow the path from filter
// to statement to rows to prepared data. A slot that adds rows has to remove them again, as
// csvOpensInCalcAsText does, or later counts would change.
class TestReportData : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // If a check fails here, Qt Test runs none of the test slots, so they can rely on the
        // database and its rows being there.
        data = std::make_unique<DataModuleDatabase>();
        const QString error = data->setUp();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        std::unique_ptr<PGconn, PgConnCloser> raw(data->db.connect());
        // The client's current situation differs on purpose from the one stored on some
        // appointments: BETA is now 3 but its appointment says 5, and GAMA is 7 while its
        // appointment says 0. Tests can then tell which of the two a column or a total uses.
        TestDatabase::query(raw.get(),
                            "INSERT INTO clientes (cli_id, cli_fantasia, cli_sit, cli_pressoft) "
                            "VALUES (10, 'ACME', '5', 'SOFTX'), (11, 'BETA', '3', NULL), "
                            "(12, 'GAMA', '7', 'OUTRO')");
        // The name here, ANA PAULA, is not the one on the appointments, ANA. The exports are
        // expected to show the name stored on the appointment.
        TestDatabase::query(raw.get(), "INSERT INTO habilidades (hab_id, hab_nome, hab_login) "
                                       "VALUES (2, 'ANA PAULA', 'ANA'), (3, 'BRUNO', 'BRUNO')");
        // 73 characters in all. The training report cuts notes at 60, so an expected value of 60
        // x's shows that the cut was made.
        const QString longNotes = QString(70, u'x') + QStringLiteral("FIM");
        // Rows 1 to 5 are commercial (type 5), 6 and 8 are trainings (3), and 7 is an installation
        // (1). Row 1 has its notes in RTF and row 5 has none. Row 8 lies in April, away from the
        // March rows, so its period returns it alone. The long notes go in as a parameter.
        TestDatabase::query(
            raw.get(),
            "INSERT INTO zimbeta (zim_id, zim_idhabilidade, zim_nomehabilidade, zim_idcliente, "
            "zim_clinome, zim_hrini, zim_hrfin, zim_tipo, zim_comtipo, zim_sitcli, "
            "zim_obsabertura, zim_st, zim_nos) VALUES "
            "(1, 2, 'ANA', 10, 'ACME', '2026-03-10 08:00', '2026-03-10 09:00', '5', '1', '5', "
            " '{\\rtf1\\ansi ligou; pediu {\\b proposta}\\par}', '2', NULL),"
            // the very end of the day, with a fraction of a second
            "(2, 2, 'ANA', 10, 'ACME', '2026-03-10 23:59:59.5', NULL, '5', '2', '2', 'visita', "
            " '2', NULL),"
            "(3, 3, 'BRUNO', 10, 'ACME', '2026-03-11 09:00', NULL, '5', '3', '3', 'e-mail', '2', "
            " NULL),"
            "(4, 3, 'BRUNO', 11, 'BETA', '2026-03-10 10:00', NULL, '5', '0', '5', 'outro; \"x\"', "
            " '2', NULL),"
            "(5, 2, 'ANA', 12, 'GAMA', '2026-03-09 10:00', NULL, '5', '1', '0', NULL, '2', NULL),"
            "(6, 2, 'ANA', 12, 'GAMA', '2026-03-10 11:00', '2026-03-10 13:00', '3', NULL, NULL, "
            " $1, '2', 'OS-1'),"
            "(7, 3, 'BRUNO', 12, 'GAMA', '2026-03-10 14:00', '2026-03-10 15:00', '1', NULL, "
            " NULL, 'instalar', '2', 'OS-2'),"
            // a training through the night, past a whole day
            "(8, 2, 'ANA PAULA SOUZA', 11, 'BETA', '2026-04-01 08:00', '2026-04-02 10:00', '3', "
            " NULL, NULL, 'imersão', '2', 'OS-36489')",
            {longNotes});
    }
    // Qt Test calls this once, after the last slot, so the database outlives the tests that use
    // it.
    void cleanupTestCase() { data.reset(); }

    // What each variant's statement brings back for the filter, through the same path the
    // windows and the command line take.
    void rowsAndTotals_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("rep");
        QTest::addColumn<QString>("client");
        QTest::addColumn<QString>("st");
        QTest::addColumn<QStringList>("ids");
        // clients, phone, visit, e-mail, other, proposals, then situations 3, 5 and 7
        QTest::addColumn<QList<int>>("totals");

        // The kind travels through the table as an int and is cast back in the slot.
        const int rep = int(ReportKind::ComercialRepresentante);
        const int sit = int(ReportKind::ComercialSituacao);
        // Rows 1 and 2 are ACME's and row 4 is BETA's, so there are two clients. Phone, visit and
        // other get one each, and rows 1 and 4 were stored with situation 5, which makes two
        // proposals. The last three totals count clients by current situation: BETA in 3, ACME
        // once in 5, none in 7. Row 2, at 23:59:59.5, shows that the last day is covered to its
        // very end.
        QTest::newRow("one day, whole day, all representatives")
            << rep << "10/03/2026"
            << "10/03/2026"
            << ""
            << ""
            << "" << QStringList{"1", "2", "4"} << QList<int>{2, 1, 1, 0, 1, 2, 1, 1, 0};
        // The period also takes in 11 March, but row 3 of that day is BRUNO's, so ANA's two rows
        // remain.
        QTest::newRow("one representative")
            << rep << "10/03/2026"
            << "11/03/2026"
            << "2 - ANA"
            << ""
            << "" << QStringList{"1", "2"} << QList<int>{1, 1, 1, 0, 0, 1, 0, 1, 0};
        QTest::newRow("an id that is no number covers everyone")
            << rep << "10/03/2026"
            << "10/03/2026"
            << "X - ANA"
            << ""
            << "" << QStringList{"1", "2", "4"} << QList<int>{2, 1, 1, 0, 1, 2, 1, 1, 0};
        // Without dates this kind returns no rows, while the kind by situation returns the whole
        // history in the next case. The totals must still be present as zeros.
        QTest::newRow("zero dates give an empty report")
            << rep << ""
            << ""
            << ""
            << ""
            << "" << QStringList{} << QList<int>{0, 0, 0, 0, 0, 0, 0, 0, 0};
        // The client with three appointments counts once; the proposal of BETA counts
        // although BETA is no longer in that situation.
        QTest::newRow("no period and no situation: every commercial appointment")
            << sit << ""
            << ""
            << ""
            << ""
            << "" << QStringList{"1", "2", "3", "4", "5"} << QList<int>{3, 2, 1, 1, 1, 2, 1, 1, 1};
        // Row 5 is dated 9 March, before the one date given, and still comes back: a lone date
        // puts no limit on the rows. The situations filter on the client's current one, which
        // selects BETA (3) and GAMA (7).
        QTest::newRow("one date alone is no period")
            << sit << "10/03/2026"
            << ""
            << ""
            << ""
            << "('3','7')" << QStringList{"4", "5"} << QList<int>{2, 1, 0, 0, 1, 1, 1, 0, 1};
        // With both dates set, GAMA's appointment of 9 March falls out and BETA's row 4 remains.
        QTest::newRow("situations and a period")
            << sit << "10/03/2026"
            << "10/03/2026"
            << ""
            << ""
            << "('3','7')" << QStringList{"4"} << QList<int>{1, 0, 0, 0, 1, 1, 1, 0, 0};
        // Of the three items only '3' is a code. The other two are dropped when the list is read,
        // so the result is that of situation 3 alone and no text from the list reaches the
        // statement.
        QTest::newRow("an edited settings file names codes only")
            << sit << ""
            << ""
            << ""
            << ""
            << "('3',' OR 1=1 --','x')" << QStringList{"4"}
            << QList<int>{1, 0, 0, 0, 1, 1, 1, 0, 0};
    }
    void rowsAndTotals()
    {
        QFETCH(int, kind);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, rep);
        QFETCH(QString, st);
        QFETCH(QStringList, ids);
        QFETCH(QList<int>, totals);

        TDadosFiltro filter = Filter(from, to);
        filter.IDHabilidade = PegaID(rep); // as the representative dialog takes it
        filter.ST = st;
        const ReportData report = fetch(ReportKind(kind), filter);
        QCOMPARE(Column(report, "zim_id"), ids);
        // The names stand in the same order as the numbers in the totals column of the table,
        // because the two lists are compared by position.
        const char *names[] = {
            "totcliente",        "totcomtipoTEL",         "totcomtipoVISITA",
            "totcomtipoEMAIL",   "totcomtipoOUTROS",      "totPROPOSTAS",
            "totST_intressados", "totST_propostaenviada", "totST_contratofechado"};
        QList<int> got;
        for (const char *name : names)
            got << Constant(report, name).toInt();
        QCOMPARE(got, totals);
    }

    // Every column of the commercial statement, in order, with its code texts.
    void commercialColumns()
    {
        const ReportData report =
            fetch(ReportKind::ComercialRepresentante, Filter("10/03/2026", "10/03/2026"));
        // The statement's own columns come first. Fields added while the data is prepared, such as
        // strobs, lie beyond these 25 and are looked up by name below.
        QStringList names = report.fieldNames().mid(0, 25);
        QCOMPARE(names,
                 (QStringList{
                     "zim_id",       "zim_nomehabilidade", "zim_idcliente",  "zim_clinome",
                     "zim_hrini",    "zim_hrfin",          "zim_descricao",  "zim_tipo",
                     "zim_tipodesc", "zim_obsabertura",    "zim_st",         "zim_stdesc",
                     "zim_idpai",    "zim_dtproposta",     "zim_vrproposta", "zim_dtvldproposta",
                     "zim_comtipo",  "zim_comtipodesc",    "zim_sitcli",     "zim_sitclidesc",
                     "zim_nos",      "zim_tothrs",         "cli_pressoft",   "cli_sit",
                     "cli_sitdesc"}));
        // Rows come client by client and not purely by time: ACME's visit at 23:59:59 stands
        // before BETA's appointment at 10:00. The lists below rely on that order of rows 1, 2 and
        // 4.
        QCOMPARE(Column(report, "zim_comtipodesc"),
                 (QStringList{"1 - Telefone", "2 - Visita", "0 - Outros"}));
        // This is the situation stored on the appointment. The next check reads the client's
        // current one, so BETA shows 5 here and 3 there.
        QCOMPARE(Column(report, "zim_sitclidesc"),
                 (QStringList{"5 - Proposta Enviada", "2 - Aguardando Posição",
                              "5 - Proposta Enviada"}));
        QCOMPARE(Column(report, "cli_sitdesc"),
                 (QStringList{"5 - Proposta Enviada", "5 - Proposta Enviada", "3 - Interessado"}));
        QCOMPARE(Column(report, "zim_tipodesc").first(), QString("5 - Comercial"));
        // Row 1 lasted from 08:00 to 09:00 and still shows zero, because a commercial appointment
        // adds no hours.
        QCOMPARE(Column(report, "zim_tothrs").first(), QString("00:00:00"));
        QCOMPARE(Column(report, "zim_hrini").first(), QString("10/03/2026 08:00:00"));
        // The RTF notes of row 1 come out as plain text, without the bold codes and the final
        // paragraph mark; plain notes pass unchanged.
        QCOMPARE(Column(report, "strobs"),
                 (QStringList{"ligou; pediu proposta", "visita", "outro; \"x\""}));
    }

    // All appointment types are listed; only the training adds hours; the notes are cut.
    void trainingRows()
    {
        TDadosFiltro filter = Filter("10/03/2026", "10/03/2026");
        filter.IDCliente = "12";
        ReportData report = fetch(ReportKind::Treinamento, filter);
        // GAMA's third appointment, row 5, is from 9 March and so outside the period. The
        // installation is listed beside the training.
        QCOMPARE(Column(report, "zim_id"), (QStringList{"6", "7"}));
        QCOMPARE(Column(report, "zim_tipodesc"),
                 (QStringList{"3 - Treinamento", "1 - Instalação"}));
        // Row 6 ran from 11:00 to 13:00, two hours. The installation of row 7 lasted an hour but
        // counts as zero, so the sum further down stays at two hours.
        QCOMPARE(Column(report, "zim_tothrs"), (QStringList{"02:00:00", "00:00:00"}));
        QCOMPARE(Column(report, "teste").first(), QString(60, u'x'));
        const int hours = report.fieldIndex(u"zim_tothrs");
        // The arguments are the field, the first row and the number of rows, so the same call can
        // total one group or the whole report.
        QCOMPARE(report.sumText(hours, 0, report.rowCount()), QString("02:00:00"));

        // The commercial rows 1, 2 and 4 now join the list, as this report doesn't filter by type.
        // Row 3 is left out by its date, 11 March.
        filter.IDCliente.clear(); // no client chosen: every client of the period
        report = fetch(ReportKind::Treinamento, filter);
        QCOMPARE(Column(report, "zim_id"), (QStringList{"1", "2", "4", "6", "7"}));
    }

    // The CSV and text exports of a commercial report, read back field by field.
    void textExports()
    {
        ReportDocument doc =
            document(ReportKind::ComercialRepresentante, Filter("10/03/2026", "10/03/2026"));
        QBuffer bytes;
        bytes.open(QIODevice::WriteOnly);
        QVERIFY(WriteTextExport(doc, ExportFormat::Csv, bytes, nullptr));
        QVERIFY(bytes.data().startsWith("\xEF\xBB\xBF")); // UTF-8, said so to spreadsheets
        // The three bytes of the mark are skipped before decoding. Lines end in CR LF, and the
        // last one does too, so the split leaves one empty string at the end, which the next line
        // checks and removes.
        QStringList lines = QString::fromUtf8(bytes.data().mid(3)).split(QStringLiteral("\r\n"));
        QCOMPARE(lines.takeLast(), QString());
        // A field is quoted only when it needs it: the semicolon in "ligou; pediu proposta" forces
        // quotes, "visita" has none, and quotes inside a field are doubled. BETA has no value for
        // Soft, which leaves two semicolons in a row. The half second of 23:59:59.5 is cut off,
        // not rounded up to the next day.
        QCOMPARE(lines,
                 (QStringList{"Cliente;Soft;Situação;Representante;Observações;Contato;"
                              "Retorno do Cliente;Data",
                              "ACME;SOFTX;5 - Proposta Enviada;ANA;\"ligou; pediu proposta\";"
                              "1 - Telefone;5 - Proposta Enviada;10/03/2026 08:00:00",
                              "ACME;SOFTX;5 - Proposta Enviada;ANA;visita;2 - Visita;"
                              "2 - Aguardando Posição;10/03/2026 23:59:59",
                              "BETA;;3 - Interessado;BRUNO;\"outro; \"\"x\"\"\";0 - Outros;"
                              "5 - Proposta Enviada;10/03/2026 10:00:00"}));

        // The text export keeps the layout's columns: the caption line of the summary
        // and the values under it, a group with its rows and its footer.
        const QStringList text = Export(doc, ExportFormat::Text).split(u'\n');
        // Returns the first line that holds the text, or an empty string when there is none, so
        // the checks on the result then fail instead of reading out of range.
        const auto lineWith = [&text](const QString &needle) {
            for (const QString &l : text)
                if (l.contains(needle))
                    return l;
            return QString();
        };
        QVERIFY(lineWith("Cliente:").contains("ACME"));
        QVERIFY(lineWith("ligou; pediu proposta").contains("1 - Telefone"));
        // The date is the last column and no blanks follow it on the line.
        QVERIFY(lineWith("ligou; pediu proposta").endsWith("10/03/2026 08:00:00"));
        QCOMPARE(lineWith("Total:").trimmed(), QString("Total: 2")); // ACME's two rows
        // The summary is two lines, the captions and directly under them the numbers, so the
        // second is found by its place after the first.
        const QString captions = lineWith("Ligações");
        const QString values = text.at(text.indexOf(captions) + 1);
        // The numbers follow the captions from left to right. "Clientes" is 2 and "Ações" is 3,
        // since the three rows belong to two clients.
        QCOMPARE(values.split(u' ', Qt::SkipEmptyParts),
                 (QStringList{"1", "1", "0", "2", "2", "3", "0", "1", "0", "0"}));
        // Each caption sits centred over its value.
        const QStringList names = {"Ligações",   "Visitas", "e-Mails",    "Proposta",
                                   "Clientes",   "Ações",   "Aguardando", "Interessados",
                                   "Desistiram", "Fechados"};
        // Moves along the line of values, one value per caption. The ten values were checked just
        // above and are one digit long, so a single step passes a value and the search for the
        // next one stays inside the line. Halving an odd length rounds down, hence the tolerance
        // of one column: "Visitas" has its middle at offset 3.
        qsizetype at = 0;
        for (const QString &name : names) {
            const qsizetype caption = captions.indexOf(name);
            while (values.at(at) == u' ')
                ++at;
            QVERIFY2(qAbs(caption + name.size() / 2 - at) <= 1, qPrintable(name));
            ++at;
        }
    }

    // The text export never cuts a value: each row's line holds every value of the detail
    // band whole, apart from its neighbours; a value longer than its column goes on in
    // the same column on the lines below.
    void textExportKeepsEveryValue_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        // The periods are wide enough to bring in the awkward values: the commercial one includes
        // the row without notes, and the training one includes the long notes and the training of
        // 26 hours.
        QTest::newRow("commercial") << int(ReportKind::ComercialRepresentante) << "09/03/2026"
                                    << "11/03/2026";
        QTest::newRow("training") << int(ReportKind::Treinamento) << "09/03/2026"
                                  << "02/04/2026";
    }
    void textExportKeepsEveryValue()
    {
        QFETCH(int, kind);
        QFETCH(QString, from);
        QFETCH(QString, to);
        ReportDocument doc = document(ReportKind(kind), Filter(from, to));
        // Guards against a report without rows, for which the loops below would pass without
        // checking anything.
        QVERIFY(doc.data().rowCount() >= 3);
        const QStringList text = Export(doc, ExportFormat::Text).split(u'\n');
        const ReportBand *detail = doc.reportTemplate().band(BandKind::Detail);
        QStringList fields;
        // The fields to look for come from the template's detail band, so the test follows the
        // layout instead of keeping its own list. Captions and other fixed text in the band are
        // left out.
        for (const ReportElement &e : detail->elements)
            for (const TextPart &p : SplitTemplateText(e.text))
                if (p.kind == TextPart::Kind::Field)
                    fields << p.text;
        // A value counts only when blanks or the line's ends surround it, so "1" is not found
        // inside "12". Values are escaped because they may contain characters with a meaning in a
        // pattern, such as a dot.
        const auto whole = [](const QString &line, const QString &value) {
            const QRegularExpression re("(^|\\s)" + QRegularExpression::escape(value) + "(\\s|$)");
            return re.match(line).hasMatch();
        };
        const int columnWidth = 30; // the narrowest a long value is wrapped to is wider
        qsizetype searchFrom = 0;
        for (qsizetype row = 0; row < doc.data().rowCount(); ++row) {
            QStringList shortValues, longValues;
            for (const QString &f : fields) {
                // Runs of blanks are reduced to one before the search, and an empty value is
                // skipped, as there is nothing to find for it.
                const QString v = doc.fieldValue(row, f).simplified();
                if (!v.isEmpty())
                    (v.size() <= columnWidth ? shortValues : longValues) << v;
            }
            // The row's line: the first after the previous row's that holds its values.
            qsizetype at = searchFrom;
            // The search starts after the previous row's line. Two rows with equal values
            // therefore need two lines of their own, and rows printed in another order would not
            // be found.
            for (; at < text.size(); ++at) {
                bool all = true;
                for (const QString &v : shortValues)
                    all = all && whole(text.at(at), v);
                if (all)
                    break;
            }
            QVERIFY2(at < text.size(),
                     qPrintable(QStringLiteral("row %1 (%2) not whole in:\n%3")
                                    .arg(row)
                                    .arg(shortValues.join(u'|'), text.join(u'\n'))));
            searchFrom = at + 1;
            // A long value (the fixture's is one word): its pieces, one per line, in one
            // column.
            for (const QString &v : longValues) {
                QVERIFY(!v.contains(u' '));
                // The first ten characters locate the column where the value starts. Its later
                // pieces have to begin at the same position on the lines below.
                const qsizetype column = text.at(at).indexOf(v.left(10));
                QVERIFY2(column >= 0, qPrintable(text.at(at)));
                QString joined;
                // Takes the piece at that column up to the next blank and adds it until the full
                // length is reached. Notes of 60 characters in a column of 40 would come as pieces
                // of 40 and 20. Having no blank inside the value, checked above, is what makes it
                // possible to join the pieces without losing a separator.
                for (qsizetype l = at; l < text.size() && joined.size() < v.size(); ++l) {
                    joined += text.at(l).mid(column).section(u' ', 0, 0);
                    // The next row is looked for below the continuation lines.
                    searchFrom = l + 1;
                }
                QCOMPARE(joined, v);
            }
        }
        // The total of each group, whole.
        for (const auto &g : doc.groups()) {
            // A training group totals its hours, a commercial group counts its rows. The
            // comparison below takes the whole trimmed line, so "Total: 1" is not satisfied by
            // "Total: 12".
            const QString total =
                kind == int(ReportKind::Treinamento)
                    ? "Total: " +
                          doc.data().sumText(doc.data().fieldIndex(u"zim_tothrs"), g.first, g.count)
                    : "Total: " + QString::number(g.count);
            QVERIFY2(std::any_of(text.begin(), text.end(),
                                 [&](const QString &l) { return l.trimmed() == total; }),
                     qPrintable(total));
        }
    }

    // The CSV's one header line names each column as the report names it to its readers.
    void csvHeader_data()
    {
        // The header uses the captions that readers know, not field names such as zim_clinome.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("header");
        QTest::newRow("commercial") << int(ReportKind::ComercialRepresentante)
                                    << "Cliente;Soft;Situação;Representante;Observações;"
                                       "Contato;Retorno do Cliente;Data";
        QTest::newRow("training") << int(ReportKind::Treinamento)
                                  << "Cliente;Técnico;OS;Observações;Tipo;Início;Fim;Horas";
    }
    void csvHeader()
    {
        QFETCH(int, kind);
        QFETCH(QString, header);
        ReportDocument doc = document(ReportKind(kind), Filter("10/03/2026", "10/03/2026"));
        const QStringList lines = Export(doc, ExportFormat::Csv).split("\r\n");
        QCOMPARE(lines.first(), header);
        // ACME comes first in both reports for this day, so its name at the start of the second
        // line proves that no title or blank line stands between header and data.
        QVERIFY(lines.at(1).startsWith("ACME;")); // the rows follow at once
    }

    // The header says what the report covers: its period and its filter, a choice left
    // open as "Todos" rather than the first row's name. The dialogs give "12 - NAME";
    // the command line gives the number alone, and the rows name it.
    void headerSaysWhatItCovers_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("id");   // representative or client
        QTest::addColumn<QString>("desc"); // its text in the dialog
        QTest::addColumn<QString>("situations");
        QTest::addColumn<QString>("period");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("absent"); // the first row's name, when it is not the choice
        const int rep = int(ReportKind::ComercialRepresentante);
        const int sit = int(ReportKind::ComercialSituacao);
        const int training = int(ReportKind::Treinamento);
        QTest::newRow("every representative") << rep << "10/03/2026"
                                              << "10/03/2026"
                                              << ""
                                              << ""
                                              << ""
                                              << "10/03/2026 a 10/03/2026"
                                              << "Representante: Todos"
                                              << "ANA";
        QTest::newRow("one representative, from the dialog") << rep << "09/03/2026"
                                                             << "11/03/2026"
                                                             << "2"
                                                             << "2 - ANA"
                                                             << ""
                                                             << "09/03/2026 a 11/03/2026"
                                                             << "Representante: 2 - ANA"
                                                             << "BRUNO";
        // Only the number 3 is given. The name BRUNO has to come from the rows found, and ANA's
        // rows of the same period must not appear in the header.
        QTest::newRow("one representative, from the command line") << rep << "10/03/2026"
                                                                   << "11/03/2026"
                                                                   << "3"
                                                                   << ""
                                                                   << ""
                                                                   << "10/03/2026 a 11/03/2026"
                                                                   << "Representante: 3 - BRUNO"
                                                                   << "ANA";
        // No row exists to supply a name, so the number stands alone. The header is still printed
        // for a report without rows.
        QTest::newRow("a representative without rows") << rep << "10/03/2026"
                                                       << "10/03/2026"
                                                       << "9"
                                                       << ""
                                                       << ""
                                                       << "10/03/2026 a 10/03/2026"
                                                       << "Representante: 9"
                                                       << "ANA";
        // Two codes are written with their names, while the case with ten codes below lists the
        // numbers alone.
        QTest::newRow("two situations")
            << sit << "09/03/2026"
            << "11/03/2026"
            << ""
            << ""
            << "('3','5')"
            << "09/03/2026 a 11/03/2026"
            << "Representante: Todos · Situações: 3 - Interessado, 5 - Proposta Enviada"
            << "ANA";
        // Without dates the period reads as the complete history, and an empty list of situations
        // as all of them.
        QTest::newRow("every situation, no period") << sit << ""
                                                    << ""
                                                    << ""
                                                    << ""
                                                    << ""
                                                    << "Histórico Completo"
                                                    << "Representante: Todos · Situações: Todas"
                                                    << "ANA";
        QTest::newRow("too many situations to name")
            << sit << ""
            << ""
            << ""
            << ""
            << "('0','1','2','3','4','5','6','7','8','9')"
            << "Histórico Completo"
            << "Representante: Todos · Situações: 0, 1, 2, 3, 4, 5, 6, 7, 8, 9"
            << "ANA";
        QTest::newRow("every client") << training << "10/03/2026"
                                      << "10/03/2026"
                                      << ""
                                      << ""
                                      << ""
                                      << "10/03/2026 a 10/03/2026"
                                      << "Cliente: Todos"
                                      << "";
        QTest::newRow("one client") << training << "01/03/2026"
                                    << "31/03/2026"
                                    << "12"
                                    << "12 - GAMA"
                                    << ""
                                    << "01/03/2026 a 31/03/2026"
                                    << "Cliente: 12 - GAMA"
                                    << "";
    }
    void headerSaysWhatItCovers()
    {
        QFETCH(int, kind);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, id);
        QFETCH(QString, desc);
        QFETCH(QString, situations);
        QFETCH(QString, period);
        QFETCH(QString, filter);
        QFETCH(QString, absent);
        TDadosFiltro f = Filter(from, to);
        // The same two columns of the table fill the client's fields for a training report and the
        // representative's fields otherwise, as these are what the two headers describe.
        if (kind == int(ReportKind::Treinamento)) {
            f.IDCliente = id;
            f.DescCliente = desc;
        } else {
            f.IDHabilidade = id;
            f.DescHabilidade = desc;
        }
        f.ST = situations;
        const ReportDocument doc = document(ReportKind(kind), f);

        // The plain text: the title, the period beside the issue date, the filter under it
        // (a list matches a pattern only as a whole line).
        const QStringList text = Export(doc, ExportFormat::Text).split(u'\n');
        const qsizetype at = text.indexOf(QRegularExpression("\\s*Período: .*"));
        QVERIFY2(at > 0, qPrintable(text.join(u'\n')));
        // The blank after the period makes sure that it ends there, with the issue date further
        // along the same line.
        QVERIFY2(text.at(at).contains("Período: " + period + " "), qPrintable(text.at(at)));
        QCOMPARE(text.at(at + 1).trimmed(), filter);
        // Only the lines down to the filter are searched. The name may rightly appear below them,
        // in the rows.
        if (!absent.isEmpty())
            for (qsizetype line = 0; line <= at + 1; ++line)
                QVERIFY2(!text.at(line).contains(absent), qPrintable(text.at(line)));
        // The HTML prints the same header.
        const QString html = Export(doc, ExportFormat::Html);
        // The markup on both sides means that the text must fill its cell, with nothing before or
        // after it.
        QVERIFY(html.contains(">Período: " + period + "</td>"));
        QVERIFY(html.contains(">" + filter + "</td>"));
    }

    // A duration of a day or more reads as hours in every export, as its total does.
    void durationsPastADay_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("times"); // the row's duration, and the group's total
        // The CSV has rows but no group footers, so the duration appears once. The other formats
        // print it in the row and again as the total of the group, which has this one row.
        QTest::newRow("csv") << int(ExportFormat::Csv) << 1;
        QTest::newRow("text") << int(ExportFormat::Text) << 2;
        QTest::newRow("html") << int(ExportFormat::Html) << 2;
        QTest::newRow("rtf") << int(ExportFormat::Rtf) << 2;
    }
    void durationsPastADay()
    {
        QFETCH(int, format);
        QFETCH(int, times);
        ReportDocument doc = document(ReportKind::Treinamento, Filter("01/04/2026", "02/04/2026"));
        // From 08:00 on 1 April to 10:00 on 2 April is 26 hours. PostgreSQL writes such a
        // difference of timestamps as "1 day 02:00:00", which is why the word "day" must not turn
        // up in an export.
        QCOMPARE(Column(doc.data(), "zim_tothrs"), QStringList{"26:00:00"});
        const QString text = Export(doc, ExportFormat(format));
        QVERIFY2(text.count("26:00:00") == times, qPrintable(text));
        QVERIFY2(!text.contains("day"), qPrintable(text));
    }

    // The HTML and RTF exports as tables: a table per group, the header's lines as its
    // heading rows, a row per detail with each value whole in its own cell, the footer
    // as the group's last row; the summary as a table of its own.
    void tableExports_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<Tables>("tables"); // after the title's
        // One expectation serves both formats, so HTML and RTF have to agree cell by cell. Empty
        // cells count: the footer row starts with one, and BETA's missing value leaves "Soft: "
        // with its blank. The last table is the summary, whose captions are an ordinary row and
        // not a heading.
        const Tables commercial = {
            {"H:Cliente:|ACME|Soft: SOFTX| Situação:     5 - Proposta Enviada",
             "H:|Contato|Retorno do Cliente|Data",
             "R:ligou; pediu proposta|1 - Telefone|5 - Proposta Enviada|10/03/2026 08:00:00",
             "R:visita|2 - Visita|2 - Aguardando Posição|10/03/2026 23:59:59", "R:|Total: 2"},
            {"H:Cliente:|BETA|Soft: | Situação:     3 - Interessado",
             "H:|Contato|Retorno do Cliente|Data",
             "R:outro; \"x\"|0 - Outros|5 - Proposta Enviada|10/03/2026 10:00:00", "R:|Total: 1"},
            {"R:Ligações|Visitas|e-Mails|Proposta|Clientes|Ações|Aguardando|Interessados|"
             "Desistiram|Fechados",
             "R:1|1|0|2|2|3|0|1|0|0"}};
        // The training layout has no row of captions and no summary, so the period of row 8 gives
        // a single table with its heading, one row and the total.
        const Tables training = {{"H:Cliente:|BETA",
                                  "R:ANA PAULA SOUZA|OS: OS-36489|imersão|3 - "
                                  "Treinamento|01/04/2026 08:00:00|02/04/2026 10:00:00|"
                                  "26:00:00",
                                  "R:|Total: 26:00:00"}};
        const int html = int(ExportFormat::Html), rtf = int(ExportFormat::Rtf);
        const int rep = int(ReportKind::ComercialRepresentante);
        const int tr = int(ReportKind::Treinamento);
        QTest::newRow("html, commercial") << html << rep << "10/03/2026"
                                          << "10/03/2026" << commercial;
        QTest::newRow("rtf, commercial") << rtf << rep << "10/03/2026"
                                         << "10/03/2026" << commercial;
        QTest::newRow("html, training") << html << tr << "01/04/2026"
                                        << "02/04/2026" << training;
        QTest::newRow("rtf, training") << rtf << tr << "01/04/2026"
                                       << "02/04/2026" << training;
    }
    void tableExports()
    {
        QFETCH(int, format);
        QFETCH(int, kind);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(Tables, tables);
        ReportDocument doc = document(ReportKind(kind), Filter(from, to));
        // A PNG signature followed by plain letters, not a picture that could be drawn. It is
        // enough because the exports are expected to embed the bytes as they are, in base64 for
        // HTML and in hexadecimal for RTF.
        const QByteArray logo("\x89PNG\r\n\x1a\nlogo");
        QBuffer bytes;
        bytes.open(QIODevice::WriteOnly);
        QVERIFY(WriteTextExport(doc, ExportFormat(format), bytes, nullptr, {}, logo));
        const QString text = QString::fromUtf8(bytes.data());
        QString error, footer;
        // Only the HTML reader sets error and only the RTF reader sets footer, so the check on
        // error passes trivially for RTF.
        Tables got = ExportFormat(format) == ExportFormat::Html ? HtmlTables(text, &error)
                                                                : RtfTables(text, &footer);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // The extra table is the title. The count is checked before that table is taken off, so
        // the remaining ones line up with the expected list.
        QVERIFY2(got.size() == tables.size() + 1, qPrintable(text));
        // The title: the period beside the issue date.
        const QString title = got.takeFirst().join(u'\n');
        // The issue date is the fixed moment that document() passes in, so the result doesn't
        // depend on the clock.
        QVERIFY2(title.contains("|Emitido: 12/03/2026 09:00:00"), qPrintable(title));
        QVERIFY2(title.contains("Período: " + from + " a " + to), qPrintable(title));
        QCOMPARE(got, tables);
        if (ExportFormat(format) == ExportFormat::Html) {
            // Exactly one copy: repeating the picture would make the file larger without need.
            QCOMPARE(text.count("data:image/png;base64," + QString::fromLatin1(logo.toBase64())),
                     1);
            // The look is in the style sheet alone, and nothing in it hides a text.
            QVERIFY(!text.contains(" style="));
            for (const char *clip : {"overflow:hidden", "ellipsis", "nowrap", "absolute"})
                QVERIFY2(!text.contains(clip), clip);
        } else {
            QCOMPARE(text.count("\\pngblip"), 1);
            QVERIFY(text.contains(QString::fromLatin1(logo.toHex())));
            // The page footer is the document's, numbered by the reader.
            QVERIFY2(footer.contains("Norvi sistemas"), qPrintable(footer));
            QVERIFY2(footer.contains("P\\u225?gina {\\field{\\*\\fldinst PAGE}{\\fldrslt 1}} de "
                                     "{\\field{\\*\\fldinst NUMPAGES}{\\fldrslt 1}}"),
                     qPrintable(footer));
            QVERIFY(footer.contains("\\brdrt")); // its rule
        }
    }

    // A large report's HTML stays within a few times its CSV (the rows' values and a few
    // tags each), and passes an HTML checker.
    void htmlSizeAndValidity()
    {
        // 40 clients with 50 rows each make 2000 rows, enough for the fixed cost of the style
        // sheet and title to matter little in the ratio.
        ReportDocument doc = madeUpTraining(40, 50);
        const QString csv = Export(doc, ExportFormat::Csv);
        const QString html = Export(doc, ExportFormat::Html);
        const qsizetype csvBytes = csv.toUtf8().size(), htmlBytes = html.toUtf8().size();
        QVERIFY2(htmlBytes <= 3 * csvBytes,
                 qPrintable(QStringLiteral("html %1 bytes, csv %2").arg(htmlBytes).arg(csvBytes)));
        QString error;
        const Tables tables = HtmlTables(html, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(tables.size(), 1 + 40); // the title and the clients
        // One heading row, 50 trainings and the footer, 52 in all.
        QCOMPARE(tables.at(1).size(), 1 + 50 + 1);
        // Index 0 is the heading, so index 3 is the third training, row 2 of the data. Its cells
        // are technician, order and notes, which puts the notes at index 2.
        QCOMPARE(tables.at(1).at(3).split(u'|').at(2), doc.fieldValue(2, "teste"));

        // The checks above have already run by this point; a missing program skips only the
        // validation.
        if (QStandardPaths::findExecutable("tidy").isEmpty())
            QSKIP("tidy is not installed (scripts/bootstrap installs it): the HTML is not checked");
        QTemporaryDir dir;
        QFile file(dir.filePath("r.html"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(html.toUtf8());
        file.close();
        QProcess tidy;
        // With these options tidy prints just its complaints, and it prints them on the error
        // stream. Its exit code is 1 for warnings and 2 for errors, so requiring 0 makes a warning
        // fail the test too.
        tidy.start("tidy", {"-errors", "-quiet", "-utf8", file.fileName()});
        QVERIFY(tidy.waitForFinished(60000));
        const QString said = QString::fromUtf8(tidy.readAllStandardError());
        QVERIFY2(tidy.exitCode() == 0 && said.isEmpty(), qPrintable(said));
    }

    // A word processor reads the RTF as tables: every value whole, each in a cell of its
    // own (a cell is a line of the text Writer saves).
    void writerReadsTheRtf()
    {
        const QString soffice = QStandardPaths::findExecutable("soffice");
        if (soffice.isEmpty())
            QSKIP("LibreOffice Writer (soffice) is not installed: the RTF is not tried in a word "
                  "processor");
        ReportDocument doc =
            document(ReportKind::ComercialRepresentante, Filter("10/03/2026", "10/03/2026"));
        QTemporaryDir dir;
        QFile rtf(dir.filePath("r.rtf"));
        QVERIFY(rtf.open(QIODevice::WriteOnly));
        QVERIFY(WriteTextExport(doc, ExportFormat::Rtf, rtf, nullptr));
        // The file has to be closed first, so that buffered bytes are on disk when the other
        // program opens it.
        rtf.close();
        QProcess writer;
        writer.setProcessChannelMode(QProcess::MergedChannels);
        // A profile inside the temporary folder keeps the run apart from the user's own settings
        // and from an office program that is already open. It is removed together with the folder.
        writer.start(soffice, {"-env:UserInstallation=" +
                                   QUrl::fromLocalFile(dir.filePath("profile")).toString(),
                               "--headless", "--convert-to", "txt:Text (encoded):UTF8", "--outdir",
                               dir.path(), rtf.fileName()});
        QVERIFY(writer.waitForFinished(180000));
        QFile txt(dir.filePath("r.txt"));
        // The output file is the evidence that the conversion worked. If it is missing, the
        // program's own messages are shown, both channels merged into one.
        QVERIFY2(txt.open(QIODevice::ReadOnly), writer.readAll().constData());
        QStringList lines = QString::fromUtf8(txt.readAll()).split(u'\n');
        // Blanks around a line and empty lines come from the layout and are removed, so that a
        // cell's value can be compared as a whole line.
        for (QString &line : lines)
            line = line.trimmed();
        lines.removeAll(QString());
        for (qsizetype row = 0; row < doc.data().rowCount(); ++row)
            for (const char *field : {"strobs", "zim_comtipodesc", "zim_sitclidesc", "zim_hrini"})
                QVERIFY2(lines.contains(doc.fieldValue(row, field)),
                         qPrintable(doc.fieldValue(row, field) + "\n" + lines.join(u'\n')));
        // The total of ACME's group, which has two rows.
        QVERIFY(lines.contains("Total: 2"));
    }

    // The HTML and RTF exports: the texts escaped for their formats, every brace closed.
    void documentExports()
    {
        ReportDocument doc =
            document(ReportKind::ComercialRepresentante, Filter("10/03/2026", "10/03/2026"));
        const QString html = Export(doc, ExportFormat::Html);
        QVERIFY(html.startsWith("<!DOCTYPE html>"));
        QVERIFY(html.contains("<title>Comercial / Vendas</title>"));
        QVERIFY(html.contains(">outro; &quot;x&quot;</td>"));
        QVERIFY(html.contains(">2 - Aguardando Posição</td>"));
        QVERIFY(html.trimmed().endsWith("</html>"));

        const QString rtf = Export(doc, ExportFormat::Rtf);
        QVERIFY(rtf.startsWith("{\\rtf1\\ansi"));
        QVERIFY(rtf.contains("2 - Aguardando Posi\\u231?\\u227?o"));
        QVERIFY(rtf.contains("\\landscape"));
        // The depth may not drop below zero on the way and has to end at zero. Checking the end
        // alone would accept a closing brace that comes before its opening one.
        int depth = 0;
        for (qsizetype i = 0; i < rtf.size(); ++i) {
            if (rtf.at(i) == u'\\')
                ++i; // an escaped character or a control word's first letter
            else if (rtf.at(i) == u'{')
                ++depth;
            else if (rtf.at(i) == u'}')
                QVERIFY(--depth >= 0);
        }
        QCOMPARE(depth, 0);
        for (const QChar c : rtf)
            QVERIFY(c.unicode() < 0x80); // RTF is 7-bit; the rest goes as \uN
    }

    void emptyReport()
    {
        // A default filter has no dates, which for this kind means no rows. The report still gets
        // one page, so there is something to show and print.
        ReportDocument doc = document(ReportKind::ComercialRepresentante, TDadosFiltro{});
        QCOMPARE(doc.data().rowCount(), 0);
        QCOMPARE(doc.pageCount(), 1);
        const QStringList kinds = bandKinds(doc, 0);
        QCOMPARE(kinds, (QStringList{"title", "summary"})); // the summary shows zero totals
        QCOMPARE(Constant(doc.data(), "totcliente"), QString("0"));
        // The training layout has no summary band, so the title is all that remains of an empty
        // report.
        ReportDocument training = document(ReportKind::Treinamento, TDadosFiltro{});
        QCOMPARE(bandKinds(training, 0), QStringList{"title"});
    }

    // Rows fill block after block; a row larger than a block gets one of its own, and the
    // rows after it go on in the next.
    void rowsAcrossBlocks()
    {
        ReportRows rows;
        rows.setFields({FieldDef{QStringLiteral("a")}, FieldDef{QStringLiteral("b")}});
        // The lengths vary from row to row so that values end at many different places in a block:
        // row 7 is "7" repeated 8 times, and the repetition starts again at one every 300 rows.
        const auto valueOf = [](int row) {
            return QByteArray::number(row).repeated(1 + row % 300);
        };
        // 5 << 20 is 5242880 bytes, meant to exceed a block of the storage.
        const QByteArray huge(5 << 20, 'x');
        // The byte arrays passed in are temporaries that are gone after the call, so reading the
        // values back later also proves that appendRow made copies.
        const auto append = [&rows](const QByteArray &a, const QByteArray &b) {
            const char *values[] = {a.constData(), b.constData()};
            const int lengths[] = {int(a.size()), int(b.size())};
            rows.appendRow(values, lengths, 2);
        };
        for (int row = 0; row < 20000; ++row) {
            // The huge row goes in just before row 10000, in the middle of the others, which gives
            // 20001 rows. Its second value is empty.
            if (row == 10000)
                append(huge, QByteArray());
            append(valueOf(row), QByteArray::number(row));
        }
        QCOMPARE(rows.rowCount(), 20001);
        qsizetype bytes = 0;
        for (qsizetype row = 0; row < rows.rowCount(); ++row) {
            // Turns a stored position into the number written there. Positions below 10000 match
            // it, position 10000 is the huge row and gives -1, and later ones are shifted by one:
            // position 10001 holds 10000.
            const int n = int(row < 10000 ? row : row == 10000 ? -1 : row - 1);
            bytes += rows.raw(row, 0).size() + rows.raw(row, 1).size();
            if (n < 0) {
                QCOMPARE(rows.raw(row, 0), QByteArrayView(huge));
                QVERIFY(rows.raw(row, 1).isEmpty());
                continue;
            }
            QCOMPARE(rows.raw(row, 0), QByteArrayView(valueOf(n)));
            QCOMPARE(rows.integer(row, 1), n);
        }
        // Only a lower limit is checked, because the storage may also need room for its
        // bookkeeping and for the unused ends of blocks.
        QVERIFY(rows.bytesUsed() >= bytes);
    }

    // A cell a spreadsheet would run as a formula reads as text; numbers stay numbers,
    // and the quoting rules hold for the result.
    void csvFormulas_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("field");
        // A leading apostrophe makes the cell text. It is added before the quoting rules are
        // applied, so in the next case it stands inside the quotes, and the quotes of the formula
        // are doubled.
        QTest::newRow("equals") << "=1+1"
                                << "'=1+1";
        QTest::newRow("link") << "=HYPERLINK(\"http://x\";\"y\")"
                              << "\"'=HYPERLINK(\"\"http://x\"\";\"\"y\"\")\"";
        QTest::newRow("plus") << "+SUM(1;2)"
                              << "\"'+SUM(1;2)\"";
        QTest::newRow("minus") << "-2+3"
                               << "'-2+3";
        QTest::newRow("at") << "@SUM(1)"
                            << "'@SUM(1)";
        // A leading tab or carriage return also gets the apostrophe. The carriage return forces
        // quotes as well, the tab does not.
        QTest::newRow("tab") << "\t=1"
                             << "'\t=1";
        QTest::newRow("carriage return") << "\r=1"
                                         << "\"'\r=1\"";
        // A sign followed by a plain number is left alone, with a decimal comma too, so that
        // amounts can still be added up. "-2+3" and "- ligar" start with the same sign but are not
        // numbers and are marked.
        QTest::newRow("negative number") << "-5"
                                         << "-5";
        QTest::newRow("decimal") << "+3,5"
                                 << "+3,5";
        QTest::newRow("inside") << "a=1+1"
                                << "a=1+1";
        QTest::newRow("a dash of notes") << "- ligar"
                                         << "'- ligar";
        QTest::newRow("empty") << ""
                               << "";
    }
    void csvFormulas()
    {
        QFETCH(QString, value);
        QFETCH(QString, field);
        QCOMPARE(CsvField(value), field);
    }

    // The same, read by a spreadsheet: the CSV of a report whose client and notes look
    // like formulas, opened in LibreOffice Calc (which runs formulas in a CSV it opens)
    // and saved back as text, holds the texts and no result of a formula.
    void csvOpensInCalcAsText()
    {
        const QString soffice = QStandardPaths::findExecutable("soffice");
        if (soffice.isEmpty())
            QSKIP("LibreOffice Calc is not installed (scripts/bootstrap installs it)");
        std::unique_ptr<PGconn, PgConnCloser> raw(data->db.connect());
        // Runs on every way out of the slot, including a failed check, which returns early. It is
        // declared after the connection and is therefore destroyed before it, while the connection
        // is still open. The limit of 100 keeps the shared rows, 1 to 8, in place.
        const auto remove = qScopeGuard([&] {
            TestDatabase::query(raw.get(), "DELETE FROM zimbeta WHERE zim_id >= 100");
            TestDatabase::query(raw.get(), "DELETE FROM clientes WHERE cli_id = 13");
        });
        const QString link = "=HYPERLINK(\"http://x\";\"y\")";
        TestDatabase::query(raw.get(),
                            "INSERT INTO clientes (cli_id, cli_fantasia, cli_sit) "
                            "VALUES (13, $1, '5')",
                            {link});
        // The date in June is used by no other row, so the report holds these two alone. Between
        // them the client, the name and the notes start with =, @, - and +, the four signs that
        // can begin a formula.
        TestDatabase::query(
            raw.get(),
            "INSERT INTO zimbeta (zim_id, zim_idhabilidade, zim_nomehabilidade, zim_idcliente, "
            "zim_clinome, zim_hrini, zim_tipo, zim_comtipo, zim_sitcli, zim_obsabertura, "
            "zim_st) VALUES "
            "(100, 2, '@ANA', 13, $1, '2026-06-15 08:00', '5', '1', '5', '=1+1', '2'),"
            "(101, 2, '-ANA', 13, $1, '2026-06-15 09:00', '5', '1', '5', '+2+2', '2')",
            {link});
        ReportDocument doc =
            document(ReportKind::ComercialRepresentante, Filter("15/06/2026", "15/06/2026"));
        QCOMPARE(doc.data().rowCount(), 2);
        QTemporaryDir dir;
        QString error;
        QFile csv(dir.filePath("r.csv"));
        QVERIFY(csv.open(QIODevice::WriteOnly));
        QVERIFY2(WriteTextExport(doc, ExportFormat::Csv, csv, &error), qPrintable(error));
        csv.close();
        // Semicolons, double quotes, UTF-8, a header line; the cells back as Calc shows them.
        QProcess calc;
        // The result goes to a folder of its own because it has the same name as the input, r.csv.
        calc.start(soffice, {"-env:UserInstallation=" +
                                 QUrl::fromLocalFile(dir.filePath("profile")).toString(),
                             "--headless", "--infilter=CSV:59,34,76,1", "--convert-to",
                             "csv:Text - txt - csv (StarCalc):59,34,76,1", "--outdir",
                             dir.filePath("out"), dir.filePath("r.csv")});
        QVERIFY(calc.waitForFinished(180000));
        QFile back(dir.filePath("out/r.csv"));
        QVERIFY2(back.open(QIODevice::ReadOnly), qPrintable(calc.readAllStandardError()));
        QStringList lines = QString::fromUtf8(back.readAll()).split('\n', Qt::SkipEmptyParts);
        // The header and the two rows. The text format of the output shows cells as Calc displays
        // them, so a formula that had run would appear as its result, 2 for =1+1.
        QCOMPARE(lines.size(), 3);
        // Calc quotes every text; the apostrophe shows, the formula does not run.
        QCOMPARE(lines.at(1).trimmed(),
                 "\"'=HYPERLINK(\"\"http://x\"\";\"\"y\"\")\";;\"5 - Proposta Enviada\";\"'@ANA\";"
                 "\"'=1+1\";\"1 - Telefone\";\"5 - Proposta Enviada\";\"15/06/2026 08:00:00\"");
        QVERIFY2(lines.at(2).contains(";\"'-ANA\";\"'+2+2\";"), qPrintable(lines.at(2)));
    }

private:
    // Takes the rows through the data module's shared connection, which the application code uses
    // too, and prepares them for the kind. The filter is needed twice: once for the statement and
    // once for the prepared data, which describes what the report covers. The rows are moved out
    // and must not be used afterwards.
    ReportData fetch(ReportKind kind, const TDadosFiltro &filter)
    {
        ReportRows rows;
        PgConnection &conn = MDServidor->SrvConnect1;
        conn.open();
        FetchReportRows(conn, ReportStatement(kind, filter), rows, {}, nullptr, 2);
        return MakeReportData(kind, std::move(rows), filter);
    }
    ReportDocument document(ReportKind kind, const TDadosFiltro &filter)
    {
        ReportData d = fetch(kind, filter);
        // The template is chosen from the field names before the data is moved into the document;
        // after the move, d could no longer supply them.
        const ReportTemplate tpl = ReportTemplateFor(kind, {}, d.fieldNames(), nullptr);
        // A fixed issue date, 12/03/2026 09:00, that tableExports looks for in the title.
        return ReportDocument(tpl, std::move(d), QDateTime(QDate(2026, 3, 12), QTime(9, 0)));
    }
    // A training report of made-up rows: `clients` clients of `rows` trainings each.
    static ReportDocument madeUpTraining(int clients, int rows)
    {
        ReportRows made;
        // The rows don't come from a statement, so the fields are named here. The values below
        // must follow the same order, as appendRow matches them by position.
        const QStringList names = {"zim_clinome",     "zim_nomehabilidade", "zim_nos",
                                   "zim_obsabertura", "zim_tipodesc",       "zim_hrini",
                                   "zim_hrfin",       "zim_tothrs"};
        QList<FieldDef> fields;
        for (const QString &n : names)
            fields << FieldDef{n};
        made.setFields(fields);
        for (int c = 0; c < clients; ++c)
            for (int r = 0; r < rows; ++r) {
                // The order number is unique over the report: client 3, row 4 with 50 rows each
                // gives OS-154. Seven technicians take turns, and each training lasts two and a
                // half hours.
                const QList<QByteArray> values = {"CLIENTE " + QByteArray::number(1000 + c),
                                                  "TECNICO " + QByteArray::number(r % 7),
                                                  "OS-" + QByteArray::number(c * rows + r),
                                                  "treinamento do modulo " + QByteArray::number(r) +
                                                      " com a equipe do cliente",
                                                  "3 - Treinamento",
                                                  "10/11/2026 08:00:00",
                                                  "10/11/2026 10:30:00",
                                                  "02:30:00"};
                // The pointers refer to the byte arrays in values, which stay alive until
                // appendRow has returned.
                std::vector<const char *> data;
                std::vector<int> lengths;
                for (const QByteArray &v : values) {
                    data.push_back(v.constData());
                    lengths.push_back(int(v.size()));
                }
                made.appendRow(data.data(), lengths.data(), int(values.size()));
            }
        // This call takes no filter, so the period and the filter's text that the header prints
        // are added by hand. That happens before the field names are passed on to choose the
        // template.
        ReportData d = TreinamentoReportData(std::move(made));
        d.addConstant("periodo", "01/11/2026 a 30/11/2026");
        d.addConstant("filtro", "Cliente: Todos");
        const ReportTemplate tpl =
            ReportTemplateFor(ReportKind::Treinamento, {}, d.fieldNames(), nullptr);
        return ReportDocument(tpl, std::move(d), QDateTime(QDate(2026, 12, 1), QTime(9, 0)));
    }
    static QStringList bandKinds(const ReportDocument &doc, int page)
    {
        // The names are indexed by the band kind's numeric value, so this list must keep the order
        // of that enumeration; a kind added in the middle would shift the names after it.
        static const char *names[] = {"title",       "groupheader", "detail",
                                      "groupfooter", "summary",     "pagefooter"};
        QStringList out;
        for (const auto &item : doc.pageItems(page))
            out << names[int(item.kind)];
        return out;
    }

    // Created in initTestCase and released in cleanupTestCase; the slots between them use its
    // connection.
    std::unique_ptr<DataModuleDatabase> data;
};

// Runs on a QCoreApplication, so the layout and the exports have to work without a display.
QTEST_GUILESS_MAIN(TestReportData)
#include "tst_reportdata.moc"
