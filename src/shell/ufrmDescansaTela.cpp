#include "ufrmDescansaTela.h"

#include "SplashPicture.h"
#include "foundation/SiteSettings.h"
#include "foundation/uGlobalVars.h"
#include "widgets/uThreads.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPixmap>

TfrmDescansaTela *frmDescansaTela = nullptr;

TfrmDescansaTela::TfrmDescansaTela(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setFixedSize(1920, 1080);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);

    // The picture keeps its own size: a smaller one sits in a black frame, a larger one
    // shows its middle.
    Image1 = new QLabel(this);
    Image1->setGeometry(rect());
    Image1->setAlignment(Qt::AlignCenter);
    const QString file = NextSplashPicture(SiteSettings::current().splashFolder, vgISplsh);
    if (!file.isEmpty())
        Image1->setPixmap(QPixmap(file)); // an unreadable file leaves the window black

    frmDescansaTela = this;
}

TfrmDescansaTela::~TfrmDescansaTela()
{
    if (frmDescansaTela == this)
        frmDescansaTela = nullptr;
}

void TfrmDescansaTela::closeEvent(QCloseEvent *event)
{
    // It leaves by sliding off to the right, and the slide releases it at its end.
    event->ignore();
    if (m_leaving)
        return;
    m_leaving = true;
    SlideFormOut(this);
}

TfrmDescansaTela *SlideDescansaTela(QWidget *owner, int direction)
{
    auto *w = new TfrmDescansaTela(owner);
    if (!FindDashBoardWindow()) {
        // Nothing to slide over: kept, it would only stay hidden until the program ends.
        delete w;
        return nullptr;
    }
    SlideForm(w, direction);
    return w;
}
