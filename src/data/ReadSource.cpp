#include "ReadSource.h"

#include "ConnectProcedure.h"
#include "foundation/SiteSettings.h"

QString ReadSource::dataAgeText() const
{
    if (!dataUntil)
        return {};
    return QStringLiteral("Dados até ") +
           dataUntil->toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

ReadSource DescribeReadSource(PgConnection &connection)
{
    ReadSource source;
    source.server = connection.serverReached();
    // A standby that has applied all it received is as current as its primary lets it be
    // (an idle primary sends nothing, however old its last change); one that has more to
    // apply is behind by the time since the last change it applied.
    const PgRawResult r = connection.query(QStringLiteral(
        "SELECT pg_is_in_recovery(), "
        "CASE WHEN pg_is_in_recovery() AND "
        "pg_last_wal_receive_lsn() IS DISTINCT FROM pg_last_wal_replay_lsn() "
        "THEN extract(epoch FROM clock_timestamp() - pg_last_xact_replay_timestamp()) END, "
        "extract(epoch FROM pg_last_xact_replay_timestamp())::float8"));
    source.standby = r.serverText(0, 0).value_or(QString()) == u"t";
    const std::optional<QString> behind = r.serverText(0, 1);
    const std::optional<QString> applied = r.serverText(0, 2);
    if (source.standby && behind && applied &&
        behind->toDouble() > SiteSettings::current().reportMaxLagSeconds)
        source.dataUntil = QDateTime::fromMSecsSinceEpoch(qint64(applied->toDouble() * 1000));
    return source;
}

ReadSource OpenForReading(PgConnection &connection, const PgConnection::Params &primary)
{
    QString fallback;
    if (const PgConnection::Params reports = ReportConnectionParams(primary); !reports.isEmpty()) {
        connection.close();
        connection.setParams(reports);
        try {
            connection.open();
            return DescribeReadSource(connection);
        } catch (const DbError &e) {
            connection.close();
            fallback = e.message().section(u'\n', 0, 0).trimmed();
        }
    }
    connection.close();
    connection.setParams(primary);
    connection.open();
    // On the read-write servers: nothing is behind.
    ReadSource source;
    source.server = connection.serverReached();
    source.fallback = fallback;
    return source;
}
