#pragma once

// The appointment editor: one appointment at a time, with its client and responsible, the
// four codes, start and planned end with the duration, the commercial section and its
// proposal, and both note editors.

#include "data/SharedQuery.h"
#include "registers/RecordEditor.h"

#include <QDateTime>

#include <memory>
#include <optional>

class QFrame;
class QLabel;
class QLineEdit;
class QTextEdit;
class RichTextToolbar;

class TfrmZimbeta : public TRecordEditor {
    Q_OBJECT
public:
    explicit TfrmZimbeta(QWidget *parent = nullptr);
    ~TfrmZimbeta() override;

    QLineEdit *zim_codcli, *zim_clinome, *zim_codhab, *zim_habnome, *zim_descricao, *zim_agPai,
        *zim_inicio, *zim_fim, *zim_doc, *zim_sit, *zim_tipo, *zim_SituacaoCliente, *zim_comtipo,
        *zim_dtProposta, *zim_vrProposta, *zim_vldProposta, *zim_id;
    QLabel *lblTempoDuracao, *lblTipoAgenda, *lblSituacao, *lblSitCliente, *lblAcaoComercial;
    QTextEdit *Re_obsinicial, *Re_obsfinais;
    RichTextToolbar *TbBarra, *ToolBar1;
    QFrame *pnlComercial, *pnlProposta;
    QAction *AcClonar;

    // The shared appointments query's current row into the window.
    void LerdadosZimbeta();
    // One appointment, by its number, read on a query of the window's own (the shared
    // one holds a list another window may be showing); false when there is none.
    bool LerAgendamento(int id);
    // The next new appointment (on show, or at the next New) starts with this
    // responsible and start filled in.
    void NovoPara(int user, const QString &login, const QDateTime &start);
    // The record shown becomes a new appointment with the same values.
    void Clonar();
    // Marks the appointment shown as cancelled, after asking.
    void Cancelar();
    void PesquisaCliente(const QString &text);
    void PesquisaHabilidade(const QString &text);
    void CalculaTempo();
    QString unsavedSummary() const override;

protected:
    void LimpaLabels() override;
    void afterRead() override;
    void afterNew() override;
    void prepareSave() override;
    bool validate() override;
    void lastTouches() override;
    void search() override;
    bool fieldEnter(QWidget *field) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void codeChanged(QLineEdit *field, QLabel *label, bool digits);
    bool confirmNoDoubleBooking();
    void notesChanged();

    std::unique_ptr<SharedQuery> m_own; // the window's own row source, once it reads by number
    struct Prefill {
        int user = 0;
        QString login;
        QDateTime start;
    };
    std::optional<Prefill> m_prefill;
    bool m_settingCode = false;
    bool m_loadingNotes = false;
    bool m_saving = false;
};
