/*
 * Takes a report from the filter record to the preview. The rows are read on a worker thread while
 * a local event loop keeps the progress window alive; once the worker has ended, the calling
 * thread builds the data, picks the template, lays the document out and shows it. The two threads
 * share the atomic stop flag and row count during the reading, and the worker's other results are
 * looked at only after it has been waited for.
 */
#include "ReportRunner.h"

#include "ReportDocument.h"
#include "ReportPainter.h"
#include "data/uMDServidor.h"
#include "foundation/Clock.h"
#include "foundation/StallWatch.h"
#include "foundation/uGlobalVars.h"
#include "ufrmReportPreview.h"
#include "widgets/uFuncWindows.h"
#include "widgets/uWidgets.h"

#include <QApplication>
#include <QEventLoop>
#include <QLocale>
#include <QPointer>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>

#include <atomic>

namespace {
std::function<void(const ReportDocument &, const QString &)> &previewHook()
{
    // A local static is created at its first use, so the hook can be set before this file's
    // globals would be ready.
    static std::function<void(const ReportDocument &, const QString &)> hook;
    return hook;
}
} // namespace

void SetReportPreviewHook(std::function<void(const ReportDocument &, const QString &)> hook)
{
    previewHook() = std::move(hook);
}

QString ReportTemplateFolder()
{
    return QCoreApplication::applicationDirPath();
}

bool FetchWithProgress(QWidget *owner, const SqlStatement &statement, ReportRows &rows,
                       QString *error, ReadSource *source)
{
    // The connection and the variables below live on this stack and the worker refers to them, so
    // the function must not return before the worker has ended.
    PgConnection connection;
    // Copied on the calling thread, so that the worker does not touch the main connection's
    // object.
    const PgConnection::Params primary = MDServidor->SrvConnect1.params();
    ReadSource readFrom;
    std::atomic<bool> stop{false};
    std::atomic<qsizetype> read{0};
    QString failure;
    bool complete = false;

    // A range of 0 to 0 shows a busy bar: the number of rows is not known beforehand.
    QProgressDialog progress(QStringLiteral("Lendo os registros do relatório..."),
                             QStringLiteral("Cancelar"), 0, 0, owner);
    progress.setWindowTitle(ApplicationTitle());
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(400);
    progress.setAutoClose(false);
    progress.setAutoReset(false);

    // The reading has its own connection: the main one stays free for the windows, and a
    // cursor's transaction never mixes with their statements. It goes to a standby when
    // the site has one for reports.
    QThread *reader = QThread::create([&] {
        // An exception leaving a thread's function would end the program, so its text is kept for
        // the caller.
        try {
            readFrom = OpenForReading(connection, primary);
            complete = FetchReportRows(
                connection, statement, rows, [&read](qsizetype n) { read = n; }, &stop);
        } catch (const DbError &e) {
            failure = e.message();
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
        }
        connection.close();
    });
    QEventLoop loop;
    // Connected before the thread starts, so that even a very quick reading ends the loop.
    QObject::connect(reader, &QThread::finished, &loop, &QEventLoop::quit);
    // The flag ends the reading between batches; cancelRunning is for a statement already under
    // way. The loop goes on until the worker really finishes.
    QObject::connect(&progress, &QProgressDialog::canceled, &loop, [&] {
        stop = true;
        connection.cancelRunning();
    });
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, &progress, [&] {
        static const QLocale brazil(QLocale::Portuguese, QLocale::Brazil);
        progress.setLabelText(QStringLiteral("Lendo os registros do relatório... ") +
                              brazil.toString(qlonglong(read.load())));
        progress.setValue(0);
    });
    ticker.start(200);
    reader->start();
    loop.exec();
    if (!reader->isFinished()) {
        // The loop was ended from outside (the program is closing): the reading stops.
        stop = true;
        connection.cancelRunning();
    }
    // After this wait the plain variables the worker wrote can be read without a lock.
    reader->wait();
    delete reader;
    // Closing the progress window would say "cancelled" too.
    progress.disconnect(&loop);
    progress.close();

    // Looked at before the failure text, because cancelling a running statement may itself surface
    // as a DbError; the cleared error tells the caller to stay silent.
    if (stop) {
        if (error)
            error->clear();
        return false;
    }
    if (!failure.isEmpty()) {
        if (error)
            *error = failure;
        return false;
    }
    if (source)
        *source = readFrom;
    return complete;
}

int RunReport(QWidget *owner, ReportKind kind)
{
    ReportRows rows;
    QString error;
    ReadSource source;
    if (!FetchWithProgress(owner, ReportStatement(kind, vgFiltro), rows, &error, &source)) {
        if (!error.isEmpty())
            ShowErrorBox(owner,
                         std::runtime_error(
                             QStringLiteral("Não foi possível ler os dados do relatório.\n\n%1")
                                 .arg(error)
                                 .toStdString()));
        return -1;
    }
    if (vgSair) // closing meanwhile: nothing more to show
        return -1;
    StallWatch::Activity layingOut("report: laying the pages out");
    ReportData data = MakeReportData(kind, std::move(rows), vgFiltro);
    QString status;
    // The field names are taken while data still owns the rows; both are moved into the document
    // below.
    ReportTemplate tpl =
        ReportTemplateFor(kind, ReportTemplateFolder(), data.fieldNames(), &status);
    // Has to come before the template is moved into the document, which lays its pages out from
    // it.
    NoteDataAge(tpl, source.dataAgeText());
    const ReportDocument doc(std::move(tpl), std::move(data), CurrentDateTime(), ReportTextHeight);
    // Ended here so that the time the user spends in the preview is not counted as laying out.
    layingOut.end();
    if (previewHook())
        previewHook()(doc, status);
    else
        ShowReportPreview(doc, status, owner);
    return doc.pageCount();
}
