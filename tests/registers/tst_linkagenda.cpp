// "Link da agenda" (F6) of the user register: a link made, shown once and copied, replaced
// and revoked; the database keeps only its hash.

#include "data/uMDServidor.h"
#include "foundation/SiteSettings.h"
#include "foundation/Timing.h"
#include "foundation/uGlobalVars.h"
#include "foundation/uSounds.h"
#include "registers/CalendarTokens.h"
#include "registers/ufrmHabilidades.h"
#include "registers/ufrmLinkAgenda.h"
#include "support/DataModuleFixture.h"
#include "support/GuiTestHelpers.h"
#include "support/TestEnvironment.h"

#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// What the dialog showed, step by step.
struct Seen {
    // Stays false when F6 brings up no dialog, or one of another type, so a test can tell that
    // case from a dialog with empty texts.
    bool opened = false;
    QString before, link, clipboard, after;
    // Starts as true so that a dialog that never opened cannot pass the check that the link is
    // hidden.
    bool linkShownAfter = true;
    QString overlap; // two parts of the window drawn over each other, or cut off
};

// Whether the window's visible parts each keep their own room inside it, every line of a
// wrapped text included.
QString overlapIn(QDialog *d)
{
    // Showing or hiding the link can leave layout events pending; they must run first, or the
    // geometries read below would be stale.
    QCoreApplication::processEvents();
    QList<QWidget *> parts;
    for (QWidget *c : d->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (c->isVisible())
            parts << c;
    for (int i = 0; i < parts.size(); ++i) {
        const QRect r = parts[i]->geometry();
        // Direct children have their geometry in the dialog's own coordinates, so it can be
        // compared with rect() without mapping.
        if (!d->rect().contains(r))
            return parts[i]->metaObject()->className() + QString(" cut off");
        // A label can keep clear of its neighbours and still lose lines: a text that needs 48
        // pixels at this width, in a label 32 high, is reported here.
        if (auto *label = qobject_cast<QLabel *>(parts[i]);
            label && label->heightForWidth(r.width()) > r.height())
            return "a text taller than its place: " + label->text();
        // Starting at i + 1 checks each pair once. Parts that merely touch share no pixel and do
        // not count as overlapping.
        for (int j = i + 1; j < parts.size(); ++j)
            if (r.intersects(parts[j]->geometry()))
                return QString("%1 over %2").arg(parts[i]->metaObject()->className(),
                                                 parts[j]->metaObject()->className());
    }
    return {};
}

} // namespace

// Qt Test runs initTestCase and cleanupTestCase once, and init and cleanup around each test. The
// database connection therefore lasts for the whole run, while the window and configuration are
// made anew for each test.
class TestLinkAgenda : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        data = std::make_unique<DataModuleDatabase>();
        const QString error = data->setUp();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        raw.reset(data->db.connect());
        SetToneSink(std::make_shared<RecordingToneSink>());
        // Inserted once for the run. init calls freshFixture after this and load(4) still expects
        // the row, so the fixture must leave it in place.
        TestDatabase::query(raw.get(), "INSERT INTO habilidades (hab_id, hab_nome, hab_login) "
                                       "VALUES (4, 'CARLA DIAS', 'CARLA')");
    }
    void cleanupTestCase()
    {
        data.reset();
        qunsetenv("ZIMBETA_CALENDAR_FEED_URL");
        SiteSettings::reload();
    }
    void init()
    {
        config = std::make_unique<ScopedConfigFile>();
        data->freshFixture();
        // The settings are reloaded after the variable is set and before the window exists. The
        // value ends in a slash, and the test expects the link to carry only one at that point.
        qputenv("ZIMBETA_CALENDAR_FEED_URL", "https://agenda.example.com/");
        SiteSettings::reload();
        vgUserLogado.UserLogin = "ADMIN";
        // Scaled from a default Timing and not from the current one, so the factor does not build
        // up from test to test: a wait of 200 becomes 10 each time.
        timing() = Timing().scaled(0.05);
        vgHabilidade.IniciarCadastro = true;
        w = std::make_unique<TfrmHabilidades>();
        w->show();
        // The tests send keys to the focus widget, and there is none until a window is active.
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
    }
    void cleanup()
    {
        w.reset();
        config.reset();
        timing() = Timing();
    }

    // Made, replaced, revoked: each link works until the next one or the revocation, and
    // the database never holds one whole.
    void makeReplaceRevoke()
    {
        load(4);
        // First link: shown and copied at once.
        const Seen first =
            openAndAct([](TfrmLinkAgenda *d) { QTest::mouseClick(d->btGerar, Qt::LeftButton); });
        // If the dialog did not open, the register's own message is printed as the reason.
        QVERIFY2(first.opened, qPrintable(w->Info_Mensagem->text()));
        QCOMPARE(first.before, QString("Nenhum link ativo."));
        QVERIFY2(first.link.startsWith("https://agenda.example.com/agenda/") &&
                     first.link.endsWith(".ics"),
                 qPrintable(first.link));
        QCOMPARE(first.clipboard, first.link);
        QVERIFY2(first.overlap.isEmpty(), qPrintable(first.overlap));
        const QString token = tokenOf(first.link);
        // Compares the stored bytes with the hash worked out from the token in the link, which
        // ties the link shown to the row saved.
        QCOMPARE(storedHash(), FeedTokenHash(token).value_or(QByteArray()));
        QVERIFY(!dump().contains(token));

        // Opened again, the link is not shown; a new one, once confirmed, replaces it.
        const Seen second = openAndAct([](TfrmLinkAgenda *d) {
            // The answer has to be ready before the click, because the question comes up while the
            // click is still being handled.
            MessageBoxAnswer yes(QMessageBox::Yes);
            QTest::mouseClick(d->btGerar, Qt::LeftButton);
        });
        QVERIFY(second.before.startsWith("Há um link ativo, gerado em "));
        QVERIFY(!second.before.contains(token));
        const QString newToken = tokenOf(second.link);
        QVERIFY(!newToken.isEmpty() && newToken != token);
        QCOMPARE(storedHash(), FeedTokenHash(newToken).value_or(QByteArray()));
        // Looks for the old hash under any user, so a row left behind elsewhere would be found
        // too.
        QCOMPARE(owners(FeedTokenHash(token).value_or(QByteArray())), 0);

        // Said no to: the link stays.
        openAndAct([](TfrmLinkAgenda *d) {
            MessageBoxAnswer no(QMessageBox::No);
            QTest::mouseClick(d->btRevogar, Qt::LeftButton);
        });
        // The hash must still be that of the second link: refusing neither deletes it nor makes
        // another.
        QCOMPARE(storedHash(), FeedTokenHash(newToken).value_or(QByteArray()));

        const Seen revoked = openAndAct([](TfrmLinkAgenda *d) {
            MessageBoxAnswer yes(QMessageBox::Yes);
            QTest::mouseClick(d->btRevogar, Qt::LeftButton);
        });
        QCOMPARE(revoked.after, QString("Nenhum link ativo."));
        QVERIFY(!revoked.linkShownAfter);
        QVERIFY2(revoked.overlap.isEmpty(), qPrintable(revoked.overlap));
        QCOMPARE(owners(FeedTokenHash(newToken).value_or(QByteArray())), 0);
        QVERIFY(!revoked.after.contains(newToken));
    }

    // A user not saved yet has no number to give a link to.
    void newUserHasNone()
    {
        // No record is loaded here, so the form is still the new registration that init set up.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
        QTRY_COMPARE(w->Info_Mensagem->text(),
                     QString("Salve o usuário antes de gerar o link da agenda."));
        QVERIFY(!QApplication::activeModalWidget());
    }

private:
    void load(int id)
    {
        w->Info_Reg->setText(TRecordEditor::StripRecord(id));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
        QCOMPARE(w->hab_Nome->text(), QString("CARLA DIAS"));
    }

    // F6, then `act` in the dialog, then Fechar.
    Seen openAndAct(const std::function<void(TfrmLinkAgenda *)> &act)
    {
        Seen seen;
        // Emptied first, so that a link found later was copied by this opening of the dialog and
        // not by an earlier one.
        QApplication::clipboard()->clear();
        ModalDriver driver;
        // Runs while the dialog is open and fills `seen` by reference. The state label is read
        // both before and after `act`, and the closing click comes last because the widgets must
        // still be visible when measured.
        driver.inspect = [&](QWidget *modal) {
            auto *d = qobject_cast<TfrmLinkAgenda *>(modal);
            if (!d)
                return;
            seen.opened = true;
            seen.before = d->lblEstado->text();
            act(d);
            seen.link = d->edLink->isVisible() ? d->edLink->text() : QString();
            seen.clipboard = QApplication::clipboard()->text();
            seen.after = d->lblEstado->text();
            seen.linkShownAfter = d->edLink->isVisible();
            seen.overlap = overlapIn(d);
            QTest::mouseClick(d->btFechar, Qt::LeftButton);
        };
        driver.start();
        w->activateWindow();
        if (!QTest::qWaitForWindowActive(w.get()))
            qWarning("the register did not come back to the front");
        // Falls back to the window itself when nothing has the focus, since a key cannot be sent
        // to a null widget.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w.get(),
                        Qt::Key_F6);
        return seen;
    }

    // Takes what lies between the last slash and the ending. For "x/abc.ics" the slash is at 1 and
    // the size is 9, so 9 - 1 - 1 - 4 = 3 characters remain: "abc".
    static QString tokenOf(const QString &link)
    {
        const qsizetype slash = link.lastIndexOf('/');
        if (slash < 0 || !link.endsWith(".ics"))
            return {};
        return link.mid(slash + 1, link.size() - slash - 1 - 4);
    }

    QByteArray storedHash()
    {
        const PgRows r =
            TestDatabase::query(raw.get(), "SELECT encode(tok_hash, 'hex') FROM calendario_tokens "
                                           "WHERE tok_habilidade = 4");
        // Anything but exactly one row gives an empty result, so a second row for the same user
        // also fails the comparison with a real hash.
        return r.size() == 1 ? QByteArray::fromHex(r[0][0].value_or(QString()).toLatin1())
                             : QByteArray();
    }
    int owners(const QByteArray &hash)
    {
        return TestDatabase::query(raw.get(),
                                   "SELECT 1 FROM calendario_tokens WHERE tok_hash = "
                                   "decode($1, 'hex')",
                                   {QString::fromLatin1(hash.toHex())})
            .size();
    }
    // Every text the table holds.
    QString dump()
    {
        // Casting the whole row to text covers every column, including ones added later.
        const PgRows r = TestDatabase::query(raw.get(), "SELECT t::text FROM calendario_tokens t");
        QString all;
        for (const auto &row : r)
            all += row[0].value_or(QString());
        return all;
    }

    std::unique_ptr<DataModuleDatabase> data;
    std::unique_ptr<PGconn, PgConnCloser> raw;
    std::unique_ptr<ScopedConfigFile> config;
    std::unique_ptr<TfrmHabilidades> w;
};

QTEST_MAIN(TestLinkAgenda)
#include "tst_linkagenda.moc"
