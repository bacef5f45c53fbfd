/*
 * Edits one appointment: builds the boxes, binds them to columns of cdsCadastro, and adds code
 * descriptions, the duration, lookups and a double booking check to what TRecordEditor does. The
 * row comes from the shared appointments query, or from m_own once an appointment was read by its
 * number, and afterRead or afterNew puts it on show. Typing flows back through the binder, except
 * in the two note editors, which notesChanged copies. Text set by code raises textChanged just as
 * typing does, so m_settingCode and m_loadingNotes keep the handlers from acting on the window's
 * own changes; m_saving does the same for a focus step.
 */
#include "ufrmZimbeta.h"

#include "AgendaQueries.h"
#include "data/uMDServidor.h"
#include "foundation/uConfigIni.h"
#include "foundation/uDateUtils.h"
#include "foundation/uFunc.h"
#include "registers/ClientLookup.h"
#include "registers/ClientSearch.h"
#include "registers/FieldBinder.h"
#include "registers/HistoryTimeline.h"
#include "registers/RichTextToolbar.h"
#include "registers/UserLookup.h"
#include "registers/uRotinas.h"
#include "ufrmZimbetaPanel.h"
#include "widgets/RichTextRtf.h"
#include "widgets/uFuncWindows.h"
#include "widgets/uThreads.h"
#include "widgets/uWidgets.h"

#include <QAction>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>

namespace {

const QColor captionColour(0, 39, 174);

// The name boxes the lookups fill: navy bold on the label colour, not a tab stop.
void lookupBox(QLineEdit *e)
{
    // The mouse can still enter the box, to select and copy the name, while Tab passes it by.
    e->setFocusPolicy(Qt::ClickFocus);
    e->setReadOnly(true);
    QFont f = e->font();
    f.setBold(true);
    e->setFont(f);
    e->setStyleSheet(QStringLiteral("QLineEdit { background: #83AEDA; color: #000080; }"));
}

// A start or end as a person types it: with or without seconds, a two-digit year, a date
// alone. The same reading the save applies, so the duration is that of what is saved.
QDateTime parsed(const QString &text)
{
    TDateTime value = 0;
    // Text that does not read gives an invalid QDateTime, so callers test isValid() before they
    // calculate with it.
    if (!TryStrToDateTime(text, value))
        return {};
    return ToQDateTime(value);
}

} // namespace

// The row source is handed over as a function, not as a fixed query: it looks at m_own each time
// it is called, so the window changes from the shared query to its own as soon as LerAgendamento
// fills m_own. The order of the steps below matters in places: boxes exist before they are bound,
// and signals are connected last, so building the window sets none of them off.
TfrmZimbeta::TfrmZimbeta(QWidget *parent)
    : TRecordEditor(
          EditorSettings{
              QStringLiteral("Zimbeta [ Agendamentos ]"),
              QStringLiteral("  Agendamentos"),
              QStringLiteral("ZIMBETA"),
              QStringLiteral("ZIM_ID"),
              [this]() -> SharedQuery & { return m_own ? *m_own : MDServidor->QryAgendas; },
              {QStringLiteral("ZIM_IDCLIENTE"), QStringLiteral("ZIM_DESCRICAO")},
              &TDadosHabilidades::UltAgenda,
              &vgZimbeta.IniciarCadastro,
              /*newAsks*/ false,
              /*closeAsksOnlyIfModified*/ true,
              /*saveSkipsUnchanged*/ true,
              /*saveClosesConnection*/ false,
              /*stepNeedsBrowseResult*/ false,
              /*rebuildCopyOnNew*/ false,
              QStringLiteral("Sair Esc"),
              HistoryTable::appointments,
          },
          parent)
{
    resize(980, 720);
    acDel->setText(QStringLiteral("Cancelar F4"));
    AcClonar = addCommand(QStringLiteral("Clonar F9"), Qt::Key_F9);

    auto *w = new QWidget(this);
    auto *g = new QGridLayout(w);
    g->setContentsMargins(0, 0, 0, 0);
    g->setHorizontalSpacing(8);
    g->setVerticalSpacing(1);
    for (int c = 0; c < 6; ++c)
        g->setColumnStretch(c, 1);
    // Captioned fields step down the grid two rows at a time (0, 2, 4, 6). The name boxes and code
    // labels that go with them have no caption from CaptionedEdit and are placed on the odd row
    // between, level with the box they explain.
    zim_codcli = CaptionedEdit(g, QStringLiteral("Cliente"), 0, 0);
    zim_clinome = new QLineEdit(w);
    lookupBox(zim_clinome);
    g->addWidget(zim_clinome, 1, 1, 1, 3);
    zim_id = new QLineEdit(w); // the number, shown in the strip; kept for the binding
    zim_id->hide();
    zim_codhab = CaptionedEdit(g, QStringLiteral("Técnico"), 0, 4);
    zim_habnome = new QLineEdit(w);
    lookupBox(zim_habnome);
    g->addWidget(FieldCaption(QStringLiteral(" Habilidade"), w), 0, 5);
    g->addWidget(zim_habnome, 1, 5);
    zim_descricao = CaptionedEdit(g, QStringLiteral("Descricao"), 2, 0, 3);
    zim_agPai = CaptionedEdit(g, QStringLiteral("Agenda Pai"), 2, 3);
    zim_doc = CaptionedEdit(g, QStringLiteral("Doc"), 2, 4);
    zim_inicio = CaptionedEdit(g, QStringLiteral("Hr  Inicio"), 4, 0, 2);
    zim_inicio->setStyleSheet(QStringLiteral("QLineEdit { color: #000080; }"));
    zim_fim = CaptionedEdit(g, QStringLiteral("Prev. Fim"), 4, 2, 2);
    zim_fim->setStyleSheet(QStringLiteral("QLineEdit { color: #C00000; }"));
    g->addWidget(FieldCaption(QStringLiteral("Duração"), w), 4, 4);
    lblTempoDuracao = CodeLabel(w, 100);
    lblTempoDuracao->setAlignment(Qt::AlignCenter);
    g->addWidget(lblTempoDuracao, 5, 4);
    zim_tipo = CaptionedEdit(g, QStringLiteral("Tipo"), 6, 0);
    lblTipoAgenda = CodeLabel(w, 160);
    g->addWidget(lblTipoAgenda, 7, 1, 1, 2);
    zim_sit = CaptionedEdit(g, QStringLiteral("Situação"), 6, 3);
    lblSituacao = CodeLabel(w, 160);
    g->addWidget(lblSituacao, 7, 4, 1, 2);
    // Codes are one character long; codeChanged selects the character after each change so that
    // the next key replaces it.
    for (QLineEdit *e : {zim_tipo, zim_sit})
        e->setMaxLength(1);

    // The commercial section, shown for commercial appointments only.
    pnlComercial = new QFrame(w);
    pnlComercial->setFrameShape(QFrame::StyledPanel);
    auto *cg = new QGridLayout(pnlComercial);
    cg->setContentsMargins(6, 4, 6, 6);
    cg->setVerticalSpacing(1);
    cg->addWidget(MakeLabel(QStringLiteral(" Comercial / Marketing"), 13, captionColour, true, true,
                            pnlComercial),
                  0, 0, 1, -1);
    zim_SituacaoCliente = CaptionedEdit(cg, QStringLiteral("Sit. Cliente"), 1, 0);
    lblSitCliente = CodeLabel(pnlComercial, 170);
    cg->addWidget(lblSitCliente, 2, 1);
    zim_comtipo = CaptionedEdit(cg, QStringLiteral(" Ação"), 1, 2);
    lblAcaoComercial = CodeLabel(pnlComercial, 120);
    cg->addWidget(lblAcaoComercial, 2, 3);
    for (QLineEdit *e : {zim_SituacaoCliente, zim_comtipo})
        e->setMaxLength(1);
    // A child of the commercial panel: it is seen only while that panel is shown too, whatever its
    // own visibility says.
    pnlProposta = new QFrame(pnlComercial);
    auto *pg = new QGridLayout(pnlProposta);
    pg->setContentsMargins(0, 4, 0, 0);
    pg->setVerticalSpacing(1);
    zim_dtProposta = CaptionedEdit(pg, QStringLiteral(" Dt Proposta"), 0, 0);
    zim_vrProposta = CaptionedEdit(pg, QStringLiteral("Vr Proposta"), 0, 1);
    zim_vldProposta = CaptionedEdit(pg, QStringLiteral("Validade"), 0, 2);
    cg->addWidget(pnlProposta, 3, 0, 1, -1);
    g->addWidget(pnlComercial, 8, 0, 1, 6);

    g->addWidget(FieldCaption(QStringLiteral(" Observacoes de Abertura"), w), 9, 0, 1, 3);
    Re_obsinicial = new QTextEdit(w);
    Re_obsinicial->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    TbBarra = new RichTextToolbar(Re_obsinicial, w);
    g->addWidget(TbBarra, 10, 0, 1, 6);
    g->addWidget(Re_obsinicial, 11, 0, 1, 6);
    g->addWidget(FieldCaption(QStringLiteral(" Observacoes de Fechamento"), w), 12, 0, 1, 3);
    Re_obsfinais = new QTextEdit(w);
    ToolBar1 = new RichTextToolbar(Re_obsfinais, w);
    g->addWidget(ToolBar1, 13, 0, 1, 6);
    g->addWidget(Re_obsfinais, 14, 0, 1, 6);
    g->setRowStretch(11, 1);
    g->setRowStretch(14, 1);
    fieldsLayout()->addWidget(w, 1);

    using C = FieldBinder::Case;
    // The note editors are missing from these bindings on purpose of their content: notesChanged
    // writes them to the record and afterRead loads them, one as plain text and the other as RTF.
    binder()->bind(zim_codcli, QStringLiteral("zim_idcliente"));
    binder()->bind(zim_clinome, QStringLiteral("zim_clinome"));
    binder()->bind(zim_codhab, QStringLiteral("zim_idhabilidade"));
    binder()->bind(zim_habnome, QStringLiteral("zim_nomehabilidade"));
    binder()->bind(zim_descricao, QStringLiteral("zim_descricao"), C::Upper);
    binder()->bind(zim_agPai, QStringLiteral("zim_idpai"));
    binder()->bind(zim_inicio, QStringLiteral("zim_hrini"));
    binder()->bind(zim_fim, QStringLiteral("zim_hrfin"));
    binder()->bind(zim_doc, QStringLiteral("zim_nos"));
    binder()->bind(zim_sit, QStringLiteral("zim_st"));
    binder()->bind(zim_tipo, QStringLiteral("zim_tipo"));
    binder()->bind(zim_SituacaoCliente, QStringLiteral("zim_sitcli"));
    binder()->bind(zim_comtipo, QStringLiteral("zim_comtipo"));
    binder()->bind(zim_dtProposta, QStringLiteral("zim_dtproposta"));
    binder()->bind(zim_vrProposta, QStringLiteral("zim_vrproposta"));
    binder()->bind(zim_vldProposta, QStringLiteral("zim_dtvldproposta"));
    binder()->bind(zim_id, QStringLiteral("zim_id"));
    // Columns shown by boxes without a caption of their own.
    setCaption(QStringLiteral("zim_clinome"), QStringLiteral("Cliente"));
    setCaption(QStringLiteral("zim_nomehabilidade"), QStringLiteral("Habilidade"));
    setCaption(QStringLiteral("zim_obsabertura"), QStringLiteral("Observacoes de Abertura"));
    setCaption(QStringLiteral("zim_obsfechamento"), QStringLiteral("Observacoes de Fechamento"));

    QWidget *order[] = {zim_codcli,     zim_codhab,          zim_descricao, zim_agPai,
                        zim_doc,        zim_inicio,          zim_fim,       zim_tipo,
                        zim_sit,        zim_SituacaoCliente, zim_comtipo,   zim_dtProposta,
                        zim_vrProposta, zim_vldProposta,     Re_obsinicial, Re_obsfinais};
    // Links neighbours in pairs, 15 links for the 16 fields; the condition i + 1 keeps order[i +
    // 1] inside the array.
    for (size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);
    // Tab leaves the notes for the next field instead of being typed into them.
    Re_obsinicial->setTabChangesFocus(true);
    Re_obsfinais->setTabChangesFocus(true);
    setFirstField(zim_codcli);

    // These four connections come before those to CalculaTempo: Qt calls slots in the order they
    // were connected, so a typed code is already in its final form when the panels are shown or
    // hidden by it.
    connect(zim_tipo, &QLineEdit::textChanged, this,
            [this] { codeChanged(zim_tipo, lblTipoAgenda, false); });
    connect(zim_sit, &QLineEdit::textChanged, this,
            [this] { codeChanged(zim_sit, lblSituacao, false); });
    connect(zim_SituacaoCliente, &QLineEdit::textChanged, this,
            [this] { codeChanged(zim_SituacaoCliente, lblSitCliente, true); });
    connect(zim_comtipo, &QLineEdit::textChanged, this,
            [this] { codeChanged(zim_comtipo, lblAcaoComercial, true); });
    // Exactly the four boxes CalculaTempo reads. A box added to its calculation needs a connection
    // here as well.
    for (QLineEdit *e : {zim_inicio, zim_fim, zim_tipo, zim_SituacaoCliente})
        connect(e, &QLineEdit::textChanged, this, &TfrmZimbeta::CalculaTempo);
    connect(Re_obsinicial, &QTextEdit::textChanged, this, &TfrmZimbeta::notesChanged);
    connect(Re_obsfinais, &QTextEdit::textChanged, this, &TfrmZimbeta::notesChanged);
    connect(AcClonar, &QAction::triggered, this, &TfrmZimbeta::Clonar);
    // The delete command cancels the appointment here: an appointment is never deleted.
    disconnect(acDel, nullptr, this, nullptr);
    // Must follow the disconnect, which drops every connection from acDel to this window and would
    // take this one with it.
    connect(acDel, &QAction::triggered, this, &TfrmZimbeta::Cancelar);
    // A number typed over a looked-up one no longer names that client or user: the name
    // goes until Enter looks the new number up.
    connect(zim_codcli, &QLineEdit::textEdited, this,
            [this] { binder()->setText(zim_clinome, QString()); });
    // textEdited comes from the user's typing alone. With textChanged, the number that a lookup
    // writes would clear the name as well.
    connect(zim_codhab, &QLineEdit::textEdited, this,
            [this] { binder()->setText(zim_habnome, QString()); });
    zim_fim->installEventFilter(this);
    // With no type entered yet this hides the commercial and proposal panels, so the window starts
    // without them.
    CalculaTempo();
}

TfrmZimbeta::~TfrmZimbeta() = default;

void TfrmZimbeta::LimpaLabels()
{
    for (QLabel *l : {lblTempoDuracao, lblTipoAgenda, lblSituacao, lblSitCliente, lblAcaoComercial})
        l->clear();
}

// Shows the description of a typed code and puts the code back in its standard form. The
// description found for the text goes to the label, the code is read back out of the label, and
// the box is rewritten if it differs. Text that is empty, or not a number where digits is true,
// leaves both label and box alone.
void TfrmZimbeta::codeChanged(QLineEdit *field, QLabel *label, bool digits)
{
    if (m_settingCode)
        return;
    const QString text = field->text();
    if (digits ? !IsInteger(text) : Trim(text).isEmpty())
        return;
    QString entry;
    // The false asks for the description of a given code; fieldEnter passes true to let the user
    // pick one. The last branch serves zim_comtipo, the one field left.
    if (field == zim_tipo)
        entry = Retorna_DescTipoAgenda(text, false);
    else if (field == zim_sit)
        entry = Retorna_DescSituacaoAgenda(text, false);
    else if (field == zim_SituacaoCliente)
        entry = Retorna_DescSituacaoCliente(text, false);
    else
        entry = Retorna_DescTipoComercial(text, false);
    // Rewriting the box raises textChanged, which calls this method again; the flag makes that
    // inner call return at once.
    m_settingCode = true;
    label->setText(QStringLiteral("  ") + entry);
    // The label starts with two spaces, so the text is trimmed before its first character is
    // taken: a label of two spaces followed by an entry that begins with 2 gives the code 2.
    // Numeric codes keep the digits of the entry instead.
    const QString code = digits ? StrToNumeros(label->text()) : Trim(label->text()).left(1);
    if (code != field->text())
        binder()->setText(field, code);
    // The box holds one character at most, so without a selection the next key would be refused.
    field->selectAll();
    m_settingCode = false;
}

// Shows the time between start and end, and the panels that belong to the codes. It writes nothing
// to the record, so it can be called at any moment, with fields half typed; an unreadable start or
// end leaves the duration blank.
void TfrmZimbeta::CalculaTempo()
{
    const QDateTime start = parsed(zim_inicio->text());
    const QDateTime end = parsed(zim_fim->text());
    if (start.isValid() && end.isValid()) {
        // QTime covers less than a day, hence the remainder. From 22:00 to 01:00 the next day is
        // 10800 seconds, shown as 03:00:00; whole days are not shown, so 25 hours reads 01:00:00.
        // The order of the two moments makes no difference.
        const qint64 seconds = qAbs(start.secsTo(end)) % 86400;
        lblTempoDuracao->setText(
            QTime(0, 0).addSecs(int(seconds)).toString(QStringLiteral("HH:mm:ss")));
    } else {
        lblTempoDuracao->clear();
    }
    // Compared as text with code 5. The proposal needs both codes, as its panel lies inside the
    // commercial one.
    pnlComercial->setVisible(zim_tipo->text() == u"5");
    pnlProposta->setVisible(zim_SituacaoCliente->text() == u"5");
    pnlComercial->repaint();
}

bool TfrmZimbeta::eventFilter(QObject *watched, QEvent *event)
{
    // Entering the planned end puts it one hour after the start, once both are dates.
    if (watched == zim_fim && event->type() == QEvent::FocusIn && !m_saving) {
        // Read afresh from the boxes on each entry. An empty or unreadable end stays as it is, so
        // leaving the end out remains possible.
        const QDateTime start = parsed(zim_inicio->text());
        if (start.isValid() && parsed(zim_fim->text()).isValid())
            binder()->setText(zim_fim, start.addSecs(DefaultDurationMinutes * 60)
                                           .toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")));
    }
    return TRecordEditor::eventFilter(watched, event);
}

// Copies both note editors into the record, whichever of them changed. It does nothing while notes
// are being loaded or while no record is open.
void TfrmZimbeta::notesChanged()
{
    if (m_loadingNotes || !cdsCadastro.isActive() || cdsCadastro.isEmpty())
        return;
    // The opening notes keep their text only, the closing notes their formatting.
    const QString opening = Re_obsinicial->toPlainText();
    // Written only when different, so that a signal without a real change does not touch the
    // record.
    if (cdsCadastro.text(QStringLiteral("zim_obsabertura")) != opening)
        cdsCadastro.setText(QStringLiteral("zim_obsabertura"), opening);
    const QString closing = RichTextToRtf(Re_obsfinais->document());
    if (cdsCadastro.text(QStringLiteral("zim_obsfechamento")) != closing)
        cdsCadastro.setText(QStringLiteral("zim_obsfechamento"), closing);
}

// Puts the row just read on show: boxes first, then notes, code descriptions and duration, each of
// which works from what the step before it left.
void TfrmZimbeta::afterRead()
{
    binder()->refresh();
    // notesChanged copies both editors at once. Without this flag, loading the opening notes would
    // write the closing notes of the previous appointment into this one.
    m_loadingNotes = true;
    Re_obsinicial->setPlainText(cdsCadastro.text(QStringLiteral("zim_obsabertura")));
    LoadRichText(Re_obsfinais, cdsCadastro.text(QStringLiteral("zim_obsfechamento")));
    m_loadingNotes = false;
    // Called directly because a box whose code is the same as in the previous record raises no
    // textChanged, and its label would not be filled.
    for (QLineEdit *e : {zim_tipo, zim_sit})
        codeChanged(e, e == zim_tipo ? lblTipoAgenda : lblSituacao, false);
    codeChanged(zim_SituacaoCliente, lblSitCliente, true);
    codeChanged(zim_comtipo, lblAcaoComercial, true);
    // The strip keeps naming the last appointment saved: F5 brings that one back, not
    // the one just read.
    cdsCadastro.post();
    // Posting and opening the row again makes the values as loaded the starting point, so a code
    // rewritten by codeChanged does not count as a change by the user.
    cdsCadastro.edit();
    CalculaTempo();
}

void TfrmZimbeta::LerdadosZimbeta()
{
    Ler();
}

// The query is built aside and becomes m_own only once it holds a row, so a number that is not
// found leaves the window with the source and record it had. Errors from the server pass to the
// caller.
bool TfrmZimbeta::LerAgendamento(int id)
{
    auto own =
        std::make_unique<SharedQuery>(MDServidor->SrvConnect1, MDServidor->QryAgendas.defaultSql());
    ConnectServ();
    own->setSql(QStringLiteral("SELECT * FROM ZIMBETA WHERE ZIM_ID = $1"), {QString::number(id)});
    own->open();
    if (own->isEmpty())
        return false;
    m_own = std::move(own);
    vgZimbeta.IniciarCadastro = false;
    Ler();
    return true;
}

// Only remembers the values; afterNew fills them in. Call it before the new record is started.
void TfrmZimbeta::NovoPara(int user, const QString &login, const QDateTime &start)
{
    m_prefill = Prefill{user, login, start};
}

void TfrmZimbeta::afterNew()
{
    vgZimbeta.IniciarCadastro = false;
    binder()->refresh();
    if (m_prefill) {
        binder()->setText(zim_codhab, QString::number(m_prefill->user));
        // Cut to 15 characters, the length the panel also applies when it writes
        // ZIM_NOMEHABILIDADE.
        binder()->setText(zim_habnome, m_prefill->login.left(15));
        binder()->setText(zim_inicio,
                          m_prefill->start.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")));
        // Used once: the next New starts empty again.
        m_prefill.reset();
    }
    // Clearing the editors is no edit by the user and must not be copied into the record.
    m_loadingNotes = true;
    Re_obsinicial->clear();
    Re_obsfinais->clear();
    m_loadingNotes = false;
    CalculaTempo();
}

void TfrmZimbeta::prepareSave()
{
    // Save's own step to the next field is no entry into the end by the user: the end
    // stays as it is.
    m_saving = true;
    // The focus change is delivered during this call, so the flag can be lowered right after it.
    // Saving from the start field, for instance, steps into the planned end, where eventFilter
    // would otherwise replace its time.
    focusNextChild();
    m_saving = false;
}

// The names are checked rather than the numbers. Typing a number clears its name until a lookup
// fills it, so a name that is present means the number beside it was looked up.
bool TfrmZimbeta::validate()
{
    if (Trim(zim_clinome->text()).isEmpty())
        return fail(QStringLiteral("Por favor informe o Cliente..."), zim_codcli);
    if (Trim(zim_habnome->text()).isEmpty())
        return fail(QStringLiteral("Por favor informe o técnico/habilidade..."), zim_codhab);
    if (Trim(zim_inicio->text()).isEmpty())
        return fail(QStringLiteral("Por favor informe ao menos a data hora inicial..."),
                    zim_inicio);
    // Comes last because it asks the server, and perhaps the user.
    return confirmNoDoubleBooking();
}

// True means the save may go on: nothing overlaps, the user accepts the overlap, or the person,
// start or end cannot be read and there is nothing to compare.
bool TfrmZimbeta::confirmNoDoubleBooking()
{
    int user = 0;
    const QDateTime start = parsed(zim_inicio->text());
    const QString endText = Trim(zim_fim->text());
    // An end that does not read is refused on its own; without one the appointment
    // counts as lasting the default duration.
    if (!TryStrToInt(Trim(zim_codhab->text()), user) || !start.isValid() ||
        (!endText.isEmpty() && !parsed(endText).isValid()))
        return true;
    PgResult found;
    try {
        ConnectServ();
        // A new appointment whose save may have been done already (its answer was lost)
        // is not counted against itself.
        const QString own = Trim(zim_id->text()).isEmpty() ? reservedKey() : zim_id->text();
        const SqlStatement s = AgendaOverlap(user, own, Trim(zim_inicio->text()), endText);
        found = MDServidor->SrvConnect1.exec(s.sql, s.params);
    } catch (const std::exception &e) {
        ShowErrorBox(this, e);
        // If the check could not be made the save stops, and the user can try again.
        return false;
    }
    if (found.rows.isEmpty())
        return true;
    // Several appointments may overlap; the warning describes the first. The last argument tells
    // it that the end was left out and the default duration was assumed.
    return ConfirmaCancelaAlerta(DoubleBookingWarning(Trim(zim_habnome->text()),
                                                      found.rows.constFirst(), endText.isEmpty()));
}

// Gives the title followed by what is filled in, for example "Agendamentos: LOJA CENTRO / VISITA",
// or the title alone when client and description are both empty.
QString TfrmZimbeta::unsavedSummary() const
{
    // The client's name says more than its number.
    QStringList values;
    for (const char *column : {"zim_clinome", "zim_descricao"})
        if (const QString v = Trim(cdsCadastro.text(QString::fromLatin1(column))); !v.isEmpty())
            values << v;
    const QString title = Trim(lblTitle->text());
    return values.isEmpty() ? title
                            : title + QStringLiteral(": ") + values.join(QStringLiteral(" / "));
}

void TfrmZimbeta::lastTouches()
{
    notesChanged();
}

// The pointer doubles as the mark that a panel exists; the panel's destructor resets it, after
// which a new one can be opened here.
void TfrmZimbeta::search()
{
    if (frmZimbetaPanel)
        return;
    frmZimbetaPanel = new TfrmZimbetaPanel;
    SlideFormIn(frmZimbetaPanel);
}

// Empty text opens the picker, a whole number is looked up directly, and any other text changes
// nothing. Both ways leave the client found in QryClientes, from which the number and name are
// then copied together.
void TfrmZimbeta::PesquisaCliente(const QString &text)
{
    const QString t = Trim(text);
    const int sector = SectorCode(vgUserLogado.Setor);
    const QString kind = sector == 0 || sector == 4 ? QStringLiteral("C") : QStringLiteral("-");
    vgFiltro.Tipo = kind;
    bool found = false;
    int number = 0;
    try {
        if (t.isEmpty()) {
            found = PickClient(this, kind);
        } else if (IsInteger(t) && TryStrToInt(t, number)) {
            found = LoadClient(number, kind);
            if (!found)
                flash(QStringLiteral("Cliente não encontrado..."));
        }
    } catch (const std::exception &e) {
        ShowErrorBox(this, e);
        return;
    }
    if (!found)
        return;
    const SharedQuery &q = MDServidor->QryClientes;
    // Writing the number by code raises no textEdited, so the name is not cleared in between.
    binder()->setText(zim_codcli, Trim(q.text(QStringLiteral("cli_id"))));
    binder()->setText(zim_clinome, Trim(q.text(QStringLiteral("cli_fantasia"))));
}

// Works as PesquisaCliente does, with the person found left in QryHabilidades.
void TfrmZimbeta::PesquisaHabilidade(const QString &text)
{
    const QString t = Trim(text);
    bool found = false;
    int number = 0;
    try {
        if (t.isEmpty()) {
            found = PickUser(this);
        } else if (IsInteger(t) && TryStrToInt(t, number)) {
            found = LoadUser(number);
            if (!found)
                flash(QStringLiteral("Registro não encontrado..."));
        }
    } catch (const std::exception &e) {
        ShowErrorBox(this, e);
        return;
    }
    if (!found)
        return;
    const SharedQuery &q = MDServidor->QryHabilidades;
    binder()->setText(zim_codhab, Trim(q.text(QStringLiteral("hab_id"))));
    binder()->setText(zim_habnome, Trim(q.text(QStringLiteral("hab_login"))));
}

// Carries out what Enter means in each field: a lookup, a date picker or a code picker. The
// duration and panels are brought up to date before and after, since the field may have been
// changed by the action itself.
bool TfrmZimbeta::fieldEnter(QWidget *field)
{
    CalculaTempo();
    if (field == zim_codcli) {
        PesquisaCliente(zim_codcli->text());
    } else if (field == zim_codhab) {
        PesquisaHabilidade(zim_codhab->text());
    } else if (field == zim_inicio || field == zim_fim) {
        auto *e = static_cast<QLineEdit *>(field);
        const QString chosen = Escolhe_DataHora(e->text());
        if (!chosen.isEmpty())
            binder()->setText(e, chosen);
        else // a cancelled picker leaves the field as it was, shown as it was understood
            binder()->showTypedDate(e);
    } else if (field == zim_tipo || field == zim_sit || field == zim_SituacaoCliente ||
               field == zim_comtipo) {
        auto *e = static_cast<QLineEdit *>(field);
        // The picker opens for an empty code only; a code already there is kept.
        if (e->text().isEmpty()) {
            const QString entry = field == zim_tipo  ? Retorna_DescTipoAgenda(QString(), true)
                                  : field == zim_sit ? Retorna_DescSituacaoAgenda(QString(), true)
                                  : field == zim_SituacaoCliente
                                      ? Retorna_DescSituacaoCliente(QString(), true)
                                      : Retorna_DescTipoComercial(QString(), true);
            binder()->setText(e, StrToNumeros(entry));
        }
    }
    CalculaTempo();
    return true;
}

void TfrmZimbeta::Clonar()
{
    if (cdsCadastro.isEmpty() || !IsInteger(Trim(cdsCadastro.text(QStringLiteral("ZIM_ID")))))
        return;
    // The copy must have no number before it is posted, so that the posted row is that of a new
    // appointment and not of the one it was taken from.
    cdsCadastro.setValue(QStringLiteral("ZIM_ID"), std::nullopt);
    cdsCadastro.post();
    cdsCadastro.edit();
    // A copy not yet saved is a change, even untouched: Save must not skip it.
    cdsCadastro.setValue(QStringLiteral("ZIM_ID"), std::nullopt);
    // Empties the number box too, which makes the double booking check go by the reserved key
    // instead of the original's number.
    binder()->refresh();
    Info_Reg->setText(StripNew());
    flash(QStringLiteral("Cópia do agendamento: grave (F10) para criar o novo agendamento."));
}

// Writes the state to the server at once, without waiting for a save, and then brings the record
// on show into line. Other edits stay unsaved; if the server refuses, the record is left
// untouched.
void TfrmZimbeta::Cancelar()
{
    const QString id = Trim(cdsCadastro.text(QStringLiteral("ZIM_ID")));
    if (cdsCadastro.isEmpty() || !IsInteger(id))
        return;
    if (!ConfirmaCancelaAlerta(QStringLiteral("Marcar o agendamento %1 como cancelado?").arg(id)))
        return;
    try {
        ConnectServ();
        const SqlStatement s = AgendaMark(id, QStringLiteral("5"));
        ExecScriptSRV(s);
    } catch (const std::exception &e) {
        ShowErrorBox(this, e);
        return;
    }
    // Read before the state is set, because setting it changes the record and the post below
    // settles that change together with any earlier one.
    const bool pending = cdsCadastro.isModified();
    binder()->setText(zim_sit, QStringLiteral("5"));
    cdsCadastro.post();
    cdsCadastro.edit();
    if (pending) // other changes still wait for F10
        cdsCadastro.setText(QStringLiteral("ZIM_ST"), QStringLiteral("5"));
    flash(QStringLiteral("Agendamento cancelado."));
}
