/*
 * Opens the register's pick dialogs through the functions that forms call, drives them with keys
 * and checks the value handed back. Because such a call blocks while its dialog is open, a
 * ModalDriver is prepared first: its inspect callback records how the dialog looks before the keys
 * are sent, and the assertions follow once the call has returned. Some tests show a list dialog
 * directly instead, to look at it between keys. Confirmed choices also land in the global
 * vgFiltro, which several tests read afterwards.
 */
#include "foundation/uDateUtils.h"
#include "foundation/uGlobalVars.h"
#include "registers/uRotinas.h"
#include "registers/ufrmDiag_Data.h"
#include "registers/ufrmDiag_Lista.h"
#include "registers/ufrmDiag_SimNao.h"
#include "support/GuiTestHelpers.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>

namespace {

using Driver = ModalDriver;

// The driver must be started before the call, which does not return until the dialog closes. It is
// taken by reference so that the caller can read `seen` and `leftOpen` afterwards.
QString run(Driver &d, const std::function<QString()> &call)
{
    d.start();
    return call();
}

} // namespace

// A slot whose name ends in _data fills a table, and the slot of the same name without it runs
// once per row. QFETCH finds the columns by name, so a name changed in one must be changed in the
// other.
class TestPickDialogs : public QObject {
    Q_OBJECT
private slots:
    // The list opens with its first entry highlighted: Enter at once takes it.
    void listDialogs_data()
    {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QString>("expected");
        QTest::newRow("enter at once") << QList<int>{Qt::Key_Return} << "0";
        QTest::newRow("second entry") << QList<int>{Qt::Key_Down, Qt::Key_Return} << "1";
        QTest::newRow("third entry")
            << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Return} << "2";
        QTest::newRow("down and up") << QList<int>{Qt::Key_Down, Qt::Key_Up, Qt::Key_Return} << "0";
        // Escape with an empty field gives "9" here, a value that no row of this table gets by
        // confirming.
        QTest::newRow("cancelled") << QList<int>{Qt::Key_Escape} << "9";
    }
    void listDialogs()
    {
        QFETCH(QList<int>, keys);
        QFETCH(QString, expected);
        Driver d{keys};
        QStringList shown;
        bool frameless = false;
        d.inspect = [&](QWidget *w) {
            frameless = w->windowFlags() & Qt::FramelessWindowHint;
            auto *list = w->findChild<QListWidget *>("Lista_Setor");
            // A missing list leaves `shown` empty, so the comparison with the entries reports it
            // instead of the loop crashing on a null pointer.
            for (int i = 0; list && i < list->count(); ++i)
                shown << list->item(i)->text();
        };
        QCOMPARE(run(d, [] { return Retorna_DescHabSetor("", true); }), expected);
        QCOMPARE(shown, vgLstHabSetor.entries());
        QVERIFY(frameless);
    }

    // The highlighted entry, the one Enter hands back, is the one that looks chosen, from
    // the start; the window is no wider than its list.
    void theHighlightedEntryLooksChosen()
    {
        // Shown without a blocking call, so the test can take pictures of it between key presses.
        TfrmDiag_HabSetor d;
        d.show();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        QCOMPARE(QApplication::focusWidget(), d.Lista);
        QCOMPARE(d.width(), d.Lista->width() + 4);
        // Grabs the list anew on each call and samples one pixel near the right end of the row, at
        // mid height, where the background is expected and not the text.
        const auto rowColour = [&](int row) {
            const QImage shot = d.Lista->viewport()->grab().toImage();
            const QRect r = d.Lista->visualItemRect(d.Lista->item(row));
            return shot.pixelColor(r.right() - 3, r.center().y());
        };
        // Row 3 is the reference for an entry not chosen. It is never highlighted in this test,
        // and the list needs at least four entries for it to exist.
        const QColor plain = rowColour(3);
        QVERIFY(rowColour(0) != plain);
        QCOMPARE(rowColour(1), plain);
        QTest::keyClick(d.Lista, Qt::Key_Down);
        // Row 0 has to return to the plain colour, which shows that the highlight moved and did
        // not merely grow to two rows.
        QCOMPARE(rowColour(0), plain);
        QVERIFY(rowColour(1) != plain);
    }

    // Each list says on its caption band what is picked.
    void titles_data()
    {
        // The number is an index into the `open` array in titles(), so the rows here and the
        // functions there must keep the same order: 7 is the last one, Escolhe_UF.
        QTest::addColumn<int>("dialog");
        QTest::addColumn<QString>("title");
        QTest::newRow("sector") << 0 << "Setor";
        QTest::newRow("user status") << 1 << "Status";
        QTest::newRow("regime") << 2 << "Regime Tributário";
        QTest::newRow("appointment type") << 3 << "Tipo de Agendamento";
        QTest::newRow("appointment state") << 4 << "Situação do Agendamento";
        QTest::newRow("client situation") << 5 << "Situação do Cliente";
        QTest::newRow("commercial action") << 6 << "Ação Comercial";
        QTest::newRow("state") << 7 << "Estado (UF)";
    }
    void titles()
    {
        QFETCH(int, dialog);
        QFETCH(QString, title);
        const std::function<QString()> open[] = {
            [] { return Retorna_DescHabSetor("", true); },
            [] { return Retorna_DescHabStatus("", true); },
            [] { return Retorna_Regime("", true); },
            [] { return Retorna_DescTipoAgenda("", true); },
            [] { return Retorna_DescSituacaoAgenda("", true); },
            [] { return Retorna_DescSituacaoCliente("", true); },
            [] { return Retorna_DescTipoComercial("", true); },
            [] { return Escolhe_UF("XY"); },
        };
        // Escape is enough, as only the caption matters and the returned value is ignored.
        Driver d{{Qt::Key_Escape}};
        QString caption, windowTitle;
        bool captionShown = false;
        d.inspect = [&](QWidget *w) {
            windowTitle = w->windowTitle();
            if (auto *l = w->findChild<QLabel *>("lblTitulo")) {
                caption = l->text();
                // A label narrower than its size hint would cut the title off, so being visible is
                // not enough.
                captionShown = l->isVisible() && l->width() >= l->sizeHint().width();
            }
        };
        run(d, open[dialog]);
        // Tells a dialog that never appeared from one that appeared with a wrong title.
        QVERIFY(d.seen);
        QCOMPARE(caption, title);
        QVERIFY(captionShown);
        QCOMPARE(windowTitle, title);
    }

    // The field's code is highlighted when it is one of the list's; otherwise the first
    // entry (the state list: Espírito Santo).
    void preselection_data()
    {
        QTest::addColumn<bool>("states");
        QTest::addColumn<QString>("fieldText");
        QTest::addColumn<QString>("highlighted");
        QTest::newRow("a code of the list") << false << "3"
                                            << "3 - Treinamento";
        // The blanks around the code must not stop it from being recognised.
        QTest::newRow("the last code") << false << " 5 "
                                       << "5 - Comercial";
        QTest::newRow("empty") << false << ""
                               << "0 - Outros";
        // This and the next two rows cover text that gives no usable code: too high, below zero
        // and not a number. All three end on the first entry.
        QTest::newRow("beyond the list") << false << "9"
                                         << "0 - Outros";
        QTest::newRow("negative") << false << "-1"
                                  << "0 - Outros";
        QTest::newRow("letters") << false << "x"
                                 << "0 - Outros";
        QTest::newRow("a state") << true << "SP"
                                 << "SP - São Paulo";
        // Small letters must find the state as capitals do.
        QTest::newRow("a state in small letters") << true << "rj"
                                                  << "RJ - Rio de Janeiro";
        QTest::newRow("no state") << true << "XY"
                                  << "ES - Espírito Santo";
    }
    void preselection()
    {
        QFETCH(bool, states);
        QFETCH(QString, fieldText);
        QFETCH(QString, highlighted);
        // Held by the base type, so that the same steps check both the state list and a list with
        // numeric codes.
        std::unique_ptr<TfrmDiag_Lista> d;
        if (states)
            d = std::make_unique<TfrmDiag_UF>();
        else
            d = std::make_unique<TfrmDiag_TipoAgenda>();
        // Called before show(), so the entry is already chosen when the window first appears.
        d->chooseCurrent(fieldText);
        d->show();
        QVERIFY(QTest::qWaitForWindowActive(d.get()));
        QVERIFY(d->Lista->currentItem());
        QVERIFY(d->Lista->currentItem()->isSelected());
        QCOMPARE(d->Lista->currentItem()->text(), highlighted);
        // The chosen row must lie wholly inside the visible part of the list. For an entry far
        // down, such as SP, being current is not enough: the list must also have scrolled to it.
        QVERIFY(d->Lista->viewport()->rect().contains(
            d->Lista->visualItemRect(d->Lista->currentItem())));
        QTest::keyClick(d->Lista, Qt::Key_Return);
        // Only the code is kept, not the description: "SP - São Paulo" leaves "SP", and "3 -
        // Treinamento" leaves "3".
        QCOMPARE(vgFiltro.ID, states ? highlighted.left(2) : highlighted.left(1));
    }

    // The list opens next to the field that has the focus: below it, or above it when the
    // screen has no room below; always whole on the screen. Without a field, centred.
    void placement_data()
    {
        QTest::addColumn<QPointF>("where"); // the field's window, as a share of the screen
        QTest::addColumn<bool>("withField");
        QTest::addColumn<QString>("expected");
        QTest::newRow("middle") << QPointF(0.3, 0.2) << true << "below";
        QTest::newRow("near the bottom") << QPointF(0.3, 1.0) << true << "above";
        QTest::newRow("near the right edge") << QPointF(1.0, 0.2) << true << "below, inside";
        QTest::newRow("no field") << QPointF(0.3, 0.2) << false << "centred";
    }
    void placement()
    {
        QFETCH(QPointF, where);
        QFETCH(bool, withField);
        QFETCH(QString, expected);
        QWidget host;
        auto *field = new QLineEdit(&host);
        field->setGeometry(140, 10, 50, 24); // a one-letter code field, at the window's right
        host.resize(200, 70);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // The share applies to the room left over and not to the full width. On a screen 1920 wide
        // the 200 wide host can move by 1720, so 0.3 puts it 516 from the left, and 1.0 puts it
        // flush with the far edge.
        host.move(screen.left() + int((screen.width() - host.width()) * where.x()),
                  screen.top() + int((screen.height() - host.height()) * where.y()));
        host.show();
        QVERIFY(QTest::qWaitForWindowActive(&host));
        if (withField)
            field->setFocus();
        else
            field->clearFocus();
        // Waits for the focus to settle, because the dialog is placed by the field that has it
        // when the dialog opens.
        QTRY_COMPARE(QApplication::focusWidget(), withField ? field : nullptr);
        // Mapped to screen coordinates, the same ones that geometry() gives for the dialog's
        // window.
        const QRect f(field->mapToGlobal(QPoint(0, 0)), field->size());
        QRect shown;
        Driver d{{Qt::Key_Escape}};
        d.inspect = [&](QWidget *w) { shown = w->geometry(); };
        QCOMPARE(run(d, [] { return Retorna_DescTipoAgenda("", true); }), QString("9"));
        QVERIFY(d.seen);
        QVERIFY2(screen.contains(shown), qPrintable(QString("%1,%2 %3x%4")
                                                        .arg(shown.x())
                                                        .arg(shown.y())
                                                        .arg(shown.width())
                                                        .arg(shown.height())));
        if (expected == "below") {
            // QRect::bottom() is the last row inside the rectangle. A field at 100 with height 24
            // has bottom 123, so the list starts at 126 and two rows of pixels stay free.
            QCOMPARE(shown.topLeft(), QPoint(f.left(), f.bottom() + 3));
        } else if (expected == "above") {
            QCOMPARE(shown.left(), f.left());
            // The same gap on the other side: a field that starts at 100 has the list end at 97,
            // which leaves 98 and 99 free.
            QCOMPARE(shown.bottom(), f.top() - 3);
        } else if (expected == "below, inside") {
            QCOMPARE(shown.top(), f.bottom() + 3);
            // With the host at the right edge the field starts only 60 pixels from it. A wider
            // list cannot line up with the field, so it is pushed left until its edge meets the
            // screen's.
            QCOMPARE(shown.right(), screen.right());
            QVERIFY(shown.left() < f.left());
        } else {
            // Centres are whole pixels, so odd and even sizes can differ by one on each axis; a
            // sum of 2 allows for that.
            QVERIFY((shown.center() - screen.center()).manhattanLength() <= 2);
        }
    }

    // None of these calls has a driver, so a dialog opened by mistake would have nobody to close
    // it.
    void noDialogWhenNotAllowedOrKnown()
    {
        QCOMPARE(Retorna_DescHabSetor("", false), QString());
        // A known code is answered with its full entry at once, even though the dialog is allowed.
        QCOMPARE(Retorna_DescHabStatus("2", true), QString("2 - Ferias"));
        // A code beyond the list normally opens the regime dialog; when that is not allowed, the
        // answer is the entry for 0.
        QCOMPARE(Retorna_Regime("7", false), QString("0 - Nenhum"));
        QCOMPARE(Retorna_SimNaoTitulo("s", true, "T"), QString("Não"));
        // A single letter comes back unchanged, while two letters that are no state, such as "XY",
        // open the list.
        QCOMPARE(Escolhe_UF("X"), QString("X"));
        QVERIFY(!QApplication::activeModalWidget());
    }

    // The value for a cancelled dialog belongs to each function: "0" for the client situation, the
    // commercial action and the regime, but "9" for the appointment type. Callers cannot test for
    // one common value.
    void cancelValues()
    {
        Driver a{{Qt::Key_Escape}};
        // A lone blank counts as an empty field and still opens the dialog.
        QCOMPARE(run(a, [] { return Retorna_DescSituacaoCliente(" ", true); }), QString("0"));
        Driver b{{Qt::Key_Escape}};
        QCOMPARE(run(b, [] { return Retorna_DescTipoComercial("", true); }), QString("0"));
        Driver c{{Qt::Key_Escape}};
        QCOMPARE(run(c, [] { return Retorna_Regime("7", true); }), QString("0"));
        Driver d{{Qt::Key_Escape}};
        QCOMPARE(run(d, [] { return Retorna_DescTipoAgenda("", true); }), QString("9"));
        Driver e{{Qt::Key_Down, Qt::Key_Return}};
        QCOMPARE(run(e, [] { return Retorna_DescSituacaoAgenda("", true); }), QString("1"));
        // A regime beyond the list opens the list on its first entry.
        Driver f{{Qt::Key_Return}};
        QCOMPARE(run(f, [] { return Retorna_Regime("7", true); }), QString("0"));
    }

    void states()
    {
        Driver d{{Qt::Key_Return}};
        QString highlighted;
        d.inspect = [&](QWidget *w) {
            highlighted = w->findChild<QListWidget *>("Lista_UF")->currentItem()->text();
        };
        QCOMPARE(run(d, [] { return Escolhe_UF("XY"); }), QString("ES"));
        QCOMPARE(highlighted, QString("ES - Espírito Santo"));
        QCOMPARE(vgFiltro.ID, QString("ES"));
        // An empty field opens on ES as an unknown state does. One step up from there reaches DF,
        // so this check depends on the order of the entries.
        Driver up{{Qt::Key_Up, Qt::Key_Return}};
        QCOMPARE(run(up, [] { return Escolhe_UF(""); }), QString("DF"));
        Driver cancel{{Qt::Key_Escape}};
        QCOMPARE(run(cancel, [] { return Escolhe_UF("??"); }), QString());
    }

    void yesNo()
    {
        // The button marked at the start depends on the function: Enter at once gives "Não" here
        // but "Sim" for remote access below.
        Driver d{{Qt::Key_Return}};
        QString caption;
        bool naoMarked = false;
        d.inspect = [&](QWidget *w) {
            caption = w->findChild<QGroupBox *>("OpFiltro")->title();
            // The cast is unchecked, so it holds only while this function opens a TfrmDiag_SimNao.
            naoMarked = static_cast<TfrmDiag_SimNao *>(w)->rbNao->isChecked();
        };
        QCOMPARE(run(d, [] { return Retorna_SimNaoTitulo("", true, "Cliente ?"); }),
                 QString("Não"));
        QCOMPARE(caption, QString("Cliente ?"));
        QVERIFY(naoMarked);
        Driver s{{Qt::Key_Return}};
        QCOMPARE(run(s, [] { return Retorna_SimNaoAcessoRemoto("", true); }), QString("Sim"));
        Driver c{{Qt::Key_Escape}};
        // Cancelling gives an empty text, which keeps it apart from a chosen "Não".
        QCOMPARE(run(c, [] { return Retorna_SimNaoBoletoEmail("", true); }), QString());
    }

    void dates()
    {
        // Cleared first, so that the date found there later can only come from this confirmation.
        vgFiltro.dtInicial = 0;
        Driver d{{Qt::Key_Return}};
        d.closeIfLeftOpen = true;
        QDate shown;
        d.inspect = [&](QWidget *w) {
            shown = w->findChild<QCalendarWidget *>("MonthCalendar1")->selectedDate();
        };
        // The day comes first: "5/3/2014" is 5 March, and the answer is padded to two digits for
        // day and month.
        QCOMPARE(run(d, [] { return Escolhe_Data("5/3/2014"); }), QString("05/03/2014"));
        QVERIFY(!d.leftOpen);
        QCOMPARE(shown, QDate(2014, 3, 5));
        // The confirmed date is also the session's period start.
        QCOMPARE(ToQDate(vgFiltro.dtInicial), QDate(2014, 3, 5));

        Driver cancel{{Qt::Key_Escape}};
        QCOMPARE(run(cancel, [] { return Escolhe_Data(""); }), QString());

        Driver t{{Qt::Key_Return}};
        t.closeIfLeftOpen = true;
        QCOMPARE(run(t, [] { return Escolhe_DataHora("10/03/2014 08:30:00"); }),
                 QString("10/03/2014 08:30:00"));
        QVERIFY(!t.leftOpen);
        // The date and time picker stores the time as well, so the comparison includes 08:30.
        QCOMPARE(ToQDateTime(vgFiltro.dtInicial), QDateTime({2014, 3, 10}, {8, 30}));
    }

    // The pickers open on what the field holds in any form a person types; on today (and
    // now) when it holds nothing that reads. One Enter then takes it back as it was.
    void pickersOpenOnTheFieldsValue_data()
    {
        QTest::addColumn<bool>("withTime");
        QTest::addColumn<QString>("fieldText");
        QTest::addColumn<QDateTime>("opensOn");
        QTest::addColumn<QString>("result");
        // Must equal the clock set in pickersOpenOnTheFieldsValue(), since the rows that fall back
        // expect exactly this moment.
        const QDateTime now({2026, 12, 14}, {16, 45});
        QTest::newRow("no seconds") << true << "15/12/2026 10:00"
                                    << QDateTime({2026, 12, 15}, {10, 0}) << "15/12/2026 10:00:00";
        QTest::newRow("with seconds")
            << true << "15/12/2026 10:00:30" << QDateTime({2026, 12, 15}, {10, 0, 30})
            << "15/12/2026 10:00:30";
        QTest::newRow("two-digit year")
            << true << "15/12/26 10:00" << QDateTime({2026, 12, 15}, {10, 0})
            << "15/12/2026 10:00:00";
        QTest::newRow("one-digit parts")
            << true << " 5/1/2027 9:05 " << QDateTime({2027, 1, 5}, {9, 5})
            << "05/01/2027 09:05:00";
        // A date without a time opens at midnight, not at the current time: the field did hold
        // something that reads.
        QTest::newRow("date only")
            << true << "15/12/2026" << QDateTime({2026, 12, 15}, {0, 0}) << "15/12/2026 00:00:00";
        // One bad part discards the whole text. The valid 10:00 is not kept with today's date; the
        // picker opens on 14/12 at 16:45. In the next row the bad hour discards a valid date in
        // the same way.
        QTest::newRow("no such day") << true << "31/02/2026 10:00" << now << "14/12/2026 16:45:00";
        QTest::newRow("hour 25") << true << "15/12/2026 25:00" << now << "14/12/2026 16:45:00";
        QTest::newRow("empty") << true << "" << now << "14/12/2026 16:45:00";
        QTest::newRow("date") << false << "5/3/2014" << QDateTime({2014, 3, 5}, {0, 0})
                              << "05/03/2014";
        QTest::newRow("date, two-digit year")
            << false << "05/03/14" << QDateTime({2014, 3, 5}, {0, 0}) << "05/03/2014";
        // The missing year is taken from the clock, hence 2026.
        QTest::newRow("day and month")
            << false << "5/3" << QDateTime({2026, 3, 5}, {0, 0}) << "05/03/2026";
        // The date picker accepts a text with a time but drops the time from its answer.
        QTest::newRow("date and time")
            << false << "15/12/2026 10:00" << QDateTime({2026, 12, 15}, {0, 0}) << "15/12/2026";
        QTest::newRow("date, no such day")
            << false << "31/02/2026" << QDateTime({2026, 12, 14}, {0, 0}) << "14/12/2026";
    }
    void pickersOpenOnTheFieldsValue()
    {
        QFETCH(bool, withTime);
        QFETCH(QString, fieldText);
        QFETCH(QDateTime, opensOn);
        QFETCH(QString, result);
        // Fixes the present moment before the dialog opens; without it the fallback rows would
        // change with the day of the run.
        ScopedClock clock(QDateTime({2026, 12, 14}, {16, 45}));
        Driver d{{Qt::Key_Return}};
        d.closeIfLeftOpen = true;
        QDate date;
        // The date picker has no time field, so midnight stays here, which is why its rows expect
        // 0:00 even when they fall back to today.
        QTime time(0, 0);
        d.inspect = [&](QWidget *w) {
            date = w->findChild<QCalendarWidget *>("MonthCalendar1")->selectedDate();
            if (auto *t = w->findChild<QTimeEdit *>("DateTimePicker1"))
                time = t->time();
        };
        QCOMPARE(
            run(d,
                [&] { return withTime ? Escolhe_DataHora(fieldText) : Escolhe_Data(fieldText); }),
            result);
        QVERIFY(!d.leftOpen);
        QCOMPARE(QDateTime(date, time), opensOn);
    }

    // In either picker one Enter confirms, wherever the focus is: the calendar's date with
    // the time field's time. OK is the default button; the calendar has the focus at first.
    void oneEnterConfirms_data()
    {
        // PageDown moves the focus on: from the calendar to the time field and then to OK, or
        // straight to OK in the date picker. The rows use this to press Enter from each place.
        QTest::addColumn<bool>("withTime");
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QString>("result");
        QTest::newRow("in the calendar")
            << true << QList<int>{Qt::Key_Return} << "15/12/2026 10:00:00";
        QTest::newRow("a day on, in the calendar")
            << true << QList<int>{Qt::Key_Right, Qt::Key_Return} << "16/12/2026 10:00:00";
        // Up in the time field changes the hour, so 10:00 becomes 11:00 while the calendar's date
        // stays.
        QTest::newRow("an hour on, in the time field")
            << true << QList<int>{Qt::Key_PageDown, Qt::Key_Up, Qt::Key_Return}
            << "15/12/2026 11:00:00";
        QTest::newRow("on OK") << true
                               << QList<int>{Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_Return}
                               << "15/12/2026 10:00:00";
        QTest::newRow("date, in the calendar")
            << false << QList<int>{Qt::Key_Left, Qt::Key_Return} << "14/12/2026";
        QTest::newRow("date, on OK")
            << false << QList<int>{Qt::Key_PageDown, Qt::Key_Return} << "15/12/2026";
    }
    void oneEnterConfirms()
    {
        QFETCH(bool, withTime);
        QFETCH(QList<int>, keys);
        QFETCH(QString, result);
        // The keys differ in each row, but `inspect` sees the dialog before they are sent, so the
        // checks on the default button and the first focus hold for all rows.
        Driver d{keys};
        d.closeIfLeftOpen = true;
        bool okIsDefault = false;
        bool calendarFocused = false;
        d.inspect = [&](QWidget *w) {
            okIsDefault = w->findChild<QPushButton *>("btnOK")->isDefault();
            auto *calendar = w->findChild<QCalendarWidget *>("MonthCalendar1");
            // The focus sits on a widget inside QCalendarWidget and not on the calendar itself, so
            // comparing the two pointers would fail.
            calendarFocused = calendar->isAncestorOf(QApplication::focusWidget());
        };
        const QString text = withTime ? "15/12/2026 10:00" : "15/12/2026";
        QCOMPARE(run(d, [&] { return withTime ? Escolhe_DataHora(text) : Escolhe_Data(text); }),
                 result);
        // False only if the keys by themselves closed the dialog, which is what shows that a
        // single Enter was enough.
        QVERIFY(!d.leftOpen);
        QVERIFY(okIsDefault);
        QVERIFY(calendarFocused);
        // The first ten characters are the date, as in "16/12/2026 10:00:00", so one comparison
        // serves both pickers.
        QCOMPARE(DateTimeToStr(vgFiltro.dtInicial).left(10), result.left(10));
    }
};

QTEST_MAIN(TestPickDialogs)
#include "tst_pickdialogs.moc"
