/*
 * Drives small test windows through focus changes, key clicks and destruction, then checks the
 * fields' background colours and the keys each window recorded. KitWindow is the fixture, and the
 * tests build fresh ones, often two at a time, so that effects on one window can be told apart
 * from effects on the other. Focus counts only in the active window, so the tests wait for
 * activation before they set it. After that they read each colour from the field's palette and the
 * keys from the window's own list.
 */
#include "widgets/uWidgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QSpinBox>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// A window built as the program's windows are: the fields on a panel, one field beside it,
// then the focus colours and the key preview, whose handler works on the window's own
// members.
class KitWindow : public QWidget {
public:
    explicit KitWindow(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::Window)
        : QWidget(parent, flags)
    {
        auto *root = new QVBoxLayout(this);
        panel = new QWidget(this);
        auto *l = new QVBoxLayout(panel);
        // Because the widget type is deduced, the pointer comes back with its own type and can be
        // stored in the member without a cast. The object name set here is what field() searches
        // for.
        const auto add = [](auto *w, const char *n, QLayout *l) {
            w->setObjectName(QLatin1String(n));
            l->addWidget(w);
            return w;
        };
        name = add(new QLineEdit(panel), "name", l);
        mail = add(new QLineEdit(panel), "mail", l);
        count = add(new QSpinBox(panel), "count", l);
        check = add(new QCheckBox(QStringLiteral("Ativo"), panel), "check", l);
        notes = add(new QTextEdit(panel), "notes", l);
        root->addWidget(panel);
        // This field is a child of the window, not of the panel, so it outlives a deleted panel.
        code = add(new QLineEdit(this), "code", root);
        colours = new FocusColors(this);
        // The key is recorded before the result is decided, so F10 appears in the list although
        // the handler returns true for it.
        new KeyPreview(this, [this](QKeyEvent *e) {
            keys << e->key();
            return e->key() == Qt::Key_F10;
        });
        colours->repaint();
    }

    // The search goes down through nested widgets, so it finds fields inside the panel as well as
    // the one beside it. An unknown name gives null, which the callers don't check. A window
    // hosting another KitWindow holds duplicate names, so the tests reach such a host's fields
    // through its members.
    QWidget *field(const QString &n) const { return findChild<QWidget *>(n); }

    // Plain pointers: the widgets belong to their Qt parents. Once the panel is deleted, all the
    // field pointers except code dangle.
    QWidget *panel;
    QLineEdit *name, *mail, *code;
    QSpinBox *count;
    QCheckBox *check;
    QTextEdit *notes;
    FocusColors *colours;
    QList<int> keys;
};

QColor base(const QWidget *w)
{
    return w->palette().color(QPalette::Base);
}

// The focus widget is read again for each click, since the click before has moved it. Some widget
// must already have the focus. From name, four steps reach notes; QTextEdit by default takes Tab
// as text, so more steps would not go on to code.
void tab(int times)
{
    for (int i = 0; i < times; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
}

} // namespace

class TestWindowKit : public QObject {
    Q_OBJECT
private slots:
    void coloursFollowTheFocus_data()
    {
        QTest::addColumn<int>("tabs");
        QTest::addColumn<QString>("painted"); // the field painted as focused, if any
        QTest::newRow("first field") << 0 << "name";
        QTest::newRow("second field") << 1 << "mail";
        QTest::newRow("spin box") << 2 << "count";
        QTest::newRow("check box: no field") << 3 << "";
        QTest::newRow("text editor") << 4 << "notes";
    }
    void coloursFollowTheFocus()
    {
        QFETCH(int, tabs);
        QFETCH(QString, painted);
        KitWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.name->setFocus();
        tab(tabs);
        // Checking all five fields also proves that the ones left behind were restored: with one
        // tab, mail must be painted and name, focused a moment before, must be back to
        // Colors::field.
        for (const char *n : {"name", "mail", "count", "notes", "code"}) {
            const QColor expected =
                painted == QLatin1String(n) ? Colors::focusedField : Colors::field;
            QVERIFY2(base(w.field(n)) == expected, n);
        }
        // The spin box's own line edit goes with it.
        QCOMPARE(base(w.count->findChild<QLineEdit *>()) == Colors::focusedField,
                 painted == "count");
    }

    void coloursClearWhenAnotherWindowTakesTheFocus()
    {
        KitWindow w, other;
        w.show();
        other.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.mail->setFocus();
        // Confirms the starting state; without it the last check could pass on a field that was
        // never painted.
        QCOMPARE(base(w.mail), Colors::focusedField);
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        other.code->setFocus();
        QCOMPARE(base(other.code), Colors::focusedField);
        QCOMPARE(base(w.mail), Colors::field);
    }

    // A window, a panel of a window or a window placed inside another one, destroyed with
    // the focus in one of its fields: the field loses the focus from inside its destructor,
    // while the tree around it is being taken down.
    void destroyedWithTheFocusInside_data()
    {
        QTest::addColumn<QString>("what"); // window, panel, embedded, closed
        QTest::addColumn<QString>("focus");
        QTest::newRow("window, first field") << "window"
                                             << "name";
        QTest::newRow("window, spin box") << "window"
                                          << "count";
        QTest::newRow("window, text editor") << "window"
                                             << "notes";
        QTest::newRow("panel, first field") << "panel"
                                            << "name";
        QTest::newRow("panel, spin box") << "panel"
                                         << "count";
        QTest::newRow("panel, text editor") << "panel"
                                            << "notes";
        QTest::newRow("embedded window, second field") << "embedded"
                                                       << "mail";
        QTest::newRow("embedded window, field beside the panel") << "embedded"
                                                                 << "code";
        QTest::newRow("window closed, another takes the focus") << "closed"
                                                                << "mail";
    }
    // Each row focuses a field, destroys the tree around it, then uses the host window to see that
    // focus and key handling still work there.
    void destroyedWithTheFocusInside()
    {
        QFETCH(QString, what);
        QFETCH(QString, focus);
        KitWindow host; // another window of the program
        host.show();
        // QPointer turns null when its object is destroyed, so the test can ask later whether the
        // window still exists.
        QPointer<KitWindow> w =
            what == "embedded" ? new KitWindow(&host, Qt::Widget) : new KitWindow;
        if (what == "embedded") {
            // Qt::Widget makes it a child instead of a top-level window, and a child added to a
            // parent already shown needs its own show().
            host.layout()->addWidget(w);
            w->show();
        } else {
            w->show();
            w->activateWindow();
        }
        // For the embedded case window() is the host, the only one of the two that can become
        // active.
        QVERIFY(QTest::qWaitForWindowActive(w->window()));
        w->field(focus)->setFocus();
        QCOMPARE(base(w->field(focus)), Colors::focusedField);

        // Every branch below destroys the panel, alone or with its window, so this one pointer
        // serves all rows.
        QPointer<QWidget> panel = w->panel;
        if (what == "panel") {
            delete w->panel;
        } else if (what == "closed") {
            // With this attribute close() defers the deletion to the event loop, so the host is
            // activated while the closed window still exists. The retrying check below lets that
            // deletion happen.
            w->setAttribute(Qt::WA_DeleteOnClose);
            w->close();
            host.activateWindow();
        } else {
            delete w;
        }
        QTRY_VERIFY(!panel);

        if (what == "panel") {
            // The rest of the window goes on as before.
            QVERIFY(w);
            w->code->setFocus();
            QCOMPARE(base(w->code), Colors::focusedField);
            QTest::keyClick(w->code, Qt::Key_F10);
            QCOMPARE(w->keys, QList<int>{Qt::Key_F10});
            // Leaves the panel rows in the same state as the others, so the check that the window
            // is gone holds for every row.
            delete w;
        }
        QVERIFY(!w);
        // The other window's colours and keys still work.
        host.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&host));
        host.mail->setFocus();
        QCOMPARE(base(host.mail), Colors::focusedField);
        QCOMPARE(base(host.name), Colors::field);
        QTest::keyClick(host.mail, Qt::Key_X);
        // The F10 sent in the panel rows went to the other window, so the host must hold X alone.
        QCOMPARE(host.keys, QList<int>{Qt::Key_X});
        QCOMPARE(host.mail->text(), QString("x"));
    }

    void keyPreviewSeesEachKeyFirst_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("text"); // what the field holds afterwards
        QTest::newRow("letter in a line edit") << "name" << int(Qt::Key_A) << "a";
        QTest::newRow("letter in the text editor") << "notes" << int(Qt::Key_B) << "b";
        QTest::newRow("consumed key") << "mail" << int(Qt::Key_F10) << "";
        QTest::newRow("letter in a field beside the panel") << "code" << int(Qt::Key_C) << "c";
    }
    void keyPreviewSeesEachKeyFirst()
    {
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(QString, text);
        KitWindow w, other;
        w.show();
        other.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QWidget *field = w.field(focus);
        field->setFocus();
        QTest::keyClick(field, Qt::Key(key));
        // Once, although the key travels up through the panel to the window.
        QCOMPARE(w.keys, QList<int>{key});
        // Both windows have a preview in the same application, yet a key must reach only the
        // handler of the window it was typed in.
        QCOMPARE(other.keys, QList<int>{});
        // The cast to QLineEdit relies on the rows naming only line edits or the text editor; a
        // row for count or check would make it invalid.
        const QString now = qobject_cast<QTextEdit *>(field)
                                ? static_cast<QTextEdit *>(field)->toPlainText()
                                : static_cast<QLineEdit *>(field)->text();
        QCOMPARE(now, text);
    }
};

QTEST_MAIN(TestWindowKit)
#include "tst_windowkit.moc"
