/*
 * Finds the user's windows afresh among the application's top-level widgets at each call, so no
 * list of open windows has to be kept in step. SettleUnsavedWork asks and saves but closes
 * nothing, while CloseUserWindows closes without looking for unsaved changes, so a caller that
 * wants to keep them goes through the first and continues only on true.
 */
#include "UserWindows.h"

#include "appointments/ufrmQuadroSemana.h"
#include "appointments/ufrmZimbetaPanel.h"
#include "foundation/Worker.h"
#include "registers/RecordEditor.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

QList<QWidget *> UserWindows()
{
    QList<QWidget *> windows;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<TRecordEditor *>(w) || qobject_cast<TfrmZimbetaPanel *>(w) ||
            qobject_cast<TfrmQuadroSemana *>(w))
            windows << w;
    return windows;
}

bool SettleUnsavedWork(QWidget *parent, const QString &action)
{
    // The question below runs an event loop in which an editor may be deleted; its guarded pointer
    // then reads null and the save loop skips it.
    QList<QPointer<TRecordEditor>> pending;
    QString list;
    for (QWidget *w : UserWindows())
        if (auto *editor = qobject_cast<TRecordEditor *>(w);
            editor && !editor->isReleasing() && editor->hasUnsavedChanges()) {
            pending << editor;
            list += QStringLiteral("\n  - ") + editor->unsavedSummary();
        }
    if (pending.isEmpty())
        return true;
    // No question can be put any more, so the pending changes count as unsettled.
    if (Worker::userInterfaceClosed())
        return false;
    // Over the work it is about, not over the panel at the screen's edge.
    QWidget *over = pending.constFirst();
    over->raise();
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Zimbeta - [ Confirmação ]"),
                    QStringLiteral("Informações não gravadas em:") + list +
                        QStringLiteral("\n\nGravar antes de ") + action + u'?',
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
                    over ? over : parent);
    box.button(QMessageBox::Save)->setText(QStringLiteral("Gravar"));
    box.button(QMessageBox::Discard)->setText(QStringLiteral("Descartar"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("Voltar"));
    box.setDefaultButton(QMessageBox::Cancel);
    box.setEscapeButton(QMessageBox::Cancel);
    const int answer = box.exec();
    if (answer == QMessageBox::Discard)
        return true;
    if (answer != QMessageBox::Save)
        return false;
    for (const QPointer<TRecordEditor> &editor : pending) {
        if (!editor)
            continue;
        editor->show();
        editor->raise();
        editor->activateWindow();
        editor->Grava();
        // The changes still left decide, not a result from Grava. If the second of three editors
        // fails, the first stays saved and the third is not tried.
        if (editor && editor->hasUnsavedChanges())
            return false; // its message says why; the user carries on from there
    }
    return true;
}

void CloseUserWindows()
{
    for (QWidget *w : UserWindows()) {
        if (auto *editor = qobject_cast<TRecordEditor *>(w))
            editor->release();
        // Hidden now, because deleteLater destroys the window only once control is back in the
        // event loop.
        w->hide();
        w->deleteLater();
    }
}
