#pragma once

// One normal instance per user session: a lock file and a local socket named "Zimbeta".
// A second start asks the running instance to come forward and ends, unless the running
// instance is in dashboard mode: then the second one may run beside it. The same channel
// asks the running instances to quit (the update's restart script does).

#include <QObject>

#include <functional>
#include <memory>

class QLocalServer;
class QLockFile;

class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        First,           // no other instance: this one holds the lock
        BroughtForward,  // another instance came forward; this one should end
        BesideDashboard, // another instance shows a dashboard; this one may run
    };

    // name: "Zimbeta"; folder: where the lock and the socket live (the user's runtime
    // folder by default).
    explicit SingleInstance(const QString &name = QStringLiteral("Zimbeta"),
                            const QString &folder = QString(), QObject *parent = nullptr);
    ~SingleInstance() override;

    Outcome claim();

    // Asks every instance of this user that answers on the channel (the one holding the
    // lock and those running beside a dashboard) to quit, and waits up to ms
    // milliseconds for their answers and for their processes to end. Returns how many
    // are still running.
    static int quitRunning(const QString &name = QStringLiteral("Zimbeta"),
                           const QString &folder = QString(), int ms = 30000);
    // Asked by a later start: is this instance in dashboard mode?
    void setDashboardCheck(std::function<bool()> check) { m_dashboard = std::move(check); }

signals:
    // A later start asked this instance to come forward.
    void raiseRequested();
    // Asked to quit (the reply is sent): the program should end as on exit.
    void quitRequested();

private:
    void answer();
    void listen(const QString &path);

    QString m_socketPath;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
    std::function<bool()> m_dashboard;
};
