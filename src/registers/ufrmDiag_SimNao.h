#pragma once

// The yes/no dialog: "Sim" and "Não" side by side under the opener's caption; Enter hands
// back "Não" when the second is marked, otherwise "Sim", through vgFiltro.ID.

#include <QDialog>

class QGroupBox;
class QRadioButton;

class TfrmDiag_SimNao : public QDialog {
    Q_OBJECT
public:
    TfrmDiag_SimNao(const QString &caption, bool naoMarked, QWidget *parent = nullptr);

    QGroupBox *OpFiltro;
    QRadioButton *rbSim, *rbNao;

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
