// The reports as a person gets them: from the main panel's loops through the period
// dialog to the preview, on paper as a PDF, and from the command line.

#include "data/uMDServidor.h"
#include "foundation/SiteSettings.h"
#include "foundation/uDateUtils.h"
#include "foundation/uGlobalVars.h"
#include "reports/ReportCommand.h"
#include "reports/ReportDocument.h"
#include "reports/ReportExport.h"
#include "reports/ReportPainter.h"
#include "reports/ReportRunner.h"
#include "reports/ufrmReportPreview.h"
#include "shell/uPrincipal.h"
#include "support/DataModuleFixture.h"
#include "support/GuiTestHelpers.h"
#include "support/TestEnvironment.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// Runs a program to its end and returns its output, with the error output mixed in so that a test
// can search both at once. A program that cannot start or takes over a minute gives the fixed text
// below and leaves status as it was, so callers start it at a value that is no success.
QString Run(const QString &program, const QStringList &arguments, int *status = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    if (!p.waitForFinished(60000))
        return QStringLiteral("(did not finish)");
    // A crash has no exit code of its own, so it becomes -1, which none of the expected statuses
    // is.
    if (status)
        *status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAll());
}

// The text of a PDF, page by page.
QStringList PdfPages(const QString &path)
{
    // The dash sends the text to the standard output, where Run picks it up. pdftotext ends each
    // page with a form feed, so the empty piece after the last one is dropped to make the list's
    // size the number of pages.
    return Run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")})
        .split(u'\f', Qt::SkipEmptyParts);
}

// What the preview hook was given. The -1 values mean that no report reached it, which a report
// without rows could not be confused with.
struct Captured {
    int pages = -1;
    qsizetype rows = -1;
    QString title, status;
    QStringList clients;
};

// Answers each modal window that comes while it lives: a message box with `boxKey`, any
// other with Esc; notes each one's class and a box's text. One left open by its key is
// closed, so that a failing test ends instead of waiting for ever.
class ModalRecorder {
public:
    // The state is shared with the timer callbacks, because one of them may still be waiting when
    // the recorder is gone. Polling starts here, so the recorder must exist before the call that
    // opens the window.
    explicit ModalRecorder(QKeyCombination boxKey)
        : m_state(std::make_shared<State>())
    {
        m_state->key = boxKey;
        poll(m_state);
    }
    // The next callback finds this flag, stops and sets no further timer; the last shared pointer
    // then frees the state.
    ~ModalRecorder() { m_state->ended = true; }
    ModalRecorder(const ModalRecorder &) = delete;
    ModalRecorder &operator=(const ModalRecorder &) = delete;
    QStringList seen() const { return m_state->seen; }
    QString boxText() const { return m_state->text; }

private:
    struct State {
        QKeyCombination key;
        QStringList seen;
        QString text;
        // The last window answered. The pointer turns null when that window is destroyed, so a new
        // window at the same address is not taken for the old one.
        QPointer<QWidget> last;
        int waited = 0;
        bool ended = false;
    };
    static void poll(std::shared_ptr<State> s)
    {
        // A modal window blocks its caller but runs an event loop, and the timer fires from that
        // loop. Each round sets the next one, so several windows in a row can be answered.
        QTimer::singleShot(10, [s] {
            if (s->ended)
                return;
            QWidget *modal = QApplication::activeModalWidget();
            // The key did not close this window. At 10 ms a round, 300 rounds give it about three
            // seconds before it is closed by force and the extra entry makes the comparison of
            // seen() fail.
            if (modal && modal == s->last && ++s->waited > 300) {
                s->seen << "left open";
                if (auto *d = qobject_cast<QDialog *>(modal))
                    d->reject();
            } else if (modal && modal != s->last && modal->isActiveWindow() &&
                       QApplication::focusWidget()) {
                // The branch waits for an active window with a focused widget, since the key click
                // needs a target. Setting last gives each window its key just once.
                s->last = modal;
                s->waited = 0;
                s->seen << modal->metaObject()->className();
                if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                    // The text is taken before the key is sent, because the key may close the box.
                    s->text = box->text();
                    QTest::keyClick(QApplication::focusWidget(), s->key.key(),
                                    s->key.keyboardModifiers());
                } else {
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
                }
            }
            poll(s);
        });
    }
    std::shared_ptr<State> m_state;
};

// A report of `rows` made-up rows, one line each.
std::unique_ptr<ReportDocument> MadeUpReport(int rows)
{
    QString why;
    const auto tpl = ParseReportTemplate(
        "zimbeta-report 1\ntitle \"Atendimentos\"\npage A4 portrait\nmargin 10\n"
        "band detail height=5\n"
        "text x=0 y=0 w=60 h=5 \"[nome]\"\n",
        &why);
    // The function returns a value, so QVERIFY cannot be used here; a template that does not read
    // ends the whole run with the reason.
    if (!tpl)
        qFatal("%s", qPrintable(why));
    ReportRows made;
    made.setFields({FieldDef{QStringLiteral("nome")}});
    for (int row = 0; row < rows; ++row) {
        const QByteArray name = "CLIENTE " + QByteArray::number(row);
        // The pointer is into name, which lives until appendRow has returned.
        const char *values[] = {name.constData()};
        const int lengths[] = {int(name.size())};
        made.appendRow(values, lengths, 1);
    }
    // The data is built straight from the rows, as the template names their one column and no
    // computed field. The empty date is enough because nothing here prints when the report was
    // issued.
    return std::make_unique<ReportDocument>(*tpl, ReportData(std::move(made)), QDateTime());
}

} // namespace

// The tests share one database, filled once in initTestCase, while the settings file, the filter
// and the captured values are renewed before each test. Reports are reached in three ways: through
// the main panel with driven dialogs, through build() as a document, and through the program
// itself as a child process.
class TestReports : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        data = std::make_unique<DataModuleDatabase>();
        const QString error = data->setUp();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // A second connection, used to plant rows directly and not through the program's own data
        // module.
        raw.reset(data->db.connect());
        // The client's own situation in cli_sit differs from the one noted on a contact below:
        // BETA is '3' here, but its contacts carry '5'. The tests by situation 3 expect BETA, so
        // they show which of the two decides.
        TestDatabase::query(raw.get(),
                            "INSERT INTO clientes (cli_id, cli_fantasia, cli_sit) VALUES "
                            "(10, 'ACME', '5'), (11, 'BETA', '3'), (12, 'GAMA', '7')");
        TestDatabase::query(raw.get(), "INSERT INTO habilidades (hab_id, hab_nome, hab_login) "
                                       "VALUES (2, 'ANA PAULA', 'ANA'), (3, 'BRUNO', 'BRUNO')");
        // Three contacts on one day, two by ANA and one by BRUNO. The panel test expects the two,
        // the command line test all three.
        TestDatabase::query(
            raw.get(),
            "INSERT INTO zimbeta (zim_idhabilidade, zim_nomehabilidade, zim_idcliente, "
            "zim_clinome, zim_hrini, zim_hrfin, zim_tipo, zim_comtipo, zim_sitcli, "
            "zim_obsabertura, zim_st) VALUES "
            "(2, 'ANA', 10, 'ACME', '2026-03-10 08:00', NULL, '5', '1', '5', 'ligou', '2'),"
            "(2, 'ANA', 10, 'ACME', '2026-03-10 17:00', NULL, '5', '2', '2', 'visitou', '2'),"
            "(3, 'BRUNO', 11, 'BETA', '2026-03-10 10:00', NULL, '5', '0', '5', 'outro', '2')");
        // Sixty training hours for one client over a month: more than a portrait page.
        TestDatabase::query(
            raw.get(),
            "INSERT INTO zimbeta (zim_idhabilidade, zim_nomehabilidade, zim_idcliente, "
            "zim_clinome, zim_hrini, zim_hrfin, zim_tipo, zim_obsabertura, zim_st, zim_nos) "
            "SELECT 2, 'ANA', 12, 'GAMA', t, t + interval '1 hour', '3', 'aula ' || g, '2', "
            "'OS-' || g FROM generate_series(1, 60) AS g, "
            "LATERAL (SELECT timestamp '2026-04-01 08:00' + g * interval '7 hours') AS s(t)");
        // A training through the night, past a whole day.
        TestDatabase::query(
            raw.get(), "INSERT INTO zimbeta (zim_idhabilidade, zim_nomehabilidade, zim_idcliente, "
                       "zim_clinome, zim_hrini, zim_hrfin, zim_tipo, zim_obsabertura, zim_st) "
                       "VALUES (2, 'ANA', 11, 'BETA', '2026-05-04 08:00', '2026-05-05 10:00', "
                       "'3', 'imersão até o fim do mês fiscal', '2')");
        // A contact whose notes nearly fill their 255 characters: 25 numbered words.
        TestDatabase::query(
            raw.get(),
            "INSERT INTO zimbeta (zim_idhabilidade, zim_nomehabilidade, zim_idcliente, "
            "zim_clinome, zim_hrini, zim_tipo, zim_comtipo, zim_sitcli, zim_obsabertura, "
            "zim_st) SELECT 3, 'BRUNO', 11, 'BETA', '2026-06-20 10:00', '5', '1', '5', "
            "string_agg('palavra' || to_char(g, 'FM00'), ' ') || ' fim', '2' "
            "FROM generate_series(1, 25) AS g");
    }
    void cleanupTestCase()
    {
        // The hook refers to this object, so it is taken away before the object goes.
        SetReportPreviewHook({});
        data.reset();
    }
    void init()
    {
        // Qt Test calls this before each test. The filter and the logged-in user are globals, so
        // without the reset one test's period or client would narrow the next test's report.
        config = std::make_unique<ScopedConfigFile>();
        data->freshFixture();
        vgUserLogado.UserLogin = "ADMIN";
        vgFiltro = {};
        vgSair = false;
        captured = {};
        // This is the default hook. A test may set its own in its place, and the next init() puts
        // this one back.
        SetReportPreviewHook([this](const ReportDocument &doc, const QString &status) {
            captured.pages = doc.pageCount();
            captured.rows = doc.data().rowCount();
            captured.title = doc.reportTemplate().title;
            captured.status = status;
            // The rows of a group share their client, so the group's first row is enough to name
            // it.
            for (const auto &g : doc.groups())
                captured.clients << doc.fieldValue(g.first, "zim_clinome");
        });
    }
    // This runs after a failed test as well, so the temporary settings file does not outlive its
    // test.
    void cleanup() { config.reset(); }

    // The panel's loop: the dialog, the report, the dialog again, until it is cancelled.
    void panelLoopReopensTheDialogUntilCancelled()
    {
        TfrmPrincipal panel;
        panel.userLoggedIn();
        // It is prepared here but started from the hook, when the first dialog is done. Started
        // earlier, its Esc could reach the first dialog and cancel the report.
        ModalDriver again; // the second dialog: left with Esc
        again.keys = {Qt::Key_Escape};
        int reports = 0;
        // The local variables are captured by reference. That holds because the hook is called
        // while trigger() runs, before this test returns.
        SetReportPreviewHook([&](const ReportDocument &doc, const QString &) {
            ++reports;
            captured.rows = doc.data().rowCount();
            again.start();
        });
        // The drivers are needed because trigger() does not come back until the loop ends: this
        // one fills the dialog in, and F10 accepts it.
        ModalDriver first;
        first.inspect = [](QWidget *dialog) {
            dialog->findChild<QLineEdit *>("edRep")->setText("2 - ANA");
            dialog->findChild<QLineEdit *>("edDtINI")->setText("10/03/2026");
            dialog->findChild<QLineEdit *>("edDtFIM")->setText("10/03/2026");
        };
        first.keys = {Qt::Key_F10};
        first.start();
        panel.AcRel_Comercial_HabilidadePeriodo->trigger();
        QVERIFY(first.seen);
        QVERIFY(again.seen);
        // Esc in the second dialog must end the loop, so there is one report and not two.
        QCOMPARE(reports, 1);
        QCOMPARE(captured.rows, qsizetype(2)); // ANA's two contacts of the day
        // The filter keeps the number in front of the name: "2 - ANA" becomes "2".
        QCOMPARE(vgFiltro.IDHabilidade, QString("2"));
    }

    void eachReportFromItsHost_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("clients");
        QTest::addColumn<int>("pages");
        // Sixty rows do not fit on one portrait page, hence 2 pages for a single client.
        QTest::newRow("training") << 0 << "Somatória de Horas em Treinamento" << QStringList{"GAMA"}
                                  << 2;
        // The period typed into the dialog takes in ACME's contacts as well, so BETA alone shows
        // that the situation was applied.
        QTest::newRow("commercial by situation")
            << 1 << "Comercial / Vendas" << QStringList{"BETA"} << 1;
    }
    void eachReportFromItsHost()
    {
        QFETCH(int, action);
        QFETCH(QString, title);
        QFETCH(QStringList, clients);
        QFETCH(int, pages);
        TfrmPrincipal panel;
        panel.userLoggedIn();
        ModalDriver choose;
        choose.inspect = [&](QWidget *dialog) {
            // The two dialogs do not have the same fields, so one function fills in whatever it
            // finds; a search without a match gives null and is passed over.
            if (auto *client = dialog->findChild<QLineEdit *>("edCliente"))
                client->setText("12 - GAMA");
            // The click is aimed near the left edge, where a check box has its box, and not at the
            // middle of the widget, which may be empty space.
            if (auto *three = dialog->findChild<QWidget *>("chkIntressado"))
                QTest::mouseClick(three, Qt::LeftButton, {}, QPoint(5, 5));
            dialog->findChild<QLineEdit *>("edDtINI")->setText("01/03/2026");
            dialog->findChild<QLineEdit *>("edDtFIM")->setText("30/04/2026");
        };
        choose.keys = {Qt::Key_F10};
        ModalDriver leave;
        leave.keys = {Qt::Key_Escape};
        // This replaces the hook of init(), because the dialog that comes after the report has to
        // be closed too.
        SetReportPreviewHook([&](const ReportDocument &doc, const QString &) {
            captured.pages = doc.pageCount();
            captured.title = doc.reportTemplate().title;
            for (const auto &g : doc.groups())
                captured.clients << doc.fieldValue(g.first, "zim_clinome");
            leave.start();
        });
        // The driver must be waiting before the action is triggered, as the action opens the modal
        // dialog and returns after the last one.
        choose.start();
        (action == 0 ? panel.AcRel_Treinamento : panel.AcRel_Comercial_SituacaoCliente)->trigger();
        QCOMPARE(captured.title, title);
        QCOMPARE(captured.clients, clients);
        QCOMPARE(captured.pages, pages);
        QVERIFY(leave.seen);
    }

    // The PDF opens, has the pages the layout made and says what the report says; the
    // client's name heads its rows again on the second page.
    void pdfExport()
    {
        vgFiltro.dtInicial = EncodeDate(2026, 4, 1);
        vgFiltro.dtFinal = EncodeDate(2026, 4, 30);
        vgFiltro.IDCliente = "12";
        // build() reads vgFiltro, so the filter has to be complete by this point.
        std::unique_ptr<ReportDocument> doc = build(ReportKind::Treinamento);
        QCOMPARE(doc->pageCount(), 2);
        QTemporaryDir dir;
        const QString path = dir.filePath("treinamento.pdf");
        QString error;
        // The export gets the same document whose pages were counted above, so a difference in the
        // PDF comes from the export and not from a second layout.
        QVERIFY2(ExportReport(*doc, ExportFormat::Pdf, path, &error), qPrintable(error));
        const QStringList pages = PdfPages(path);
        QCOMPARE(pages.size(), 2);
        QVERIFY(pages[0].contains("Somatória de Horas em Treinamento"));
        // The date is the fixed one that build() gives to the document, not the time of the run.
        QVERIFY(pages[0].contains("Emitido: 12/04/2026 09:30:00"));
        QVERIFY(pages[0].contains("Cliente:") && pages[0].contains("GAMA"));
        // The space at the end matters: without it OS-10 to OS-19 would match as well.
        QVERIFY(pages[0].contains("OS: OS-1 "));
        QVERIFY(pages[0].contains("Página 1 de 2"));
        QVERIFY(pages[1].contains("GAMA"));
        // Sixty trainings of an hour each. The total must stay in hours and not turn into 2 days
        // and 12 hours.
        QVERIFY(pages[1].contains("Total: 60:00:00"));
        QVERIFY(pages[1].contains("Norvi sistemas"));
        QVERIFY(pages[1].contains("Página 2 de 2"));
        // The commercial report's summary under its captions.
        vgFiltro = {};
        // The filter was emptied first, so the client of the training report does not carry over
        // to this one.
        vgFiltro.dtInicial = vgFiltro.dtFinal = EncodeDate(2026, 3, 10);
        doc = build(ReportKind::ComercialRepresentante);
        QVERIFY(ExportReport(*doc, ExportFormat::Pdf, path, &error));
        const QStringList commercial = PdfPages(path);
        QCOMPARE(commercial.size(), 1);
        QVERIFY(commercial[0].contains("Resultados de Markting e Estragégias de Vendas do Mês"));
        QVERIFY(commercial[0].contains("Ligações"));
        QVERIFY(commercial[0].contains("Fechados"));
        // Twenty-six hours print as hours on the row and in the client's total.
        vgFiltro = {};
        vgFiltro.dtInicial = EncodeDate(2026, 5, 4);
        vgFiltro.dtFinal = EncodeDate(2026, 5, 5);
        doc = build(ReportKind::Treinamento);
        QVERIFY(ExportReport(*doc, ExportFormat::Pdf, path, &error));
        const QStringList night = PdfPages(path);
        QCOMPARE(night.size(), 1);
        // From 08:00 on one day to 10:00 on the next is 26 hours. The two places are the row and
        // the client's total, which are equal because the client has one row in the period.
        QCOMPARE(night[0].count("26:00:00"), 2);
        QVERIFY2(!night[0].contains("day"), qPrintable(night[0]));
        // The text layer holds letters, not the font's ligatures: a search for "fim" finds it.
        QVERIFY2(night[0].contains("fim do mês fiscal"), qPrintable(night[0]));
    }

    // The commercial report's notes go on over as many lines as they need, in the PDF
    // as on paper: every word of 253 characters of notes is there, the row grown to
    // hold them and the client's total under it.
    void commercialNotesWrap()
    {
        vgFiltro.dtInicial = vgFiltro.dtFinal = EncodeDate(2026, 6, 20);
        std::unique_ptr<ReportDocument> doc = build(ReportKind::ComercialRepresentante);
        // The day was chosen so that it holds this single contact; the checks on page 0 below rely
        // on that.
        QCOMPARE(doc->data().rowCount(), 1);
        // Twenty-five words of 9 characters, 24 spaces between them and " fim" make 225 + 24 + 4 =
        // 253.
        QCOMPARE(doc->fieldValue(0, "strobs").size(), 253);
        const ReportBand *detail = doc->reportTemplate().band(BandKind::Detail);
        // Other bands keep their height, so the check is for detail rows. More than one and a half
        // times the band's height means that the note took further lines.
        for (const auto &item : doc->pageItems(0))
            if (item.kind == BandKind::Detail)
                QVERIFY2(item.height > 1.5 * detail->height,
                         qPrintable(QString::number(item.height)));
        QTemporaryDir dir;
        const QString path = dir.filePath("comercial.pdf");
        QString error;
        QVERIFY2(ExportReport(*doc, ExportFormat::Pdf, path, &error), qPrintable(error));
        const QStringList pages = PdfPages(path);
        QCOMPARE(pages.size(), 1);
        for (int n = 1; n <= 25; ++n) {
            // The number is padded to two digits as in the planted notes, so 1 is looked for as
            // "palavra01".
            const QString word = QStringLiteral("palavra%1").arg(n, 2, 10, QChar(u'0'));
            QVERIFY2(pages[0].contains(word), qPrintable(word + "\n" + pages[0]));
        }
        QVERIFY(pages[0].contains("palavra25 fim"));
        // The contact's other columns stand on the note's first line.
        QVERIFY2(QRegularExpression("palavra01 .*1 - Telefone +5 - Proposta Enviada +20/06/2026")
                     .match(pages[0])
                     .hasMatch(),
                 qPrintable(pages[0]));
        // The commercial total counts contacts, and this client has one.
        QVERIFY(pages[0].contains("Total: 1"));
    }

    // An external template that cannot be used leaves the built-in one and says why;
    // one that reads is used.
    void externalTemplate_data()
    {
        QTest::addColumn<QByteArray>("content");
        // An empty reason means that the template is used; otherwise it is a part of the status
        // line that says why it was left.
        QTest::addColumn<QString>("why");
        QTest::newRow("not a template") << QByteArray("<?xml version=\"1.0\"?><TfrxReport/>")
                                        << "não começa com \"zimbeta-report 1\"";
        QTest::newRow("unknown field")
            << QByteArray("zimbeta-report 1\npage A4 portrait\nband detail height=5\n"
                          "text x=0 y=0 w=50 h=5 \"[zim_nada]\"\n")
            << "campo desconhecido \"zim_nada\"";
        // A landscape A4 page is 210 high, so a band of 300 cannot fit on any page.
        QTest::newRow("a band taller than the page")
            << QByteArray("zimbeta-report 1\npage A4 landscape\nband detail height=300\n")
            << "as faixas não cabem numa página";
        QTest::newRow("an unclosed text on line 4")
            << QByteArray("zimbeta-report 1\npage A4 portrait\nband detail height=5\n"
                          "text x=0 y=0 w=5 h=5 \"[zim_id]\n")
            << "linha 4: texto sem aspas de fechamento";
        QTest::newRow("a usable one")
            << QByteArray("zimbeta-report 1\ntitle \"Meu\"\npage A4 portrait\n"
                          "band detail height=5\n"
                          "text x=0 y=0 w=50 h=5 \"[zim_clinome]\"\n")
            << "";
        // The bounds on the work a template asks for: at them it is used, one more is
        // refused at its line.
        QTest::newRow("at the bounds") << Bounded(100, 5, 1000, false) << "";
        QTest::newRow("101 elements in a band")
            << Bounded(101, 0, 10, false) << "linha 106: mais de 100 elementos na faixa detail";
        QTest::newRow("501 expressions")
            << Bounded(100, 5, 100, true) << "linha 108: mais de 500 expressões no modelo";
        QTest::newRow("a text of 1001 characters")
            << Bounded(1, 0, 1001, false) << "linha 6: texto com mais de 1000 caracteres";
    }
    void externalTemplate()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, why);
        QTemporaryDir dir;
        // This is the name under which the commercial report looks for a template in the folder it
        // is given.
        QFile file(dir.filePath("RelComercial.fr3"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        // Closing writes the content out before the template is read by name.
        file.close();
        // These are the fields a template may use here, which is why zim_nada is unknown. The
        // built-in layout is still taken when they are all there is.
        const QStringList fields = {"zim_id", "zim_clinome"};
        QString status;
        const ReportTemplate tpl =
            ReportTemplateFor(ReportKind::ComercialRepresentante, dir.path(), fields, &status);
        if (why.isEmpty()) {
            QCOMPARE(status, QString());
            QCOMPARE(tpl.title, QString("Meu"));
        } else {
            QVERIFY2(status.contains(why), qPrintable(status));
            QVERIFY(status.startsWith("Modelo RelComercial.fr3 não usado"));
            QCOMPARE(tpl.title, QString("Comercial / Vendas")); // the built-in one
        }
        // The training report reads no file.
        QCOMPARE(ReportTemplateFor(ReportKind::Treinamento, dir.path(), fields, &status).title,
                 QString("Somatória de Horas em Treinamento"));
        // Where the commercial template was refused, status held a reason before the call above,
        // so this shows that a call without a complaint clears it.
        QCOMPARE(status, QString());
    }

    // A template name under which there is something other than a file is said, as a
    // template that cannot be read; only no file at all is silence.
    void templateThatIsNoFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("why");
        QTest::newRow("link loop") << "loop"
                                   << "é um link simbólico em laço";
        QTest::newRow("link to nothing") << "dangling"
                                         << "é um link para um arquivo que não existe";
        // Opening a FIFO to read waits until somebody writes, so a check made after opening would
        // hang here instead of giving this reason.
        QTest::newRow("fifo") << "fifo"
                              << "é um pipe (FIFO), não um arquivo comum";
        QTest::newRow("folder") << "folder"
                                << "é uma pasta, não um arquivo comum";
        QTest::newRow("nothing") << "nothing"
                                 << "";
    }
    void templateThatIsNoFile()
    {
        QFETCH(QString, kind);
        QFETCH(QString, why);
        QTemporaryDir dir;
        const QString path = dir.filePath("RelComercial.fr3");
        // The link points to its own name, so following it never arrives at a file.
        if (kind == "loop")
            QVERIFY(QFile::link(path, path));
        else if (kind == "dangling")
            QVERIFY(QFile::link(dir.filePath("gone.fr3"), path));
        else if (kind == "fifo")
            QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0644) == 0);
        else if (kind == "folder")
            QVERIFY(QDir().mkpath(path));
        // The starting text is neither empty nor a message, so it shows whether the function sets
        // the status in the silent case as well.
        QString status = "unset";
        const ReportTemplate tpl = ReportTemplateFor(ReportKind::ComercialRepresentante, dir.path(),
                                                     {"zim_clinome"}, &status);
        // The whole sentence is compared, so nothing may be added to or missing from the reason.
        QCOMPARE(status, why.isEmpty() ? QString()
                                       : "Modelo RelComercial.fr3 não usado (" + why +
                                             "); relatório no modelo interno.");
        QCOMPARE(tpl.title, QString("Comercial / Vendas"));
    }

    // Before an HTML or RTF export of a large report the preview warns, naming PDF and CSV
    // instead; Esc and Enter cancel, the other button goes on to the file's name.
    void largeExportWarning_data()
    {
        QTest::addColumn<QString>("entry"); // in the Exportar menu
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("key"); // the box's answer
        QTest::addColumn<QStringList>("seen");
        // One row past the limit. The last row of the table uses the limit itself, where no
        // warning is due, so the bound counts as not large.
        const int large = int(LargeDocumentExportRows) + 1;
        const int esc = QKeyCombination(Qt::Key_Escape).toCombined();
        const int enter = QKeyCombination(Qt::Key_Return).toCombined();
        // Alt+E presses the box's button that goes on. Key and modifier travel as one number,
        // since the table column is an int.
        const int go = (Qt::AltModifier | Qt::Key_E).toCombined();
        const QStringList box{"QMessageBox"}, file{"QFileDialog"};
        QTest::newRow("large RTF, Esc") << "RTF (Word)..." << large << esc << box;
        // Going on leads to the file dialog, so two windows are expected in this order. The
        // recorder leaves the file dialog with Esc, and no file is written.
        QTest::newRow("large RTF, go on") << "RTF (Word)..." << large << go << box + file;
        QTest::newRow("large HTML, Enter") << "HTML..." << large << enter << box;
        QTest::newRow("large HTML, go on") << "HTML..." << large << go << box + file;
        // CSV is one of the formats the warning recommends, so the same number of rows leads
        // straight to the file dialog.
        QTest::newRow("large CSV") << "CSV (planilha)..." << large << esc << file;
        QTest::newRow("RTF at the limit")
            << "RTF (Word)..." << int(LargeDocumentExportRows) << esc << file;
    }
    void largeExportWarning()
    {
        QFETCH(QString, entry);
        QFETCH(int, rows);
        QFETCH(int, key);
        QFETCH(QStringList, seen);
        // One line a row keeps the layout simple, as the number of rows is what the warning goes
        // by. The document is declared before the preview and so outlives it.
        const std::unique_ptr<ReportDocument> doc = MadeUpReport(rows);
        TfrmReportPreview preview(*doc, QString());
        preview.show();
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        QAction *action = nullptr;
        // The entry is found by its full text, dots included, so a renamed menu entry fails at the
        // check below and not later.
        for (QAction *a : preview.findChildren<QAction *>())
            if (a->text() == entry)
                action = a;
        QVERIFY(action);
        const QString status = preview.statusText();
        // It must be polling before trigger(), which returns when the last window has been closed.
        ModalRecorder answer(QKeyCombination::fromCombined(key));
        action->trigger();
        QCOMPARE(answer.seen(), seen);
        if (seen.first() == "QMessageBox") {
            // The number is written as the locale groups its digits, so the test formats it in the
            // same way.
            QVERIFY2(answer.boxText().contains(QLocale().toString(rows) + " registros"),
                     qPrintable(answer.boxText()));
            QVERIFY(answer.boxText().contains("PDF"));
            QVERIFY(answer.boxText().contains("CSV"));
        }
        QCOMPARE(preview.statusText(), status); // nothing written
    }

    // Paging and exporting from the preview, as a person would.
    void preview()
    {
        vgFiltro.dtInicial = EncodeDate(2026, 4, 1);
        vgFiltro.dtFinal = EncodeDate(2026, 4, 30);
        std::unique_ptr<ReportDocument> doc = build(ReportKind::Treinamento);
        TfrmReportPreview preview(*doc, QString());
        preview.show();
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        // Pages count from 0 in the code, while the page box shows them from 1: page 1 here is the
        // value 2 in the box below.
        QCOMPARE(preview.currentPage(), 0);
        // Page Down wherever the focus is: the page box would take it for ten pages.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown);
        QCOMPARE(preview.currentPage(), 1);
        // The box itself gets the focus, because a spin box has a use of its own for Page Down and
        // the preview must take the key first.
        preview.findChild<QSpinBox *>()->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown); // none after the last
        QCOMPARE(preview.currentPage(), 1);
        QCOMPARE(preview.findChild<QSpinBox *>()->value(), 2);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageUp);
        QCOMPARE(preview.currentPage(), 0);
        const double zoom = preview.zoom();
        QTest::keyClick(&preview, Qt::Key_Plus);
        QVERIFY(preview.zoom() > zoom);
        QTemporaryDir dir;
        QVERIFY(preview.exportTo(ExportFormat::Csv, dir.filePath("r.csv")));
        QCOMPARE(preview.statusText(), "Relatório salvo em " + dir.filePath("r.csv"));
        QFile csv(dir.filePath("r.csv"));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        QCOMPARE(csv.readAll().count("\r\n"), 61); // the header and sixty rows
        // A folder that does not exist: said, nothing claimed.
        MessageBoxAnswer warned(QMessageBox::Ok);
        // The export must report failure to its caller and also show it to the person; the return
        // value, the box and the status line are checked in turn.
        QVERIFY(!preview.exportTo(ExportFormat::Pdf, dir.filePath("no/such/r.pdf")));
        QVERIFY(warned.seen());
        QVERIFY(preview.statusText().startsWith("Não foi possível salvar"));
        // A link under the chosen name (the export shares the command's rule): refused,
        // and what it points to is left alone.
        const QString elsewhere = dir.filePath("elsewhere.csv");
        const QString link = dir.filePath("link.csv");
        // The target of both links below. Its content is read again after each refused export to
        // show that nothing was written through the link.
        QFile kept(elsewhere);
        QVERIFY(kept.open(QIODevice::WriteOnly));
        kept.write("kept");
        kept.close();
        QVERIFY(QFile::link(elsewhere, link));
        {
            // The block ends this answer's life before the next one is made.
            MessageBoxAnswer refused(QMessageBox::Ok);
            QVERIFY(!preview.exportTo(ExportFormat::Csv, link));
            QVERIFY(refused.seen());
            QVERIFY2(refused.text().contains("é um link simbólico"), qPrintable(refused.text()));
        }
        QCOMPARE(preview.statusText(),
                 "Não foi possível salvar " + link + ": é um link simbólico, não um arquivo comum");
        // The link itself must still be there, neither replaced by a file nor removed.
        QVERIFY(QFileInfo(link).isSymLink());
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("kept"));
        kept.close();
        // The print dialog's "print to file" is an export too: a link at its name is refused
        // in the same way, and a new name gets the pages asked for.
        QPrinter printer(QPrinter::HighResolution);
        // The printer takes its page setup from the document, so its pages agree with the layout.
        SetUpPrinter(*doc, printer);
        const QString pdfLink = dir.filePath("link.pdf");
        QVERIFY(QFile::link(elsewhere, pdfLink));
        printer.setOutputFileName(pdfLink);
        {
            MessageBoxAnswer refused(QMessageBox::Ok);
            QVERIFY(!preview.printTo(printer));
            QVERIFY(refused.seen());
        }
        QCOMPARE(preview.statusText(), "Não foi possível salvar " + pdfLink +
                                           ": é um link simbólico, não um arquivo comum");
        QVERIFY(QFileInfo(pdfLink).isSymLink());
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("kept"));
        printer.setOutputFileName(dir.filePath("p.pdf"));
        // Pages count from 1 for the printer, so this asks for the second of the two pages alone.
        printer.setPrintRange(QPrinter::PageRange);
        printer.setFromTo(2, 2);
        QVERIFY(preview.printTo(printer));
        QCOMPARE(preview.statusText(), "Relatório salvo em " + dir.filePath("p.pdf"));
        QFile pdf(dir.filePath("p.pdf"));
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        const QByteArray pages = pdf.readAll();
        QVERIFY(pages.startsWith("%PDF"));
        // The word boundary keeps the page tree's "/Pages" out of the count, so one match means
        // one printed page.
        QCOMPARE(QString::fromLatin1(pages).count(QRegularExpression("/Type\\s*/Page\\b")), 1);
        // The picture is for people to look at; it is saved only when the variable names a folder
        // and takes no part in the checks.
        if (!qEnvironmentVariableIsEmpty("ZIMBETA_SCREENSHOTS")) {
            preview.resize(1400, 900);
            preview.fitWidth();
            preview.grab().save(qEnvironmentVariable("ZIMBETA_SCREENSHOTS") + "/preview.png");
        }
    }

    // The command line: a report without a display, and its exit statuses.
    void commandLine()
    {
        QTemporaryDir dir;
        // This call also puts the database settings into the environment, which each program
        // started below inherits.
        const QString cfg = commandConfig(dir);
        const QString exe = QStringLiteral(ZIMBETA_EXE);
        const QStringList common = {"--config", cfg};
        int status = -1;
        QFile settings(cfg);
        QVERIFY(settings.open(QIODevice::ReadOnly));
        // The bytes are kept to compare with the file after a run.
        const QByteArray before = settings.readAll();
        settings.close();

        QString out = Run(exe,
                          QStringList{"report", "commercial", "--from", "10/03/2026", "--to",
                                      "10/03/2026", "--output", dir.filePath("c.csv")} +
                              common,
                          &status);
        QCOMPARE(status, 0);
        // The day holds ANA's two contacts and BRUNO's one.
        QVERIFY2(out.contains("3 registros"), qPrintable(out));
        QFile csv(dir.filePath("c.csv"));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = csv.readAll().split('\n');
        // Each of the four lines ends with a line feed, so the split gives a fifth, empty part.
        QCOMPARE(lines.size(), 5); // header, three rows, the end
        QVERIFY(lines[1].startsWith("ACME;"));

        // A scheduled report leaves the workstation's settings as they were.
        QVERIFY(settings.open(QIODevice::ReadOnly));
        QCOMPARE(settings.readAll(), before);
        settings.close();

        // The settings file may also come first.
        out = Run(exe,
                  common + QStringList{"report", "training", "--from", "01/04/2026", "--to",
                                       "30/04/2026", "--output", dir.filePath("t.txt")},
                  &status);
        QCOMPARE(status, 0);
        // Removing the file shows that it was written, and also clears the name for the check near
        // the end that a failed run leaves no t.txt.
        QVERIFY(QFile::remove(dir.filePath("t.txt")));

        // Situations are the digits 0 to 9 and nothing else.
        for (const QString &list : {QString(), QString("3,"), QString(QChar(0x663))}) {
            // The three lists are an empty one, one that ends in a comma, and an Arabic-Indic
            // digit three, which counts as a digit in Unicode but is not one of 0 to 9.
            Run(exe,
                QStringList{"report", "commercial-situation", "--situations", list, "--output",
                            dir.filePath("s.pdf")} +
                    common,
                &status);
            QVERIFY2(status == int(ReportBadOptions), qPrintable(list));
        }

        // A client alone is not enough: with this preset the report has no period, and the refusal
        // must say so.
        out = Run(exe,
                  QStringList{"report", "training", "--preset", "9", "--client", "12", "--output",
                              dir.filePath("t.pdf")} +
                      common,
                  &status);
        QCOMPARE(status, int(ReportBadOptions)); // the training report needs a period
        QVERIFY(out.contains("pede um período"));

        out = Run(exe,
                  QStringList{"report", "commercial-situation", "--situations", "3,x", "--output",
                              dir.filePath("s.pdf")} +
                      common,
                  &status);
        QCOMPARE(status, int(ReportBadOptions));

        out = Run(exe,
                  QStringList{"report", "commercial-situation", "--situations", "3", "--output",
                              dir.filePath("s.pdf")} +
                      common,
                  &status);
        QCOMPARE(status, 0);
        QCOMPARE(PdfPages(dir.filePath("s.pdf")).size(), 1);

        out = Run(exe,
                  QStringList{"report", "training", "--from", "01/04/2026", "--to", "30/04/2026",
                              "--output", dir.filePath("no/such/t.txt")} +
                      common,
                  &status);
        // The folder in the name does not exist, which is an error in writing and not in the
        // options.
        QCOMPARE(status, int(ReportWriteError));

        // The settings file still names the good database, so the failure shows that the
        // environment goes before the file.
        qputenv("ZIMBETA_DB_NAME", "zimbeta_no_such_database");
        out = Run(exe,
                  QStringList{"report", "training", "--from", "01/04/2026", "--to", "30/04/2026",
                              "--output", dir.filePath("t.txt")} +
                      common,
                  &status);
        QCOMPARE(status, int(ReportDatabaseError));
        QVERIFY2(out.contains("zimbeta_no_such_database"), qPrintable(out)); // the server's words
        QVERIFY(!QFile::exists(dir.filePath("t.txt")));
        // The variable belongs to this process, so the right name is put back for what follows.
        qputenv("ZIMBETA_DB_NAME", data->db.name().toUtf8());
    }

    // The PDF from the command line heads its first page with what it covers, whole; a
    // report of every representative names none of them.
    void commandHeaderSaysWhatItCovers_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("header");
        // A word that must not be on the first page; an empty one means that there is nothing to
        // look for.
        QTest::addColumn<QString>("absent");
        const QStringList day = {"--from", "10/03/2026", "--to", "10/03/2026"};
        // ANA has two of the day's contacts, so her name would be easy to print by mistake in a
        // report that covers everyone.
        QTest::newRow("every representative")
            << QStringList{"commercial"} + day
            << QStringList{"Período: 10/03/2026 a 10/03/2026", "Representante: Todos"} << "ANA";
        // The command is given the number 3 alone; the name in the header comes from the database.
        QTest::newRow("one representative")
            << QStringList{"commercial", "--representative", "3"} + day
            << QStringList{"Período: 10/03/2026 a 10/03/2026", "Representante: 3 - BRUNO"} << "ANA";
        // No dates are given, so the period reads as the full history, and each digit is written
        // with its name.
        QTest::newRow("situations")
            << QStringList{"commercial-situation", "--situations", "3,5"}
            << QStringList{"Período: Histórico Completo",
                           "Representante: Todos · Situações: 3 - Interessado, 5 - Proposta "
                           "Enviada"}
            << "ANA";
        QTest::newRow("one client")
            << QStringList{"training",   "--client", "12",        "--from",
                           "01/04/2026", "--to",     "30/04/2026"}
            << QStringList{"Período: 01/04/2026 a 30/04/2026", "Cliente: 12 - GAMA"} << "";
    }
    void commandHeaderSaysWhatItCovers()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, header);
        QFETCH(QString, absent);
        QTemporaryDir dir;
        const QString cfg = commandConfig(dir);
        int status = -1;
        const QString out = Run(ZIMBETA_EXE,
                                QStringList{"report"} + arguments +
                                    QStringList{"--output", dir.filePath("r.pdf"), "--config", cfg},
                                &status);
        QCOMPARE(status, int(ReportOk));
        const QStringList pages = PdfPages(dir.filePath("r.pdf"));
        QVERIFY(!pages.isEmpty());
        for (const QString &text : header)
            QVERIFY2(pages.first().contains(text), qPrintable(pages.first()));
        // The name is looked for as a whole word, so that ANA inside a longer word does not count.
        if (!absent.isEmpty())
            QVERIFY2(!pages.first().contains(QRegularExpression("\\b" + absent + "\\b")),
                     qPrintable(pages.first()));
    }

    // What --output names is written only when it is a new name or a regular file that may
    // be replaced: anything else is refused with the reason and left as it was, before
    // the server is asked for anything. Nothing is left behind in the folder.
    void outputThatIsNotAFile_data()
    {
        // This word tells the test what to put at the output's name before the command runs.
        QTest::addColumn<QString>("planted");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("says");
        QTest::newRow("link to a file")
            << "link" << int(ReportWriteError) << "é um link simbólico, não um arquivo comum";
        QTest::newRow("link to nothing") << "dangling link" << int(ReportWriteError)
                                         << "é um link simbólico, não um arquivo comum";
        QTest::newRow("fifo") << "fifo" << int(ReportWriteError)
                              << "é um pipe (FIFO), não um arquivo comum";
        QTest::newRow("device") << "device" << int(ReportWriteError)
                                << "é um dispositivo, não um arquivo comum";
        QTest::newRow("folder") << "folder" << int(ReportWriteError)
                                << "é uma pasta, não um arquivo comum";
        QTest::newRow("another user's file, shared folder")
            << "other's file" << int(ReportWriteError)
            << "é de outro usuário, numa pasta compartilhada";
        // In these two rows the write must succeed, so the refusals above cannot come from the
        // shared folder alone.
        QTest::newRow("own file, shared folder") << "own file" << 0 << "Relatório salvo em";
        QTest::newRow("new name, shared folder") << "new name" << 0 << "Relatório salvo em";
    }
    void outputThatIsNotAFile()
    {
        QFETCH(QString, planted);
        QFETCH(int, status);
        QFETCH(QString, says);
        // Root can make device files and give files away, and the cases that need this take
        // another way or are skipped without it.
        const bool root = ::geteuid() == 0;
        if (planted == "other's file" && !root)
            QSKIP("only root can give a file to another user");
        QTemporaryDir dir;
        const QString cfg = commandConfig(dir);
        // A folder such as /tmp: everyone writes, the sticky bit keeps their files theirs.
        const QString shared = dir.filePath("shared");
        QVERIFY(QDir().mkpath(shared));
        // The mode is set apart from the creation because the umask would take bits off a mode
        // given to mkdir.
        QVERIFY(::chmod(QFile::encodeName(shared).constData(), 01777) == 0);
        const QString output = shared + "/report.txt";
        const QByteArray name = QFile::encodeName(output);
        const QString target = dir.filePath("target");
        QFile t(target);
        QVERIFY(t.open(QIODevice::WriteOnly));
        // UpdatedReport looks for the report's title, which this content lacks, so it can tell
        // whether the command wrote through a link.
        t.write("precious\n");
        t.close();
        if (planted == "link")
            QVERIFY(QFile::link(target, output));
        else if (planted == "dangling link")
            QVERIFY(QFile::link(dir.filePath("nothing"), output));
        else if (planted == "fifo")
            QVERIFY(::mkfifo(name.constData(), 0666) == 0);
        else if (planted == "device" && root) // the device /dev/full is, under a name of ours
            QVERIFY(::mknod(name.constData(), S_IFCHR | 0666, makedev(1, 7)) == 0);
        else if (planted == "folder")
            QVERIFY(QDir().mkpath(output));
        else if (planted == "other's file" || planted == "own file") {
            QVERIFY(QFile::copy(target, output));
            // A mode that a new file would hardly get, so that finding it again at the end shows
            // that it was carried over.
            QVERIFY(::chmod(name.constData(), 0640) == 0);
            if (planted == "other's file")
                QVERIFY(::chown(name.constData(), 65534, 65534) == 0);
        }
        // Without root the device is /dev/full itself, which only root could replace.
        const QString path = planted == "device" && !root ? QString("/dev/full") : output;
        // lstat looks at a link itself and not at its target. For a new name there is nothing to
        // look at, and the empty value is not used, as that case expects success.
        struct stat before {};
        ::lstat(QFile::encodeName(path).constData(), &before);

        int exit = -1;
        // The format is given outright because /dev/full has no ending to tell it from.
        const QString out = Run(ZIMBETA_EXE,
                                {"report", "training", "--from", "01/04/2026", "--to", "30/04/2026",
                                 "--format", "txt", "--output", path, "--config", cfg},
                                &exit);
        QVERIFY2(exit == status, qPrintable(out));
        QVERIFY2(out.contains(says), qPrintable(out));
        struct stat after {};
        QVERIFY(::lstat(QFile::encodeName(path).constData(), &after) == 0);
        if (status != 0) {
            QVERIFY2(out.contains("não foi possível salvar " + path), qPrintable(out));
            // The same inode number means that the thing was not removed and made again, and the
            // mode below covers its type as well as its permissions.
            QCOMPARE(after.st_ino, before.st_ino); // the very same thing is there
            QCOMPARE(after.st_mode, before.st_mode);
        } else {
            // After a success the name must hold an ordinary file with the report in it.
            QVERIFY(S_ISREG(after.st_mode));
            QVERIFY(UpdatedReport(output));
            // A replaced file keeps its permissions.
            QCOMPARE(after.st_mode & 0777, planted == "own file" ? 0640u : 0666u & ~Umask());
        }
        QCOMPARE(UpdatedReport(target), false); // what a link pointed to is untouched
        QVERIFY(!QFile::exists(dir.filePath("nothing")));
        QStringList expected;
        if (planted != "device" || root)
            expected << "report.txt";
        // Hidden and system entries are listed too, so a leftover temporary file would show and
        // the FIFO and device cases find what they planted. Without root the device case writes to
        // /dev/full, and the shared folder must stay empty.
        QCOMPARE(QDir(shared).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                        QDir::NoDotAndDotDot),
                 expected);
    }

    // Run from cron there is no session around the command: a run that succeeds says
    // nothing on the error output, and one that fails still says why.
    void commandWithoutASession_data()
    {
        QTest::addColumn<QString>("database"); // empty: the test's own
        QTest::addColumn<int>("status");
        // An empty text means that the error output must be empty, not that it goes unchecked.
        QTest::addColumn<QString>("says");
        QTest::newRow("written") << "" << int(ReportOk) << "";
        QTest::newRow("no such database")
            << "zimbeta_no_such_database" << int(ReportDatabaseError) << "zimbeta_no_such_database";
    }
    void commandWithoutASession()
    {
        QFETCH(QString, database);
        QFETCH(int, status);
        QFETCH(QString, says);
        QTemporaryDir dir;
        // The settings are written here without commandConfig, which would put its variables into
        // the test's own environment; this run builds its environment from nothing.
        const QString cfg = dir.filePath("Config.ini");
        DataModuleFixture::writeConfigFor(cfg, data->db);
        QVERIFY(QDir(dir.path()).mkdir("home"));
        QVERIFY(QDir(dir.path()).mkdir("tmp"));
        // What cron gives, and the site's database settings a crontab line would name.
        QProcessEnvironment env;
        env.insert("PATH", "/usr/bin:/bin");
        env.insert("HOME", dir.filePath("home"));
        env.insert("TMPDIR", dir.filePath("tmp")); // to see that nothing is left there
        const QProcessEnvironment outer = QProcessEnvironment::systemEnvironment();
        // The program's own variables are passed on, and others such as XDG_RUNTIME_DIR are not,
        // so the run has no session to find.
        for (const QString &name : outer.keys())
            if (name.startsWith("ZIMBETA_"))
                env.insert(name, outer.value(name));
        // This comes after the loop, so it wins over a database name copied from outside.
        env.insert("ZIMBETA_DB_NAME", database.isEmpty() ? data->db.name() : database);
        env.insert("ZIMBETA_DB_PASSWORD", data->db.password());
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(ZIMBETA_EXE),
                {"report", "training", "--from", "01/04/2026", "--to", "30/04/2026", "--output",
                 dir.filePath("t.csv"), "--config", cfg});
        QVERIFY(p.waitForFinished(60000));
        // Run would mix the two outputs together, but here the error output has to be read by
        // itself.
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QCOMPARE(p.exitCode(), status);
        if (says.isEmpty())
            QVERIFY2(err.isEmpty(), qPrintable(err));
        else
            QVERIFY2(err.contains(says) && !err.contains("XDG_RUNTIME_DIR"), qPrintable(err));
        // The file exists exactly when the run succeeded, so a failed one leaves no empty or
        // partial report.
        QCOMPARE(QFile::exists(dir.filePath("t.csv")), status == int(ReportOk));
        QCOMPARE(QDir(dir.filePath("tmp")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList());
    }

    // A template beyond the bounds (here two hundred texts of fifty sums in the detail
    // band) is left for the built-in layout: the command says why with the line, writes
    // the report and ends as with any template it leaves aside.
    void commandLeavesAnUnboundedTemplate()
    {
        QTemporaryDir dir;
        const QString program = dir.filePath("zimbeta");
        // The copy brings the program, the template and the settings together in one folder, so
        // the folder of the real program needs no template planted in it.
        QVERIFY(QFile::copy(ZIMBETA_EXE, program));
        QByteArray text = "zimbeta-report 1\npage A4 landscape\nband detail height=5\n";
        for (int i = 0; i < 200; ++i)
            text +=
                "text x=0 y=0 w=10 h=5 \"" + QByteArray("[Sum(zim_tothrs)]").repeated(50) + "\"\n";
        QFile tpl(dir.filePath("RelComercial.fr3"));
        QVERIFY(tpl.open(QIODevice::WriteOnly));
        tpl.write(text);
        tpl.close();
        const QString cfg = commandConfig(dir);
        int status = -1;
        const QString out = Run(program,
                                {"report", "commercial", "--from", "10/03/2026", "--to",
                                 "10/03/2026", "--output", dir.filePath("c.txt"), "--config", cfg},
                                &status);
        // Leaving a template aside is no error for the command; the report is written and the
        // status is that of a success.
        QCOMPARE(status, int(ReportOk));
        QVERIFY2(out.contains("zimbeta report: Modelo RelComercial.fr3 não usado (linha 14: mais "
                              "de 500 expressões no modelo); relatório no modelo interno."),
                 qPrintable(out));
        QFile report(dir.filePath("c.txt"));
        QVERIFY(report.open(QIODevice::ReadOnly));
        // These words come from the built-in commercial layout, so they show which template was
        // used.
        QVERIFY(report.readAll().contains("Resultados de Markting"));
    }

    // A period that reaches back to the program's zero date is refused with the earliest
    // date it takes, for every report; the earliest one itself is taken.
    void earliestDate_data()
    {
        QTest::addColumn<QString>("report");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("says");
        QTest::newRow("from the zero date")
            << "training"
            << "30/12/1899"
            << "31/12/2026" << int(ReportBadOptions)
            << "--from 30/12/1899: a data mais antiga aceita é 31/12/1899";
        // A date before the zero date gets the same answer as the zero date itself.
        QTest::newRow("from long before")
            << "commercial"
            << "15/06/1850"
            << "31/12/2026" << int(ReportBadOptions)
            << "--from 15/06/1850: a data mais antiga aceita é 31/12/1899";
        // The period also runs backwards here, but the message must be the one about the earliest
        // date.
        QTest::newRow("to the zero date")
            << "commercial-situation"
            << "01/01/2026"
            << "30/12/1899" << int(ReportBadOptions)
            << "--to 30/12/1899: a data mais antiga aceita é 31/12/1899";
        // One day after the zero date is accepted, so the bound itself belongs to the valid dates.
        QTest::newRow("from the earliest") << "training"
                                           << "31/12/1899"
                                           << "31/12/2026" << int(ReportOk) << "Relatório salvo em";
    }
    void earliestDate()
    {
        QFETCH(QString, report);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(int, status);
        QFETCH(QString, says);
        QTemporaryDir dir;
        const QString cfg = commandConfig(dir);
        int exit = -1;
        const QString out = Run(ZIMBETA_EXE,
                                {"report", report, "--from", from, "--to", to, "--output",
                                 dir.filePath("r.txt"), "--config", cfg},
                                &exit);
        // The exit status and the message are checked apart, because scripts go by the one and
        // people read the other.
        QCOMPARE(exit, status);
        QVERIFY2(out.contains(says), qPrintable(out));
    }

private:
    // The workstation settings and environment the report command needs to reach the
    // test database, written in `dir`; the settings file's path.
    QString commandConfig(const QTemporaryDir &dir)
    {
        const QString cfg = dir.filePath("Config.ini");
        DataModuleFixture::writeConfigFor(cfg, data->db);
        // The variables are set in this process and inherited by the programs it starts. Calling
        // this again puts the right database back after a test that changed the name and failed
        // halfway.
        qputenv("ZIMBETA_DB_NAME", data->db.name().toUtf8());
        qputenv("ZIMBETA_DB_PASSWORD", data->db.password().toUtf8());
        return cfg;
    }
    // A template whose detail band holds `elements` texts of `length` characters, each
    // with `expressions` expressions, and with `csv`, a csv line of one column more.
    static QByteArray Bounded(int elements, int expressions, int length, bool csv)
    {
        QByteArray out = "zimbeta-report 1\ntitle \"Meu\"\npage A4 landscape\n\n"
                         "band detail height=5\n";
        for (int i = 0; i < elements; ++i) {
            QByteArray text = QByteArray("[zim_id]").repeated(expressions);
            // The length is that of the whole text, expressions included: five times "[zim_id]"
            // take 40 characters, and the rest is filled up with x.
            text += QByteArray(length - text.size(), 'x');
            // The texts stand side by side, 2 wide each, so a hundred of them end at 200 and stay
            // inside the landscape page; the bound under test is then the one that refuses.
            out += "text x=" + QByteArray::number(i * 2) + " y=0 w=2 h=5 \"" + text + "\"\n";
        }
        if (csv)
            out += "\n# the columns of the export count too\ncsv zim_clinome\n";
        return out;
    }

    // Whether the file holds a training report (rather than what the test put there).
    static bool UpdatedReport(const QString &path)
    {
        QFile f(path);
        // A file that is missing or cannot be opened counts as not updated.
        return f.open(QIODevice::ReadOnly) && f.readAll().contains("Treinamento");
    }
    static unsigned Umask()
    {
        // The mask can be read only by setting it, so it is set to 0 for a moment and put back at
        // once.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return mask;
    }

    // Does without the dialogs what they lead to: it fetches the rows for the filter in vgFiltro,
    // makes the report's data and lays it out on the built-in template. A failed query is only
    // warned about here and shows in the caller's checks on rows or pages.
    std::unique_ptr<ReportDocument> build(ReportKind kind)
    {
        ReportRows rows;
        QString error;
        if (!FetchWithProgress(nullptr, ReportStatement(kind, vgFiltro), rows, &error))
            qWarning() << error;
        ReportData d = MakeReportData(kind, std::move(rows), vgFiltro);
        // With no folder given, no outside template is read. The field names are taken here
        // because the data is moved into the document on the next line.
        ReportTemplate tpl = ReportTemplateFor(kind, {}, d.fieldNames(), nullptr);
        return std::make_unique<ReportDocument>(std::move(tpl), std::move(d),
                                                QDateTime(QDate(2026, 4, 12), QTime(9, 30)),
                                                ReportTextHeight);
    }

    std::unique_ptr<DataModuleDatabase> data;
    std::unique_ptr<PGconn, PgConnCloser> raw;
    // Made in init() and dropped in cleanup(), so each test has a settings file of its own.
    std::unique_ptr<ScopedConfigFile> config;
    Captured captured;
};

// The preview and the dialogs are widgets, so this main starts a full application, unlike the one
// for the layout tests.
QTEST_MAIN(TestReports)
#include "tst_reports.moc"
