/*
 * Shows the changes of one record as lines of text in columns. The constructor builds the window
 * and starts a background query, whose answer comes back through the event loop to fetched or, on
 * an error, to failedToFetch. Both write to the same two places, the text in Timeline and the
 * short message in the footer, replacing what the constructor put there to say that the search is
 * under way.
 */
#include "ufrmHistorico.h"

#include "data/BackgroundQuery.h"
#include "data/uMDServidor.h"
#include "widgets/uWidgets.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

TfrmHistorico::TfrmHistorico(const QString &table, int key, const QString &recordTitle,
                             QWidget *parent)
    : QDialog(parent)
    , m_table(table)
{
    setWindowTitle(QStringLiteral("Zimbeta [ Histórico ]"));
    setModal(true);
    resize(1200, 600);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto *header = new GradientBand(Colors::bandTop, Colors::bandBottom, this);
    auto *hl = new QHBoxLayout(header);
    hl->addWidget(MakeLabel(QStringLiteral("  Histórico"), 24, Qt::white, true, true, header), 1);
    QAction *close = AddHeaderCommand(this, header, QStringLiteral("Sair Esc"), {});
    connect(close, &QAction::triggered, this, &QDialog::reject);
    root->addWidget(header);

    Info_Reg = MakeLabel(u' ' + recordTitle, 13, QColor(0, 39, 174), true, false, this);
    Info_Reg->setContentsMargins(8, 4, 8, 4);
    root->addWidget(Info_Reg);

    Timeline = new QPlainTextEdit(this);
    Timeline->setReadOnly(true);
    Timeline->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The columns line up only in a font whose letters are all of one width.
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Raises a small system font to 10 points and keeps a larger one: 8 becomes 10, 12 stays 12. A
    // font sized in pixels reports -1 and also gets 10.
    fixed.setPointSize(qMax(fixed.pointSize(), 10));
    Timeline->setFont(fixed);
    Timeline->setPlainText(QStringLiteral("\u2026"));
    auto *body = new QWidget(this);
    auto *bl = new QVBoxLayout(body);
    bl->setContentsMargins(10, 4, 10, 8);
    bl->addWidget(Timeline);
    root->addWidget(body, 1);

    auto *footer = new GradientBand(QColor(40, 40, 40), QColor(10, 10, 10), this);
    footer->setFixedHeight(26);
    auto *fl = new QHBoxLayout(footer);
    fl->setContentsMargins(6, 0, 6, 0);
    Info_Mensagem = MakeLabel(QStringLiteral("Buscando as alterações\u2026"), 12, Qt::white, true,
                              true, footer);
    fl->addWidget(Info_Mensagem);
    root->addWidget(footer);

    m_query = new BackgroundQuery(this);
    // Both outcomes are connected before the query is started, and the widgets they write to
    // already exist by then.
    connect(m_query, &BackgroundQuery::finished, this,
            [this](int, const PgResult &result) { fetched(result); });
    connect(m_query, &BackgroundQuery::failed, this,
            [this](int, const QString &message, const QString &sqlState) {
                failedToFetch(message, sqlState);
            });
    HistoryFilter filter;
    filter.table = table;
    filter.key = key;
    // One more than is shown tells whether there are older ones.
    m_query->run(MDServidor->SrvConnect1.params(), HistoryStatement(filter, shownChanges + 1));
    Timeline->setFocus();
}

TfrmHistorico::~TfrmHistorico() = default;

// The window lives on the stack for as long as exec runs; exec's own event loop is what delivers
// the query's answer while the caller waits.
void TfrmHistorico::Mostra(QWidget *parent, const QString &table, int key,
                           const QString &recordTitle)
{
    TfrmHistorico window(table, key, recordTitle, parent);
    window.exec();
}

bool TfrmHistorico::loading() const
{
    return m_query->pending();
}

void TfrmHistorico::fetched(const PgResult &result)
{
    QList<HistoryEntry> entries = HistoryEntriesFrom(result);
    // The statement asked for 501, so 501 entries mean that older ones exist and the last is cut
    // off; exactly 500 mean that this is the whole history.
    const bool older = entries.size() > shownChanges;
    if (older)
        entries.resize(shownChanges);
    // A record without changes is a normal answer with its own text, apart from the errors in
    // failedToFetch.
    if (entries.isEmpty()) {
        Timeline->setPlainText(QStringLiteral("Nenhuma alteração registrada para este registro."));
        Info_Mensagem->setText(QStringLiteral("Nenhuma alteração registrada."));
        return;
    }
    QStringList lines = HistoryTextLines(entries, false);
    if (older)
        lines << QString()
              << QStringLiteral("\u2026 Há alterações mais antigas que estas %1; a lista completa "
                                "sai no comando zimbeta history.")
                     .arg(shownChanges);
    Timeline->setPlainText(lines.join(u'\n'));
    // Counts what is shown, after the cut: with older changes left out it says 500, and the note
    // at the end of the text tells of the rest.
    Info_Mensagem->setText(
        entries.size() == 1
            ? QStringLiteral("1 alteração, a mais recente primeiro.")
            : QStringLiteral("%1 alterações, as mais recentes primeiro.").arg(entries.size()));
}

void TfrmHistorico::failedToFetch(const QString &message, const QString &sqlState)
{
    // This state means that the database keeps no history, so the user gets an explanation in
    // place of the server's raw error.
    if (sqlState == HistoryMissingState) {
        Timeline->setPlainText(HistoryMissingText());
        Info_Mensagem->setText(QStringLiteral("Sem histórico neste banco de dados."));
        return;
    }
    // The server's message may end in a line break, which trimmed() drops.
    Timeline->setPlainText(QStringLiteral("O histórico não pôde ser lido:\n") + message.trimmed());
    Info_Mensagem->setText(QStringLiteral("Erro ao ler o histórico."));
}
