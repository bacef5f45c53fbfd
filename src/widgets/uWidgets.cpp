#include "uWidgets.h"

#include <QGridLayout>
#include <QLineEdit>

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QTextEdit>
#include <QToolButton>
#include <QValidator>

#include <algorithm>

GradientBand::GradientBand(const QColor &top, const QColor &bottom, QWidget *parent)
    : QWidget(parent)
    , m_top(top)
    , m_bottom(bottom)
{}

void GradientBand::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, m_top);
    g.setColorAt(1, m_bottom);
    p.fillRect(rect(), g);
}

QLabel *MakeLabel(const QString &text, int pixelSize, const QColor &color, bool bold, bool italic,
                  QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont f = label->font();
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    f.setItalic(italic);
    label->setFont(f);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
    return label;
}

namespace {

// The width a label's text may take: its contents, less its margin and indent.
int textRoom(const QLabel *label)
{
    return std::max(0, label->contentsRect().width() - 2 * label->margin() -
                           std::max(0, label->indent()));
}

} // namespace

void SetElidedText(QLabel *label, const QString &text)
{
    label->setText(QFontMetrics(label->font()).elidedText(text, Qt::ElideRight, textRoom(label)));
}

void FitLabelText(QLabel *label, int pixelSize, int minPixelSize, const QString &head,
                  const QString &tail)
{
    const QString whole = head + tail;
    label->setToolTip(whole);
    const int room = textRoom(label);
    QFont font = label->font();
    for (int px = pixelSize; px >= minPixelSize; --px) {
        font.setPixelSize(px);
        if (QFontMetrics(font).horizontalAdvance(whole) <= room) {
            label->setFont(font);
            label->setText(whole);
            return;
        }
    }
    const QFontMetrics fm(font);
    QString shown =
        fm.elidedText(head, Qt::ElideRight, std::max(0, room - fm.horizontalAdvance(tail))) + tail;
    if (fm.horizontalAdvance(shown) > room)
        shown = fm.elidedText(whole, Qt::ElideMiddle, room);
    label->setFont(font);
    label->setText(shown);
}

QLabel *FieldCaption(const QString &text, QWidget *parent)
{
    return MakeLabel(text, 12, QColor(0, 39, 174), true, false, parent);
}

QLineEdit *CaptionedEdit(QGridLayout *grid, const QString &caption, int row, int col, int span)
{
    QWidget *parent = grid->parentWidget();
    auto *e = new QLineEdit(parent);
    e->setAccessibleName(caption.trimmed()); // also what questions about the field call it
    grid->addWidget(FieldCaption(caption, parent), row, col, 1, span);
    grid->addWidget(e, row + 1, col, 1, span);
    return e;
}

namespace {

class CapitalsValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString &input, int &) const override
    {
        input = input.toUpper();
        return Acceptable;
    }
};

} // namespace

void ForceCapitals(QLineEdit *edit)
{
    edit->setValidator(new CapitalsValidator(edit));
}

QLabel *CodeLabel(QWidget *parent, int minimumWidth, int pixelSize)
{
    auto *l = MakeLabel(QString(), pixelSize, Qt::white, true, false, parent);
    l->setAutoFillBackground(true);
    QPalette pal = l->palette();
    pal.setColor(QPalette::Window, QColor(0x83, 0xAE, 0xDA));
    l->setPalette(pal);
    l->setMinimumWidth(minimumWidth);
    return l;
}

QAction *AddHeaderCommand(QWidget *window, QWidget *band, const QString &caption,
                          const QKeySequence &key)
{
    auto *action = new QAction(caption, window);
    if (!key.isEmpty())
        action->setShortcut(key);
    window->addAction(action);
    auto *button = new QToolButton(band);
    button->setDefaultAction(action);
    StyleBandButton(button);
    band->layout()->addWidget(button);
    return action;
}

void StyleBandButton(QToolButton *button)
{
    // Function-key buttons: the key is the way in, so they never take the focus (Enter
    // and Space would press them), and their caption stays white on the band in every
    // state; the style's own hover box is light and would swallow it.
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoRaise(true);
    button->setStyleSheet(
        QStringLiteral("QToolButton { color: white; font-weight: bold; background: transparent;"
                       " border: 1px solid transparent; border-radius: 3px; padding: 2px 6px; }"
                       "QToolButton:hover { background: rgba(255, 255, 255, 40);"
                       " border-color: rgba(255, 255, 255, 110); }"
                       "QToolButton:pressed { background: rgba(0, 0, 0, 70); }"
                       "QToolButton:disabled { color: rgba(255, 255, 255, 110); }"));
}

namespace {
QString &applicationTitle()
{
    static QString title = QStringLiteral("Zimbeta");
    return title;
}
} // namespace

QString ApplicationTitle()
{
    return applicationTitle();
}

void SetApplicationTitle(const QString &title)
{
    applicationTitle() = title;
}

QPixmap ZimbetaLogo(int size, bool dashboard)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient g(size * 0.35, size * 0.3, size * 0.7);
    g.setColorAt(0, dashboard ? QColor(60, 60, 60) : QColor(80, 160, 230));
    g.setColorAt(1, dashboard ? QColor(0, 0, 0) : QColor(0, 39, 174));
    p.setBrush(g);
    p.setPen(QPen(dashboard ? QColor(0, 255, 0) : QColor(Qt::white),
                  qMax(1, size / (dashboard ? 12 : 32))));
    p.drawEllipse(QRectF(1, 1, size - 2, size - 2));
    QFont f = p.font();
    f.setPixelSize(size * 6 / 10);
    f.setBold(true);
    f.setItalic(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QStringLiteral("Z"));
    return pm;
}

namespace {

bool isDataField(QObject *o)
{
    return qobject_cast<QLineEdit *>(o) || qobject_cast<QAbstractSpinBox *>(o) ||
           qobject_cast<QTextEdit *>(o);
}

// The line edit inside a spin box takes its colour from the spin box: painted on its own
// it would keep white while the spin box (the one holding the focus) turned cyan.
bool paintsOwnColour(QWidget *w)
{
    return isDataField(w) && !(w->parentWidget() && isDataField(w->parentWidget()));
}

void paintField(QWidget *w)
{
    const QWidget *focus = QApplication::focusWidget();
    const bool focused = w == focus || w->isAncestorOf(focus);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Base, focused ? Colors::focusedField : Colors::field);
    w->setPalette(pal);
}

// Both helpers below filter the events of the whole application and belong to one window.
void stopFiltering(QObject *filter)
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeEventFilter(filter);
}

} // namespace

FocusColors::FocusColors(QWidget *window)
    : QObject(window)
    , m_window(window)
{
    qApp->installEventFilter(this);
}

FocusColors::~FocusColors()
{
    stopFiltering(this);
}

void FocusColors::repaint()
{
    for (QWidget *w : m_window->findChildren<QWidget *>())
        if (paintsOwnColour(w))
            paintField(w);
}

bool FocusColors::eventFilter(QObject *watched, QEvent *event)
{
    if ((event->type() != QEvent::FocusIn && event->type() != QEvent::FocusOut) ||
        !watched->isWidgetType())
        return false;
    auto *w = static_cast<QWidget *>(watched);
    if (!m_window->isAncestorOf(w))
        return false;
    // Only the widget the focus entered or left, and the fields around it (the spin box
    // around its line edit), never a walk of the whole window: the focused field also
    // loses the focus from inside its own destructor, while a panel of the window, or the
    // window itself, is deleting its children, and a walk of that tree steps on the places
    // of the children already gone. Going up is safe: a widget's parents outlive it. A
    // widget being destroyed no longer casts to its field class and is left alone.
    for (QWidget *p = w; p && p != m_window; p = p->parentWidget())
        if (paintsOwnColour(p))
            paintField(p);
    return false;
}

KeyPreview::KeyPreview(QWidget *window, std::function<bool(QKeyEvent *)> handler)
    : QObject(window)
    , m_window(window)
    , m_handler(std::move(handler))
{
    qApp->installEventFilter(this);
}

KeyPreview::~KeyPreview()
{
    stopFiltering(this);
}

bool KeyPreview::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    QWidget *w = static_cast<QWidget *>(watched);
    if (w != m_window && !m_window->isAncestorOf(w))
        return false;
    // A key reaches the filter once per widget on its way up; look at it where it
    // starts: the focused control, or the widget it was sent to when the focus is not
    // in this window.
    QWidget *focus = QApplication::focusWidget();
    const bool focusInside = focus && (focus == m_window || m_window->isAncestorOf(focus));
    if (focusInside ? w != focus : event == m_lastEvent)
        return false;
    m_lastEvent = event;
    return m_handler(static_cast<QKeyEvent *>(event));
}
