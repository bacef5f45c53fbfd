#include "data/uDBFunc.h"
#include "data/uMDServidor.h"
#include "foundation/IniDocument.h"
#include "foundation/SiteSettings.h"
#include "foundation/Timing.h"
#include "foundation/uFunc.h"
#include "foundation/uGlobalVars.h"
#include "foundation/uSounds.h"
#include "registers/ufrmHabilidades.h"
#include "registers/ufrmHabilidadesPesq.h"
#include "support/DataModuleFixture.h"
#include "support/GuiTestHelpers.h"
#include "support/TcpProxy.h"
#include "support/TestEnvironment.h"
#include "widgets/BusyMark.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTableView>
#include <QTest>
#include <QToolButton>

namespace {

// Counts the password highlight being shown or hidden once the register it belongs to has
// started to be destroyed: only a handler of the dead register could still do that.
struct TeardownWatch : QObject {
    bool tearingDown = false;
    int highlightChanges = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (tearingDown &&
            (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent))
            ++highlightChanges;
        return false;
    }
};

class WatchedRegister : public TfrmHabilidades {
public:
    explicit WatchedRegister(TeardownWatch *watch)
        : m_watch(watch)
    {
        lblPass->installEventFilter(watch);
    }
    ~WatchedRegister() override { m_watch->tearingDown = true; }

private:
    TeardownWatch *m_watch;
};

} // namespace

class TestHabilidades : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        data = std::make_unique<DataModuleDatabase>();
        const QString error = data->setUp();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        raw.reset(data->db.connect());
        sink = std::make_shared<RecordingToneSink>();
        SetToneSink(sink);
        InstallBusyMark(); // as the program does
    }
    void cleanupTestCase() { data.reset(); }

    void init()
    {
        config = std::make_unique<ScopedConfigFile>();
        // ScopedConfigFile clears the session: point it at the test database again.
        data->freshFixture();
        vgUserLogado.UserLogin = "ADMIN";
        timing() = Timing().scaled(0.05);
        timing().flashRedMs = 400;
        timing().flashPlainMs = 400;
        sink->clear();
        vgHabilidade.IniciarCadastro = true;
        w = new TfrmHabilidades;
        w->show();
        QVERIFY(QTest::qWaitForWindowActive(w));
        QCOMPARE(QApplication::focusWidget(), w->hab_Nome);
    }
    void cleanup()
    {
        delete w;
        config.reset();
        timing() = Timing();
    }

    void strips()
    {
        QCOMPARE(TRecordEditor::StripNew(), QString(" Dados do Registro:"));
        QCOMPARE(TRecordEditor::StripRecord(7), QString(" Dados do Registro: 007"));
        QCOMPARE(TRecordEditor::StripLastSaved(7),
                 QString(" [ Ultimo registro alterado: 007 F5 recupera o registro ]"));
        QCOMPARE(TRecordEditor::StripLastSaved(1234),
                 QString(" [ Ultimo registro alterado: 1234 F5 recupera o registro ]"));
        QCOMPARE(w->Info_Reg->text(), TRecordEditor::StripNew());
        QVERIFY(!vgHabilidade.IniciarCadastro);
    }

    void createWithConfirmedPasswordThenEdit()
    {
        fillValidUser("colega", "Colega@Example.com");
        type(w->hab_Pass, "segredo");
        enter();
        QTRY_COMPARE(w->Info_Mensagem->text(), QString("Confirme a Senha digitada..."));
        QCOMPARE(w->hab_Pass->text(), QString());
        QCOMPARE(QApplication::focusWidget(), w->hab_Pass);
        type(w->hab_Pass, "segredo");
        enter();
        QCOMPARE(w->hab_Pass->text(), MD5("segredo"));
        QVERIFY(QApplication::focusWidget() != w->hab_Pass);

        key(Qt::Key_F10);
        const PgRows row = TestDatabase::query(
            raw.get(), "SELECT hab_id, hab_nome, hab_email, hab_login, hab_pass, hab_celtim, "
                       "hab_setor, hab_st FROM habilidades WHERE hab_login = 'COLEGA'");
        QCOMPARE(row.size(), 1);
        const QString id = *row[0][0];
        QCOMPARE(*row[0][1], QString("NOVO COLEGA"));
        QCOMPARE(*row[0][2], QString("colega@example.com"));
        QCOMPARE(*row[0][4], MD5("segredo"));
        QCOMPARE(*row[0][5], QString("27 99999-0000"));
        QCOMPARE(*row[0][6], QString("4"));
        QCOMPARE(*row[0][7], QString("1"));
        QCOMPARE(w->Info_Reg->text(), TRecordEditor::StripLastSaved(id.toInt()));
        QCOMPARE(w->hab_Nome->text(), QString()); // a new record at once
        QCOMPARE(LoadIniFile(config->path()).value("Recentes", "ADMIN_Habilidade"),
                 std::optional<QString>(id));

        // F5 brings it back; saved again without touching the password, the digest stays.
        key(Qt::Key_F5);
        QCOMPARE(w->hab_Nome->text(), QString("NOVO COLEGA"));
        QCOMPARE(w->lblSetor->text(), QString("  4 - Suporte"));
        QCOMPARE(w->lblStatus->text(), QString(" 1 - Ativo"));
        QCOMPARE(w->cdsCadastro.state(), MemTable::State::Edit);
        w->hab_Ramal->clear();
        type(w->hab_Ramal, "99");
        key(Qt::Key_F10);
        const PgRows again = TestDatabase::query(
            raw.get(),
            "SELECT hab_ramal, hab_pass, count(*) OVER () FROM habilidades WHERE hab_id = $1",
            {id});
        QCOMPARE(*again[0][0], QString("99 "));
        QCOMPARE(*again[0][1], MD5("segredo"));
        QCOMPARE(*again[0][2], QString("1"));
    }

    // A pick dialog left with Esc gives the cancel code, which the window shows as the
    // last entry: what is saved is that entry's code, the one on the screen.
    void cancelledPickStoresWhatIsShown()
    {
        fillValidUser("sem escolha", "s@x.com");
        for (QLineEdit *e : {w->hab_Setor, w->Hab_Status}) {
            e->setFocus();
            e->selectAll();
            QTest::keyClick(e, Qt::Key_Backspace);
            ModalDriver d{{Qt::Key_Escape}};
            d.start();
            QTest::keyClick(e, Qt::Key_Return);
            QVERIFY(d.seen);
            w->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(w));
        }
        QCOMPARE(w->lblSetor->text(), QString("  6 - Atendimento"));
        QCOMPARE(w->hab_Setor->text(), QString("6"));
        QCOMPARE(w->lblStatus->text(), QString(" 4 - Licensa"));
        QCOMPARE(w->Hab_Status->text(), QString("4"));
        QCOMPARE(w->cdsCadastro.text("HAB_SETOR"), QString("6"));
        QCOMPARE(w->cdsCadastro.text("HAB_ST"), QString("4"));
        key(Qt::Key_F10);
        const PgRows row = TestDatabase::query(
            raw.get(), "SELECT hab_setor, hab_st FROM habilidades WHERE hab_login = 'SEM ESCOLHA'");
        QCOMPARE(row.size(), 1);
        QCOMPARE(*row[0][0], QString("6"));
        QCOMPARE(*row[0][1], QString("4"));
    }

    // Text cut to the size of its column keeps whole characters, also when the last one
    // that fits is an emoji: the server stores exactly what the field shows.
    void fieldsKeepWholeCharacters()
    {
        const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");
        fillValidUser("emoji", "e@x.com");
        w->hab_Nome->setFocus();
        w->hab_Nome->selectAll();
        QApplication::clipboard()->setText(QString(49, u'A') + smile + smile);
        QTest::keyClick(w->hab_Nome, Qt::Key_V, Qt::ControlModifier);
        const QString expected = QString(49, u'A') + smile; // 50 characters
        QCOMPARE(w->hab_Nome->text(), expected);
        QCOMPARE(w->cdsCadastro.text("HAB_NOME"), expected);
        key(Qt::Key_F10);
        const PgRows row = TestDatabase::query(
            raw.get(), "SELECT hab_nome FROM habilidades WHERE hab_login = 'EMOJI'");
        QCOMPARE(row.size(), 1);
        QCOMPARE(*row[0][0], expected);
    }

    // The header's buttons are worked by their keys: Tab and Enter never reach them, so
    // Space or Enter cannot press one by accident.
    void headerButtonsTakeNoFocus()
    {
        const auto buttons = w->findChildren<QToolButton *>();
        QVERIFY(buttons.size() >= 5);
        for (QToolButton *b : buttons)
            QCOMPARE(b->focusPolicy(), Qt::NoFocus);
        for (int i = 0; i < 30; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QVERIFY(!qobject_cast<QAbstractButton *>(QApplication::focusWidget()));
        }
    }

    void passwordMismatchCycle()
    {
        type(w->hab_Pass, "um");
        enter();
        QTRY_COMPARE(w->Info_Mensagem->text(), QString("Confirme a Senha digitada..."));
        QCOMPARE(w->confirmationValue(), QString("um"));
        type(w->hab_Pass, "dois");
        enter();
        QTRY_COMPARE(w->Info_Mensagem->text(),
                     QString("Senha digitada não confere, informe novamente..."));
        QCOMPARE(w->hab_Pass->text(), QString());
        QCOMPARE(w->confirmationValue(), QString());
        QCOMPARE(QApplication::focusWidget(), w->hab_Pass);
        type(w->hab_Pass, "um");
        enter();
        QTRY_COMPARE(w->Info_Mensagem->text(), QString("Confirme a Senha digitada..."));
    }

    void validations_data()
    {
        QTest::addColumn<QString>("blank");
        QTest::addColumn<QString>("message");
        QTest::newRow("name") << "name"
                              << "Por favor informe o Nome...";
        QTest::newRow("e-mail") << "mail"
                                << "Por favor informe o e-mail...";
        QTest::newRow("e-mail without @") << "mail@"
                                          << "Por favor informe um e-mail válido...";
        QTest::newRow("sector") << "sector"
                                << "Por favor informe o Setor...";
        QTest::newRow("status") << "status"
                                << "Por favor informe o Status...";
        QTest::newRow("extension") << "ramal"
                                   << "Por favor informe o Ramal...";
        QTest::newRow("phones") << "phones"
                                << "Por favor informe ao menos 1 telefone de contato...";
    }
    void validations()
    {
        QFETCH(QString, blank);
        QFETCH(QString, message);
        fillValidUser("valida", blank == "mail@" ? "sem.arroba" : "v@x.com");
        const QMap<QString, QList<QLineEdit *>> clear = {
            {"name", {w->hab_Nome}},     {"mail", {w->hab_Mail}},   {"sector", {w->hab_Setor}},
            {"status", {w->Hab_Status}}, {"ramal", {w->hab_Ramal}}, {"phones", {w->hab_CelTim}},
        };
        for (QLineEdit *e : clear.value(blank)) {
            e->setFocus();
            e->selectAll();
            QTest::keyClick(e, Qt::Key_Delete);
        }
        const QString before =
            *TestDatabase::query(raw.get(), "SELECT count(*) FROM habilidades")[0][0];
        w->hab_Site->setFocus();
        key(Qt::Key_F10);
        QTRY_COMPARE(w->Info_Mensagem->text(), message);
        QCOMPARE(QApplication::focusWidget(), w->hab_Nome);
        QCOMPARE(sink->played().last(), (QList<Tone>{{1568, 200}, {1568, 200}}));
        QCOMPARE(*TestDatabase::query(raw.get(), "SELECT count(*) FROM habilidades")[0][0], before);
    }

    void recoverRecord1234()
    {
        TestDatabase::query(raw.get(),
                            "SELECT setval(pg_get_serial_sequence('habilidades','hab_id'), 1233)");
        TestDatabase::query(
            raw.get(),
            "INSERT INTO habilidades (hab_id, hab_nome) VALUES (123, 'CENTO E VINTE E TRES')");
        fillValidUser("mil", "m@x.com");
        key(Qt::Key_F10);
        QCOMPARE(w->Info_Reg->text(), TRecordEditor::StripLastSaved(1234));
        key(Qt::Key_F5);
        QCOMPARE(w->cdsCadastro.text("HAB_ID"), QString("1234"));
        QCOMPARE(w->hab_Nome->text(), QString("NOVO MIL"));
    }

    void serverErrorKeepsTheRowForAnotherSave()
    {
        TestDatabase::query(
            raw.get(), "ALTER TABLE habilidades ADD CONSTRAINT no_999 CHECK (hab_ramal <> '999')");
        fillValidUser("erro", "e@x.com");
        w->hab_Ramal->clear();
        type(w->hab_Ramal, "999");
        MessageBoxAnswer box(QMessageBox::Ok);
        key(Qt::Key_F10);
        QVERIFY(box.seen());
        QVERIFY(box.text().contains("no_999"));
        QCOMPARE(w->cdsCadastro.recordCount(), 1);
        QCOMPARE(w->cdsCadastro.state(), MemTable::State::Browse);
        QCOMPARE(w->hab_Nome->text(), QString("NOVO ERRO"));
        QCOMPARE(w->Info_Reg->text(), TRecordEditor::StripNew());
        TestDatabase::query(raw.get(), "ALTER TABLE habilidades DROP CONSTRAINT no_999");
        w->activateWindow(); // back from the error box
        QVERIFY(QTest::qWaitForWindowActive(w));
        key(Qt::Key_F10); // the same row again, an insert again
        QCOMPARE(*TestDatabase::query(
                     raw.get(), "SELECT count(*) FROM habilidades WHERE hab_login = 'ERRO'")[0][0],
                 QString("1"));
        QCOMPARE(w->hab_Nome->text(), QString());
    }

    // The server saves the new user but its answer is lost with the connection, once or
    // several times in a row. The window saves again once the connection is back, and F10
    // may be pressed again while the outcome is unknown: there is never a second row.
    void lostAnswerNeverDuplicates_data()
    {
        QTest::addColumn<int>("losses");
        QTest::newRow("once") << 1;
        QTest::newRow("twice") << 2;
        QTest::newRow("seven times") << 7;
    }
    void lostAnswerNeverDuplicates()
    {
        QFETCH(int, losses);
        TcpProxy proxy(data->db.host(), data->db.port());
        QVERIFY(proxy.listening());
        MDServidor->SrvConnect1.close();
        MDServidor->SrvConnect1.setParam("Server", proxy.address());
        const QString login = QString("PERDIDO%1").arg(losses);
        fillValidUser(login.toLower(), "p@x.com");
        proxy.cutAfterReplyTo("INSERT INTO HABILIDADES", losses);
        int presses = 0;
        while (!w->hab_Nome->text().isEmpty() && presses < 10) {
            key(Qt::Key_F10);
            ++presses;
            if (!w->hab_Nome->text().isEmpty()) // not confirmed yet: the window says so
                QTRY_VERIFY(w->Info_Mensagem->text().startsWith("Gravação não confirmada"));
            w->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(w));
        }
        QCOMPARE(proxy.cuts(), losses);
        QCOMPARE(presses, losses / 2 + 1); // each press saves at most twice
        const PgRows rows = TestDatabase::query(
            raw.get(), "SELECT hab_id FROM habilidades WHERE hab_login = $1", {login});
        QCOMPARE(rows.size(), 1);
        QCOMPARE(w->Info_Reg->text(), TRecordEditor::StripLastSaved(rows[0][0]->toInt()));
        if (losses % 2 == 1) // the last save was the window's own, after a loss
            QTRY_COMPARE(w->Info_Mensagem->text(),
                         QString("Conexão restabelecida: registro gravado."));
    }

    // A server that stops answering in the middle of the save holds the window no longer
    // than the statement deadline (and the connect time-out of the check that follows);
    // the record stays in the window, and F10 saves it once the server answers again.
    void stalledServerDuringSave()
    {
        qputenv("ZIMBETA_CONNECT_TIMEOUT", "1");
        SiteSettings::reload();
        TcpProxy proxy(data->db.host(), data->db.port());
        throughRelay(proxy, 800);
        fillValidUser("parado", "p@x.com");
        proxy.stallOn("INSERT INTO HABILIDADES"); // the key is reserved, the insert stalls
        QElapsedTimer t;
        t.start();
        key(Qt::Key_F10);
        QVERIFY2(t.elapsed() < 6000, qPrintable(QString::number(t.elapsed())));
        QTRY_VERIFY(w->Info_Mensagem->text().startsWith("Gravação não confirmada"));
        QCOMPARE(w->hab_Nome->text(), QString("NOVO PARADO"));
        saveAgainOnceTheServerAnswers(proxy, "PARADO");
        MDServidor->SrvConnect1.setStatementTimeout(-1);
        qunsetenv("ZIMBETA_CONNECT_TIMEOUT");
        SiteSettings::reload();
    }

    // A save the server does not answer, under a deadline far beyond the test, given up
    // with Esc on the busy mark: the cancel is reported, the record stays in the window and
    // the strip says the outcome is not known; F10 again saves it once, never twice.
    void saveGivenUpOnTheBusyMark()
    {
        TcpProxy proxy(data->db.host(), data->db.port());
        throughRelay(proxy, 600000);
        QStringList reasons;
        SetReconnectWindowHook([&](const QString &reason) { reasons << reason; });
        fillValidUser("desistiu", "d@x.com");
        proxy.stallOn("INSERT INTO HABILIDADES"); // the key is reserved, the insert stalls

        DuringServerWait during([&] {
            if (!BusyMarkShown())
                return false;
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            return true;
        });
        MessageBoxAnswer box(QMessageBox::Ok);
        key(Qt::Key_F10);
        QVERIFY(during.done());
        QTRY_VERIFY(box.seen());
        QVERIFY2(box.text().startsWith("Comando cancelado pelo usuário (Esc)"),
                 qPrintable(box.text()));
        QVERIFY(reasons.isEmpty()); // no lost connection: the user gave up
        QTRY_VERIFY2(w->Info_Mensagem->text().startsWith("Gravação não confirmada"),
                     qPrintable(w->Info_Mensagem->text()));
        QCOMPARE(w->hab_Nome->text(), QString("NOVO DESISTIU"));
        QVERIFY(w->isVisible()); // Esc went to the wait, not to the register

        saveAgainOnceTheServerAnswers(proxy, "DESISTIU");
        SetReconnectWindowHook({});
        MDServidor->SrvConnect1.setStatementTimeout(-1);
    }

    // A user read into the register is changed on another workstation (the test's own
    // connection) before the register saves its change of the extension.
    void savedAfterAChangeElsewhere_data()
    {
        QTest::addColumn<QString>("elsewhere");
        QTest::addColumn<int>("answer");    // to the box that comes, if any
        QTest::addColumn<QString>("box");   // what the box says; empty: no box
        QTest::addColumn<QString>("ramal"); // what the row ends with; empty: no row
        QTest::addColumn<QString>("pass");
        QTest::addColumn<bool>("saved"); // the register went on to a new record
        const QString newPass = MD5("nova");
        QTest::newRow("password elsewhere, extension here")
            << "UPDATE habilidades SET hab_pass = upper(md5('nova')) WHERE hab_id = 80"
            << int(QMessageBox::Cancel) << ""
            << "55 " << newPass << true;
        QTest::newRow("extension on both, overwritten")
            << "UPDATE habilidades SET hab_ramal = '77' WHERE hab_id = 80" << int(QMessageBox::Ok)
            << "Este registro foi alterado em outra estação: \nRamal: 77  (nesta janela: 55)\n"
            << "55 " << MD5("antiga") << true;
        QTest::newRow("extension on both, kept here")
            << "UPDATE habilidades SET hab_ramal = '77' WHERE hab_id = 80"
            << int(QMessageBox::Cancel) << "Este registro foi alterado em outra estação: "
            << "77 " << MD5("antiga") << false;
        QTest::newRow("password on both, not shown")
            << "UPDATE habilidades SET hab_pass = upper(md5('nova')) WHERE hab_id = 80"
            << int(QMessageBox::Cancel) << "Senha: (não mostrado)\n"
            << "12 " << newPass << false;
        QTest::newRow("deleted") << "DELETE FROM habilidades WHERE hab_id = 80"
                                 << int(QMessageBox::Ok)
                                 << "Este registro foi excluído em outra estação: nada foi gravado."
                                 << ""
                                 << "" << false;
    }
    void savedAfterAChangeElsewhere()
    {
        QFETCH(QString, elsewhere);
        QFETCH(int, answer);
        QFETCH(QString, box);
        QFETCH(QString, ramal);
        QFETCH(QString, pass);
        QFETCH(bool, saved);
        TestDatabase::query(raw.get(), "DELETE FROM habilidades WHERE hab_id = 80");
        TestDatabase::query(
            raw.get(),
            "INSERT INTO habilidades (hab_id, hab_nome, hab_email, hab_setor, hab_st, "
            "hab_login, hab_pass, hab_ramal, hab_celtim) VALUES (80, 'OITENTA', "
            "'o@x.com', '4', '1', 'OITENTA', upper(md5('antiga')), '12', '27 99999-8080')");
        MDServidor->QryHabilidades.setSql("SELECT * FROM HABILIDADES WHERE HAB_ID = 80");
        MDServidor->QryHabilidades.open();
        w->Ler();
        w->hab_Ramal->setFocus();
        w->hab_Ramal->selectAll();
        if (box.contains("Senha")) { // a new password over the stored one, confirmed
            w->hab_Login->setFocus();
            w->hab_Pass->setFocus();
            w->hab_Pass->selectAll();
            QTest::keyClicks(w->hab_Pass, "outra");
            enter();
            type(w->hab_Pass, "outra");
            enter();
            QCOMPARE(w->hab_Pass->text(), MD5("outra"));
        } else {
            type(w->hab_Ramal, "55");
        }
        TestDatabase::query(raw.get(), elsewhere);

        MessageBoxAnswer answered{QMessageBox::StandardButton(answer)};
        key(Qt::Key_F10);
        QCOMPARE(answered.seen(), !box.isEmpty());
        QVERIFY2(answered.text().contains(box), qPrintable(answered.text()));
        const PgRows row = TestDatabase::query(
            raw.get(), "SELECT hab_ramal, hab_pass, hab_celtim FROM habilidades WHERE hab_id = 80");
        QCOMPARE(row.size(), ramal.isEmpty() ? 0 : 1);
        if (!ramal.isEmpty()) {
            QCOMPARE(*row[0][0], ramal);
            QCOMPARE(*row[0][1], pass);
            QCOMPARE(*row[0][2], QString("27 99999-8080")); // untouched on both sides
        }
        if (saved) {
            QCOMPARE(w->hab_Nome->text(), QString());
        } else {
            // Nothing saved: the window keeps what was typed, still to be saved.
            QCOMPARE(w->hab_Nome->text(), QString("OITENTA"));
            QCOMPARE(w->hab_Ramal->text(), box.contains("Senha") ? QString("12") : QString("55"));
            QVERIFY(w->hasUnsavedChanges());
        }
    }

    void stepThroughSearchResult()
    {
        TestDatabase::query(raw.get(), "DELETE FROM habilidades");
        TestDatabase::query(raw.get(), "INSERT INTO habilidades (hab_id, hab_nome) VALUES "
                                       "(1, 'ANA'), (2, 'BRUNA'), (3, 'CARLA')");
        ModalDriver d{{Qt::Key_Return, Qt::Key_Down, Qt::Key_Return}};
        d.inspect = [](QWidget *dialog) {
            auto *pesq = static_cast<TfrmHabilidadesPesq *>(dialog);
            pesq->pesqEdit->setText("A"); // every name with an A
        };
        d.start();
        key(Qt::Key_F3);
        QVERIFY(d.seen);
        // The window manager gives the register its activation back; offscreen, the test does.
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        QTRY_COMPARE(QApplication::focusWidget(), w->hab_Nome);
        QCOMPARE(MDServidor->QryHabilidades.recordCount(), 3);
        const QString first = w->hab_Nome->text();
        QVERIFY(!first.isEmpty());
        QCOMPARE(QApplication::focusWidget(), w->hab_Nome);
        key(Qt::Key_Down);
        const QString second = w->hab_Nome->text();
        QVERIFY(second != first);
        key(Qt::Key_Up);
        QCOMPARE(w->hab_Nome->text(), first);
        // Down or Up with the focus elsewhere does nothing at all.
        w->hab_Mail->setFocus();
        key(Qt::Key_Down);
        QCOMPARE(w->hab_Nome->text(), first);
        QCOMPARE(QApplication::focusWidget(), w->hab_Mail);
    }

    void searchModes()
    {
        TestDatabase::query(raw.get(), "DELETE FROM habilidades");
        TestDatabase::query(raw.get(),
                            "INSERT INTO habilidades (hab_id, hab_nome, hab_celvivo) VALUES "
                            "(12, 'JOANA', NULL), (13, 'PEDRO', '27 91234-5678'), "
                            "(14, 'JOSE', NULL), (15, NULL, NULL)");
        TfrmHabilidadesPesq pesq;
        QAbstractItemModelTester tester(pesq.Grid->model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        pesq.show();
        QVERIFY(QTest::qWaitForWindowActive(&pesq));
        auto search = [&](const QString &text) {
            pesq.pesqEdit->setText(text);
            pesq.pesqEdit->setFocus();
            QTest::keyClick(pesq.pesqEdit, Qt::Key_Return);
            QStringList ids;
            for (int r = 0; r < MDServidor->QryHabilidades.recordCount(); ++r)
                ids << *MDServidor->QryHabilidades.valueAt(r, 0);
            ids.sort();
            return ids;
        };
        QCOMPARE(search("12"), QStringList({"12"}));
        QCOMPARE(search("1234"), QStringList({"13"}));
        QCOMPARE(search("JO"), QStringList({"12", "14"}));
        QCOMPARE(search(""), QStringList({"12", "13", "14"}));
        QCOMPARE(search("O'NEIL"), QStringList());
        QCOMPARE(pesq.Info_Pesquisa->text(), QString(" Nenhum Registro Encontrado "));
        QCOMPARE(QApplication::focusWidget(), pesq.pesqEdit);
        QTest::keyClick(pesq.pesqEdit, Qt::Key_X);
        QCOMPARE(pesq.Info_Pesquisa->text(), QString());
        QCOMPARE(search("JOSE"), QStringList({"14"}));
        QCOMPARE(QApplication::focusWidget(), pesq.Grid);
        // Pasted text becomes capitals as typed text does.
        pesq.pesqEdit->clear();
        pesq.pesqEdit->setFocus();
        QApplication::clipboard()->setText("pedro");
        QTest::keyClick(pesq.pesqEdit, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(pesq.pesqEdit->text(), QString("PEDRO"));
        QTest::keyClick(pesq.pesqEdit, Qt::Key_Return);
        QCOMPARE(*MDServidor->QryHabilidades.valueAt(0, 0), QString("13"));
        QCOMPARE(pesq.Grid->model()->headerData(4, Qt::Horizontal).toString(), QString("Setor"));
    }

    // A search the server stops answering ends at the statement deadline and reports a
    // lost connection: the reconnect window, with the reason.
    void stalledSearchOpensTheReconnectWindow()
    {
        TcpProxy proxy(data->db.host(), data->db.port());
        throughRelay(proxy, 800);
        QStringList reasons;
        SetReconnectWindowHook([&](const QString &reason) { reasons << reason; });
        TfrmHabilidadesPesq pesq;
        pesq.show();
        QVERIFY(QTest::qWaitForWindowActive(&pesq));
        proxy.stallOn("HAB_NOME LIKE");
        QElapsedTimer t;
        t.start();
        QTest::keyClicks(pesq.pesqEdit, "JO");
        QTest::keyClick(pesq.pesqEdit, Qt::Key_Return);
        QVERIFY2(t.elapsed() < 5000, qPrintable(QString::number(t.elapsed())));
        QCOMPARE(reasons.size(), 1);
        QVERIFY2(reasons.at(0).contains("não respondeu"), qPrintable(reasons.at(0)));
        SetReconnectWindowHook({});
        MDServidor->SrvConnect1.setStatementTimeout(-1);
    }

    // A search the server does not answer, under a deadline far beyond the test: after a
    // moment the busy mark shows over the search and the window goes on painting; typed
    // keys reach nothing, Esc ends the wait at once with the cancel's message, and the
    // search works again afterwards.
    void stalledSearchShowsTheBusyMark()
    {
        TcpProxy proxy(data->db.host(), data->db.port());
        throughRelay(proxy, 600000);
        QStringList reasons;
        SetReconnectWindowHook([&](const QString &reason) { reasons << reason; });
        TfrmHabilidadesPesq pesq;
        pesq.show();
        QVERIFY(QTest::qWaitForWindowActive(&pesq));
        QTest::keyClicks(pesq.pesqEdit, "JO");
        proxy.stallOn("HAB_NOME LIKE");

        PaintCounter painted;
        QPointer<QWidget> seenMark;
        QWidget *markOver = nullptr; // the window the mark stood on
        QString markText, typedDuring;
        DuringServerWait during([&] {
            QWidget *mark = BusyMarkShown();
            if (!mark)
                return false;
            if (!seenMark) { // from now on the window is asked to paint again
                seenMark = mark;
                markOver = mark->window();
                painted.watch(mark);
                painted.watch(&pesq);
                pesq.update();
                return false;
            }
            if (painted.paints(mark) == 0 || painted.paints(&pesq) == 0)
                return false;
            markText = static_cast<QLabel *>(mark)->text();
            QTest::keyClicks(pesq.pesqEdit, "SE");
            QTest::keyClick(pesq.pesqEdit, Qt::Key_Return);
            typedDuring = pesq.pesqEdit->text();
            QTest::keyClick(pesq.pesqEdit, Qt::Key_Escape);
            return true;
        });
        MessageBoxAnswer box(QMessageBox::Ok);
        QTest::keyClick(pesq.pesqEdit, Qt::Key_Return);
        QVERIFY(during.done());
        QCOMPARE(markText, QString("Aguardando o servidor... Esc cancela"));
        QCOMPARE(markOver, &pesq);
        QVERIFY(!seenMark); // gone with the wait
        QCOMPARE(typedDuring, QString("JO"));
        QVERIFY(box.seen());
        QVERIFY2(box.text().startsWith("Comando cancelado pelo usuário (Esc)"),
                 qPrintable(box.text()));
        QVERIFY(reasons.isEmpty()); // no lost connection: the user gave up
        QVERIFY(!BusyMarkShown());
        QVERIFY(pesq.isVisible()); // Esc went to the wait, not to the window

        proxy.forward();
        TestDatabase::query(raw.get(), "DELETE FROM habilidades");
        TestDatabase::query(raw.get(),
                            "INSERT INTO habilidades (hab_id, hab_nome) VALUES (31, 'JOSE')");
        pesq.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&pesq));
        QTest::keyClick(pesq.pesqEdit, Qt::Key_Return);
        QCOMPARE(MDServidor->QryHabilidades.recordCount(), 1);
        QCOMPARE(QApplication::focusWidget(), pesq.Grid);
        SetReconnectWindowHook({});
        MDServidor->SrvConnect1.setStatementTimeout(-1);
    }

    void abandonQuestion()
    {
        // Nothing typed: Esc slides out at once.
        QPointer<TfrmHabilidades> first = w;
        key(Qt::Key_Escape);
        QVERIFY(!QApplication::activeModalWidget());
        QTRY_VERIFY_WITH_TIMEOUT(first.isNull(), 5000);

        vgHabilidade.IniciarCadastro = true;
        w = new TfrmHabilidades;
        w->show();
        QVERIFY(QTest::qWaitForWindowActive(w));
        type(w->hab_Nome, "alguem");
        type(w->hab_Mail, "a@b");
        MessageBoxAnswer cancel(QMessageBox::Cancel);
        key(Qt::Key_Escape);
        QCOMPARE(cancel.text(), QString("Tem Ceteza que deseja abandonar o regitro atual?\n"
                                        "Informações náo salvas serão perdidas!"));
        QTest::qWait(100);
        QVERIFY(w->isVisible());
        QCOMPARE(w->hab_Nome->text(), QString("ALGUEM"));
    }

    void deleteAsksAndKeepsTheRow()
    {
        TestDatabase::query(raw.get(),
                            "INSERT INTO habilidades (hab_id, hab_nome, hab_email, hab_setor) "
                            "VALUES (77, 'APAGAR', 'x@y', '3')");
        MDServidor->QryHabilidades.setSql("SELECT * FROM HABILIDADES WHERE HAB_ID = 77");
        MDServidor->QryHabilidades.open();
        w->Ler();
        MessageBoxAnswer ok(QMessageBox::Ok);
        key(Qt::Key_F4);
        QCOMPARE(ok.text(), QString("Tem Ceteza que deseja escluir o regitro atual?\n"
                                    "        Registro: 77\n"
                                    "            Nome: APAGAR\n"
                                    "          e-mail: x@y\n"
                                    "           Setor: 3 - Comercial\n"));
        QVERIFY(w->cdsCadastro.isEmpty());
        QCOMPARE(*TestDatabase::query(raw.get(),
                                      "SELECT count(*) FROM habilidades WHERE hab_id = 77")[0][0],
                 QString("1"));
    }

    // Esc slides the register out and destroys it while it still has the focus; the
    // application goes on announcing focus changes while the window is taken down.
    void closedWithTheFocusInAField_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("byEsc");
        QTest::addColumn<bool>("secondRegister");
        QTest::newRow("name, Esc") << "hab_Nome" << true << false;
        QTest::newRow("login, Esc") << "hab_Login" << true << false;
        QTest::newRow("password, Esc") << "hab_Pass" << true << false;
        QTest::newRow("password, Esc, another register open") << "hab_Pass" << true << true;
        QTest::newRow("login, destroyed, another register open") << "hab_Login" << false << true;
    }
    void closedWithTheFocusInAField()
    {
        QFETCH(QString, field);
        QFETCH(bool, byEsc);
        QFETCH(bool, secondRegister);
        delete w; // this one builds its own
        w = nullptr;
        std::unique_ptr<TfrmHabilidades> second;
        if (secondRegister) {
            second = std::make_unique<TfrmHabilidades>();
            second->show();
        }
        TeardownWatch watch;
        QPointer<WatchedRegister> r = new WatchedRegister(&watch);
        r->show();
        r->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(r));
        const QMap<QString, QLineEdit *> fields = {
            {"hab_Nome", r->hab_Nome}, {"hab_Login", r->hab_Login}, {"hab_Pass", r->hab_Pass}};
        fields[field]->setFocus();
        QCOMPARE(QApplication::focusWidget(), fields[field]);
        QCOMPARE(r->lblPass->isVisible(), field != "hab_Nome");

        if (byEsc) {
            key(Qt::Key_Escape);
            QTRY_VERIFY(!r);
        } else {
            delete r;
        }
        QCOMPARE(watch.highlightChanges, 0);

        if (second) {
            // The register left open still follows the focus.
            second->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(second.get()));
            second->hab_Pass->setFocus();
            QVERIFY(second->lblPass->isVisible());
            second->hab_Nome->setFocus();
            QVERIFY(!second->lblPass->isVisible());
        }
    }

private:
    // The main connection from now on through the relay, under a statement deadline.
    static void throughRelay(const TcpProxy &proxy, int statementTimeoutMs)
    {
        MDServidor->SrvConnect1.close();
        MDServidor->SrvConnect1.setParam("Server", proxy.address());
        MDServidor->SrvConnect1.setStatementTimeout(statementTimeoutMs);
    }
    // The relay forwards again; F10 saves the window's record, which is then there once.
    void saveAgainOnceTheServerAnswers(TcpProxy &proxy, const QString &login)
    {
        proxy.forward();
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        key(Qt::Key_F10);
        QCOMPARE(w->hab_Nome->text(), QString());
        QCOMPARE(TestDatabase::query(raw.get(), "SELECT 1 FROM habilidades WHERE hab_login = $1",
                                     {login})
                     .size(),
                 1);
    }
    void type(QLineEdit *e, const QString &text)
    {
        e->setFocus();
        QTest::keyClicks(e, text);
    }
    void enter() { key(Qt::Key_Return); }
    // Keys go where the focus is, as a person's do.
    void key(Qt::Key k) { QTest::keyClick(QApplication::focusWidget(), k); }
    void fillValidUser(const QString &login, const QString &mail)
    {
        type(w->hab_Nome, "novo " + login);
        type(w->hab_Mail, mail);
        type(w->hab_Setor, "4");
        type(w->Hab_Status, "1");
        type(w->hab_Login, login);
        type(w->hab_Ramal, "12");
        type(w->hab_CelTim, "27999990000");
    }

    std::unique_ptr<DataModuleDatabase> data;
    std::unique_ptr<PGconn, PgConnCloser> raw;
    std::unique_ptr<ScopedConfigFile> config;
    std::shared_ptr<RecordingToneSink> sink;
    TfrmHabilidades *w = nullptr;
};

QTEST_MAIN(TestHabilidades)
#include "tst_habilidades.moc"
