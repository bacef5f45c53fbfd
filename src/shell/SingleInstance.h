#pragma once

// One normal instance per user session: a lock file and a local socket named "Zimbeta".
// A second start asks the running instance to come forward and ends, unless the running
// instance is in dashboard mode: then the second one may run beside it.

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
    // Asked by a later start: is this instance in dashboard mode?
    void setDashboardCheck(std::function<bool()> check) { m_dashboard = std::move(check); }

signals:
    // A later start asked this instance to come forward.
    void raiseRequested();

private:
    void answer();

    QString m_socketPath;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
    std::function<bool()> m_dashboard;
};
