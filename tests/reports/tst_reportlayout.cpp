// Report templates and the layout of bands over pages, without a database: the built-in
// templates, the template reader's refusals, and the page rules on made-up rows.

#include "foundation/uGlobalVars.h"
#include "reports/ReportBuilder.h"
#include "reports/ReportDocument.h"

#include <QTest>

namespace {

// The order matters to TrainingRows: zim_id stands first, so the id has already been counted up
// when zim_obsabertura derives its length from it.
const QStringList TrainingFields = {
    "zim_id",         "zim_nomehabilidade", "zim_clinome",       "zim_hrini",   "zim_hrfin",
    "zim_descricao",  "zim_tipo",           "zim_obsabertura",   "zim_st",      "zim_idpai",
    "zim_dtproposta", "zim_vrproposta",     "zim_dtvldproposta", "zim_comtipo", "zim_sitcli",
    "zim_nos",        "zim_tothrs",         "zim_tipodesc",      "zim_stdesc"};

// Training rows for clients with the given numbers of appointments, an hour each.
ReportData TrainingRows(const QList<int> &groupSizes)
{
    // The client name is what tells one group's rows from the next, so each size gives one run of
    // equal names. A size of 0 would add no row and therefore no group, while pagesFollowTheRules
    // expects as many groups as sizes, so its sizes start at 1.
    ReportRows rows;
    QList<FieldDef> fields;
    for (const QString &name : TrainingFields) {
        FieldDef f;
        f.name = name;
        // The hours column gets a type of its own because its values are intervals to be summed;
        // the other columns are given as text.
        f.typeOid = name == u"zim_tothrs" ? 1186 : 25;
        fields << f;
    }
    rows.setFields(fields);
    // The id runs on over all the groups: sizes {2, 1} give ids 1 and 2 to CLIENTE 0 and id 3 to
    // CLIENTE 1. Its notes are then 7, 14 and 21 characters long.
    int id = 0;
    for (int g = 0; g < groupSizes.size(); ++g) {
        for (int i = 0; i < groupSizes[g]; ++i) {
            QList<QByteArray> values;
            for (const QString &name : TrainingFields) {
                if (name == u"zim_clinome")
                    values << QByteArray("CLIENTE ") + QByteArray::number(g);
                else if (name == u"zim_id")
                    values << QByteArray::number(++id);
                else if (name == u"zim_tothrs")
                    values << "01:00:00";
                else if (name == u"zim_obsabertura") // notes of 0 to 60 characters
                    values << QByteArray(id * 7 % 61, 'a');
                else
                    values << "x";
            }
            // The pointers reach into the byte arrays of values, so they are collected once that
            // list is complete, and the list lives until appendRow has returned.
            std::vector<const char *> v;
            std::vector<int> l;
            for (const QByteArray &b : values) {
                v.push_back(b.constData());
                l.push_back(int(b.size()));
            }
            rows.appendRow(v.data(), l.data(), int(v.size()));
        }
    }
    return MakeReportData(ReportKind::Treinamento, std::move(rows), TDadosFiltro());
}

} // namespace

// Qt Test runs each private slot as a test, and a slot whose name ends in _data supplies the rows
// for the slot of the same name. A failed QVERIFY or QCOMPARE leaves the slot at once, which is
// what lets later lines use a result that an earlier line checked.
class TestReportLayout : public QObject {
    Q_OBJECT
private slots:
    // The built-in templates read, and name only fields their reports have.
    void builtInTemplates()
    {
        // The reader and the field check both put their reason here, so that a failure prints what
        // was wrong with the template.
        QString why;
        QStringList commercial = {"zim_id",
                                  "zim_nomehabilidade",
                                  "zim_idcliente",
                                  "zim_clinome",
                                  "zim_hrini",
                                  "zim_hrfin",
                                  "zim_descricao",
                                  "zim_tipo",
                                  "zim_tipodesc",
                                  "zim_obsabertura",
                                  "zim_st",
                                  "zim_stdesc",
                                  "zim_idpai",
                                  "zim_dtproposta",
                                  "zim_vrproposta",
                                  "zim_dtvldproposta",
                                  "zim_comtipo",
                                  "zim_comtipodesc",
                                  "zim_sitcli",
                                  "zim_sitclidesc",
                                  "zim_nos",
                                  "zim_tothrs",
                                  "cli_pressoft",
                                  "cli_sit",
                                  "cli_sitdesc",
                                  "strobs",
                                  "totcliente",
                                  "totcomtipoTEL",
                                  "totcomtipoVISITA",
                                  "totcomtipoEMAIL",
                                  "totcomtipoOUTROS",
                                  "totPROPOSTAS",
                                  "totST_outros",
                                  "totST_visitasagendadas",
                                  "totST_aguardandoposicao",
                                  "totST_intressados",
                                  "totST_indeciso",
                                  "totST_propostaenviada",
                                  "totST_desistiu",
                                  "totST_contratofechado",
                                  "totST_satisfeitosoftatual",
                                  "totST_canceloucontrato",
                                  "periodo",
                                  "filtro"};
        const auto c = ParseReportTemplate(BuiltInComercialTemplate(), &why);
        // This must come before the uses of *c and c-> below, which need a template that was
        // really read.
        QVERIFY2(c, qPrintable(why));
        QVERIFY2(CheckReportTemplate(*c, commercial, &why), qPrintable(why));
        QVERIFY(c->landscape);
        QCOMPARE(c->margin, 10.0);
        const auto t = ParseReportTemplate(BuiltInTreinamentoTemplate(), &why);
        QVERIFY2(t, qPrintable(why));
        // The last three names are no columns of the made-up rows, yet the template may name them:
        // teste, for one, is read through fieldValue in pagesFollowTheRules.
        QVERIFY2(CheckReportTemplate(*t, TrainingFields + QStringList{"teste", "periodo", "filtro"},
                                     &why),
                 qPrintable(why));
        QVERIFY(!t->landscape);
        for (const auto *tpl : {&*c, &*t})
            for (BandKind k : {BandKind::Title, BandKind::GroupHeader, BandKind::Detail,
                               BandKind::GroupFooter, BandKind::PageFooter})
                QVERIFY(tpl->band(k));
    }

    void refusals_data()
    {
        // Each row pairs a template's text with a fragment of the message it must bring, in many
        // cases with the line at fault.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("why");
        const QString head = "zimbeta-report 1\npage A4 portrait\n";
        QTest::newRow("empty") << ""
                               << "arquivo vazio";
        QTest::newRow("another version") << "zimbeta-report 2\n"
                                         << "linha 1:";
        QTest::newRow("no page") << "zimbeta-report 1\nband detail height=5\n"
                                 << "falta a linha page";
        QTest::newRow("no detail") << head << "falta a faixa detail";
        QTest::newRow("unknown band") << head + "band header height=5\n"
                                      << "linha 3: faixa desconhecida";
        QTest::newRow("band twice") << head + "band detail height=5\nband detail height=5\n"
                                    << "linha 4: faixa detail repetida";
        QTest::newRow("group band without field")
            << head + "band detail height=5\nband groupheader height=5\n"
            << "sem group=";
        // A header and a footer belong to the same group, so the two must name the same field;
        // here one says a and the other b.
        QTest::newRow("groups on different fields")
            << head + "band groupheader group=a height=5\nband detail height=5\n"
                      "band groupfooter group=b height=5\n"
            << "campos diferentes";
        QTest::newRow("element before a band") << head + "text x=0 y=0 w=5 h=5 \"a\"\n"
                                               << "antes de qualquer faixa";
        // The text ends at 150 + 41 = 191, which is less than the 210 of an upright A4 sheet, so
        // the limit it breaks is the width left inside the margins.
        QTest::newRow("element past the page's width")
            << head + "band detail height=5\ntext x=150 y=0 w=41 h=5 \"a\"\n"
            << "fora da faixa";
        // The text ends at 1 + 5 = 6 in a band 5 high. Its width is well inside the page, so the
        // height alone brings the refusal.
        QTest::newRow("element below its band")
            << head + "band detail height=5\ntext x=0 y=1 w=4 h=5 \"a\"\n"
            << "fora da faixa";
        QTest::newRow("missing size") << head + "band detail height=5\ntext x=0 y=0 w=4 \"a\"\n"
                                      << "obrigatórios";
        QTest::newRow("bad colour") << head + "band detail height=5\nline x=0 y=0 w=4 color=red\n"
                                    << "valor inválido";
        QTest::newRow("negative number") << head + "band detail height=-5\n"
                                         << "altura inválida";
        QTest::newRow("unknown word") << head + "band detail height=5\nimage x=0\n"
                                      << "palavra desconhecida";
        // A caption belongs to the field written before it. One at the start has no field, and a
        // second one after the same field has none left, so this row and the next expect the same
        // message.
        QTest::newRow("csv caption before any field") << head + "csv \"Cliente\" zim_clinome\n"
                                                      << "linha 3: título de coluna sem o campo";
        QTest::newRow("csv field with two captions")
            << head + "csv zim_clinome \"Cliente\" \"Nome\"\n"
            << "linha 3: título de coluna sem o campo";
        QTest::newRow("wrap outside the detail band")
            << head + "band detail height=5\nband title height=5\ntext x=0 y=0 w=4 h=5 wrap \"a\"\n"
            << "linha 5: wrap só vale na faixa detail";
        QTest::newRow("wrap on a line") << head + "band detail height=5\nline x=0 y=0 w=4 wrap\n"
                                        << "linha 4: atributo desconhecido \"wrap\"";
        // The two bands need 200 + 80 = 280 together. The sheet is 297 high, so they fail to fit
        // only once the margins are taken off.
        QTest::newRow("a detail that never fits")
            << head + "band title height=200\nband detail height=80\n"
            << "não cabem";
    }
    void refusals()
    {
        QFETCH(QString, text);
        QFETCH(QString, why);
        QString error;
        QVERIFY(!ParseReportTemplate(text, &error));
        // A text refused for some other reason would pass the check above, so the message has to
        // hold the expected words too.
        QVERIFY2(error.contains(why), qPrintable(error));
    }

    // The page rules, on groups of very different sizes: every row once and in order; no
    // page overflows; a group's header opens every page its rows continue on and is never
    // the last thing on a page; its footer follows its last row on the same page; the
    // summary comes last, after the last footer on the same page.
    void pagesFollowTheRules_data()
    {
        QTest::addColumn<bool>("commercial"); // landscape, with a summary band
        QTest::addColumn<bool>("wrapping");   // notes over as many lines as they need
        QTest::addColumn<QList<int>>("groups");
        // Variant 0 is the plain training report, 1 the commercial one and 2 the training report
        // with wrapping notes. Commercial and wrapping are therefore never both true.
        for (int variant = 0; variant < 3; ++variant) {
            const bool commercial = variant == 1;
            const bool wrapping = variant == 2;
            const char *t = commercial ? "commercial " : wrapping ? "wrapping " : "training ";
            QTest::addRow("%snone", t) << commercial << wrapping << QList<int>{};
            QTest::addRow("%sone row", t) << commercial << wrapping << QList<int>{1};
            // Eleven clients with 524 rows in all: single rows next to groups that go on over
            // several pages, with three sizes close to one page in the middle.
            QTest::addRow("%smixed", t)
                << commercial << wrapping << QList<int>{1, 50, 3, 120, 7, 46, 47, 48, 1, 1, 200};
            // Enough one-row clients that the summary falls just past a page's foot.
            for (int n : {14, 15, 16, 17, 18})
                QTest::addRow("%s%d single rows", t, n)
                    << commercial << wrapping << QList<int>(n, 1);
            // Rows of many heights.
            if (wrapping)
                QTest::addRow("%smany clients", t)
                    << commercial << wrapping << QList<int>{9, 1, 30, 2, 61, 5, 1, 44, 3};
            // A first client whose last row ends at or near the first page's foot, alone
            // and before another client: its total must not open the next page.
            for (int n : {24, 25, 26, 46, 47, 48}) {
                // The braces make one group of n rows. The parentheses in QList<int>(n, 1) above
                // make n groups of one row, so the two forms must not be swapped.
                QTest::addRow("%s%d rows", t, n) << commercial << wrapping << QList<int>{n};
                QTest::addRow("%s%d rows then one", t, n)
                    << commercial << wrapping << QList<int>{n, 1};
            }
        }
    }
    void pagesFollowTheRules()
    {
        QFETCH(bool, commercial);
        QFETCH(bool, wrapping);
        QFETCH(QList<int>, groups);
        QString why;
        // The wrapping variant is made by editing the built-in template's text before it is read,
        // so it keeps the layout in use except for that one attribute.
        QString text = commercial ? BuiltInComercialTemplate() : BuiltInTreinamentoTemplate();
        if (wrapping)
            text.replace("size=7 \"[teste]\"", "size=7 wrap \"[teste]\"");
        ReportTemplate tpl = *ParseReportTemplate(text, &why);
        // This shows that the replacement took effect. If the template's wording changed, replace
        // would find nothing and the wrapping rows would quietly test the plain layout.
        QCOMPARE(tpl.band(BandKind::Detail)->elements.at(2).wrap, wrapping);
        // The page footer has its own place at the foot, so its height is taken off the space that
        // the stacked bands may fill.
        const double available = tpl.bodyHeight() - tpl.band(BandKind::PageFooter)->height;
        // Three millimetres a line of ten characters.
        const TextHeightMeasure measure = [](const ReportElement &, const QString &value) {
            // The integer division rounds up to whole lines: no characters give 0, ten give 19 /
            // 10 = 1 line or 3.0, eleven give 2 lines or 6.0. The cast to double stands outside
            // the division for that reason.
            return 3.0 * double((value.size() + 9) / 10);
        };
        ReportDocument doc(tpl, TrainingRows(groups), QDateTime::currentDateTime(), measure);
        QCOMPARE(doc.groups().size(), size_t(groups.size()));

        // Both counters live outside the page loop, so they carry on from page to page and show a
        // row or group that is lost, repeated or out of order at a page break.
        qsizetype nextRow = 0;
        int lastGroupSeen = -1;
        for (int page = 0; page < doc.pageCount(); ++page) {
            const auto items = doc.pageItems(page);
            QVERIFY(!items.empty());
            double y = 0;
            for (size_t i = 0; i < items.size(); ++i) {
                const auto &item = items[i];
                // The bands must stack without a gap or an overlap: each starts at the sum of the
                // heights before it, and the first on a page at 0.
                QCOMPARE(double(item.y), y);
                double height = tpl.band(item.kind)->height;
                // A row grows with its note but does not shrink below its band. A value of 60
                // characters measures 18.0, so its row needs at least 18.5.
                if (item.kind == BandKind::Detail && wrapping) // 0.5 above the note, none below
                    height = qMax(height, 0.5 + measure({}, doc.fieldValue(item.index, "teste")));
                QCOMPARE(item.height, float(height));
                y += height;
                if (item.kind == BandKind::Detail) {
                    // For a detail band the index is the row's number in the whole report, not on
                    // its page.
                    QCOMPARE(qsizetype(item.index), nextRow++);
                } else if (item.kind == BandKind::GroupHeader) {
                    QVERIFY(i + 1 < items.size()); // never alone at the foot
                    QCOMPARE(items[i + 1].kind, BandKind::Detail);
                    // A header repeated on a continuation page has the same group index, so this
                    // can be set again without harm to the final count.
                    lastGroupSeen = int(item.index);
                } else if (item.kind == BandKind::GroupFooter) {
                    const auto &g = doc.groups()[item.index];
                    // The footer may come only when all of its group's rows have been laid out.
                    // With sizes {1, 50, 3} the second group has first 1 and count 50, so nextRow
                    // must be 51 here.
                    QCOMPARE(nextRow, g.first + g.count);
                    QVERIFY2(
                        i > 0 && items[i - 1].kind == BandKind::Detail,
                        qPrintable(
                            QStringLiteral("a total alone at the top of page %1").arg(page + 1)));
                } else if (item.kind == BandKind::Summary && !groups.isEmpty()) {
                    // A report without rows has no group footer for the summary to follow, which
                    // is why the empty case is left out of this check.
                    QVERIFY2(i > 0 && items[i - 1].kind == BandKind::GroupFooter,
                             "the summary alone at the top of a page");
                }
            }
            // The small allowance is for rounding in the sum of the heights.
            QVERIFY(y <= available + 1e-3);
            // No page starts with rows without their group's header.
            if (page > 0)
                QVERIFY(items[0].kind != BandKind::Detail);
        }
        QCOMPARE(nextRow, doc.data().rowCount());
        // Without groups no header is seen and both sides are -1.
        QCOMPARE(lastGroupSeen, int(groups.size()) - 1);
        if (tpl.band(BandKind::Summary)) // last, once
            QCOMPARE(doc.pageItems(doc.pageCount() - 1).back().kind, BandKind::Summary);
        // The check below is for totals in hours; the commercial report's total is a count of
        // rows.
        if (commercial)
            return;
        // Each client's total is its hours.
        const ReportBand *footer = tpl.band(BandKind::GroupFooter);
        // Each row lasts one hour, so a group's total in hours is its number of rows. The width of
        // 2 is a minimum: 1 gives "Total: 01:00:00" and 120 gives "Total: 120:00:00", with no days
        // split off.
        for (size_t g = 0; g < doc.groups().size(); ++g)
            QCOMPARE(doc.elementText(*footer, 1, {BandKind::GroupFooter, quint32(g), 0, 0}, 1),
                     QStringLiteral("Total: %1:00:00").arg(groups[int(g)], 2, 10, QChar(u'0')));
    }

    void intervals_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<qint64>("seconds");
        QTest::newRow("hours") << QByteArray("02:00:00") << qint64(7200);
        // The fraction is cut off and not rounded, so a second and a half counts as 1.
        QTest::newRow("a fraction") << QByteArray("00:00:01.5") << qint64(1);
        // A day counts as 86400 seconds, and 03:15:00 adds 10800 + 900 = 11700.
        QTest::newRow("a day") << QByteArray("1 day 03:15:00") << qint64(86400 + 11700);
        QTest::newRow("days alone") << QByteArray("2 days") << qint64(172800);
        QTest::newRow("negative") << QByteArray("-00:30:00") << qint64(-1800);
        // A text that is no interval gives 0, so in a sum it adds nothing.
        QTest::newRow("nonsense") << QByteArray("abc") << qint64(0);
    }
    void intervals()
    {
        QFETCH(QByteArray, text);
        QFETCH(qint64, seconds);
        QCOMPARE(IntervalSeconds(text), seconds);
    }
};

// This main starts no GUI application, so the layout is tested without fonts or a display. That is
// why the paging test brings its own text measure.
QTEST_GUILESS_MAIN(TestReportLayout)
#include "tst_reportlayout.moc"
