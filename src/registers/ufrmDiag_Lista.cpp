#include "ufrmDiag_Lista.h"

#include "CodeLookups.h"
#include "foundation/uFunc.h"
#include "foundation/uGlobalVars.h"
#include "widgets/uWidgets.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

// The view keeps a current row even when nothing is highlighted and the style marks it:
// only the highlighted entry, the one Enter hands back, may look chosen.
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

// Just below the field, left edges together; above it when the screen has no room below;
// always whole on the field's screen. Without a field, centred on the screen. The dialog
// has no frame, so its geometry is all there is to place.
void placeBeside(QDialog *d, QWidget *field)
{
    constexpr int gap = 2;
    d->adjustSize();
    const QScreen *s = field && field->isVisible() ? field->screen() : d->screen();
    if (!s)
        return;
    const QRect area = s->availableGeometry();
    if (!field || !field->isVisible()) {
        d->move(area.center() - d->rect().center());
        return;
    }
    const QRect f(field->mapToGlobal(QPoint(0, 0)), field->size());
    QPoint at(f.left(), f.bottom() + 1 + gap);
    if (at.y() + d->height() > area.bottom() + 1 && f.top() - gap - d->height() >= area.top())
        at.setY(f.top() - gap - d->height());
    at.setX(qBound(area.left(), at.x(), qMax(area.left(), area.right() + 1 - d->width())));
    at.setY(qBound(area.top(), at.y(), qMax(area.top(), area.bottom() + 1 - d->height())));
    d->move(at);
}

} // namespace

TfrmDiag_Lista::TfrmDiag_Lista(const QStringList &entries, const QString &listName,
                               const QString &title, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
    , m_field(QApplication::focusWidget())
{
    setModal(true);
    setWindowTitle(title);
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(2, 2, 2, 2);
    l->setSpacing(0);
    l->setSizeConstraint(QLayout::SetFixedSize); // the window is its list, no wider

    // The dialog has no frame and so no title bar: the caption band says what is picked.
    auto *band = new GradientBand(Colors::bandTop, Colors::bandBottom, this);
    auto *bl = new QHBoxLayout(band);
    bl->setContentsMargins(6, 3, 6, 3);
    lblTitulo = MakeLabel(title, 13, Qt::white, true, false, band);
    lblTitulo->setObjectName(QStringLiteral("lblTitulo"));
    bl->addWidget(lblTitulo);
    l->addWidget(band);

    Lista = new QListWidget(this);
    Lista->setItemDelegate(new HighlightOnlyDelegate(Lista));
    Lista->setObjectName(listName);
    Lista->addItems(entries);
    QFont f = Lista->font();
    f.setPixelSize(15);
    Lista->setFont(f);
    const int rowHeight = Lista->sizeHintForRow(0) > 0 ? Lista->sizeHintForRow(0) : 20;
    // Sized to the list, every entry visible up to sixteen of them, and wide enough for
    // the caption.
    const int width = qMax(Lista->sizeHintForColumn(0) + 28, band->sizeHint().width());
    Lista->setFixedSize(width,
                        qMin(int(entries.size()), 16) * rowHeight + 2 * Lista->frameWidth() + 2);
    l->addWidget(Lista);
    Lista->installEventFilter(this);
    Lista->setFocus();
    highlight(entries.isEmpty() ? -1 : 0);
    placeBeside(this, m_field);
}

void TfrmDiag_Lista::highlight(int row)
{
    Lista->setCurrentRow(row);
    if (QListWidgetItem *item = Lista->currentItem())
        Lista->scrollToItem(item);
}

void TfrmDiag_Lista::chooseCurrent(const QString &fieldText)
{
    // A code is the entry's position; anything else (a blank field, a code beyond the
    // list, letters) leaves the first entry highlighted.
    int code = -1;
    const QString t = Trim(fieldText);
    if (!t.isEmpty() && TryStrToInt(t, code) && code >= 0 && code < Lista->count())
        highlight(code);
    else
        highlight(Lista->count() > 0 ? 0 : -1);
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
        // Nothing highlighted (a click took the highlight away): the first arrow key
        // highlights the first entry, as the view would move on from the row it keeps
        // current without showing it.
        if (!highlighted && (key == Qt::Key_Down || key == Qt::Key_Up)) {
            highlight(0);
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
    : TfrmDiag_Lista(vgLstHabSetor.entries(), QStringLiteral("Lista_Setor"),
                     QStringLiteral("Setor"), parent)
{}
TfrmDiag_HabStatus::TfrmDiag_HabStatus(QWidget *parent)
    : TfrmDiag_Lista(vgLstHabStatus.entries(), QStringLiteral("Lista_Status"),
                     QStringLiteral("Status"), parent)
{}
TfrmDiag_Regime::TfrmDiag_Regime(QWidget *parent)
    : TfrmDiag_Lista(vgLstRegime.entries(), QStringLiteral("Lista_Regime"),
                     QStringLiteral("Regime Tributário"), parent)
{}
TfrmDiag_TipoAgenda::TfrmDiag_TipoAgenda(QWidget *parent)
    : TfrmDiag_Lista(vgLstTipoAgenda.entries(), QStringLiteral("Lista_TipoAgenda"),
                     QStringLiteral("Tipo de Agendamento"), parent)
{}
TfrmDiag_SituacaoAgenda::TfrmDiag_SituacaoAgenda(QWidget *parent)
    : TfrmDiag_Lista(vgLstSituacaoAgenda.entries(), QStringLiteral("Lista_SituacaoAgenda"),
                     QStringLiteral("Situação do Agendamento"), parent)
{}
TfrmDiag_SituacaoCliente::TfrmDiag_SituacaoCliente(QWidget *parent)
    : TfrmDiag_Lista(vgLstSituacaoCliente.entries(), QStringLiteral("Lista_SituacaoCliente"),
                     QStringLiteral("Situação do Cliente"), parent)
{}
TfrmDiag_TipoComercias::TfrmDiag_TipoComercias(QWidget *parent)
    : TfrmDiag_Lista(vgLstTipoComerciais.entries(), QStringLiteral("Lista_TipoComerciais"),
                     QStringLiteral("Ação Comercial"), parent)
{}

TfrmDiag_UF::TfrmDiag_UF(QWidget *parent)
    : TfrmDiag_Lista(StateNames(), QStringLiteral("Lista_UF"), QStringLiteral("Estado (UF)"),
                     parent)
{
    chooseCurrent(QString());
}

void TfrmDiag_UF::chooseCurrent(const QString &fieldText)
{
    const QString uf = Trim(fieldText).toUpper();
    int row = -1;
    for (int i = 0; uf.size() == 2 && i < Lista->count(); ++i)
        if (Lista->item(i)->text().startsWith(uf + QStringLiteral(" - ")))
            row = i;
    if (row < 0)
        row = int(StateNames().indexOf(QStringLiteral("ES - Espírito Santo")));
    highlight(row);
}

QString TfrmDiag_UF::handBack(int row) const
{
    return row < 0 ? QString() : Lista->item(row)->text().left(2);
}
