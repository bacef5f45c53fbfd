/*
 * Edits one client record: builds the form in code, ties its fields to columns and keeps labels,
 * flags, tiles and panels in step with them. The base class drives the record through hooks such
 * as afterRead, afterNew, prepareSave, validate and lastTouches, and the working copy is
 * cdsCadastro. Most fields reach it through the binder; the four kind flags instead build the
 * five-character string vfCliente.Tipo, and the notes are copied by obsChanged. Cli_MaskCampos is
 * the common last step that reformats fields and decides which panels show. Two switches,
 * m_settingCode and m_loadingObs, stop change handlers from answering the window's own writes.
 */
#include "ufrmClientes.h"

#include "ClientLookup.h"
#include "CodeLookups.h"
#include "FieldBinder.h"
#include "HistoryTimeline.h"
#include "RichTextToolbar.h"
#include "data/uMDServidor.h"
#include "foundation/uConfigIni.h"
#include "foundation/uFunc.h"
#include "uRotinas.h"
#include "widgets/uFuncWindows.h"
#include "widgets/uThreads.h"
#include "widgets/uWidgets.h"

#include <QAction>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QTextEdit>

namespace {

const QColor captionColour(0, 39, 174);
// What a summary tile shows while no record with a CLI_ID is loaded.
const QString tileDesign = QStringLiteral("0,00 ");

// Returns the frame and hands its grid back through the reference. The title takes row 0 across
// all columns (span -1), so callers place their content from row 1 on.
QFrame *panel(QWidget *parent, const QString &title, QGridLayout *&grid)
{
    auto *f = new QFrame(parent);
    f->setFrameShape(QFrame::StyledPanel);
    grid = new QGridLayout(f);
    grid->setContentsMargins(6, 4, 6, 6);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(1);
    grid->addWidget(MakeLabel(title, 13, captionColour, true, true, f), 0, 0, 1, -1);
    return f;
}

// A money text of the program ("1234,56") in the workstation's own number format.
QString moneyTile(const QString &value)
{
    bool ok = false;
    const double v = QString(value).replace(u',', u'.').toDouble(&ok);
    return QLocale().toString(ok ? v : 0.0, 'f', 2);
}

} // namespace

// The order of the steps matters: the controls are created first, then bound to columns, then
// chained for Tab, and their change signals are connected last, so that nothing reacts while the
// form is half built. The query is passed as a function and IniciarCadastro by address, so the
// base class works with their state at the time of use, not a copy made here.
TfrmClientes::TfrmClientes(QWidget *parent)
    : TRecordEditor(
          EditorSettings{
              QStringLiteral("Zimbeta [ Cadastro de Clientes ]"),
              QStringLiteral(" Entidades"),
              QStringLiteral("CLIENTES"),
              QStringLiteral("CLI_ID"),
              []() -> SharedQuery & { return MDServidor->QryClientes; },
              {QStringLiteral("CLI_FANTASIA"), QStringLiteral("CLI_RAZAOSOCIAL")},
              &TDadosHabilidades::UltEntidade,
              &vgCliente.IniciarCadastro,
              /*newAsks*/ true,
              /*closeAsksOnlyIfModified*/ false,
              /*saveSkipsUnchanged*/ true,
              /*saveClosesConnection*/ true,
              /*stepNeedsBrowseResult*/ true,
              /*rebuildCopyOnNew*/ true,
              QStringLiteral("Sair Esc"),
              HistoryTable::clients,
          },
          parent)
{
    // Five characters: positions 0 to 3 hold C, T, F and O when the matching flag is on and a dash
    // when it is off; position 4 stays a dash. This value means no kind chosen.
    vfCliente.Tipo = QStringLiteral("-----");
    resize(1180, 780);
    AcNewContador = addCommand(QStringLiteral("Cad Contador F6"), Qt::Key_F6);

    auto *body = new QWidget(this);
    auto *columns = new QHBoxLayout(body);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(10);
    auto *left = new QWidget(body);
    auto *g = new QGridLayout(left);
    g->setContentsMargins(0, 0, 0, 0);
    g->setHorizontalSpacing(8);
    g->setVerticalSpacing(1);
    for (int c = 0; c < 8; ++c)
        g->setColumnStretch(c, 1);
    columns->addWidget(left, 1);

    // The row numbers of the captioned fields advance by two, leaving room for a caption row and
    // an edit row each. The last two arguments are the column and, where given, the span within
    // the eight equal columns.
    cli_Fantasia = CaptionedEdit(g, QStringLiteral("Fantasia"), 0, 0, 4);
    QFont bold = cli_Fantasia->font();
    bold.setBold(true);
    cli_Fantasia->setFont(bold);
    cli_Razao = CaptionedEdit(g, QStringLiteral("R. Social"), 0, 4, 4);
    cli_CNPJ = CaptionedEdit(g, QStringLiteral("CNPJ/CPF"), 2, 0, 2);
    cli_RG = CaptionedEdit(g, QStringLiteral("Inscrição Estadual  / RG"), 2, 2, 2);
    cli_email = CaptionedEdit(g, QStringLiteral(" e-Mail"), 2, 4, 2);
    cli_ramoAtividade = CaptionedEdit(g, QStringLiteral(" Ramo Ativ"), 2, 6, 2);
    cli_CEP = CaptionedEdit(g, QStringLiteral("CEP"), 4, 0);
    cli_Endereco = CaptionedEdit(g, QStringLiteral("Endereço"), 4, 1, 3);
    cli_Bairro = CaptionedEdit(g, QStringLiteral("Bairro"), 4, 4, 2);
    cli_Cidade = CaptionedEdit(g, QStringLiteral("Cidade"), 4, 6);
    CLI_UF = CaptionedEdit(g, QStringLiteral("UF"), 4, 7);
    CLI_UF->setMaxLength(2);
    cli_Tel1 = CaptionedEdit(g, QStringLiteral("Tel 1"), 6, 0, 2);
    cli_Tel2 = CaptionedEdit(g, QStringLiteral("Tel 2"), 6, 2, 2);
    cli_Tel3 = CaptionedEdit(g, QStringLiteral("Tel 3"), 6, 4, 2);
    cli_Tel4 = CaptionedEdit(g, QStringLiteral("Tel 4"), 6, 6, 2);
    // Addresses of the member pointers, so the loop below can create the widgets and store them in
    // the members.
    QLineEdit **contacts[] = {&cli_Contato1, &cli_Contato2, &cli_Contato3, &cli_Contato4};
    QLineEdit **contactPhones[] = {&cli_Contato1Tel, &cli_Contato2Tel, &cli_Contato3Tel,
                                   &cli_Contato4Tel};
    for (int i = 0; i < 4; ++i) {
        // Two contacts share a row, each taking four columns: i = 0 and 1 go to row 8 at columns 0
        // and 4, i = 2 and 3 to row 10 at the same columns.
        const int row = 8 + (i / 2) * 2;
        const int col = (i % 2) * 4;
        *contacts[i] = CaptionedEdit(g, QStringLiteral("Contato %1").arg(i + 1), row, col, 2);
        *contactPhones[i] = CaptionedEdit(g, QStringLiteral("Tel"), row, col + 2, 2);
    }
    // The code rows: each field with its caption above and its label beside it.
    const auto codeRow = [&](int row) {
        // Each code row is a widget with its own grid, spanning all eight columns, so its narrow
        // fields do not bend the column widths of the form around it.
        auto *w = new QWidget(left);
        auto *h = new QGridLayout(w);
        h->setContentsMargins(0, 0, 0, 0);
        h->setHorizontalSpacing(4);
        h->setVerticalSpacing(1);
        g->addWidget(w, row, 0, 1, 8);
        return h;
    };
    const auto code = [&](QGridLayout *h, const QString &text, QLabel **label, int width,
                          int fieldWidth = 42) {
        // An empty QGridLayout already reports one column, so the first field needs the extra test
        // to land in column 0. Its caption spans two columns, the count becomes 2, and the next
        // fields land in columns 2, 4 and so on.
        const int col = h->columnCount() == 1 && !h->itemAtPosition(0, 0) ? 0 : h->columnCount();
        auto *e = new QLineEdit(h->parentWidget());
        e->setAccessibleName(text.trimmed());
        e->setFixedWidth(fieldWidth);
        h->addWidget(FieldCaption(text, h->parentWidget()), 0, col, 1, 2);
        h->addWidget(e, 1, col);
        if (label) {
            *label = CodeLabel(h->parentWidget(), width);
            h->addWidget(*label, 1, col + 1);
        }
        // Reserves the label's width plus a gap of 12 pixels even while the label is empty, so the
        // fields after it stay in place. Without a label only the gap remains.
        h->setColumnMinimumWidth(col + 1, label ? width + 12 : 12);
        return e;
    };
    QGridLayout *codes = codeRow(12);
    cli_Regime = code(codes, QStringLiteral("Regime"), &lblRegime, 180);
    cli_AcessoRemoto = code(codes, QStringLiteral("A. Remoto"), &lblAcesso, 70);
    cli_boleto_email = code(codes, QStringLiteral("B. e-Mail"), &lblbemail, 70);
    cli_DiaVenc = code(codes, QStringLiteral("Venc. Dia"), nullptr, 0, 60);
    // The unused column after the last field takes the spare width and keeps the fields packed to
    // the left.
    codes->setColumnStretch(codes->columnCount(), 1);
    QGridLayout *flags = codeRow(14);
    cli_Cliente = code(flags, QStringLiteral("Cliente"), &lblCliente, 70);
    cli_contador = code(flags, QStringLiteral("Contador"), &lblContador, 70);
    Cli_fornecedor = code(flags, QStringLiteral("Fornecedor"), &lblfornecedor, 70);
    cli_outro = code(flags, QStringLiteral("Outro"), &lblOutro, 70);
    flags->setColumnStretch(flags->columnCount(), 1);
    QGridLayout *more = codeRow(16);
    cli_soft = code(more, QStringLiteral("Software"), nullptr, 0, 220);
    cli_situacao = code(more, QStringLiteral("Situação "), &lblSituacao, 260);
    cli_NumTerminais = code(more, QStringLiteral("QTD Terminais"), nullptr, 0, 60);
    more->setColumnStretch(more->columnCount(), 1);
    // These fields hold a single character. QLineEdit also cuts text set from code to this length,
    // and typing into a full field is refused unless its text is selected, which is why the change
    // handlers end with selectAll().
    for (QLineEdit *e : {cli_Regime, cli_AcessoRemoto, cli_boleto_email, cli_Cliente, cli_contador,
                         Cli_fornecedor, cli_outro, cli_situacao})
        e->setMaxLength(1);

    // Notes: the toolbar above the editor, the line count below.
    g->addWidget(FieldCaption(QStringLiteral("Obs"), left), 18, 0);
    ReObs = new QTextEdit(left);
    ReObs->setAcceptRichText(true);
    obsToolbar = new RichTextToolbar(ReObs, left);
    g->addWidget(obsToolbar, 19, 0, 1, 8);
    g->addWidget(ReObs, 20, 0, 1, 8);
    g->setRowStretch(20, 1);
    Info_linhas = MakeLabel(QString(), 11, captionColour, false, true, left);
    g->addWidget(Info_linhas, 21, 0, 1, 8);
    // Replaces the editor's built-in context menu with the one below; the menu belongs to ReObs
    // and is deleted with it.
    ReObs->setContextMenuPolicy(Qt::CustomContextMenu);
    auto *obsMenu = new QMenu(ReObs);
    connect(obsMenu->addAction(QStringLiteral("Recortar")), &QAction::triggered, ReObs,
            &QTextEdit::cut);
    connect(obsMenu->addAction(QStringLiteral("Copiar")), &QAction::triggered, ReObs,
            &QTextEdit::copy);
    connect(obsMenu->addAction(QStringLiteral("Colar")), &QAction::triggered, ReObs,
            &QTextEdit::paste);
    connect(obsMenu->addAction(QStringLiteral("Fonte")), &QAction::triggered, obsToolbar,
            &RichTextToolbar::chooseFont);
    connect(obsMenu->addAction(QStringLiteral("Selecionar tudo")), &QAction::triggered, ReObs,
            &QTextEdit::selectAll);
    // For a scroll area such as QTextEdit the requested position is in viewport coordinates, so it
    // is mapped through viewport() and not through ReObs itself.
    connect(ReObs, &QWidget::customContextMenuRequested, this,
            [this, obsMenu](QPoint p) { obsMenu->popup(ReObs->viewport()->mapToGlobal(p)); });

    // Right column: the summary, the contract, the accountant.
    auto *right = new QWidget(body);
    right->setFixedWidth(360);
    auto *rv = new QVBoxLayout(right);
    rv->setContentsMargins(0, 0, 0, 0);
    rv->setSpacing(8);
    QGridLayout *sg = nullptr;
    auto *summary = panel(right, QStringLiteral("Resumo"), sg);
    buildTiles(summary, sg);
    rv->addWidget(summary);

    QGridLayout *cg = nullptr;
    // Whether this panel and the accountant's are visible is decided in Cli_MaskCampos, from the
    // situation code and the accountant flag.
    pnlContrato = panel(right, QStringLiteral("Contrato"), cg);
    cli_DtContrato = CaptionedEdit(cg, QStringLiteral("Dt Contrato"), 1, 0);
    cli_vrcontrato = CaptionedEdit(cg, QStringLiteral("Vr. Contrato"), 1, 1);
    cli_oscontrato = CaptionedEdit(cg, QStringLiteral("N.o OS Contrato"), 3, 0);
    Cli_Dt_desistencia = CaptionedEdit(cg, QStringLiteral("Dt Desistência"), 3, 1);
    rv->addWidget(pnlContrato);

    QGridLayout *ag = nullptr;
    pnlContador = panel(right, QStringLiteral("Contador"), ag);
    cli_idcontador = CaptionedEdit(ag, QStringLiteral("Contador"), 1, 0);
    cli_idcontador->setFixedWidth(70);
    cli_Desc_Contador = new QLineEdit(pnlContador);
    cli_Desc_Contador->setFocusPolicy(Qt::ClickFocus); // filled by the lookup
    ag->addWidget(cli_Desc_Contador, 2, 1, 1, 2);
    cli_ContadorContato = CaptionedEdit(ag, QStringLiteral("Contato"), 3, 0, 3);
    cli_ContadorTel1 = CaptionedEdit(ag, QStringLiteral("Tel 1"), 5, 0);
    cli_ContadorTel2 = CaptionedEdit(ag, QStringLiteral("Tel 2"), 5, 1);
    cli_ContadorTel3 = CaptionedEdit(ag, QStringLiteral("Tel 3"), 5, 2);
    rv->addWidget(pnlContador);
    rv->addStretch();
    columns->addWidget(right);
    fieldsLayout()->addWidget(body, 1);

    using C = FieldBinder::Case;
    // Fields bound in upper case. The accountant's name is stored as text in CLI_CONTADOR, next to
    // the number that cli_idcontador holds in the list further down, and the third accountant
    // phone goes to CLI_CONTADORCEL.
    const std::pair<QLineEdit *, const char *> upper[] = {
        {cli_Fantasia, "CLI_FANTASIA"},
        {cli_Razao, "CLI_RAZAOSOCIAL"},
        {cli_CNPJ, "CLI_CNPJ"},
        {cli_RG, "CLI_IE"},
        {cli_ramoAtividade, "cli_ramo"},
        {cli_CEP, "CLI_CEP"},
        {cli_Endereco, "CLI_ENDERECO"},
        {cli_Bairro, "CLI_BAIRRO"},
        {cli_Cidade, "CLI_CIDADE"},
        {CLI_UF, "CLI_UF"},
        {cli_Contato1, "CLI_CONTATO1"},
        {cli_Contato2, "CLI_CONTATO2"},
        {cli_Contato3, "CLI_CONTATO3"},
        {cli_Contato4, "CLI_CONTATO4"},
        {cli_Regime, "CLI_REGIME"},
        {cli_AcessoRemoto, "CLI_ACESSOREMOTO"},
        {cli_boleto_email, "CLI_BOLETOEMAIL"},
        {cli_DiaVenc, "CLI_VENCIMENTO"},
        {cli_Desc_Contador, "CLI_CONTADOR"},
        {cli_ContadorContato, "CLI_CONTADORCONTATO"},
        {cli_ContadorTel1, "CLI_CONTADORTEL1"},
        {cli_ContadorTel2, "CLI_CONTADORTEL2"},
        {cli_ContadorTel3, "CLI_CONTADORCEL"},
    };
    for (const auto &[e, column] : upper)
        binder()->bind(e, QString::fromLatin1(column), C::Upper);
    binder()->bind(cli_email, QStringLiteral("cli_email"), C::Lower);
    const std::pair<QLineEdit *, const char *> asTyped[] = {
        {cli_Tel1, "CLI_TEL1"},
        {cli_Tel2, "CLI_TEL2"},
        {cli_Tel3, "CLI_TEL3"},
        {cli_Tel4, "CLI_TEL4"},
        {cli_Contato1Tel, "CLI_CONTATO1TEL"},
        {cli_Contato2Tel, "CLI_CONTATO2TEL"},
        {cli_Contato3Tel, "CLI_CONTATO3TEL"},
        {cli_Contato4Tel, "CLI_CONTATO4TEL"},
        {cli_soft, "cli_pressoft"},
        {cli_situacao, "cli_sit"},
        {cli_NumTerminais, "cli_qtdterm"},
        {cli_DtContrato, "cli_dtcontrato"},
        {cli_vrcontrato, "cli_vrcontrato"},
        {cli_oscontrato, "cli_numoscontrato"},
        {Cli_Dt_desistencia, "cli_dtcancelcontrato"},
        {cli_idcontador, "cli_idcontador"},
    };
    for (const auto &[e, column] : asTyped)
        binder()->bind(e, QString::fromLatin1(column));
    // Columns shown by boxes without a caption of their own.
    setCaption(QStringLiteral("CLI_OBS"), QStringLiteral("Obs"));
    setCaption(QStringLiteral("CLI_TIPO"),
               QStringLiteral("Cliente / Contador / Fornecedor / Outro"));
    setCaption(QStringLiteral("CLI_CONTADOR"), QStringLiteral("Nome do contador"));
    // The kind flags feed the kind string, not a column of their own.
    for (QLineEdit *flag : {cli_Cliente, cli_contador, Cli_fornecedor, cli_outro})
        connect(flag, &QLineEdit::textEdited, this, [flag](const QString &typed) {
            // setText does not emit textEdited, so this handler does not call itself. It does emit
            // textChanged, and flagChanged needs the capital letter because it compares with "S".
            if (typed != typed.toUpper())
                flag->setText(typed.toUpper());
        });

    // Tab order: the fields as they stand on the screen, then the notes, the contract and
    // the accountant.
    QWidget *order[] = {cli_Fantasia,
                        cli_Razao,
                        cli_CNPJ,
                        cli_RG,
                        cli_email,
                        cli_ramoAtividade,
                        cli_CEP,
                        cli_Endereco,
                        cli_Bairro,
                        cli_Cidade,
                        CLI_UF,
                        cli_Tel1,
                        cli_Tel2,
                        cli_Tel3,
                        cli_Tel4,
                        cli_Contato1,
                        cli_Contato1Tel,
                        cli_Contato2,
                        cli_Contato2Tel,
                        cli_Contato3,
                        cli_Contato3Tel,
                        cli_Contato4,
                        cli_Contato4Tel,
                        cli_Regime,
                        cli_AcessoRemoto,
                        cli_boleto_email,
                        cli_DiaVenc,
                        cli_Cliente,
                        cli_contador,
                        Cli_fornecedor,
                        cli_outro,
                        cli_soft,
                        cli_situacao,
                        cli_NumTerminais,
                        ReObs,
                        cli_DtContrato,
                        cli_vrcontrato,
                        cli_oscontrato,
                        Cli_Dt_desistencia,
                        cli_idcontador,
                        cli_ContadorContato,
                        cli_ContadorTel1,
                        cli_ContadorTel2,
                        cli_ContadorTel3};
    // Links each field to its successor and stops one short of the end. cli_Desc_Contador is left
    // out of the list on purpose: it takes focus by click only.
    for (size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);
    // Tab has to leave the notes instead of inserting a tab character, or the fields after them in
    // the order could not be reached by keyboard.
    ReObs->setTabChangesFocus(true);
    setFirstField(cli_Fantasia);

    // textChanged, unlike textEdited, also fires when code sets the text, so labels and the kind
    // string follow a record being loaded as well as a person typing.
    connect(cli_Regime, &QLineEdit::textChanged, this, &TfrmClientes::regimeChanged);
    connect(cli_situacao, &QLineEdit::textChanged, this, &TfrmClientes::situacaoChanged);
    connect(cli_AcessoRemoto, &QLineEdit::textChanged, this,
            [this] { simNaoChanged(cli_AcessoRemoto, lblAcesso, false); });
    connect(cli_boleto_email, &QLineEdit::textChanged, this,
            [this] { simNaoChanged(cli_boleto_email, lblbemail, true); });
    // The last argument is the flag's position in the kind string: 0 for C, 1 for T, 2 for F and 3
    // for O.
    connect(cli_Cliente, &QLineEdit::textChanged, this,
            [this] { flagChanged(cli_Cliente, lblCliente, 0); });
    connect(cli_contador, &QLineEdit::textChanged, this,
            [this] { flagChanged(cli_contador, lblContador, 1); });
    connect(Cli_fornecedor, &QLineEdit::textChanged, this,
            [this] { flagChanged(Cli_fornecedor, lblfornecedor, 2); });
    connect(cli_outro, &QLineEdit::textChanged, this,
            [this] { flagChanged(cli_outro, lblOutro, 3); });
    connect(ReObs, &QTextEdit::textChanged, this, &TfrmClientes::obsChanged);
    connect(AcNewContador, &QAction::triggered, this, &TfrmClientes::newContador);

    try {
        LerDadosINI();
    } catch (const IniReadError &e) {
        ShowErrorBox(this, e); // the window opens with the values in memory
    }
}

TfrmClientes::~TfrmClientes() = default;

// Creates one box per caption and stores the value label under that caption in m_tiles. The
// captions are the keys by which fillTiles finds the labels, so a caption changed here must change
// there too.
void TfrmClientes::buildTiles(QWidget *parent, QGridLayout *grid)
{
    const char *captions[] = {"Proposta Inicial", "Proposta Atual", "Proposta Fecha", "Ult Contato",
                              "Ult Visitante",    "Prox Contato",   "N.o OS Fecha",   "Term INI",
                              "Term ATUAL",       "Dt Fechamento",  "Dt Desistência", "Acres Term",
                              "N.o Visitas"};
    int i = 0;
    for (const char *c : captions) {
        const QString text = QString::fromUtf8(c);
        auto *box = new QFrame(parent);
        // Without this the box would not paint the Window colour set in its palette.
        box->setAutoFillBackground(true);
        QPalette pal = box->palette();
        pal.setColor(QPalette::Window, QColor(0xF2, 0xF6, 0xFB));
        box->setPalette(pal);
        box->setFrameShape(QFrame::StyledPanel);
        auto *v = new QVBoxLayout(box);
        v->setContentsMargins(4, 1, 4, 2);
        v->setSpacing(0);
        v->addWidget(MakeLabel(text, 10, QColor(90, 90, 90), true, false, box));
        auto *value = MakeLabel(tileDesign, 13, captionColour, true, false, box);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        v->addWidget(value);
        m_tiles << qMakePair(text, value);
        // Three tiles to a row, below the panel's title in row 0: i = 4 goes to row 2, column 1,
        // and the last one, i = 12, to row 5, column 0.
        grid->addWidget(box, 1 + i / 3, i % 3);
        ++i;
    }
}

QLabel *TfrmClientes::tile(const QString &caption) const
{
    for (const auto &[c, label] : m_tiles)
        if (c == caption)
            return label;
    return nullptr;
}

void TfrmClientes::fillTiles()
{
    const auto text = [this](const char *column) {
        return Trim(cdsCadastro.text(QString::fromLatin1(column)));
    };
    // Uses the result of tile() without a null check, so each caption passed must be one of those
    // listed in buildTiles.
    const auto set = [this](const char *caption, const QString &value) {
        tile(QString::fromUtf8(caption))->setText(value);
    };
    set("Proposta Inicial", moneyTile(text("cli_vrpropini")));
    set("Proposta Atual", moneyTile(text("cli_vrpropatual")));
    set("Proposta Fecha", moneyTile(text("cli_vrcontrato")));
    set("Ult Contato", text("cli_ultcontato"));
    set("Ult Visitante", text("cli_ultvisitante"));
    set("Prox Contato", text("cli_proxcontato"));
    set("N.o OS Fecha", text("cli_numoscontrato"));
    set("Term INI", text("cli_qtdiniterm"));
    set("Term ATUAL", text("cli_qtdterm"));
    // The contract's closing date, its cancellation date, the terminals added since the
    // first count and the visits: each tile shows what its caption says.
    set("Dt Fechamento", text("cli_dtcontrato"));
    set("Dt Desistência", text("cli_dtcancelcontrato"));
    int first = 0, now = 0;
    // Both counts must be whole numbers that fit an int; otherwise the tile stays blank instead of
    // showing a false difference. With 3 terminals at first and 5 now it shows 2, and a drop shows
    // as a negative number.
    const bool counts = IsInteger(text("cli_qtdiniterm")) && IsInteger(text("cli_qtdterm")) &&
                        TryStrToInt(text("cli_qtdiniterm"), first) &&
                        TryStrToInt(text("cli_qtdterm"), now);
    set("Acres Term", counts ? QString::number(now - first) : QString());
    set("N.o Visitas", text("cli_numvisitas"));
}

void TfrmClientes::LimpaLabels()
{
    for (QLabel *l :
         {lblRegime, lblAcesso, lblbemail, lblCliente, lblfornecedor, lblContador, lblOutro})
        l->clear();
}

// Replaces the typed code by the digits of the entry it matches and shows that entry beside the
// field. A code that is not in the list turns into the first entry, because Retorna_Regime falls
// back to it when picking is off. Empty or non-numeric text is ignored and leaves the label as it
// was.
void TfrmClientes::regimeChanged()
{
    if (m_settingCode || !IsInteger(cli_Regime->text()))
        return;
    // Writing the field back fires textChanged again; the switch makes that nested call return at
    // once.
    m_settingCode = true;
    lblRegime->setText(QStringLiteral("  ") + Retorna_Regime(cli_Regime->text(), false));
    binder()->setText(cli_Regime, StrToNumeros(lblRegime->text()));
    // Selecting the single character lets the next key replace it.
    cli_Regime->selectAll();
    m_settingCode = false;
}

// Works like regimeChanged, with one difference: an unknown situation gives an empty entry, so the
// label shows only its two blanks and the field is emptied.
void TfrmClientes::situacaoChanged()
{
    if (m_settingCode || !IsInteger(cli_situacao->text()))
        return;
    m_settingCode = true;
    lblSituacao->setText(QStringLiteral("  ") +
                         Retorna_DescSituacaoCliente(cli_situacao->text(), false));
    binder()->setText(cli_situacao, StrToNumeros(lblSituacao->text()));
    cli_situacao->selectAll();
    m_settingCode = false;
}

// Keeps the first letter of the recognised answer in the field and the whole answer in the label.
// Text that is not recognised gives an empty word, which clears the field. boleto selects which of
// the two lookups is asked.
void TfrmClientes::simNaoChanged(QLineEdit *field, QLabel *label, bool boleto)
{
    if (m_settingCode || Trim(field->text()).isEmpty())
        return;
    m_settingCode = true;
    const QString word = boleto ? Retorna_SimNaoBoletoEmail(field->text(), false)
                                : Retorna_SimNaoAcessoRemoto(field->text(), false);
    label->setText(QStringLiteral("  ") + word);
    binder()->setText(field, word.left(1));
    field->selectAll();
    m_settingCode = false;
}

// Keeps the window's kind string and the record's CLI_TIPO equal. The column is written only when
// a record is open and the value differs, so repeating the same kind does not touch the record.
void TfrmClientes::setTipo(const QString &tipo)
{
    vfCliente.Tipo = tipo;
    if (cdsCadastro.isActive() && !cdsCadastro.isEmpty() &&
        cdsCadastro.text(QStringLiteral("CLI_TIPO")) != tipo)
        cdsCadastro.setText(QStringLiteral("CLI_TIPO"), tipo);
}

// Rewrites one position of the kind string and leaves the other flags' letters alone. From
// "C----", position 1 with "S" gives "CT---", and "N" or an empty field there gives "C----" again.
// Position 3 with "S" is the exception: it discards the other letters and gives "---O-".
void TfrmClientes::flagChanged(QLineEdit *field, QLabel *label, int position)
{
    static const QString letters = QStringLiteral("CTFO");
    const bool yes = Trim(field->text()) == u"S";
    // Padding with dashes and cutting to five characters makes the index writes below valid
    // whatever length the string had.
    QString tipo = vfCliente.Tipo.leftJustified(5, u'-').left(5);
    if (position == 3 && yes) {
        tipo = QStringLiteral("---O-");
    } else {
        tipo[position] = yes ? letters.at(position) : u'-';
    }
    tipo[4] = u'-';
    setTipo(tipo);
    field->selectAll();
    label->setText(QStringLiteral("  ") + Retorna_SimNaoTitulo(field->text(), false, QString()));
}

// Sets a flag directly, not through the binder, as flags have no column. A new value fires
// textChanged and so runs flagChanged, which alters the kind string; callers that need an exact
// kind set it afterwards.
void TfrmClientes::setFlag(QLineEdit *field, const QString &value)
{
    if (field->text() != value)
        field->setText(value);
}

void TfrmClientes::obsChanged()
{
    // Counts laid-out lines, so a long paragraph that wraps counts more than once. The label stays
    // empty below two lines.
    const int lines = ReObs->document()->lineCount();
    Info_linhas->setText(lines >= 2 ? QString::number(lines) + QStringLiteral(" linhas")
                                    : QString());
    // While a record is being loaded the line count is still refreshed, but nothing is written
    // back to the record.
    if (m_loadingObs || !cdsCadastro.isActive() || cdsCadastro.isEmpty())
        return;
    // Only the plain text goes to the record; fonts, colours and alignment set with the toolbar
    // are not part of it.
    const QString text = ReObs->toPlainText();
    if (cdsCadastro.text(QStringLiteral("CLI_OBS")) != text)
        cdsCadastro.setText(QStringLiteral("CLI_OBS"), text);
}

// Brings everything derived from the fields up to date: code labels, the exclusive "Outro" flag,
// panel visibility, tiles, and the CNPJ/CPF and phone masks. It does nothing without an open,
// non-empty record and can be called repeatedly, which the read, new, save and field-entry steps
// rely on.
void TfrmClientes::Cli_MaskCampos()
{
    if (!cdsCadastro.isActive() || cdsCadastro.isEmpty())
        return;
    // Holds off the regime, situation and yes/no handlers, which would otherwise add their own
    // label text and select the field. It is released before the flags are touched, since
    // flagChanged does not look at it.
    m_settingCode = true;
    if (!cli_Regime->text().isEmpty()) {
        const QString entry = Retorna_Regime(cli_Regime->text(), false);
        lblRegime->setText(u' ' + entry);
        binder()->setText(cli_Regime, StrToNumeros(entry));
    } else {
        lblRegime->clear();
    }
    if (!cli_situacao->text().isEmpty()) {
        // The code is normalised first, and the label is then looked up from what the field holds
        // afterwards, so the two agree.
        binder()->setText(cli_situacao,
                          StrToNumeros(Retorna_DescSituacaoCliente(cli_situacao->text(), false)));
        lblSituacao->setText(u' ' + Retorna_DescSituacaoCliente(cli_situacao->text(), false));
    } else {
        lblSituacao->clear();
    }
    m_settingCode = false;
    // "Outro" excludes the other three kinds. Each setFlag may run flagChanged, which edits the
    // kind string, so the string is set again after the loop to fix its final value.
    if (cli_outro->text() == u"S") {
        setTipo(QStringLiteral("---O-"));
        for (QLineEdit *f : {cli_Cliente, cli_contador, Cli_fornecedor})
            setFlag(f, QStringLiteral("N"));
        setTipo(QStringLiteral("---O-"));
    }
    // The accountant panel shows only for an explicit "N"; an empty flag hides it just as "S"
    // does. The contract panel shows only for situation code 7.
    pnlContador->setVisible(cli_contador->text() == u"N");
    pnlContrato->setVisible(cli_situacao->text() == u"7");
    // The tiles keep their design text until a record is shown.
    if (Trim(cdsCadastro.text(QStringLiteral("CLI_ID"))).isEmpty()) {
        for (const auto &t : std::as_const(m_tiles))
            t.second->setText(tileDesign);
    } else {
        fillTiles();
    }
    // The field is written only if the mask changes it, so text already in shape causes no further
    // change signal.
    if (MaskCNPJCPF(cli_CNPJ->text()) != cli_CNPJ->text())
        binder()->setText(cli_CNPJ, MaskCNPJCPF(cli_CNPJ->text()));
    for (QLineEdit *e :
         {cli_Tel1, cli_Tel2, cli_Tel3, cli_Tel4, cli_Contato1Tel, cli_Contato2Tel, cli_Contato3Tel,
          cli_Contato4Tel, cli_ContadorTel1, cli_ContadorTel2, cli_ContadorTel3})
        if (MaskTEL(e->text()) != e->text())
            binder()->setText(e, MaskTEL(e->text()));
}

// Shows a record that was just read. The bound fields come first, then the flags and the kind,
// then the notes, and Cli_MaskCampos last, because it works from what the earlier steps put on
// screen.
void TfrmClientes::afterRead()
{
    binder()->refresh();
    const QString stored = cdsCadastro.text(QStringLiteral("cli_tipo"));
    static const QString letters = QStringLiteral("CTFO");
    QString tipo = QStringLiteral("-----");
    // Puts each letter found into its own position, wherever it stood in the stored text: "TC"
    // becomes "CT---".
    for (int i = 0; i < 4; ++i)
        if (stored.contains(letters.at(i)))
            tipo[i] = letters.at(i);
    // The flags follow the record; their handlers would rebuild the kind one letter at a
    // time from whatever the window showed before, so the string is set last.
    const QString yes = QStringLiteral("S"), no = QStringLiteral("N");
    setFlag(cli_Cliente, tipo.at(0) == u'C' ? yes : no);
    setFlag(cli_contador, tipo.at(1) == u'T' ? yes : no);
    setFlag(Cli_fornecedor, tipo.at(2) == u'F' ? yes : no);
    setFlag(cli_outro, tipo.at(3) == u'O' ? yes : no);
    setTipo(tipo);
    m_loadingObs = true;
    ReObs->setPlainText(cdsCadastro.text(QStringLiteral("CLI_OBS")));
    m_loadingObs = false;
    // Runs once more with the switch off, so the record takes the editor's form of the text if
    // that differs, for instance in its line ends.
    obsChanged();
    int number = 0;
    if (TryStrToInt(Trim(cdsCadastro.text(QStringLiteral("CLI_ID"))), number))
        Info_Reg->setText(StripRecord(number));
    // Reading is not editing: what the flags and the formatting put back into the copy
    // is what was read.
    Cli_MaskCampos();
    // Posting settles these writes as the starting state, and edit() then opens the copy again for
    // the person's own changes.
    cdsCadastro.post();
    cdsCadastro.edit();
}

void TfrmClientes::afterNew()
{
    // newContador raises this shared flag before it opens a window; it is dropped here, once the
    // new record exists, so that it does not carry over to a later one.
    vgCliente.IniciarCadastro = false;
    binder()->refresh();
    m_loadingObs = true;
    ReObs->clear();
    m_loadingObs = false;
    obsChanged();
    for (QLineEdit *f : {cli_Cliente, cli_contador, Cli_fornecedor, cli_outro})
        setFlag(f, QString());
    // Emptying the flags ran flagChanged, so the kind is set explicitly after them.
    vfCliente.Tipo = QStringLiteral("-----");
    // Used once: only the first new record of a window opened by newContador starts as an
    // accountant; later ones start without a kind.
    if (m_asAccountant) {
        m_asAccountant = false;
        setFlag(cli_contador, QStringLiteral("S"));
        vfCliente.Tipo = QStringLiteral("-T---");
    }
    setTipo(vfCliente.Tipo);
    Cli_MaskCampos();
}

void TfrmClientes::prepareSave()
{
    Cli_MaskCampos();
    // Moving the focus on makes the field being edited lose it, so a QLineEdit emits
    // editingFinished before the save continues.
    focusNextChild();
}

bool TfrmClientes::validate()
{
    if (Trim(cli_Fantasia->text()).isEmpty())
        return fail(QStringLiteral("Por favor informe o nome fantasia..."), cli_Fantasia);
    if (Trim(cli_Razao->text()).isEmpty())
        return fail(QStringLiteral("Por favor informe a razao social ..."), cli_Razao);
    // Only digits count here, so a phone made of mask characters alone, such as "() -", is treated
    // as missing.
    if (StrToNumeros(cli_Tel1->text()).isEmpty())
        return fail(QStringLiteral("Por favor informe ao menos 1 telefone..."), cli_Tel1);
    return true;
}

// Writes the two columns that have no bound field. The notes are stored as StrToNoAcento returns
// them, so the record can differ from the text still in the editor.
void TfrmClientes::lastTouches()
{
    cdsCadastro.setText(QStringLiteral("CLI_OBS"), StrToNoAcento(ReObs->toPlainText()));
    cdsCadastro.setText(QStringLiteral("CLI_TIPO"), vfCliente.Tipo);
}

QList<QPair<QString, QString>> TfrmClientes::deleteLines()
{
    // Right-aligned by characters: "Razão" is one character longer in bytes.
    const auto caption = [](const char *c, int width) {
        // The text is decoded before padding so that the width counts characters: "Razão Social: "
        // has 14 and gets one blank at width 15.
        return QString::fromUtf8(c).rightJustified(width);
    };
    return {{caption("Registro: ", 18), cdsCadastro.text(QStringLiteral("CLI_ID"))},
            {caption("Fantasia: ", 18), cdsCadastro.text(QStringLiteral("CLI_FANTASIA"))},
            {caption("Razão Social: ", 15), cdsCadastro.text(QStringLiteral("CLI_RAZAOSOCIAL"))},
            {caption("CNPJ/CPF: ", 15), MaskCNPJCPF(cdsCadastro.text(QStringLiteral("CLI_CNPJ")))}};
}

void TfrmClientes::search()
{
    // A cancelled pick leaves the record on screen as it is.
    if (!PickClient(this, QStringLiteral("-")))
        return;
    Ler();
    cli_Fantasia->setFocus();
}

// Copies the client row current in the shared QryClientes into the accountant fields, so a row
// must have been loaded or picked just before. The three phones come from that client's contacts,
// not from its own phone columns.
void TfrmClientes::LerDadosContador()
{
    const SharedQuery &q = MDServidor->QryClientes;
    const auto from = [&q](const char *column) {
        return Trim(q.text(QString::fromLatin1(column)));
    };
    binder()->setText(cli_idcontador, from("CLI_ID"));
    binder()->setText(cli_Desc_Contador, from("CLI_FANTASIA"));
    binder()->setText(cli_ContadorContato, from("CLI_CONTATO1"));
    binder()->setText(cli_ContadorTel1, from("CLI_CONTATO1TEL"));
    binder()->setText(cli_ContadorTel2, from("CLI_CONTATO2TEL"));
    binder()->setText(cli_ContadorTel3, from("CLI_CONTATO3TEL"));
}

// Empty text opens the client picker with "T", and a number is loaded directly with the same
// letter. Other text, or a number too large for an int, does nothing. When the number is not
// found, a message appears and the accountant fields keep what they held.
void TfrmClientes::PesquisaContador(const QString &text)
{
    const QString t = Trim(text);
    MDServidor->QryClientes.close();
    if (t.isEmpty()) {
        if (PickClient(this, QStringLiteral("T")))
            LerDadosContador();
        return;
    }
    int number = 0;
    if (!IsInteger(t) || !TryStrToInt(t, number))
        return;
    try {
        if (LoadClient(number, QStringLiteral("T")))
            LerDadosContador();
        else
            flash(QStringLiteral("Contador não encontrado..."));
    } catch (const std::exception &e) {
        ShowErrorBox(this, e);
    }
}

// Completes a field by its kind: codes are normalised or picked, and empty flags are asked for. It
// returns false only when the state or the accountant number is still empty after its picker; in
// the other cases the form is refreshed and the result is true.
bool TfrmClientes::fieldEnter(QWidget *field)
{
    if (field == CLI_UF) {
        if (!StateAccepted(Trim(CLI_UF->text()))) {
            binder()->setText(CLI_UF, Escolhe_UF(CLI_UF->text()));
            if (CLI_UF->text().isEmpty())
                return false;
        }
    } else if (field == cli_Regime) {
        // With picking on, a cancelled dialog gives "0" for both the regime and the situation, so
        // neither field is emptied by a cancel.
        binder()->setText(cli_Regime, StrToNumeros(Retorna_Regime(cli_Regime->text(), true)));
    } else if (field == cli_situacao) {
        binder()->setText(cli_situacao,
                          StrToNumeros(Retorna_DescSituacaoCliente(cli_situacao->text(), true)));
    } else if (field == cli_idcontador) {
        PesquisaContador(cli_idcontador->text());
        if (cli_idcontador->text().isEmpty())
            return false;
    } else if (field == cli_Fantasia) {
        if (cli_Fantasia->text().isEmpty())
            search();
    } else if (field == cli_AcessoRemoto || field == cli_boleto_email) {
        auto *e = static_cast<QLineEdit *>(field);
        if (e->text().isEmpty()) {
            const QString answer = field == cli_AcessoRemoto
                                       ? Retorna_SimNaoAcessoRemoto(QString(), true)
                                       : Retorna_SimNaoBoletoEmail(QString(), true);
            // These two fields are bound to columns and go through the binder, while the kind
            // flags below are set directly and reach the record through flagChanged. A cancel
            // leaves either sort of field empty.
            if (!answer.isEmpty())
                binder()->setText(e, answer.left(1));
        }
    } else if (field == cli_Cliente || field == cli_contador || field == Cli_fornecedor ||
               field == cli_outro) {
        auto *e = static_cast<QLineEdit *>(field);
        if (e->text().isEmpty()) {
            const QString title = field == cli_Cliente      ? QStringLiteral("Cliente?")
                                  : field == cli_contador   ? QStringLiteral("Contador?")
                                  : field == Cli_fornecedor ? QStringLiteral("Fonecedor?")
                                                            : QStringLiteral("Outro?");
            const QString answer = Retorna_SimNaoTitulo(QString(), true, title);
            if (!answer.isEmpty())
                e->setText(answer.left(1));
            if (field == cli_outro && e->text() == u"S")
                for (QLineEdit *f : {cli_Cliente, cli_contador, Cli_fornecedor})
                    setFlag(f, QStringLiteral("N"));
        }
    }
    Cli_MaskCampos();
    return true;
}

// Opens a second, independent client window for a new accountant. The shared flag is raised before
// the window is built, and m_asAccountant is set before the window is shown, so that afterNew
// finds it and presets the kind "-T---". The window has no parent and no pointer to it is kept
// here.
void TfrmClientes::newContador()
{
    vgCliente.IniciarCadastro = true;
    auto *w = new TfrmClientes;
    w->m_asAccountant = true;
    w->lblTitle->setText(QStringLiteral(" Contador"));
    SlideFormIn(w);
}
