#pragma once

// The user register: one team member at a time, with the two-step password confirmation.

#include "RecordEditor.h"

class QLineEdit;
class QLabel;

class TfrmHabilidades : public TRecordEditor {
    Q_OBJECT
public:
    explicit TfrmHabilidades(QWidget *parent = nullptr);
    ~TfrmHabilidades() override;

    QLineEdit *hab_Nome, *hab_Mail, *hab_Site, *hab_Setor, *Hab_Status, *hab_Login, *hab_Pass,
        *hab_CelTim, *hab_CelClaro, *hab_CelVivo, *hab_CelOi, *hab_Telefone, *hab_Ramal;
    QLabel *lblSetor, *lblStatus, *lblPass;
    // The user's subscribed calendar link (ufrmLinkAgenda).
    QAction *acLinkAgenda;

    bool ConfirmaSenha();
    void LinkAgenda();
    void Hab_MaskTel();
    const QString &confirmationValue() const { return m_confirm; }

protected:
    void LimpaLabels() override;
    void afterRead() override;
    void afterNew() override;
    void prepareSave() override;
    bool validate() override;
    void search() override;
    QList<QPair<QString, QString>> deleteLines() override;
    bool fieldEnter(QWidget *field) override;
    void afterPageDown() override;

private:
    void setorChanged();
    void statusChanged();
    void updatePassHighlight();

    QMetaObject::Connection m_focusWatch; // the application's focus changes
    QString m_confirm;                    // what the password must be typed again to match
    bool m_unchanged = false;             // the stored password is untouched
    bool m_settingCode = false;
};
