#include "ufrmClientesPesq.h"

#include "ClientSearch.h"
#include "DataSetModel.h"
#include "data/BackgroundQuery.h"
#include "data/uMDServidor.h"
#include "foundation/StallWatch.h"
#include "foundation/uFunc.h"
#include "foundation/uGlobalVars.h"
#include "widgets/uFuncWindows.h"
#include "widgets/uThreads.h"
#include "widgets/uWidgets.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QSet>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Colours as the grid was drawn: the code and document columns on pale blue, the four
// phones in white on four shades of blue.
const QColor keyColumns(0xD3, 0xEC, 0xFA);
const QColor phoneShades[] = {QColor(0x40, 0x7A, 0x9D), QColor(0x69, 0xA2, 0xC2),
                              QColor(0x9F, 0xC5, 0xD9), QColor(0xBB, 0xD6, 0xE3)};

QList<GridColumn> clientColumns()
{
    QList<GridColumn> c{
        {QStringLiteral("Cód"), QStringLiteral("cli_id"), false, Qt::AlignHCenter, keyColumns},
        {QStringLiteral("Nome Fantasia"), QStringLiteral("cli_fantasia"), true},
        {QStringLiteral("Contador"), QStringLiteral("cli_contador")},
        {QStringLiteral("CNPJ / CPF"), QStringLiteral("cli_cnpj"), false, Qt::AlignHCenter,
         keyColumns},
        {QStringLiteral("IE / RG"), QStringLiteral("cli_ie")},
    };
    for (int i = 0; i < 4; ++i)
        c << GridColumn{QStringLiteral("Tel %1").arg(i + 1),
                        QStringLiteral("cli_tel%1").arg(i + 1),
                        false,
                        Qt::AlignLeft,
                        phoneShades[i],
                        Qt::white};
    return c;
}

QLabel *helpLine(const QString &text, QWidget *parent, int size = 13, bool bold = false)
{
    auto *l = MakeLabel(text, size, QColor(0, 39, 174), bold, false, parent);
    l->setTextInteractionFlags(Qt::NoTextInteraction);
    return l;
}

} // namespace

TfrmClientesPesq::TfrmClientesPesq(QWidget *parent)
    : QDialog(parent)
    , m_runner(MDServidor->clientSearchRunner())
{
    const StallWatch::Activity opening("client search: opening");
    connect(&m_runner, &BackgroundQuery::finished, this, [this](int run, const PgResult &result) {
        if (run == m_pageRun) {
            m_pageRun = 0;
            pageCame(result.rows.raw());
        } else if (run == m_countRun) {
            m_countRun = 0;
            SharedQuery &q = MDServidor->QryClientes;
            if (q.isActive() && q.isPaged())
                q.setTotal(result.rows.isEmpty()
                               ? 0
                               : result.rows.value(0, 0).value_or(QStringLiteral("0")).toInt());
        }
    });
    connect(&m_runner, &BackgroundQuery::failed, this, &TfrmClientesPesq::runFailed);
    setWindowTitle(QStringLiteral(" Pesquisa Clientes"));
    resize(1200, 540);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(4);
    auto *header = new GradientBand(Colors::bandTop, Colors::bandBottom, this);
    auto *hl = new QHBoxLayout(header);
    hl->addWidget(MakeLabel(QStringLiteral(" Pesquisa Clientes"), 20, Qt::white, true, true), 1);
    QAction *seleciona = AddHeaderCommand(this, header, QStringLiteral("Seleciona Enter"), {});
    QAction *help = AddHeaderCommand(this, header, QStringLiteral("Help F1"), Qt::Key_F1);
    QAction *sair = AddHeaderCommand(this, header, QStringLiteral("Sair Esc"), {});
    root->addWidget(header);

    pesqEdit = new QLineEdit(this);
    pesqEdit->setMaxLength(30);
    ForceCapitals(pesqEdit);
    QFont big = pesqEdit->font();
    big.setPixelSize(22);
    big.setBold(true);
    pesqEdit->setFont(big);
    auto *pl = new QHBoxLayout;
    pl->setContentsMargins(8, 0, 8, 0);
    pl->addWidget(pesqEdit);
    root->addLayout(pl);

    // The help panel lies over the grid, in the same cell.
    auto *area = new QWidget(this);
    auto *al = new QGridLayout(area);
    al->setContentsMargins(8, 0, 8, 0);
    Grid = new QTableView(area);
    m_model = new DataSetModel(MDServidor->QryClientes, clientColumns(), this);
    const QString phone = QStringLiteral("(00) 00000-0000");
    SetUpRecordGrid(Grid, m_model, {60, 230, 160, 140, 110, 122, 122, 122, 122},
                    {QStringLiteral("0000000"),
                     {},
                     {},
                     QStringLiteral("00.000.000/0000-00"),
                     QStringLiteral("00000000000000"),
                     phone,
                     phone,
                     phone,
                     phone});
    // As wide as its columns, within the screen.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        resize(qBound(1200, RecordGridWidth(Grid) + 16,
                      qMax(1200, screen->availableGeometry().width() - 40)),
               height());
    Grid->setTabKeyNavigation(false); // Tab leaves the grid
    Grid->horizontalHeader()->setSectionsClickable(true);
    Grid->horizontalHeader()->setHighlightSections(false);
    al->addWidget(Grid, 0, 0);

    DrawHelp = new QFrame(area);
    DrawHelp->setAutoFillBackground(true);
    DrawHelp->setFrameShape(QFrame::Box);
    QPalette hp = DrawHelp->palette();
    hp.setColor(QPalette::Window, QColor(0xFF, 0xFB, 0xE8));
    DrawHelp->setPalette(hp);
    auto *hv = new QVBoxLayout(DrawHelp);
    hv->setContentsMargins(24, 16, 24, 16);
    hv->addWidget(helpLine(QStringLiteral("Pesquisa rápida"), DrawHelp, 18, true));
    for (const QString &line : {
             QStringLiteral("- Digite o NOME ou o CÓDIGO da Entidate e tecle (ENTER) para buscar"),
             QStringLiteral("- Para buscar por qualquer parte da NOME do Entidade, digite a "
                            "palavra entre (%), exemplo:  %MMM%"),
             QStringLiteral("- Para buscar pelo CNPJ ou Inscrição Estadual, digite (*) + CNPJ ou "
                            "IE,  exemplo:  *CNPJ ou *IE"),
             QStringLiteral("- Para buscar por N.o TELEFONE/CEL, digite ($) + Telefone/Cel, "
                            "exemplo:  $3325-1000"),
             QStringLiteral("- Para buscar pelo nome do CONTATO, digite (/) + Contato, exemplo:  "
                            "/NomeContato"),
             QStringLiteral("- Para buscar por E-MAIL, digite (@) + e-mail, exemplo:  "
                            "@contato@empresa.com.br"),
             QStringLiteral("- Para buscar somente Clientes =C, Contadores =T, Fornecedores =F ou "
                            "Outros =O, Digite (=)+Tipo exemplo:  =C Cliente"),
         })
        hv->addWidget(helpLine(line, DrawHelp));
    hv->addStretch();
    al->addWidget(DrawHelp, 0, 0);
    root->addWidget(area, 1);

    auto *bottom = new GradientBand(QColor(40, 40, 40), QColor(10, 10, 10), this);
    bottom->setFixedHeight(26);
    auto *bl = new QHBoxLayout(bottom);
    bl->setContentsMargins(8, 0, 8, 0);
    Info_Pesquisa = MakeLabel(QString(), 13, Qt::white, true, false, bottom);
    bl->addWidget(Info_Pesquisa);
    root->addWidget(bottom);

    // The grid opens on whatever the shared query holds (the previous result, or the row
    // the caller loaded); the help covers an empty one.
    DrawHelp->setVisible(!hasRows());

    connect(Grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { syncCurrent(); });
    connect(Grid->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &TfrmClientesPesq::OrdenaPor);
    connect(m_model, &DataSetModel::fetchFailed, this,
            [this](const QString &message) { ShowErrorBoxLater(this, message); });
    connect(seleciona, &QAction::triggered, this, [this] {
        if (hasRows()) {
            syncCurrent();
            accept();
        }
    });
    connect(help, &QAction::triggered, this, &TfrmClientesPesq::Help);
    connect(sair, &QAction::triggered, this, &QDialog::reject);
    pesqEdit->installEventFilter(this);
    Grid->installEventFilter(this);
    pesqEdit->setFocus();
}

TfrmClientesPesq::~TfrmClientesPesq()
{
    // Closed while the server still works on it: the answer would find no window.
    if (searching() || counting())
        m_runner.cancel();
}

bool TfrmClientesPesq::hasRows() const
{
    const SharedQuery &q = MDServidor->QryClientes;
    return q.isActive() && !q.isEmpty();
}

void TfrmClientesPesq::syncCurrent()
{
    const int row = Grid->currentIndex().row();
    if (row < 0)
        return;
    try {
        MDServidor->QryClientes.moveTo(row + 1);
    } catch (const std::exception &e) {
        ShowErrorBoxLater(this, QString::fromUtf8(e.what()));
    }
}

void TfrmClientesPesq::Help()
{
    DrawHelp->setVisible(!DrawHelp->isVisible());
}

void TfrmClientesPesq::Pesquisa()
{
    const ClientSearchRequest request{pesqEdit->text(), vgFiltro.Tipo,
                                      SectorCode(vgUserLogado.Setor)};
    if (ClientSearchNeedsKind(request)) {
        PiscaMSG(Info_Pesquisa, QStringLiteral(" Informe o tipo após o (=): =C Cliente, "
                                               "=T Contador, =F Fornecedor ou =O Outro "));
        return;
    }
    const std::optional<SqlStatement> statement = BuildClientSearch(request);
    if (!statement)
        return;
    StrComando = *statement;
    Executa();
}

void TfrmClientesPesq::Executa()
{
    if (StrComando.isEmpty())
        return; // no search yet: nothing to order
    if (vfOrderBy.isEmpty())
        vfOrderBy = DefaultClientOrder();
    ReConnectServ();
    // The first page is read on the search's own connection: a search for a word common
    // in names, or the first one a new server process plans, takes the server a while
    // over 200,000 clients. A longer result is then counted there too, and the grid
    // holds the whole of it, any row reached at once from the nearer end.
    const SqlStatement search = StrComando;
    const QString order = vfOrderBy;
    m_source = PageSource{
        [search, order](bool backward, const std::optional<Row> &) {
            return SqlStatement{ClientPageSql(search.sql, order, backward), search.params};
        },
        false};
    m_countRun = 0;
    m_pageRun = m_runner.run(MDServidor->SrvConnect1.params(),
                             SharedQuery::firstPageStatement(pageSize, m_source));
    Info_Pesquisa->setText(QStringLiteral(" Pesquisando... "));
}

void TfrmClientesPesq::pageCame(const PgRawResult &page)
{
    const StallWatch::Activity showing("client search: first page");
    Info_Pesquisa->clear();
    SharedQuery &q = MDServidor->QryClientes;
    try {
        q.openPagedUncounted(pageSize, m_source, page);
    } catch (const std::exception &e) {
        m_typedAhead.clear();
        ShowErrorBox(this, e);
        return;
    }
    if (!q.isCounted())
        m_countRun = m_runner.run(MDServidor->SrvConnect1.params(),
                                  {ClientCountSql(StrComando.sql), StrComando.params});
    if (hasRows()) {
        DrawHelp->hide();
        Grid->setFocus();
        Grid->setCurrentIndex(m_model->index(0, 0));
        Grid->scrollToTop();
    } else {
        DrawHelp->show();
        PiscaMSG(Info_Pesquisa, QStringLiteral(" Nenhum Registro Encontrado "));
        pesqEdit->setFocus();
    }
    replayTypedAhead();
}

void TfrmClientesPesq::runFailed(int run, const QString &message)
{
    if (run == m_pageRun) {
        m_pageRun = 0;
        Info_Pesquisa->clear();
        // Keys typed for a result that did not come are not replayed on the old one.
        m_typedAhead.clear();
        pesqEdit->setFocus();
        ShowErrorBox(this, std::runtime_error(message.toStdString()));
    } else if (run == m_countRun) {
        m_countRun = 0;
        PiscaMSG(
            Info_Pesquisa,
            QStringLiteral(" Só a primeira página: a contagem falhou (%1) ").arg(message.left(80)));
    }
}

void TfrmClientesPesq::done(int result)
{
    // Closed before the server answered: the answer would land in a window no one sees.
    if (searching() || counting())
        m_runner.cancel();
    m_pageRun = 0;
    m_countRun = 0;
    m_typedAhead.clear();
    QDialog::done(result);
}

void TfrmClientesPesq::replayTypedAhead()
{
    // In the order typed, to whichever part of the window has the focus now; a key that
    // starts another search leaves the rest for that one's result, one that closes the
    // window drops them.
    while (!m_typedAhead.empty() && !searching() && isVisible()) {
        const std::unique_ptr<QEvent> e = std::move(m_typedAhead.front());
        m_typedAhead.erase(m_typedAhead.begin());
        QWidget *target = focusWidget() ? focusWidget() : pesqEdit;
        QCoreApplication::sendEvent(target, e.get());
    }
    if (!isVisible())
        m_typedAhead.clear();
}

void TfrmClientesPesq::OrdenaPor(int section)
{
    // Before the first search of the run there is nothing to order.
    if (StrComando.isEmpty() || section < 0 || section >= m_model->columns().size())
        return;
    vfOrderBy = NextClientOrder(vfOrderBy, m_model->columns().at(section).field);
    Executa();
}

bool TfrmClientesPesq::eventFilter(QObject *watched, QEvent *event)
{
    if (searching() && (watched == pesqEdit || watched == Grid) &&
        (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Esc leaves as ever (the search is given up with the window); the search box
        // still takes text. Keys that act on a result wait for it and act then, as
        // typed (the name, Enter, Enter again to pick the first row); beyond a screenful
        // of them, the rest are dropped.
        static const QSet<int> onResult{
            Qt::Key_Return,   Qt::Key_Enter, Qt::Key_Up,  Qt::Key_Down, Qt::Key_PageUp,
            Qt::Key_PageDown, Qt::Key_Home,  Qt::Key_End, Qt::Key_Tab,  Qt::Key_Backtab};
        if (key != Qt::Key_Escape && (watched == Grid || onResult.contains(key))) {
            constexpr std::size_t typedAheadMax = 256;
            if (m_typedAhead.size() < typedAheadMax)
                m_typedAhead.push_back(
                    std::unique_ptr<QEvent>(static_cast<QKeyEvent *>(event)->clone()));
            return true;
        }
    }
    if (watched == pesqEdit && event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        Info_Pesquisa->clear();
        switch (k->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (!Trim(pesqEdit->text()).isEmpty())
                Pesquisa();
            return true;
        case Qt::Key_Down:
        case Qt::Key_PageDown:
            if (hasRows()) {
                Grid->setFocus();
                if (!Grid->currentIndex().isValid())
                    Grid->setCurrentIndex(m_model->index(0, 0));
            }
            return true;
        case Qt::Key_Escape:
            reject();
            return true;
        default:
            break;
        }
    } else if (watched == Grid) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                if (hasRows()) {
                    syncCurrent();
                    accept();
                }
                return true;
            }
            if (key == Qt::Key_Escape) {
                reject();
                return true;
            }
            if (key == Qt::Key_Up && Grid->currentIndex().row() <= 0) {
                pesqEdit->setFocus(); // back to the search from the first row
                return true;
            }
        } else if ((event->type() == QEvent::KeyRelease || event->type() == QEvent::FocusIn) &&
                   hasRows()) {
            syncCurrent();
            pesqEdit->setText(MDServidor->QryClientes.text(QStringLiteral("CLI_FANTASIA")));
        }
    }
    return QDialog::eventFilter(watched, event);
}
