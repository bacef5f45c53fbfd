#include "ufrmDiag_Lista.h"

#include "CodeLookups.h"
#include "foundation/uGlobalVars.h"

#include <QKeyEvent>
#include <QListWidget>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

// The view keeps a current row even when nothing is highlighted (it makes the first one
// current when it takes the focus) and the style marks it: only the highlighted entry,
// the one Enter hands back, may look chosen.
class HighlightOnlyDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (!(option->state & QStyle::State_Selected))
            option->state &= ~QStyle::State_HasFocus;
    }
};

void centre(QDialog *d)
{
    d->adjustSize();
    if (const QScreen *s = d->screen())
        d->move(s->availableGeometry().center() - d->rect().center());
}

} // namespace

TfrmDiag_Lista::TfrmDiag_Lista(const QStringList &entries, const QString &listName, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setModal(true);
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(2, 2, 2, 2);
    l->setSizeConstraint(QLayout::SetFixedSize); // the window is its list, no wider
    Lista = new QListWidget(this);
    Lista->setItemDelegate(new HighlightOnlyDelegate(Lista));
    Lista->setObjectName(listName);
    Lista->addItems(entries);
    Lista->setCurrentRow(-1);
    QFont f = Lista->font();
    f.setPixelSize(15);
    Lista->setFont(f);
    const int rowHeight = Lista->sizeHintForRow(0) > 0 ? Lista->sizeHintForRow(0) : 20;
    // Sized to the list: every entry visible up to sixteen of them.
    Lista->setFixedSize(Lista->sizeHintForColumn(0) + 28,
                        qMin(int(entries.size()), 16) * rowHeight + 2 * Lista->frameWidth() + 2);
    l->addWidget(Lista);
    Lista->installEventFilter(this);
    Lista->setFocus();
    centre(this);
}

QString TfrmDiag_Lista::handBack(int row) const
{
    return QString::number(row);
}

bool TfrmDiag_Lista::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Lista && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        const bool highlighted = Lista->currentItem() && Lista->currentItem()->isSelected();
        // Nothing highlighted yet: the first arrow key highlights the first entry (the
        // view itself would move on from the row it keeps current without showing it).
        if (!highlighted && (key == Qt::Key_Down || key == Qt::Key_Up)) {
            Lista->setCurrentRow(0);
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            vgFiltro.ID = handBack(highlighted ? Lista->currentRow() : -1);
            accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

TfrmDiag_HabSetor::TfrmDiag_HabSetor(QWidget *parent)
    : TfrmDiag_Lista(vgLstHabSetor.entries(), QStringLiteral("Lista_Setor"), parent)
{}
TfrmDiag_HabStatus::TfrmDiag_HabStatus(QWidget *parent)
    : TfrmDiag_Lista(vgLstHabStatus.entries(), QStringLiteral("Lista_Status"), parent)
{}
TfrmDiag_Regime::TfrmDiag_Regime(QWidget *parent)
    : TfrmDiag_Lista(vgLstRegime.entries(), QStringLiteral("Lista_Regime"), parent)
{}
TfrmDiag_TipoAgenda::TfrmDiag_TipoAgenda(QWidget *parent)
    : TfrmDiag_Lista(vgLstTipoAgenda.entries(), QStringLiteral("Lista_TipoAgenda"), parent)
{}
TfrmDiag_SituacaoAgenda::TfrmDiag_SituacaoAgenda(QWidget *parent)
    : TfrmDiag_Lista(vgLstSituacaoAgenda.entries(), QStringLiteral("Lista_SituacaoAgenda"), parent)
{}
TfrmDiag_SituacaoCliente::TfrmDiag_SituacaoCliente(QWidget *parent)
    : TfrmDiag_Lista(vgLstSituacaoCliente.entries(), QStringLiteral("Lista_SituacaoCliente"),
                     parent)
{}
TfrmDiag_TipoComercias::TfrmDiag_TipoComercias(QWidget *parent)
    : TfrmDiag_Lista(vgLstTipoComerciais.entries(), QStringLiteral("Lista_TipoComerciais"), parent)
{}

TfrmDiag_UF::TfrmDiag_UF(QWidget *parent)
    : TfrmDiag_Lista(StateNames(), QStringLiteral("Lista_UF"), parent)
{
    Lista->setCurrentRow(int(StateNames().indexOf(QStringLiteral("ES - Espírito Santo"))));
}

QString TfrmDiag_UF::handBack(int row) const
{
    return row < 0 ? QString() : Lista->item(row)->text().left(2);
}
