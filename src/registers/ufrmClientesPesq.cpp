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
{
    const StallWatch::Activity opening("client search: opening");
    m_count = new BackgroundQuery(this);
    connect(m_count, &BackgroundQuery::finished, this, [](int, const PgResult &counted) {
        SharedQuery &q = MDServidor->QryClientes;
        if (q.isActive() && q.isPaged())
            q.setTotal(counted.rows.isEmpty()
                           ? 0
                           : counted.rows.value(0, 0).value_or(QStringLiteral("0")).toInt());
    });
    connect(m_count, &BackgroundQuery::failed, this, [this](int, const QString &message) {
        PiscaMSG(
            Info_Pesquisa,
            QStringLiteral(" Só a primeira página: a contagem falhou (%1) ").arg(message.left(80)));
    });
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

bool TfrmClientesPesq::counting() const
{
    return m_count->pending();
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
    const StallWatch::Activity running("client search: search");
    if (StrComando.isEmpty())
        return; // no search yet: nothing to order
    if (vfOrderBy.isEmpty())
        vfOrderBy = DefaultClientOrder();
    SharedQuery &q = MDServidor->QryClientes;
    ReConnectServ();
    m_count->cancel();
    try {
        // The first page now; a longer result is counted apart from the window (a word
        // common in names takes the server a while over 200,000 clients), and then the
        // grid holds the whole of it, any row reached at once from the nearer end.
        const SqlStatement search = StrComando;
        const QString order = vfOrderBy;
        q.openPagedUncounted(
            pageSize,
            PageSource{
                [search, order](bool backward, const std::optional<Row> &) {
                    return SqlStatement{ClientPageSql(search.sql, order, backward), search.params};
                },
                false});
        if (!q.isCounted())
            m_count->run(q.connection().params(),
                         {ClientCountSql(StrComando.sql), StrComando.params});
    } catch (const std::exception &e) {
        ShowErrorBox(this, e);
        return;
    }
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
