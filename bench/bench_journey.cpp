// A person's journey through the program at the scale of years of history (bench/seed.sql:
// 1,000,000 appointments, 200,000 clients), driven with keys as a person would, with the
// stall watch on the windows' thread: how long each step took, and how long the windows
// were left without painting or taking a key meanwhile, and what held them.
//
//   a. the client search by a common part of a name, up to the result list on screen;
//   b. the appointment panel from the main panel's command, its dates cleared so that every
//      appointment is listed, up to the totals and the list on screen;
//   c. ten pages down the panel's list;
//   d. the wall board, up to the end of its first reload;
//   e. a month's training report of every client from the main panel's command, up to its
//      preview on screen.
//
// It prints a table and exits 0 whatever the figures; 1 when a step did not reach its
// window. Stalls are gaps of the windows' thread over 30 ms (ZIMBETA_BENCH_STALL_MS); those
// over 100 ms are listed. ZIMBETA_BENCH_APPOINTMENTS sets the seed's size.
//
//   scripts/with-test-cluster build/bench/bench_journey

#include "BenchSupport.h"
#include "appointments/ufrmZimbetaPanel.h"
#include "dashboard/ufrmDashBoard_02.h"
#include "data/uMDServidor.h"
#include "foundation/StallWatch.h"
#include "foundation/uGlobalVars.h"
#include "foundation/uSounds.h"
#include "registers/ufrmClientesPesq.h"
#include "reports/PeriodDialog.h"
#include "reports/ufrmReportPreview.h"
#include "shell/uPrincipal.h"
#include "support/DataModuleFixture.h"
#include "support/GuiTestHelpers.h"
#include "support/TestDatabase.h"
#include "support/TestEnvironment.h"
#include "widgets/BusyMark.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

// Long enough for the slowest step at full scale on a small machine; a step past it has
// not reached its window.
constexpr int stepLimitMs = 10 * 60 * 1000;
const QString searchedName = QStringLiteral("PADARIA");
// The month of the report: the last whole month before the seed's "today" (2026-12-01).
const QString reportFrom = QStringLiteral("01/11/2026");
const QString reportTo = QStringLiteral("30/11/2026");
// The watch records gaps from this length on, so that each step's longest shows even when
// it is short; the list at the end keeps to those a person notices.
// ZIMBETA_BENCH_STALL_MS sets it (15 to 100 ms).
int recordedMs = 30;
constexpr int noticedMs = 100;

QString failure; // why the journey stopped

// Runs the event loop until done() holds; false, with the reason in `failure`, when the
// limit passed first or a message box came up (which is then closed, so that nothing is
// left waiting on it).
bool waitUntil(const std::function<bool()> &done, const QString &what, int limitMs = stepLimitMs)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    QElapsedTimer waited;
    waited.start();
    bool reached = false;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            failure = what + QStringLiteral(": a message box came up: ") + box->text();
            box->reject();
            loop.quit();
        } else if (done()) {
            reached = true;
            loop.quit();
        } else if (waited.elapsed() > limitMs) {
            failure = what + QStringLiteral(": not reached in %1 s").arg(limitMs / 1000);
            loop.quit();
        }
    });
    poll.start(5);
    loop.exec();
    return reached;
}

// Waits for the widget to paint once more: what it holds is then on screen.
bool painted(QWidget *w, const QString &what)
{
    PaintCounter paints;
    paints.watch(w);
    w->update();
    return waitUntil([&] { return paints.paints(w) > 0; }, what + QStringLiteral(" (painting)"));
}

bool activeWindow(QWidget *w, const QString &what)
{
    return waitUntil([w] { return w->isVisible() && w->isActiveWindow(); }, what);
}

struct Step {
    QString name;
    qint64 fromMs = 0;
    qint64 toMs = -1;
    QString result; // what the step ended with, for the table
};

QList<Step> steps;

// Runs one step between two marks of the watch's clock; false when it failed.
bool runStep(const QString &name, const std::function<bool(Step &)> &body)
{
    Step step{name, StallWatch::elapsedMs(), -1, {}};
    const bool ok = body(step);
    if (step.toMs < 0) // else the step said where its end was
        step.toMs = StallWatch::elapsedMs();
    steps << step;
    printf("%s: %s%s\n", qPrintable(name), ok ? "done" : "FAILED ",
           qPrintable(ok ? QString() : failure));
    fflush(stdout);
    return ok;
}

// Empties a line edit as a person would: select everything, delete.
void clearByKeys(QLineEdit *edit)
{
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
}

bool clientSearch(Step &step)
{
    TfrmClientesPesq search;
    search.show();
    if (!activeWindow(&search, QStringLiteral("the client search")))
        return false;
    search.pesqEdit->setFocus();
    typeText(search.pesqEdit, searchedName);
    QTest::keyClick(search.pesqEdit, Qt::Key_Return);
    const SharedQuery &q = MDServidor->QryClientes;
    if (!waitUntil(
            [&] {
                return q.isActive() && search.Grid->model()->rowCount() > 0 &&
                       !search.DrawHelp->isVisible();
            },
            QStringLiteral("the client search's result list")) ||
        !painted(search.Grid->viewport(), QStringLiteral("the client search's result list")))
        return false;
    step.result = QStringLiteral("%1 clients found").arg(q.recordCount());
    return true;
}

bool unfilteredPanel(Step &step, TfrmPrincipal &principal, int appointments)
{
    principal.AcPainelAgendas->trigger();
    TfrmZimbetaPanel *panel = frmZimbetaPanel;
    if (!panel) {
        failure = QStringLiteral("the main panel's command opened no appointment panel");
        return false;
    }
    SharedQuery &q = MDServidor->QryAgendas;
    // The run that the panel makes on showing, with the period it opens with.
    if (!activeWindow(panel, QStringLiteral("the appointment panel")) ||
        !waitUntil([&] { return !panel->TimerFiltro->isActive() && q.isActive(); },
                   QStringLiteral("the appointment panel's first list")))
        return false;
    clearByKeys(panel->edDtINI);
    clearByKeys(panel->edDtFIM);
    if (!panel->edDtINI->text().isEmpty() || !panel->edDtFIM->text().isEmpty()) {
        failure = QStringLiteral("the panel's dates could not be cleared");
        return false;
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F10);
    if (!waitUntil(
            [&] {
                return !panel->TimerFiltro->isActive() && q.isActive() &&
                       q.recordCount() == appointments &&
                       panel->Grid->model()->rowCount() == appointments;
            },
            QStringLiteral("the panel's unfiltered list")) ||
        !painted(panel, QStringLiteral("the panel's totals and list")))
        return false;
    step.result = QStringLiteral("%1 appointments listed, total shown \"%2\"")
                      .arg(q.recordCount())
                      .arg(panel->Info_TotRegistros->text().trimmed());
    return true;
}

bool pageDown(Step &step)
{
    TfrmZimbetaPanel *panel = frmZimbetaPanel;
    panel->Grid->setFocus();
    for (int i = 0; i < 10; ++i) {
        QTest::keyClick(panel->Grid, Qt::Key_PageDown);
        if (!painted(panel->Grid->viewport(), QStringLiteral("a page of the panel's list")))
            return false;
    }
    if (QApplication::focusWidget() != panel->Grid) {
        failure = QStringLiteral("Page Down left the panel's list");
        return false;
    }
    step.result = QStringLiteral("at row %1").arg(panel->Grid->currentIndex().row() + 1);
    return true;
}

bool wallBoard(Step &step)
{
    // Shared with the worker, which may outlive this step if the board does not close.
    auto filled = std::make_shared<std::atomic<bool>>(false);
    QPointer<TfrmDashBoard> board = new TfrmDashBoard;
    board->Pulse()->setStageHook([filled](thPulse::Stage s) {
        if (s == thPulse::Stage::Filled)
            *filled = true;
    });
    board->show();
    const bool ok =
        waitUntil([&] { return filled->load(); }, QStringLiteral("the wall board's first reload"));
    if (ok)
        step.result = QStringLiteral("%1 open appointments; first row \"%2\"")
                          .arg(vgDashBoard.size() - 1)
                          .arg(board->boardLabel(1, 1)->text().trimmed());
    // Closed outside the step: the stalls of its closing fall between the steps.
    board->close();
    QElapsedTimer closing;
    closing.start();
    waitUntil([&] { return board.isNull(); }, QStringLiteral("the wall board's closing"));
    step.toMs = StallWatch::elapsedMs() - closing.elapsed();
    return ok;
}

// The main panel's command runs the period dialog and the preview modally, and opens the
// dialog again after the preview until it is cancelled: a timer plays the person in those
// windows.
bool monthReport(Step &step, TfrmPrincipal &principal)
{
    enum class Stage { Dialog, Preview, DialogAgain, Done } stage = Stage::Dialog;
    qint64 shownAt = -1;
    QPointer<QWidget> preview;
    PaintCounter previewPaints;
    QElapsedTimer running;
    running.start();
    QTimer player;
    QObject::connect(&player, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            failure = QStringLiteral("the report: a message box came up: ") + box->text();
            box->reject();
            stage = Stage::Done;
            return;
        }
        if (running.elapsed() > stepLimitMs) {
            failure = QStringLiteral("the report's preview: not reached");
            if (modal)
                QTest::keyClick(modal, Qt::Key_Escape);
            return;
        }
        if (!modal || !modal->isActiveWindow() || !QApplication::focusWidget())
            return;
        switch (stage) {
        case Stage::Dialog: {
            if (!qobject_cast<PeriodDialog *>(modal))
                return;
            auto *client = modal->findChild<QLineEdit *>(QStringLiteral("edCliente"));
            auto *from = modal->findChild<QLineEdit *>(QStringLiteral("edDtINI"));
            auto *to = modal->findChild<QLineEdit *>(QStringLiteral("edDtFIM"));
            if (!client || !from || !to) {
                failure = QStringLiteral("the report's period dialog has no client or dates");
                QTest::keyClick(modal, Qt::Key_Escape);
                stage = Stage::Done;
                return;
            }
            clearByKeys(client); // every client
            for (auto [edit, text] : {std::pair{from, reportFrom}, std::pair{to, reportTo}}) {
                clearByKeys(edit);
                QTest::keyClicks(edit, text);
            }
            stage = Stage::Preview;
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F10);
            return;
        }
        case Stage::Preview:
            if (auto *p = qobject_cast<TfrmReportPreview *>(modal)) {
                if (!preview) {
                    preview = p;
                    previewPaints.watch(p);
                    return;
                }
                if (previewPaints.paints(p) == 0)
                    return;
                shownAt = StallWatch::elapsedMs();
                const QSpinBox *page = p->findChild<QSpinBox *>();
                step.result = QStringLiteral("%1 pages; %2")
                                  .arg(page ? page->maximum() : -1)
                                  .arg(p->statusText());
                stage = Stage::DialogAgain;
                QTest::keyClick(p, Qt::Key_Escape);
            }
            return;
        case Stage::DialogAgain:
            if (qobject_cast<PeriodDialog *>(modal)) {
                stage = Stage::Done;
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            }
            return;
        case Stage::Done:
            return;
        }
    });
    player.start(10);
    principal.AcRel_Treinamento->trigger(); // returns once the loop of dialogs ends
    player.stop();
    if (shownAt < 0) {
        if (failure.isEmpty())
            failure = QStringLiteral("the report's preview never showed");
        return false;
    }
    step.toMs = shownAt;
    return true;
}

// The step that most of the stall fell in (-1: between steps). A gap begins at the last
// tick, which may come just before the step whose work then holds the thread.
qsizetype stepIndexOf(const StallWatch::Stall &s)
{
    qsizetype best = -1;
    qint64 most = 0;
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const qint64 overlap =
            qMin(s.atMs + s.lengthMs, steps.at(i).toMs) - qMax(s.atMs, steps.at(i).fromMs);
        if (overlap > most) {
            most = overlap;
            best = i;
        }
    }
    return best;
}

QString stepOf(const StallWatch::Stall &s)
{
    const qsizetype i = stepIndexOf(s);
    return i < 0 ? QStringLiteral("-") : steps.at(i).name.left(1);
}

void report()
{
    const QList<StallWatch::Stall> stalls = StallWatch::stalls();
    printf("\n%-44s %8s %8s %6s  %s\n", "step", "wall ms", "longest", "> 100",
           "what ran in the longest stall");
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const Step &step = steps.at(i);
        StallWatch::Stall longest;
        int noticed = 0;
        for (const StallWatch::Stall &s : stalls) {
            if (stepIndexOf(s) != i)
                continue;
            noticed += s.lengthMs > noticedMs;
            if (s.lengthMs > longest.lengthMs)
                longest = s;
        }
        printf("%-44s %8lld %8lld %6d  %s\n", qPrintable(step.name),
               static_cast<long long>(step.toMs - step.fromMs),
               static_cast<long long>(longest.lengthMs), noticed,
               longest.lengthMs ? qPrintable(longest.what) : "(no gap recorded)");
        if (!step.result.isEmpty())
            printf("%-44s   (%s)\n", "", qPrintable(step.result));
    }
    const StallWatch::Stall longest = StallWatch::longest();
    printf("\nlongest stall: %lld ms at %.1f s, step %s: %s\n",
           static_cast<long long>(longest.lengthMs), longest.atMs / 1000.0,
           qPrintable(stepOf(longest)), qPrintable(longest.what));
    printf("\nstalls over %d ms (step \"-\": between steps):\n", noticedMs);
    printf("%8s %9s %5s %11s  %s\n", "at s", "length ms", "step", "named ms", "what ran");
    for (const StallWatch::Stall &s : stalls)
        if (s.lengthMs > noticedMs)
            printf("%8.1f %9lld %5s %11lld  %s\n", s.atMs / 1000.0,
                   static_cast<long long>(s.lengthMs), qPrintable(stepOf(s)),
                   static_cast<long long>(s.whatMs), qPrintable(s.what));
    fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (const int ms = qEnvironmentVariableIntValue("ZIMBETA_BENCH_STALL_MS"); ms > 0) {
        if (ms < 15 || ms > noticedMs) {
            fprintf(stderr, "bench_journey: ZIMBETA_BENCH_STALL_MS must be 15 to %d\n", noticedMs);
            return 1;
        }
        recordedMs = ms;
    }
    TestDatabase db;
    if (!SeededWithAppointments(db, "bench_journey"))
        return 1;
    int appointments = 0;
    {
        std::unique_ptr<PGconn, PgConnCloser> raw(db.connect());
        const PgRows counted = TestDatabase::query(raw.get(), "SELECT count(*) FROM zimbeta");
        appointments = counted.isEmpty() ? 0 : counted.first().value(0).value_or("0").toInt();
    }
    ScopedConfigFile config;
    SetToneSink(std::make_shared<NullToneSink>());
    auto fixture = std::make_unique<DataModuleFixture>(db);
    InstallBusyMark(); // as the program does
    vgUserLogado.UserLogin = QStringLiteral("ADMIN");
    vgUserLogado.Setor = QStringLiteral("1 - Diretoria");
    vgFiltro.Tipo = QStringLiteral("-");
    vgSair = false;
    printf("bench_journey: %d appointments; gaps over %d ms recorded\n", appointments, recordedMs);

    auto principal = std::make_unique<TfrmPrincipal>();
    principal->userLoggedIn();
    bool ok = activeWindow(principal.get(), QStringLiteral("the main panel"));

    StallWatch::start(recordedMs);
    ok = ok && runStep(QStringLiteral("a. client search \"") + searchedName + u'"', clientSearch);
    ok = ok && runStep(QStringLiteral("b. appointment panel, every date"),
                       [&](Step &s) { return unfilteredPanel(s, *principal, appointments); });
    ok = ok && runStep(QStringLiteral("c. ten pages down the panel's list"), pageDown);
    ok = ok && runStep(QStringLiteral("d. wall board, first reload"), wallBoard);
    ok = ok && runStep(QStringLiteral("e. training report, ") + reportFrom + u'-' + reportTo,
                       [&](Step &s) { return monthReport(s, *principal); });
    StallWatch::stop();
    report();
    if (!ok)
        fprintf(stderr, "bench_journey: %s\n", qPrintable(failure));

    delete frmZimbetaPanel;
    principal.reset();
    fixture.reset();
    return ok ? 0 : 1;
}
