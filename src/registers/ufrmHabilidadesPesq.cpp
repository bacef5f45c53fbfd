/*
 * Finds users for the caller to pick from and leaves the choice in the shared query
 * MDServidor->QryHabilidades. Pesquisa closes that query and opens it again with a statement
 * chosen from the typed text, and the grid shows its rows through m_model. The dialog code says
 * only whether a user was picked; which one is told by the query's current record, so syncCurrent
 * has to keep it on the grid's current row. eventFilter handles the keys of both the search box
 * and the grid, and decides between searching, entering the grid, accepting and rejecting.
 */
#include "ufrmHabilidadesPesq.h"
#include "widgets/uFuncWindows.h"

#include "DataSetModel.h"
#include "data/uDBFunc.h"
#include "data/uMDServidor.h"
#include "foundation/uFunc.h"
#include "widgets/uWidgets.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QVBoxLayout>

TfrmHabilidadesPesq::TfrmHabilidadesPesq(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral(" Pesquisa Habilidades"));
    resize(820, 420);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(4);
    auto *header = new GradientBand(Colors::bandTop, Colors::bandBottom, this);
    auto *hl = new QHBoxLayout(header);
    hl->addWidget(MakeLabel(QStringLiteral(" Pesquisa Habilidades"), 20, Qt::white, true, true), 1);
    QAction *seleciona = AddHeaderCommand(this, header, QStringLiteral("Seleciona Enter"), {});
    QAction *sair = AddHeaderCommand(this, header, QStringLiteral("Sair Esc"), {});
    root->addWidget(header);

    pesqEdit = new QLineEdit(this);
    pesqEdit->setMaxLength(30);
    ForceCapitals(pesqEdit);
    pesqEdit->setPlaceholderText(QStringLiteral("Código, telefone ou nome"));
    auto *pl = new QHBoxLayout;
    pl->setContentsMargins(8, 0, 8, 0);
    pl->addWidget(pesqEdit);
    root->addLayout(pl);

    Grid = new QTableView(this);
    m_model = new DataSetModel(MDServidor->QryHabilidades,
                               {{QStringLiteral("Cód"), QStringLiteral("hab_id")},
                                {QStringLiteral("Nome"), QStringLiteral("hab_nome"), true},
                                {QStringLiteral("Login"), QStringLiteral("hab_login")},
                                {QStringLiteral("Rm"), QStringLiteral("hab_ramal")},
                                {QStringLiteral("Setor"), QStringLiteral("hab_setor")},
                                {QStringLiteral("Status"), QStringLiteral("hab_st")},
                                {QStringLiteral("Tel Res."), QStringLiteral("hab_tel")},
                                {QStringLiteral("Cel. TIM"), QStringLiteral("hab_celtim")},
                                {QStringLiteral("Cel Claro"), QStringLiteral("hab_celclaro")},
                                {QStringLiteral("Cel Vivo"), QStringLiteral("hab_celvivo")},
                                {QStringLiteral("Cel Oi"), QStringLiteral("hab_celoi")}},
                               this);
    const QString phone = QStringLiteral("(00) 00000-0000");
    // These texts go by position with the model's columns above, 11 for 11, an empty one holding
    // the place of its column. A column added, moved or removed there needs the same change here.
    SetUpRecordGrid(Grid, m_model, {},
                    {QStringLiteral("0000000"),
                     {},
                     QStringLiteral("ALESSANDRA.LIMA"),
                     {},
                     QStringLiteral(" 5 - Desenvolvimento"),
                     {},
                     phone,
                     phone,
                     phone,
                     phone,
                     phone});
    auto *gl = new QHBoxLayout;
    gl->setContentsMargins(8, 0, 8, 0);
    gl->addWidget(Grid);
    root->addLayout(gl, 1);

    Info_Pesquisa = MakeLabel(QString(), 13, QColor(180, 0, 0), true, false, this);
    Info_Pesquisa->setContentsMargins(8, 0, 8, 6);
    root->addWidget(Info_Pesquisa);

    // The selection model exists only once the view has its model, so this connection has to come
    // after SetUpRecordGrid. Setting another model later would leave it on the old selection.
    connect(Grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { syncCurrent(); });
    // Does nothing while there is no row to pick. syncCurrent is not needed here, as the
    // connection above has already moved the query with the grid's row.
    connect(seleciona, &QAction::triggered, this, [this] {
        if (MDServidor->QryHabilidades.isActive() && !MDServidor->QryHabilidades.isEmpty())
            accept();
    });
    connect(sair, &QAction::triggered, this, &QDialog::reject);
    // The filter sees the keys before the box and the table do, which lets Enter and Esc have
    // their own meaning in each.
    pesqEdit->installEventFilter(this);
    Grid->installEventFilter(this);
    pesqEdit->setFocus();
}

// Moves the shared query to the grid's current row. The query counts from 1 and the grid from 0,
// so row 0 is record 1; with no current row (-1) the query stays where it is.
void TfrmHabilidadesPesq::syncCurrent()
{
    const int row = Grid->currentIndex().row();
    if (row >= 0)
        MDServidor->QryHabilidades.moveTo(row + 1);
}

// Runs one of three searches. "123" looks for the user with that number, "99123" for that run of
// digits inside one of the five phones, and text that is not a number for a piece of the name. A
// server error is shown and leaves the dialog open for another try.
void TfrmHabilidadesPesq::Pesquisa()
{
    SharedQuery &q = MDServidor->QryHabilidades;
    ReConnectServ();
    q.close();
    const QString typed = pesqEdit->text();
    const QString t = Trim(typed);
    int number = 0;
    try {
        // The length is taken from the text as typed, spaces included: "123" is a user number, but
        // " 123" has four characters and goes to the phone search.
        if (IsInteger(t) && TryStrToInt(t, number) && typed.size() < 4) {
            q.setSql(QStringLiteral("SELECT * FROM HABILIDADES WHERE HAB_ID = $1"),
                     {QString::number(number)});
        } else if (IsInteger(t)) {
            q.setSql(
                QStringLiteral("SELECT * FROM HABILIDADES WHERE HAB_TEL LIKE $1 OR  HAB_CELTIM "
                               "LIKE $1 OR  HAB_CELVIVO LIKE $1 OR  HAB_CELCLARO LIKE $1 OR  "
                               "HAB_CELOI LIKE $1"),
                {u'%' + t + u'%'});
        } else {
            // LIKE tells capitals from small letters, so this relies on the box turning what is
            // typed into capitals.
            q.setSql(QStringLiteral("SELECT * FROM HABILIDADES WHERE HAB_NOME LIKE $1"),
                     {u'%' + t + u'%'});
        }
        q.open();
    } catch (const std::exception &e) {
        ShowErrorBox(this, e);
        return;
    }
    if (!q.isEmpty()) {
        Grid->resizeColumnsToContents();
        // Taking the focus can raise FocusIn, on which eventFilter puts the current user's name in
        // the box over the typed text. Making row 0 current then moves the query to record 1
        // through syncCurrent.
        Grid->setFocus();
        Grid->setCurrentIndex(m_model->index(0, 0));
    } else {
        Info_Pesquisa->setText(QStringLiteral(" Nenhum Registro Encontrado "));
        pesqEdit->setFocus();
    }
}

bool TfrmHabilidadesPesq::eventFilter(QObject *watched, QEvent *event)
{
    SharedQuery &q = MDServidor->QryHabilidades;
    const bool hasRows = q.isActive() && !q.isEmpty();
    if (watched == pesqEdit && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Cleared before the key is acted on, so that the "not found" message Pesquisa may set
        // below survives the Enter that caused it and goes away at the next key.
        Info_Pesquisa->clear();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Pesquisa();
            return true;
        }
        // Goes down into the grid only when there are rows, and keeps a row that was already
        // current.
        if ((key == Qt::Key_Down || key == Qt::Key_PageDown) && hasRows) {
            Grid->setFocus();
            if (!Grid->currentIndex().isValid())
                Grid->setCurrentIndex(m_model->index(0, 0));
            return true;
        }
        if (key == Qt::Key_Escape) {
            reject();
            return true;
        }
    } else if (watched == Grid) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if ((key == Qt::Key_Return || key == Qt::Key_Enter) && hasRows) {
                // Before accept, so that the query surely stands on the highlighted row when the
                // dialog closes.
                syncCurrent();
                accept();
                return true;
            }
            if (key == Qt::Key_Escape) {
                reject();
                return true;
            }
        } else if ((event->type() == QEvent::KeyRelease || event->type() == QEvent::FocusIn) &&
                   hasRows) {
            // Done on the key's release, not its press, because by then the table has moved its
            // current row. The query moves first, as the name put in the box is read from its
            // current record.
            syncCurrent();
            pesqEdit->setText(q.text(QStringLiteral("HAB_NOME")));
        }
    }
    return QDialog::eventFilter(watched, event);
}
