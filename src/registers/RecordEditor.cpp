#include "RecordEditor.h"

#include "FieldBinder.h"
#include "HistoryTimeline.h"
#include "data/SharedQuery.h"
#include "data/uDBFunc.h"
#include "data/uMDServidor.h"
#include "foundation/RtfCodec.h"
#include "foundation/SiteSettings.h"
#include "foundation/uConfigIni.h"
#include "foundation/uFunc.h"
#include "foundation/uSounds.h"
#include "ufrmHistorico.h"
#include "widgets/uFuncWindows.h"
#include "widgets/uThreads.h"
#include "widgets/uWidgets.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString abandonText = QStringLiteral("Tem Ceteza que deseja abandonar o regitro atual?\n"
                                           "Informações náo salvas serão perdidas!");

QString number3(int n)
{
    return QString::asprintf("%.3d", n);
}

// The outcome of a save is not known: saying so, and that saving again is safe.
const QString unconfirmedText = QStringLiteral("Gravação não confirmada: grave de novo (F10) com "
                                               "a conexão de volta; o registro não será "
                                               "duplicado.");

// A value as a question about it shows it: the code list entry of a code, the text of
// formatted notes, on one line and not too long to read.
QString valueForQuestion(const QString &column, const Value &value)
{
    const QString text = PlainTextExcerpt(Trim(DataSet::displayText(column, value)), 60);
    if (text.isEmpty())
        return QStringLiteral("(vazio)");
    return text;
}

// Saves that find their columns changed back and forth under them give up after this many
// tries, rather than go round for ever.
constexpr int saveTries = 5;

} // namespace

TRecordEditor::TRecordEditor(EditorSettings settings, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_settings(std::move(settings))
{
    setWindowTitle(m_settings.windowTitle);
    setAutoFillBackground(true);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto *header = new GradientBand(Colors::bandTop, Colors::bandBottom, this);
    m_header = header;
    auto *hl = new QHBoxLayout(header);
    lblTitle = MakeLabel(m_settings.title, 24, Qt::white, true, true, header);
    lblTitle->installEventFilter(this); // dragging the title moves the window
    hl->addWidget(lblTitle, 1);
    acNovo = AddHeaderCommand(this, header, QStringLiteral("Novo F2"), {});
    acPesquisa = AddHeaderCommand(this, header, QStringLiteral("Pesq F3"), {});
    acDel = AddHeaderCommand(this, header, QStringLiteral("Del F4"), {});
    acGrava = AddHeaderCommand(this, header, QStringLiteral("Grava F10"), {});
    acSair = AddHeaderCommand(this, header, m_settings.exitCaption, {});
    acRecupera = new QAction(QStringLiteral("acRecupera"), this);
    acProximoReg = new QAction(QStringLiteral("acProximoReg"), this);
    acVoltaReg = new QAction(QStringLiteral("acVoltaReg"), this);
    root->addWidget(header);

    Info_Reg = MakeLabel(StripNew(), 13, QColor(0, 39, 174), true, false, this);
    Info_Reg->setContentsMargins(8, 4, 8, 4);
    root->addWidget(Info_Reg);

    auto *fields = new QWidget(this);
    m_fields = new QVBoxLayout(fields);
    m_fields->setContentsMargins(10, 4, 10, 8);
    root->addWidget(fields, 1);

    auto *footer = new GradientBand(QColor(40, 40, 40), QColor(10, 10, 10), this);
    footer->setFixedHeight(26);
    auto *fl = new QHBoxLayout(footer);
    fl->setContentsMargins(6, 0, 6, 0);
    Info_Mensagem = MakeLabel(SiteSettings::current().banner(), 12, Qt::white, true, true, footer);
    fl->addWidget(Info_Mensagem);
    root->addWidget(footer);

    m_binder = new FieldBinder(cdsCadastro, this);
    // Text that cannot be its column's type is refused where it was typed: the error is
    // shown and the focus goes back, once the move that left the field is over.
    connect(m_binder, &FieldBinder::unreadable, this, [this](QLineEdit *edit, const QString &why) {
        QPointer<QLineEdit> field(edit);
        QTimer::singleShot(0, this, [this, field, why] {
            if (!field || m_releasing)
                return;
            ShowErrorBox(this, DbError(QStringLiteral("22007"), why));
            field->setFocus();
            field->selectAll();
        });
    });
    m_focus = new FocusColors(this);
    new KeyPreview(this, [this](QKeyEvent *e) { return keyPreview(e); });

    connect(acNovo, &QAction::triggered, this, &TRecordEditor::Novo);
    connect(acPesquisa, &QAction::triggered, this, [this] { search(); });
    connect(acDel, &QAction::triggered, this, &TRecordEditor::Del);
    connect(acRecupera, &QAction::triggered, this, &TRecordEditor::Recupera);
    connect(acGrava, &QAction::triggered, this, &TRecordEditor::Grava);
    connect(acSair, &QAction::triggered, this, &TRecordEditor::Sair);
    connect(acProximoReg, &QAction::triggered, this, &TRecordEditor::Proximo);
    connect(acVoltaReg, &QAction::triggered, this, &TRecordEditor::Anterior);
    if (!m_settings.historyTable.isEmpty()) {
        acHistorico = addCommand(QStringLiteral("Histórico F7"), historyKey);
        connect(acHistorico, &QAction::triggered, this, &TRecordEditor::Historico);
    }
}

TRecordEditor::~TRecordEditor()
{
    // The fields lose the focus while the window deletes them, after the working copy,
    // a member, is gone: the binder must not see that.
    delete m_binder;
    m_binder = nullptr;
}

QString TRecordEditor::StripNew()
{
    return QStringLiteral(" Dados do Registro:");
}

QString TRecordEditor::StripRecord(int number)
{
    return QStringLiteral(" Dados do Registro: ") + number3(number);
}

QString TRecordEditor::StripLastSaved(int number)
{
    return QStringLiteral(" [ Ultimo registro alterado: ") + number3(number) +
           QStringLiteral(" F5 recupera o registro ]");
}

QAction *TRecordEditor::addCommand(const QString &caption, const QKeySequence &key)
{
    QAction *action = AddHeaderCommand(this, m_header, caption, key);
    // The exit command stays last.
    for (auto *button : m_header->findChildren<QToolButton *>())
        if (button->defaultAction() == acSair) {
            m_header->layout()->removeWidget(button);
            m_header->layout()->addWidget(button);
        }
    return action;
}

void TRecordEditor::refreshStrip()
{
    int last = 0;
    const QString saved =
        m_settings.lastSaved ? vgMaquina.Usuario.*(m_settings.lastSaved) : QString();
    if (!Trim(saved).isEmpty() && TryStrToInt(Trim(saved), last))
        Info_Reg->setText(StripLastSaved(last));
    else
        Info_Reg->setText(StripNew());
}

void TRecordEditor::Historico()
{
    if (m_settings.historyTable.isEmpty())
        return;
    int key = 0;
    const QString text =
        cdsCadastro.isActive() ? Trim(cdsCadastro.text(m_settings.keyColumn)) : QString();
    if (!TryStrToInt(text, key) || key <= 0) {
        flash(QStringLiteral("Registro ainda não gravado: não há histórico."));
        return;
    }
    // The record's number, then what names it in a question ("Agendamentos: ACME / ...").
    QString title = HistoryRecordName(m_settings.historyTable, key);
    const QString summary = unsavedSummary();
    if (const qsizetype colon = summary.indexOf(QStringLiteral(": ")); colon >= 0)
        title += summary.mid(colon);
    TfrmHistorico::Mostra(this, m_settings.historyTable, key, title);
}

void TRecordEditor::flash(const QString &message)
{
    PiscaMSG(Info_Mensagem, message);
}

void TRecordEditor::setCaption(const QString &column, const QString &caption)
{
    m_captions.insert(column.toLower(), Trim(caption));
}

QString TRecordEditor::columnCaption(const QString &column) const
{
    if (const auto it = m_captions.constFind(column.toLower()); it != m_captions.cend())
        return *it;
    const QString bound = m_binder ? Trim(m_binder->captionOf(column)) : QString();
    return bound.isEmpty() ? column.toLower() : bound;
}

bool TRecordEditor::fail(const QString &message, QWidget *focus)
{
    flash(message);
    if (focus)
        focus->setFocus();
    ErroPrograma();
    return false;
}

void TRecordEditor::repaintFocus()
{
    m_focus->repaint();
}

Row TRecordEditor::currentValues() const
{
    Row values;
    for (int f = 0; f < cdsCadastro.fields().size(); ++f)
        values << cdsCadastro.value(f);
    return values;
}

bool TRecordEditor::hasUnsavedChanges() const
{
    // Compared with the record as it came: an editor fills some columns of a new record
    // itself, which is no change of the user's.
    const bool editing = cdsCadastro.state() == MemTable::State::Insert ||
                         cdsCadastro.state() == MemTable::State::Edit;
    return cdsCadastro.isActive() && editing && cdsCadastro.isModified() &&
           currentValues() != m_clean;
}

QString TRecordEditor::unsavedSummary() const
{
    QStringList values;
    for (const QString &c : m_settings.abandonColumns)
        if (!Trim(cdsCadastro.text(c)).isEmpty())
            values << Trim(cdsCadastro.text(c));
    const QString title = Trim(m_settings.title);
    return values.isEmpty() ? title
                            : title + QStringLiteral(": ") + values.join(QStringLiteral(" / "));
}

bool TRecordEditor::abandonFieldsFilled() const
{
    for (const QString &c : m_settings.abandonColumns)
        if (Trim(cdsCadastro.text(c)).isEmpty())
            return false;
    return !m_settings.abandonColumns.isEmpty();
}

void TRecordEditor::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    repaintFocus();
    if (m_settings.startNew && *m_settings.startNew) {
        *m_settings.startNew = false;
        Novo();
    }
}

void TRecordEditor::Novo()
{
    const bool editing = cdsCadastro.state() == MemTable::State::Insert ||
                         cdsCadastro.state() == MemTable::State::Edit;
    if (m_settings.newAsks && cdsCadastro.isActive() && abandonFieldsFilled() && editing &&
        !ConfirmaCancelaAlerta(abandonText))
        return;
    try {
        if (m_settings.rebuildCopyOnNew || cdsCadastro.fields().isEmpty()) {
            SharedQuery &browse = m_settings.browse();
            if (!browse.isActive())
                browse.openDefault();
            ClonarDataSet(browse, cdsCadastro);
        }
    } catch (const std::exception &e) {
        ShowErrorBox(this, e);
        return;
    }
    m_reservedKey.clear();
    m_readServer.clear();
    cdsCadastro.open();
    cdsCadastro.emptyDataSet();
    cdsCadastro.append();
    LimpaLabels();
    afterNew();
    m_clean = currentValues();
    refreshStrip();
    if (m_firstField)
        m_firstField->setFocus();
    repaintFocus();
}

void TRecordEditor::Ler()
{
    SharedQuery &browse = m_settings.browse();
    if (cdsCadastro.fields().isEmpty())
        ClonarDataSet(browse, cdsCadastro);
    m_reservedKey.clear();
    cdsCadastro.open();
    cdsCadastro.emptyDataSet();
    TransfereDadosReg(browse, cdsCadastro);
    // What the server sent, kept apart: a save writes only where the row still holds it.
    m_readServer.clear();
    if (const std::optional<Row> sent = browse.serverRow(browse.recNo() - 1)) {
        for (const FieldDef &f : cdsCadastro.fields()) {
            const int at = browse.fieldIndex(f.name);
            m_readServer << (at >= 0 && at < sent->size() ? sent->at(at) : Value());
        }
    }
    cdsCadastro.edit();
    afterRead();
    // The record as a save of it untouched would send it (the editor's last touches
    // included), so that only what the user then changes counts as changed.
    lastTouches();
    if (cdsCadastro.isModified()) {
        cdsCadastro.post();
        cdsCadastro.edit();
    }
    m_clean = currentValues();
}

SqlStatement TRecordEditor::saveStatement()
{
    if (!Trim(cdsCadastro.text(m_settings.keyColumn)).isEmpty())
        return CopyAsUpOrIns(cdsCadastro, m_settings.table, m_settings.keyColumn,
                             RowAsRead{m_readServer, m_clean});
    // A new record takes its number before it is sent, and keeps it until it is known to
    // be saved: a save repeated after a lost answer then writes that same row again
    // instead of adding a second one.
    if (m_reservedKey.isEmpty())
        m_reservedKey = ReserveKey(m_settings.table, m_settings.keyColumn);
    return CopyAsUpsert(cdsCadastro, m_settings.table, m_settings.keyColumn, m_reservedKey);
}

QString TRecordEditor::conflictQuestion(const SaveConflict &conflict) const
{
    QString text = QStringLiteral("Este registro foi alterado em outra estação: ");
    for (const SaveConflict::Column &c : conflict.columns) {
        const QString name = cdsCadastro.fields().at(c.field).name;
        text += u'\n' + columnCaption(name) + QStringLiteral(": ");
        if (m_hidden.contains(name.toLower()))
            text += QStringLiteral("(não mostrado)");
        else
            text += valueForQuestion(name, c.theirs) + QStringLiteral("  (nesta janela: ") +
                    valueForQuestion(name, cdsCadastro.value(c.field)) + u')';
    }
    return text + QStringLiteral("\n\nGravar por cima com o que está nesta janela?");
}

void TRecordEditor::keepEditing()
{
    cdsCadastro.edit();
    // Setting a value marks the record changed, which the question on leaving looks at.
    const int key = cdsCadastro.fieldIndex(m_settings.keyColumn);
    if (key >= 0)
        cdsCadastro.setValue(key, cdsCadastro.value(key));
}

std::optional<QString> TRecordEditor::sendSave()
{
    for (int tries = 1;; ++tries) {
        const QString saved = ExecScriptSRV(saveStatement());
        // A new record, or one whose row was still as read (or already as saved).
        if (!saved.isEmpty() || Trim(cdsCadastro.text(m_settings.keyColumn)).isEmpty())
            return saved;
        const SaveConflict found = ChangedElsewhere(
            cdsCadastro, m_settings.table, m_settings.keyColumn, RowAsRead{m_readServer, m_clean});
        if (found.gone) {
            keepEditing();
            QMessageBox::warning(this, QStringLiteral("Zimbeta"),
                                 QStringLiteral("Este registro foi excluído em outra estação: "
                                                "nada foi gravado."));
            return std::nullopt;
        }
        if (!found.columns.isEmpty()) {
            if (!ConfirmaCancelaAlerta(conflictQuestion(found))) {
                keepEditing();
                return std::nullopt;
            }
            // Overwriting what was shown, and only that: a further change made meanwhile
            // asks again.
            while (m_readServer.size() < cdsCadastro.fields().size())
                m_readServer << Value();
            for (const SaveConflict::Column &c : found.columns)
                m_readServer[c.field] = c.theirsAsSent;
        } else if (tries >= saveTries) {
            // Changed and changed back between the save and the look: try no more.
            keepEditing();
            throw DbError(QStringLiteral("40001"),
                          QStringLiteral("O registro está sendo alterado em outra estação: "
                                         "nada foi gravado. Grave de novo (F10) em instantes."));
        }
    }
}

std::optional<QString> TRecordEditor::resolveLostSave(const DbError &lost)
{
    // The statement went out and the answer did not come back: the server may or may
    // not have saved it. Saving again is safe (see saveStatement), so do it once the
    // connection is back, and say so meanwhile.
    Info_Mensagem->setText(QStringLiteral("Conexão perdida ao gravar; verificando a gravação..."));
    Info_Mensagem->repaint();
    PgConnection &c = MDServidor->SrvConnect1;
    try {
        c.open();
    } catch (const std::exception &) {
        TestaLink(lost.message());
    }
    if (!c.isOpen()) {
        flash(unconfirmedText);
        return std::nullopt;
    }
    try {
        const std::optional<QString> saved = sendSave();
        if (saved)
            flash(QStringLiteral("Conexão restabelecida: registro gravado."));
        return saved;
    } catch (const DbError &again) {
        if (again.connectionLost())
            flash(unconfirmedText);
        else
            ShowErrorBox(this, again);
    } catch (const std::exception &e) {
        ShowErrorBox(this, e);
    }
    return std::nullopt;
}

void TRecordEditor::Grava()
{
    prepareSave();
    if (m_settings.saveSkipsUnchanged && cdsCadastro.state() == MemTable::State::Edit &&
        !cdsCadastro.isModified()) {
        if (m_firstField)
            m_firstField->setFocus();
        return;
    }
    if (!validate())
        return;
    lastTouches();
    cdsCadastro.post();
    ConnectServ();
    if (!MDServidor->SrvConnect1.isOpen())
        return; // nothing was sent: the record stays in the window for another try
    QString saved;
    try {
        const std::optional<QString> sent = sendSave();
        if (!sent)
            return; // the window said why; the record stays as the user left it
        saved = *sent;
    } catch (const DbError &e) {
        // The row stays in the working copy; Save can be repeated.
        if (e.sqlState() == u"55P03") {
            // Another session holds the row (an open transaction): the save did not wait.
            keepEditing();
            QMessageBox::warning(this, QStringLiteral("Zimbeta"),
                                 QStringLiteral("Este registro está sendo alterado em outra "
                                                "estação neste momento: nada foi gravado. "
                                                "Grave de novo (F10) em instantes."));
            return;
        }
        if (e.cancelled()) {
            // Given up while the server did not answer: it may still have saved, and a
            // new F10 writes the same row again, never a second one.
            ShowErrorBox(this, e);
            flash(unconfirmedText);
            return;
        }
        if (!e.connectionLost()) {
            ShowErrorBox(this, e);
            return;
        }
        const auto resolved = resolveLostSave(e);
        if (!resolved)
            return;
        saved = *resolved;
    } catch (const std::exception &e) {
        ShowErrorBox(this, e);
        return;
    }
    m_reservedKey.clear();
    int number = 0;
    if (IsInteger(saved) && TryStrToInt(saved, number) && m_settings.lastSaved) {
        vgMaquina.Usuario.*(m_settings.lastSaved) = Trim(saved);
        try {
            GravDadosINI();
        } catch (const std::exception &e) {
            ShowErrorBox(this, e);
        }
        Info_Reg->setText(StripLastSaved(number));
    }
    cdsCadastro.emptyDataSet();
    if (m_settings.saveClosesConnection)
        CommitServ();
    LimpaLabels();
    Novo();
}

void TRecordEditor::Recupera()
{
    const QString caption = Info_Reg->text();
    const qsizetype colon = caption.indexOf(u':');
    if (colon < 0)
        return;
    QString digits = caption.mid(colon + 2);
    const qsizetype space = digits.indexOf(u' ');
    if (space >= 0)
        digits = digits.left(space);
    int number = 0;
    if (!IsInteger(digits) || !TryStrToInt(digits, number))
        return;
    SharedQuery &browse = m_settings.browse();
    try {
        browse.setSql(QStringLiteral("SELECT * FROM ") + m_settings.table +
                          QStringLiteral(" WHERE ") + m_settings.keyColumn + QStringLiteral("= $1"),
                      {QString::number(number)});
        browse.open();
    } catch (const std::exception &e) {
        ShowErrorBox(this, e);
        return;
    }
    if (!browse.isEmpty())
        Ler();
}

void TRecordEditor::Proximo()
{
    SharedQuery &browse = m_settings.browse();
    // Without a result to step through there is nothing to read.
    if (QApplication::focusWidget() != m_firstField || !browse.isActive() || browse.isEmpty())
        return;
    try {
        browse.next(); // past the rows fetched so far, the next page is asked for
    } catch (const std::exception &e) {
        ShowErrorBox(this, e);
        return;
    }
    Ler();
}

void TRecordEditor::Anterior()
{
    SharedQuery &browse = m_settings.browse();
    if (QApplication::focusWidget() != m_firstField || !browse.isActive() || browse.isEmpty())
        return;
    browse.prior();
    Ler();
}

void TRecordEditor::Del()
{
    if (cdsCadastro.isEmpty() || !IsInteger(cdsCadastro.text(m_settings.keyColumn)))
        return;
    QString text = QStringLiteral("Tem Ceteza que deseja escluir o regitro atual?\n");
    for (const auto &[caption, value] : deleteLines())
        text += caption + value + u'\n';
    if (!ConfirmaCancelaAlerta(text))
        return;
    // The row stays in the table: the register only lets go of it.
    ConnectServ();
    CommitServ();
    cdsCadastro.emptyDataSet();
    LimpaLabels();
}

void TRecordEditor::Sair()
{
    const bool editing = cdsCadastro.state() == MemTable::State::Insert ||
                         cdsCadastro.state() == MemTable::State::Edit;
    if (cdsCadastro.isActive() && abandonFieldsFilled() && editing &&
        (!m_settings.closeAsksOnlyIfModified || cdsCadastro.isModified()) &&
        !ConfirmaCancelaAlerta(abandonText))
        return;
    m_releasing = true;
    SlideFormOut(this);
}

void TRecordEditor::closeEvent(QCloseEvent *event)
{
    // The close box leaves the way Esc does: a question when due, then the slide.
    event->ignore();
    if (!m_releasing)
        Sair();
}

bool TRecordEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lblTitle) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto *m = static_cast<QMouseEvent *>(event);
            if (m->button() == Qt::LeftButton)
                m_dragFrom = m->globalPosition().toPoint() - pos();
        } else if (event->type() == QEvent::MouseMove) {
            auto *m = static_cast<QMouseEvent *>(event);
            if (m->buttons() & Qt::LeftButton)
                move(m->globalPosition().toPoint() - m_dragFrom);
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool TRecordEditor::keyPreview(QKeyEvent *e)
{
    bool handled = true;
    switch (e->key()) {
    case Qt::Key_F2:
        Novo();
        break;
    case Qt::Key_F3:
        search();
        break;
    case Qt::Key_F4:
        acDel->trigger(); // an editor may give its delete command another meaning
        break;
    case Qt::Key_F5:
        Recupera();
        break;
    case Qt::Key_F10:
        Grava();
        break;
    case Qt::Key_Escape:
        Sair();
        break;
    case Qt::Key_Down:
        Proximo();
        break;
    case Qt::Key_Up:
        Anterior();
        break;
    case Qt::Key_PageDown:
        focusNextChild();
        afterPageDown();
        break;
    case Qt::Key_PageUp:
        focusPreviousChild();
        afterPageUp();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // In a notes editor Enter starts a new line; Tab and Page Down leave it.
        if (auto *notes = qobject_cast<QTextEdit *>(QApplication::focusWidget());
            notes && !notes->isReadOnly()) {
            handled = false;
            break;
        }
        if (fieldEnter(QApplication::focusWidget()))
            focusNextChild();
        break;
    default:
        handled = false;
    }
    return handled;
}
