#pragma once

// The idle-screen window: a borderless full-HD black window with one picture in its
// middle. It is slid in over the dashboard, and closing it slides it off to the right
// and releases it.

#include <QWidget>

class QLabel;

class TfrmDescansaTela : public QWidget {
    Q_OBJECT
public:
    // Takes the next picture of the site's picture folder (see NextSplashPicture).
    explicit TfrmDescansaTela(QWidget *parent = nullptr);
    ~TfrmDescansaTela() override;

    QLabel *Image1;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    bool m_leaving = false;
};

// The idle-screen window made last, while it exists.
extern TfrmDescansaTela *frmDescansaTela;

// Makes an idle-screen window owned by owner and slides it in over the dashboard from
// direction 1..4 (see SlideForm). Without a dashboard window it could never show, so it
// is released at once and the result is null.
TfrmDescansaTela *SlideDescansaTela(QWidget *owner, int direction);
