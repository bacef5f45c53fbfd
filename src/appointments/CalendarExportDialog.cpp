#include "CalendarExportDialog.h"

#include "CalendarExport.h"
#include "data/uMDServidor.h"
#include "foundation/Clock.h"
#include "foundation/SafeFile.h"

#include <QEventLoop>
#include <QFileDialog>
#include <QLocale>
#include <QMessageBox>
#include <QProgressDialog>
#include <QStandardPaths>
#include <QTimer>

namespace {

const QString title = QStringLiteral("Exportar agenda (.ics)");

QString chooseWithDialog(QWidget *parent, const QString &suggested)
{
    return QFileDialog::getSaveFileName(parent, title, suggested,
                                        QStringLiteral("iCalendar (*.ics)"));
}

CalendarFileChooser &chooser()
{
    static CalendarFileChooser c = chooseWithDialog;
    return c;
}

} // namespace

void SetCalendarFileChooser(CalendarFileChooser c)
{
    chooser() = c ? std::move(c) : CalendarFileChooser(chooseWithDialog);
}

void ExportAgendaCalendar(QWidget *parent, const AgendaFilter &filter)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QString path = chooser()(parent, folder + QStringLiteral("/agenda.ics"));
    if (path.isEmpty())
        return;
    if (!path.endsWith(QStringLiteral(".ics"), Qt::CaseInsensitive) && !QFileInfo::exists(path))
        path += QStringLiteral(".ics");
    ExportAgendaCalendarTo(parent, filter, path);
}

bool ExportAgendaCalendarTo(QWidget *parent, const AgendaFilter &filter, const QString &path)
{
    // A name that cannot be written is refused before the server is asked for anything.
    if (const QString why = WriteTargetProblem(path); !why.isEmpty()) {
        QMessageBox::warning(parent, title,
                             QStringLiteral("Não foi possível salvar %1: %2").arg(path, why));
        return false;
    }
    CalendarFileExport job(MDServidor->SrvConnect1.params(), filter, path, CurrentDateTime());
    QProgressDialog progress(QStringLiteral("Exportando a agenda..."), QStringLiteral("Cancelar"),
                             0, 0, parent);
    progress.setWindowTitle(title);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    QEventLoop loop;
    QObject::connect(&job, &QThread::finished, &loop, &QEventLoop::quit);
    QObject::connect(&progress, &QProgressDialog::canceled, &progress, [&] {
        progress.setLabelText(QStringLiteral("Cancelando..."));
        job.cancel();
    });
    const QLocale locale;
    QTimer tick;
    tick.setInterval(100);
    QObject::connect(&tick, &QTimer::timeout, &progress, [&] {
        if (progress.wasCanceled()) {
            // Again, for a statement sent after the first request (see cancel()).
            job.cancel();
            return;
        }
        const qint64 total = job.total();
        if (total <= 0)
            return;
        // The bar counts in thousandths: a million rows would not fit its int.
        progress.setMaximum(1000);
        progress.setValue(int(qMin<qint64>(1000, job.written() * 1000 / total)));
        progress.setLabelText(QStringLiteral("Exportando a agenda... %1 de %2 agendamentos")
                                  .arg(locale.toString(job.written()), locale.toString(total)));
    });
    job.start();
    tick.start();
    progress.show();
    loop.exec();
    tick.stop();
    progress.hide(); // close() would count as a cancel
    switch (job.status()) {
    case CalendarFileExport::Status::Done:
        QMessageBox::information(parent, title,
                                 QStringLiteral("Agenda salva em %1 (%2 agendamentos).")
                                     .arg(path, locale.toString(job.written())));
        return true;
    case CalendarFileExport::Status::Cancelled:
        QMessageBox::information(parent, title,
                                 QStringLiteral("Exportação cancelada; nada foi salvo."));
        return false;
    default:
        QMessageBox::warning(parent, title, job.failure());
        return false;
    }
}
