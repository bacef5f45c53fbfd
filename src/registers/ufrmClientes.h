/*
 * Declares an editor form that plugs into TRecordEditor by overriding its protected hooks, so the
 * base class decides when reading, saving, validating and searching happen. The working record
 * sits in one member, vfCliente, whose kind string is readable from outside but changeable only
 * from within. The widgets are public pointers, so other code can reach them directly.
 */
#pragma once

// The client register: one party at a time (client, accountant, supplier or other, by
// the five-letter kind), with its documents, phones, contacts, address, codes, contract,
// accountant link, summary tiles and notes.

#include "RecordEditor.h"

// Forward declarations are enough because the header only holds pointers to these classes; a
// source file that calls their members must include the real headers.
class QFrame;
class QLabel;
class QLineEdit;
class QTextEdit;
class RichTextToolbar;

class TfrmClientes : public TRecordEditor {
    Q_OBJECT
public:
    explicit TfrmClientes(QWidget *parent = nullptr);
    ~TfrmClientes() override;

    // None of these pointers has an initializer, so each is indeterminate until assigned and must
    // not be read or tested for null before that.
    QLineEdit *cli_Fantasia, *cli_Razao, *cli_CNPJ, *cli_RG, *cli_email, *cli_ramoAtividade,
        *cli_CEP, *cli_Endereco, *cli_Bairro, *cli_Cidade, *CLI_UF, *cli_Tel1, *cli_Tel2, *cli_Tel3,
        *cli_Tel4, *cli_Contato1, *cli_Contato2, *cli_Contato3, *cli_Contato4, *cli_Contato1Tel,
        *cli_Contato2Tel, *cli_Contato3Tel, *cli_Contato4Tel, *cli_Regime, *cli_AcessoRemoto,
        *cli_boleto_email, *cli_DiaVenc, *cli_Cliente, *cli_contador, *Cli_fornecedor, *cli_outro,
        *cli_soft, *cli_situacao, *cli_NumTerminais, *cli_DtContrato, *cli_vrcontrato,
        *cli_oscontrato, *Cli_Dt_desistencia, *cli_idcontador, *cli_Desc_Contador,
        *cli_ContadorContato, *cli_ContadorTel1, *cli_ContadorTel2, *cli_ContadorTel3;
    QLabel *lblRegime, *lblAcesso, *lblbemail, *lblCliente, *lblContador, *lblfornecedor, *lblOutro,
        *lblSituacao, *Info_linhas;
    QTextEdit *ReObs;
    RichTextToolbar *obsToolbar;
    QFrame *pnlContador, *pnlContrato;
    // QAction is not declared above, so its name has to arrive through RecordEditor.h.
    QAction *AcNewContador;

    // The summary tiles, by caption.
    QLabel *tile(const QString &caption) const;
    // The working kind string, five letters.
    const QString &tipo() const { return vfCliente.Tipo; }

    void Cli_MaskCampos();
    void LerDadosContador();
    void PesquisaContador(const QString &text);

protected:
    void LimpaLabels() override;
    void afterRead() override;
    void afterNew() override;
    void prepareSave() override;
    bool validate() override;
    void lastTouches() override;
    void search() override;
    QList<QPair<QString, QString>> deleteLines() override;
    bool fieldEnter(QWidget *field) override;
    // Both page hooks run only the masking step and do not call the base versions; anything the
    // base does there is replaced.
    void afterPageDown() override { Cli_MaskCampos(); }
    void afterPageUp() override { Cli_MaskCampos(); }

private:
    // The inline "class" declares QGridLayout on the spot, since it is not among the forward
    // declarations above.
    void buildTiles(QWidget *parent, class QGridLayout *grid);
    void fillTiles();
    void regimeChanged();
    void situacaoChanged();
    void simNaoChanged(QLineEdit *field, QLabel *label, bool boleto);
    void flagChanged(QLineEdit *field, QLabel *label, int position);
    void setTipo(const QString &tipo);
    void setFlag(QLineEdit *field, const QString &value);
    void obsChanged();
    void newContador();

    // tipo() returns a reference into this member, so a caller holding it sees later changes and
    // must not outlive the form.
    TDadosClientes vfCliente;
    // A list, not a map: it keeps insertion order and does not stop two tiles sharing a caption.
    // Clearing it does not delete the labels.
    QList<QPair<QString, QLabel *>> m_tiles;
    bool m_settingCode = false;
    bool m_loadingObs = false;
    bool m_asAccountant = false; // the next New starts an accountant
};
