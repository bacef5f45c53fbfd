/*
 * Edits one user record on top of TRecordEditor: the constructor names the table, key and query,
 * lays out the fields and binds each to its column, and the overrides add what this record needs.
 * The sector and status codes are shown with their descriptions, and m_settingCode stops field and
 * label from setting each other off in a loop. A password goes through ConfirmaSenha, which keeps
 * the text to compare in m_confirm from one call to the next, so a new one has to be given twice
 * before validate passes. afterRead loads m_confirm with the stored password, the value an
 * untouched field must match.
 */
#include "ufrmHabilidades.h"

#include "FieldBinder.h"
#include "data/uMDServidor.h"
#include "foundation/uConfigIni.h"
#include "foundation/uFunc.h"
#include "uRotinas.h"
#include "ufrmHabilidadesPesq.h"
#include "ufrmLinkAgenda.h"
#include "widgets/uFuncWindows.h"
#include "widgets/uWidgets.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

TfrmHabilidades::TfrmHabilidades(QWidget *parent)
    : TRecordEditor(
          EditorSettings{
              QStringLiteral(" Zimbeta - [ Usuario ]"),
              QStringLiteral("  Habilidades"),
              QStringLiteral("HABILIDADES"),
              QStringLiteral("HAB_ID"),
              []() -> SharedQuery & { return MDServidor->QryHabilidades; },
              {QStringLiteral("HAB_NOME"), QStringLiteral("HAB_EMAIL")},
              &TDadosHabilidades::UltHabilidade,
              &vgHabilidade.IniciarCadastro,
          },
          parent)
{
    resize(640, 470);
    auto *w = new QWidget(this);
    auto *g = new QGridLayout(w);
    g->setContentsMargins(0, 0, 0, 0);
    g->setHorizontalSpacing(8);
    hab_Nome = CaptionedEdit(g, QStringLiteral("Nome"), 0, 0, 3);
    QFont bold = hab_Nome->font();
    bold.setBold(true);
    hab_Nome->setFont(bold);
    hab_Mail = CaptionedEdit(g, QStringLiteral("e-Mail"), 2, 0, 2);
    hab_Site = CaptionedEdit(g, QStringLiteral("Site"), 2, 2);
    hab_Setor = CaptionedEdit(g, QStringLiteral("Setor"), 4, 0);
    lblSetor = CodeLabel(w, 170, 13);
    g->addWidget(lblSetor, 5, 1);
    Hab_Status = CaptionedEdit(g, QStringLiteral("Status"), 4, 2);
    lblStatus = CodeLabel(w, 170, 13);
    g->addWidget(lblStatus, 5, 3);
    lblPass = new QLabel(w); // the highlight behind login and password
    lblPass->setAutoFillBackground(true);
    QPalette passPal = lblPass->palette();
    passPal.setColor(QPalette::Window, QColor(255, 214, 120));
    lblPass->setPalette(passPal);
    g->addWidget(lblPass, 6, 0, 2, 2);
    hab_Login = CaptionedEdit(g, QStringLiteral("Login"), 6, 0);
    hab_Pass = CaptionedEdit(g, QStringLiteral("Senha"), 6, 1);
    hab_Pass->setEchoMode(QLineEdit::Password);
    hab_Ramal = CaptionedEdit(g, QStringLiteral("Ramal"), 6, 2);
    hab_CelTim = CaptionedEdit(g, QStringLiteral("Celular TIM"), 8, 0);
    hab_CelClaro = CaptionedEdit(g, QStringLiteral("Celular Claro"), 8, 1);
    hab_CelVivo = CaptionedEdit(g, QStringLiteral("Celular Vivo"), 8, 2);
    hab_CelOi = CaptionedEdit(g, QStringLiteral("Celular OI"), 10, 0);
    hab_Telefone = CaptionedEdit(g, QStringLiteral("Residencial"), 10, 1);
    // The highlight shares its grid cells with login and password, so it goes below its siblings
    // to leave them visible, and stays hidden until one of the two has the focus.
    lblPass->lower();
    lblPass->hide();
    fieldsLayout()->addWidget(w);
    fieldsLayout()->addStretch();
    acLinkAgenda = addCommand(QStringLiteral("Link da agenda F6"), Qt::Key_F6);
    connect(acLinkAgenda, &QAction::triggered, this, &TfrmHabilidades::LinkAgenda);

    using C = FieldBinder::Case;
    binder()->bind(hab_Nome, QStringLiteral("HAB_NOME"), C::Upper);
    binder()->bind(hab_Mail, QStringLiteral("HAB_EMAIL"), C::Lower);
    binder()->bind(hab_Site, QStringLiteral("HAB_SITE"), C::Lower);
    binder()->bind(hab_Setor, QStringLiteral("HAB_SETOR"));
    binder()->bind(Hab_Status, QStringLiteral("HAB_ST"));
    binder()->bind(hab_Login, QStringLiteral("HAB_LOGIN"), C::Upper);
    binder()->bind(hab_Pass, QStringLiteral("HAB_PASS"));
    binder()->bind(hab_CelTim, QStringLiteral("HAB_CELTIM"));
    binder()->bind(hab_CelClaro, QStringLiteral("HAB_CELCLARO"));
    binder()->bind(hab_CelVivo, QStringLiteral("HAB_CELVIVO"));
    binder()->bind(hab_CelOi, QStringLiteral("HAB_CELOI"));
    binder()->bind(hab_Telefone, QStringLiteral("HAB_TEL"));
    binder()->bind(hab_Ramal, QStringLiteral("HAB_RAMAL"));
    hideValues(QStringLiteral("HAB_PASS"));

    // Tab order: the order of the fields in the table of the register.
    QWidget *order[] = {hab_Nome,  hab_Mail,     hab_Site,   hab_Setor,    Hab_Status,
                        hab_Login, hab_Pass,     hab_CelTim, hab_CelClaro, hab_CelVivo,
                        hab_CelOi, hab_Telefone, hab_Ramal};
    // Thirteen fields make twelve pairs, and testing i + 1 keeps the last pair inside the array.
    // The extension comes last, although on the window it stands beside the password.
    for (size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);
    setFirstField(hab_Nome);

    connect(hab_Setor, &QLineEdit::textChanged, this, &TfrmHabilidades::setorChanged);
    connect(Hab_Status, &QLineEdit::textChanged, this, &TfrmHabilidades::statusChanged);
    // The connection is kept because the destructor has to cut it by hand.
    m_focusWatch =
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
            updatePassHighlight();
            // Entering the login field with the stored password untouched.
            if (now == hab_Login && Trim(hab_Pass->text()) == Trim(m_confirm))
                m_unchanged = true;
        });
    try {
        LerDadosINI();
    } catch (const IniReadError &e) {
        ShowErrorBox(this, e); // the window opens with the values in memory
    }
}

TfrmHabilidades::~TfrmHabilidades()
{
    // The application outlives the register and goes on announcing focus changes while the
    // window under us is torn down: hiding it takes the focus out of our fields. Those
    // come after our members are gone, and QObject only drops the connection at the very
    // end, so it is cut here, first.
    disconnect(m_focusWatch);
}

// Login and password count as one block: moving the focus between them keeps the highlight on, and
// going to another field hides it.
void TfrmHabilidades::updatePassHighlight()
{
    const QWidget *f = QApplication::focusWidget();
    lblPass->setVisible(f == hab_Pass || f == hab_Login);
}

// Runs on each change of the code's text and also directly from afterRead. A text that is not an
// integer leaves the label as it is.
void TfrmHabilidades::setorChanged()
{
    if (m_settingCode || !IsInteger(hab_Setor->text()))
        return;
    // Writing the field below can emit textChanged and call this method again; the flag makes that
    // inner call return at once. It must be set before the write and cleared after it, or later
    // typing would no longer update the label.
    m_settingCode = true;
    lblSetor->setText(QStringLiteral("  ") +
                      Retorna_DescHabSetor(StrToNumeros(hab_Setor->text()), false));
    binder()->setText(hab_Setor, StrToNumeros(lblSetor->text()));
    // With the whole code selected, the next key typed replaces it instead of adding to it.
    hab_Setor->selectAll();
    m_settingCode = false;
}

// Works as setorChanged does and shares its flag, so neither handler runs while the other is
// writing.
void TfrmHabilidades::statusChanged()
{
    if (m_settingCode || !IsInteger(Hab_Status->text()))
        return;
    m_settingCode = true;
    lblStatus->setText(u' ' + Retorna_DescHabStatus(StrToNumeros(Hab_Status->text()), false));
    binder()->setText(Hab_Status, StrToNumeros(lblStatus->text()));
    Hab_Status->selectAll();
    m_settingCode = false;
}

// Clears the descriptions only. They come back when a code's text changes or when afterRead calls
// the two handlers.
void TfrmHabilidades::LimpaLabels()
{
    lblSetor->clear();
    lblStatus->clear();
}

// A phone is written back only when the mask changes its text, so fields already in that form are
// left alone, and nothing is written without a current record.
void TfrmHabilidades::Hab_MaskTel()
{
    for (QLineEdit *e : {hab_CelTim, hab_CelClaro, hab_CelVivo, hab_CelOi, hab_Telefone})
        if (cdsCadastro.isActive() && !cdsCadastro.isEmpty() && MaskTEL(e->text()) != e->text())
            binder()->setText(e, MaskTEL(e->text()));
}

void TfrmHabilidades::afterRead()
{
    m_confirm = Trim(cdsCadastro.text(QStringLiteral("HAB_PASS")));
    binder()->refresh();
    // Called directly because textChanged stays silent when the new record has the same code as
    // the one before, and the label could then be out of date.
    setorChanged();
    statusChanged();
    Hab_MaskTel();
}

void TfrmHabilidades::afterNew()
{
    // This is the flag whose address the constructor hands to TRecordEditor; it is cleared once
    // the new record has been started.
    vgHabilidade.IniciarCadastro = false;
    binder()->refresh();
}

void TfrmHabilidades::prepareSave()
{
    Hab_MaskTel();
}

void TfrmHabilidades::afterPageDown()
{
    Hab_MaskTel();
}

// Returns false only when ConfirmaSenha wants the password typed again; it has then put the focus
// back on that field. The two code fields look up their description with true as the second
// argument, where the change handlers pass false, and take the code back from the label.
bool TfrmHabilidades::fieldEnter(QWidget *field)
{
    if (field == hab_Setor) {
        lblSetor->setText(QStringLiteral("  ") + Retorna_DescHabSetor(hab_Setor->text(), true));
        binder()->setText(hab_Setor, StrToNumeros(lblSetor->text()));
    } else if (field == Hab_Status) {
        lblStatus->setText(u' ' + Retorna_DescHabStatus(Hab_Status->text(), true));
        binder()->setText(Hab_Status, StrToNumeros(lblStatus->text()));
    } else if (field == hab_Pass) {
        if (!ConfirmaSenha())
            return false;
    }
    Hab_MaskTel();
    return true;
}

// Returns true when the password needs no further typing. For example, with a stored password and
// m_unchanged set, typing "abc" drops the stored value, moves "abc" to m_confirm, empties the
// field and returns false. A second "abc" matches and both become its MD5; "abd" instead clears
// both and the entry starts over.
bool TfrmHabilidades::ConfirmaSenha()
{
    QString text = Trim(hab_Pass->text());
    QString value = Trim(m_confirm);
    // A stored password is dropped only if the login field was entered while it was untouched.
    // Otherwise the new text is compared with it and ends in the mismatch message below.
    if (m_unchanged && !text.isEmpty() && !value.isEmpty() && text != value) {
        m_confirm.clear();
        value.clear();
        m_unchanged = false;
    }
    if (!text.isEmpty() && !value.isEmpty() && text == value) {
        // A text of 32 characters, the length of an MD5 in hexadecimal, counts as hashed already.
        // Without this test each later pass, such as the one from validate, would hash the hash
        // again.
        if (text.size() != 32) {
            binder()->setText(hab_Pass, MD5(text));
            m_confirm = MD5(value);
        }
        return true;
    }
    // First typing of a new password: it waits in m_confirm while the emptied field takes the
    // second.
    if (!text.isEmpty() && value.isEmpty()) {
        flash(QStringLiteral("Confirme a Senha digitada..."));
        m_confirm = hab_Pass->text();
        binder()->setText(hab_Pass, QString());
        hab_Pass->setFocus();
        return false;
    }
    // An empty field is refused while m_confirm holds something, be it a first typing or the
    // stored password.
    if (text.isEmpty() && !value.isEmpty()) {
        flash(QStringLiteral("Confirme a Senha digitada..."));
        hab_Pass->setFocus();
        return false;
    }
    // Both are empty here, so there is no password to confirm.
    if (text.isEmpty())
        return true;
    flash(QStringLiteral("Senha digitada não confere, informe novamente..."));
    binder()->setText(hab_Pass, QString());
    m_confirm.clear();
    hab_Pass->setFocus();
    return false;
}

// Stops at the first failure. The columns are read from the record, while ConfirmaSenha reads the
// password field; it comes last, so a second typing is asked for only once everything else is
// filled in.
bool TfrmHabilidades::validate()
{
    const auto text = [this](const char *c) {
        return Trim(cdsCadastro.text(QString::fromLatin1(c)));
    };
    if (text("HAB_NOME").isEmpty())
        return fail(QStringLiteral("Por favor informe o Nome..."), hab_Nome);
    if (text("HAB_EMAIL").isEmpty())
        return fail(QStringLiteral("Por favor informe o e-mail..."), hab_Nome);
    if (!text("HAB_EMAIL").contains(u'@'))
        return fail(QStringLiteral("Por favor informe um e-mail válido..."), hab_Nome);
    if (text("HAB_SETOR").isEmpty())
        return fail(QStringLiteral("Por favor informe o Setor..."), hab_Nome);
    if (text("HAB_ST").isEmpty())
        return fail(QStringLiteral("Por favor informe o Status..."), hab_Nome);
    if (text("HAB_RAMAL").isEmpty())
        return fail(QStringLiteral("Por favor informe o Ramal..."), hab_Nome);
    bool anyPhone = false;
    // One number among the five is enough. A phone counts only if StrToNumeros leaves something of
    // it, and the extension, required above, is not among them.
    for (const char *c : {"HAB_TEL", "HAB_CELTIM", "HAB_CELCLARO", "HAB_CELVIVO", "HAB_CELOI"})
        anyPhone = anyPhone || !StrToNumeros(text(c)).isEmpty();
    if (!anyPhone)
        return fail(QStringLiteral("Por favor informe ao menos 1 telefone de contato..."),
                    hab_Nome);
    return ConfirmaSenha();
}

QList<QPair<QString, QString>> TfrmHabilidades::deleteLines()
{
    // Right-aligns the captions in 18 characters so that the values line up: "Nome: " has 6 and
    // gets 12 spaces in front.
    const auto caption = [](const char *c) { return QString::asprintf("%18s", c); };
    return {{caption("Registro: "), cdsCadastro.text(QStringLiteral("HAB_ID"))},
            {caption("Nome: "), cdsCadastro.text(QStringLiteral("HAB_NOME"))},
            {caption("e-mail: "), cdsCadastro.text(QStringLiteral("HAB_EMAIL"))},
            {caption("Setor: "),
             Retorna_DescHabSetor(cdsCadastro.text(QStringLiteral("HAB_SETOR")), false)}};
}

void TfrmHabilidades::search()
{
    TfrmHabilidadesPesq pesq(this);
    pesq.move(x() + 5, y() + 88);
    // Leaving the search without accepting keeps the record shown; Ler runs only after a choice.
    if (pesq.exec() != QDialog::Accepted)
        return;
    Ler();
    hab_Nome->setFocus();
}

void TfrmHabilidades::LinkAgenda()
{
    // A link belongs to a saved user: the record shown, as the database has it.
    int id = 0;
    // The conversion fills id inside the condition, so the dialog below is reached only with a
    // number above zero. A record still being inserted is turned away whatever its HAB_ID holds.
    if (!cdsCadastro.isActive() || cdsCadastro.state() == MemTable::State::Insert ||
        !TryStrToInt(Trim(cdsCadastro.text(QStringLiteral("HAB_ID"))), id) || id <= 0) {
        flash(QStringLiteral("Salve o usuário antes de gerar o link da agenda."));
        return;
    }
    TfrmLinkAgenda dialog(id, Trim(cdsCadastro.text(QStringLiteral("HAB_NOME"))), this);
    dialog.exec();
}
