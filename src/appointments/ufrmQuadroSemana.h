#pragma once

// The week board: the team's week at a glance, one row per person and one column per
// day, live on every workstation. Cards are dragged (or moved with Ctrl and the arrows)
// to another day, another person or another half hour; each move is one guarded UPDATE
// that never overwrites a change made elsewhere, checked for a double booking first, and
// undone with Ctrl+Z. The week is read on a connection of its own, off the window's
// thread, and read again whenever any workstation writes an appointment.

#include "WeekBoard.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class AgendaPulse;
class BackgroundQuery;
class QAction;
class QComboBox;
class QDateEdit;
class QLabel;
class QTimer;
class QToolButton;
class WeekBoardView;

class TfrmQuadroSemana : public QWidget {
    Q_OBJECT
public:
    explicit TfrmQuadroSemana(QWidget *parent = nullptr);
    ~TfrmQuadroSemana() override;

    // Opens the board, or brings the open one forward.
    static void Abre();

    WeekBoardView *Quadro;
    QDateEdit *edSemana;
    QToolButton *btSetores;
    QComboBox *cbPessoa;
    QLabel *Info_Semana, *Info_Mensagem, *Info_Conexao;
    QAction *AcSemanaAnterior, *AcSemanaSeguinte, *AcHoje, *AcNovo, *AcDesfazer, *AcImprimir,
        *AcAtualizar, *AcSair;

    const QDate &monday() const { return m_monday; }
    void showWeek(const QDate &anyDay);
    const WeekBoardFilter &filter() const { return m_filter; }
    void setFilter(const WeekBoardFilter &filter);
    // Reads the week again (a read under way is followed by one more).
    void reload();
    // The week on show was read and painted at least once, and no read is under way.
    bool isLoaded() const;
    int loadsDone() const { return m_loadsDone; }
    // Weeks put on show (read, or read ahead and shown at once).
    int weeksShown() const { return m_weeksShown; }
    // Weeks next to the one on show, read ahead and kept until anything changes.
    bool hasReadAhead(const QDate &monday) const { return m_neighbours.contains(monday); }
    bool isOnline() const { return m_online; }

    // Moves an appointment of the board to a start and the person of a row, after the
    // checks; false when nothing was moved (the status line says why).
    bool Move(int id, int toRow, const QDateTime &toStart);
    // Undoes the last move made here; false when there is none or it could not be undone.
    bool Desfazer();
    int undoDepth() const { return int(m_undo.size()); }
    void Editar(int id);
    void Novo(int row, int day);
    // The board's content, the filter's words, for printing.
    QString filterText() const;

    // What prints the board: set by the reports, which own the report engine.
    using Printer = std::function<void(QWidget *parent, const WeekBoardContent &content,
                                       const QString &filterText)>;
    static void setPrinter(Printer printer);

signals:
    // A read of the week was painted.
    void loaded();
    // Another week went on show.
    void weekShown();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void startLoad();
    void readAhead();
    void changedElsewhere();
    void weekRead(int run, const class PgResult &result);
    void weekFailed(int run, const QString &message, const QString &sqlState);
    void setOnline(bool online);
    void fillPeople();
    // The chosen sectors' names, "Comercial, Suporte"; empty for every sector.
    QString sectorNames() const;
    void updateSectorsCaption();
    void readSettings();
    void writeSettings();
    void message(const QString &text);
    // Runs a move's UPDATE; true when the row moved. Settles a lost answer.
    // Busy: another session holds the row now (nothing was written; the user is told).
    enum class MoveOutcome { Moved, ChangedElsewhere, Busy, Failed };
    MoveOutcome send(const WeekMove &move);
    void showMoved(const WeekMove &move);

    struct Done {
        WeekMove move;
        QDateTime fromStart;
        QString fromLogin;
    };
    QList<Done> m_undo;
    WeekBoardFilter m_filter;
    QDate m_monday;
    BackgroundQuery *m_load;
    std::shared_ptr<AgendaPulse> m_pulse;
    QTimer *m_retry;
    QTimer *m_clock;
    bool m_loading = false;
    bool m_again = false;
    bool m_online = true;
    bool m_shownOnce = false;
    int m_loadsDone = 0;
    int m_weeksShown = 0;
    // The neighbours of the week on show, read ahead while nothing else is read.
    QHash<QDate, WeekBoardContent> m_neighbours;
    QTimer *m_readAhead;
    bool m_aheadRun = false; // the read under way is one ahead
    static constexpr int ReadAheadAfterMs = 300;
    QDate m_loadingMonday;
    // How long a message keeps the status line from the week's figures.
    static constexpr int MessageMs = 8000;
    QDeadlineTimer m_messageShown{0};
};
