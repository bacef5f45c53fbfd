#pragma once

// Small building blocks shared by the windows: gradient bands, the logo, the focus
// colours of data fields, and the key preview that lets a window see keys before its
// controls do.

#include <QColor>
#include <QKeySequence>
#include <QLabel>
#include <QWidget>

#include <functional>

class QAction;
class QGridLayout;
class QLineEdit;
class QKeyEvent;
class QToolButton;

// The colours every window shares. Compile-time constants, so that no window depends on
// the order in which the units of the program are initialised.
namespace Colors {
inline constexpr QColor focusedField(221, 247, 251);
inline constexpr QColor field(255, 255, 255);
inline constexpr QColor bandTop(14, 117, 201);
inline constexpr QColor bandBottom(0, 39, 174);
} // namespace Colors

// A panel filled with a vertical gradient.
class GradientBand : public QWidget {
    Q_OBJECT
public:
    GradientBand(const QColor &top, const QColor &bottom, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_top, m_bottom;
};

// A label with the given point size, colour and style.
QLabel *MakeLabel(const QString &text, int pixelSize, const QColor &color, bool bold = true,
                  bool italic = false, QWidget *parent = nullptr);

// Puts the text into the label, cut with "…" at the end when it is wider than the label.
void SetElidedText(QLabel *label, const QString &text);
// Puts head + tail into the label, all of it in the tooltip. When the line is wider than
// the label, its font goes down from `pixelSize` a pixel at a time, to `minPixelSize` at
// the least; when it is still too wide, the head is cut with "…". The tail stays whole
// unless it alone is wider than the label, and even then keeps its end.
void FitLabelText(QLabel *label, int pixelSize, int minPixelSize, const QString &head,
                  const QString &tail);

// The caption of a data field: navy bold.
QLabel *FieldCaption(const QString &text, QWidget *parent);
// A captioned edit in a grid: the caption at (row, col), the edit below it, both spanning
// `span` columns; both belong to the grid's widget.
QLineEdit *CaptionedEdit(QGridLayout *grid, const QString &caption, int row, int col, int span = 1);

// The edit holds capitals only, however the text arrives: typed, pasted, dropped or
// middle-clicked (every one of them passes the edit's validator).
void ForceCapitals(QLineEdit *edit);

// The coloured box beside a code field that shows the code's description: white bold
// text on #83AEDA.
QLabel *CodeLabel(QWidget *parent, int minimumWidth, int pixelSize = 12);

// A command of a window's header band: the action (with its key, active in the window)
// behind a flat white button on the band.
QAction *AddHeaderCommand(QWidget *window, QWidget *band, const QString &caption,
                          const QKeySequence &key);

// The application's title: "Zimbeta", "DashBoard" in dashboard mode. Kept apart from
// Qt's application display name, which Qt would append to every window title.
QString ApplicationTitle();
void SetApplicationTitle(const QString &title);

// The look of a button on a coloured band: white caption in every state, never focused.
void StyleBandButton(QToolButton *button);

// The program's logo, drawn; in dashboard mode black with a lime ring, so that the tray
// shows at a glance which workstation is the board.
QPixmap ZimbetaLogo(int size, bool dashboard = false);

// Paints the focused line edit, spin box or text editor of a window pale cyan and the
// others white, whenever the focus moves inside it.
class FocusColors : public QObject {
    Q_OBJECT
public:
    explicit FocusColors(QWidget *window);
    ~FocusColors() override;
    // Repaints every data field of the window now. Walks the whole window: not to be called
    // while the window is being destroyed.
    void repaint();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_window;
};

// Lets a window see the key presses meant for any of its controls first. The handler
// returns true to consume the key.
class KeyPreview : public QObject {
    Q_OBJECT
public:
    KeyPreview(QWidget *window, std::function<bool(QKeyEvent *)> handler);
    ~KeyPreview() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_window;
    std::function<bool(QKeyEvent *)> m_handler;
    const QEvent *m_lastEvent = nullptr;
};
