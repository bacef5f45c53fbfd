/*
 * Builds the modal boxes that pick a report's period, and in the lookup dialogs an entry too, and
 * keeps the choice in the global vgFiltro. The base constructor makes the frame, the commands and
 * the button; the lookup constructor then adds its fields and ends with finishLayout. Keys and
 * clicks trigger the same two actions: confirming runs confirma, the dialog's own Confirma and,
 * when the input holds, grava, which saves and closes, while cancelling runs reject, which
 * restores the filter. While pausa waits, m_busy turns those paths away.
 */
#include "PeriodDialog.h"

#include "foundation/SiteSettings.h"
#include "foundation/Timing.h"
#include "foundation/uConfigIni.h"
#include "foundation/uDateUtils.h"
#include "foundation/uFunc.h"
#include "registers/uRotinas.h"
#include "widgets/uFuncWindows.h"
#include "widgets/uThreads.h"
#include "widgets/uWidgets.h"

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QColor background(193, 202, 217);

} // namespace

// vgFiltro is copied here, before the date picker can write to it, so that reject has the state at
// opening to return to.
PeriodDialog::PeriodDialog(const QString &title)
    : QDialog(nullptr, Qt::Dialog | Qt::FramelessWindowHint)
    , m_opened(vgFiltro)
{
    setModal(true);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, background);
    setPalette(pal);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->setSizeConstraint(QLayout::SetFixedSize); // the window is its content

    auto *header = new GradientBand(Colors::bandTop, Colors::bandBottom, this);
    auto *hl = new QHBoxLayout(header);
    hl->setContentsMargins(6, 6, 6, 6);
    hl->addWidget(MakeLabel(title, 24, Qt::white, true, true, header));
    hl->addStretch(1);
    hl->addSpacing(24);
    AcCancela = AddHeaderCommand(this, header, QStringLiteral("Cancela Esc"), Qt::Key_Escape);
    AcCancela->setObjectName(QStringLiteral("AcCancela"));
    acConfirma = AddHeaderCommand(this, header, QStringLiteral("Confirma F10"), Qt::Key_F10);
    acConfirma->setObjectName(QStringLiteral("acConfirma"));
    root->addWidget(header);

    auto *body = new QWidget(this);
    Fields = new QGridLayout(body);
    Fields->setContentsMargins(12, 10, 12, 12);
    Fields->setHorizontalSpacing(10);
    Fields->setVerticalSpacing(2);
    root->addWidget(body);

    auto *bottom = new GradientBand(QColor(40, 40, 40), QColor(10, 10, 10), this);
    bottom->setFixedHeight(26);
    auto *bl = new QHBoxLayout(bottom);
    bl->setContentsMargins(8, 0, 8, 0);
    Info_Pesquisa = MakeLabel(SiteSettings::current().banner(), 12, Qt::white, true, true, bottom);
    QFont narrow = Info_Pesquisa->font();
    narrow.setStretch(QFont::Condensed);
    Info_Pesquisa->setFont(narrow);
    Info_Pesquisa->setObjectName(QStringLiteral("Info_Pesquisa"));
    bl->addWidget(Info_Pesquisa);
    root->addWidget(bottom);

    btnIr = new QPushButton(QStringLiteral("Ir F10"), body);
    btnIr->setObjectName(QStringLiteral("btnIr"));
    // In a dialog a push button is auto-default unless told otherwise, and Enter could then press
    // it; here Enter belongs to enterPressed.
    btnIr->setAutoDefault(false);
    btnIr->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(btnIr, &QPushButton::clicked, acConfirma, &QAction::trigger);
    connect(acConfirma, &QAction::triggered, this, &PeriodDialog::confirma);
    connect(AcCancela, &QAction::triggered, this, &PeriodDialog::reject);

    m_focus = new FocusColors(this);
    new KeyPreview(this, [this](QKeyEvent *e) { return keyPreview(e); });
}

// Must run before finishLayout is given the two date fields, since this is what sets their
// pointers.
void PeriodDialog::addPeriodFields(int row, int col, const QString &iniCaption,
                                   const QString &fimCaption)
{
    edDtINI = CaptionedEdit(Fields, iniCaption, row, col);
    edDtFIM = CaptionedEdit(Fields, fimCaption, row, col + 1);
    edDtINI->setObjectName(QStringLiteral("edDtINI"));
    edDtFIM->setObjectName(QStringLiteral("edDtFIM"));
    for (QLineEdit *e : {edDtINI, edDtFIM}) {
        e->setFixedWidth(110);
        e->setMaxLength(10);
        // Aligned, a fixed field leaves its column free to take the width left over.
        Fields->setAlignment(e, Qt::AlignLeft);
    }
    // The zero date shows as what it is, 30/12/1899: the dialog puts the stored period
    // back as it finds it.
    edDtINI->setText(DateToStr(vgFiltro.dtInicial));
    edDtFIM->setText(DateToStr(vgFiltro.dtFinal));
}

// `tabOrder` must hold at least one field, since the first is taken unchecked. Fields a, b and c
// are linked as a to b, then b to c. The size is settled before the move, because the centring
// depends on it.
void PeriodDialog::finishLayout(const QList<QWidget *> &tabOrder)
{
    for (qsizetype i = 1; i < tabOrder.size(); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);
    tabOrder.first()->setFocus();
    m_focus->repaint();
    adjustSize();
    if (const QScreen *s = screen())
        move(s->availableGeometry().center() - rect().center());
}

void PeriodDialog::reject()
{
    // Closing during a pause would end the dialog under the Confirma that is still waiting to go
    // on.
    if (m_busy)
        return;
    vgFiltro = m_opened;
    QDialog::reject();
}

// True means the key has been dealt with; false lets it go on to the focused field, as letters and
// digits must.
bool PeriodDialog::keyPreview(QKeyEvent *e)
{
    if (m_busy)
        return true;
    QWidget *focus = QApplication::focusWidget();
    switch (e->key()) {
    case Qt::Key_PageDown:
    case Qt::Key_Down:
        focusNextChild();
        return true;
    case Qt::Key_PageUp:
    case Qt::Key_Up:
        focusPreviousChild();
        return true;
    case Qt::Key_F10:
        acConfirma->trigger();
        return true;
    case Qt::Key_Escape:
        AcCancela->trigger();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        enterPressed(focus);
        return true;
    default:
        return false;
    }
}

void PeriodDialog::enterPressed(QWidget *)
{
    focusNextChild();
}

// The guard around the virtual Confirma, whose name differs from this one only by its capital: a
// click during pausa can still trigger the action and would start a second confirm inside the
// first.
void PeriodDialog::confirma()
{
    if (!m_busy)
        Confirma();
}

std::optional<TDateTime> PeriodDialog::dateOf(const QLineEdit *field)
{
    const QString text = Trim(field->text());
    TDateTime value = 0;
    if (!IsData(text) || !TryStrToDate(text, value))
        return std::nullopt;
    return DateOf(value);
}

// GravDadosINI takes no argument, so the choice has to be in vgFiltro before the save. `before` is
// the filter as it stands now, not the one at opening, so a failed save undoes this step alone.
void PeriodDialog::grava(const TDadosFiltro &choice)
{
    const TDadosFiltro before = vgFiltro;
    vgFiltro = choice;
    try {
        GravDadosINI();
    } catch (const std::exception &e) {
        vgFiltro = before;
        ShowErrorBox(this, e);
        return;
    }
    accept();
}

// A local event loop keeps painting and timers going, where a plain sleep would freeze the
// message. m_busy is raised before the loop and lowered after it.
void PeriodDialog::pausa(int ms)
{
    m_busy = true;
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit); // never short
    loop.exec();
    m_busy = false;
}

LookupPeriodDialog::LookupPeriodDialog(const Texts &texts)
    : PeriodDialog(texts.title)
    , m_texts(texts)
{
    m_field = CaptionedEdit(Fields, texts.caption, 0, 0, 2);
    m_field->setMinimumWidth(340);
    ForceCapitals(m_field);
    Fields->addWidget(btnIr, 1, 2);
    Fields->setColumnStretch(1, 1); // width the header asks for goes to the field
    addPeriodFields(2, 0, texts.iniCaption, texts.fimCaption);
    // `desc` points to a member of the filter, so the same code serves whichever pair of fields
    // the derived dialog names in its texts.
    m_field->setText(vgFiltro.*texts.desc);
    finishLayout({m_field, edDtINI, edDtFIM, btnIr});
}

// For "12 - NAME", PegaID gives the code 12, and load(12) decides between the entry's name and
// notFound. A text without a number ends silently, and so does a search closed without a pick.
QString LookupPeriodDialog::lookup(const QString &typed, const std::function<bool()> &search,
                                   const std::function<bool(int)> &load,
                                   const std::function<QString()> &idName, const QString &notFound)
{
    const QString text = Trim(typed);
    try {
        if (text.isEmpty())
            return search() ? idName() : QString();
        const QString code = IsInteger(text) ? text : PegaID(text);
        if (!IsInteger(code))
            return {};
        // A number beyond the keys' range names no row either.
        int number = 0;
        if (TryStrToInt(code, number) && load(number))
            return idName();
    } catch (const std::exception &e) {
        // A failed query does not tell whether the row exists, so notFound is not flashed.
        ShowErrorBox(this, e);
        return {};
    }
    PiscaMSG(Info_Pesquisa, notFound);
    return {};
}

void LookupPeriodDialog::enterPressed(QWidget *focus)
{
    if (focus == edDtINI || focus == edDtFIM) {
        auto *field = static_cast<QLineEdit *>(focus);
        // A readable date is kept; otherwise the picker's answer replaces the text, and the focus
        // moves on whatever that answer is.
        if (!dateOf(field))
            field->setText(Escolhe_Data(field->text()));
    } else if (focus == m_field) {
        // An empty result keeps the focus here, so that the user can type or search again.
        m_field->setText(Pesquisa(m_field->text()));
        if (m_field->text().isEmpty())
            return;
    }
    focusNextChild();
}

void LookupPeriodDialog::Confirma()
{
    const QString id = PegaID(m_field->text());
    if (!IsInteger(id)) {
        // The report then covers them all; the pause lets the message be read first.
        PiscaMSG(Info_Pesquisa, m_texts.notSelected);
        pausa(timing().notSelectedPauseMs);
    }
    // Unlike the entry, both dates are required: without them the dialog stays open and nothing is
    // stored.
    const std::optional<TDateTime> from = dateOf(edDtINI), to = dateOf(edDtFIM);
    if (!from || !to) {
        PiscaMSG(Info_Pesquisa, QStringLiteral("Por favor informe o período corretamente!"));
        return;
    }
    // Starting from the current filter keeps the settings this dialog does not show.
    TDadosFiltro choice = vgFiltro;
    choice.DescFiltro = m_texts.descFiltro;
    choice.*m_texts.id = id;
    choice.*m_texts.desc = m_field->text();
    choice.dtInicial = *from;
    choice.dtFinal = *to;
    grava(choice);
}
