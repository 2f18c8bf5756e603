#include "central_connection.h"

#include <QSqlQuery>
#include <atomic>

namespace valdex {
namespace {

std::atomic<unsigned> g_nextConnection{0};

// A hung server holds a statement no longer than this.
constexpr const char* kStatementTimeout = "SET statement_timeout = '30s'";

// Probes after 10 s of silence, 3 of them 5 s apart; sent data unacknowledged for 30 s ends the
// connection.
constexpr const char* kDeadPeerLimits =
    "keepalives=1;keepalives_idle=10;keepalives_interval=5;keepalives_count=3;"
    "tcp_user_timeout=30000";

} // namespace

CentralConnection::CentralConnection(const CentralAddress& address)
    : m_address(address), m_name("valdex-central-" + std::to_string(g_nextConnection.fetch_add(1))),
      m_where("central archive " + DescribeCentral(address)) {}

CentralConnection::~CentralConnection() {
    const QString name = QString::fromStdString(m_name);
    if (!QSqlDatabase::contains(name))
        return;
    // Every handle on the connection must be gone before it is removed.
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

QSqlDatabase CentralConnection::database() const {
    return QSqlDatabase::database(QString::fromStdString(m_name), false);
}

ArchiveResult CentralConnection::open() {
    QSqlDatabase db =
        QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QString::fromStdString(m_name));
    if (!db.isValid())
        return {false, m_where + ": the PostgreSQL driver of Qt is missing (package "
                                 "libqt6sql6-psql)"};
    db.setHostName(QString::fromStdString(m_address.host));
    db.setPort(m_address.port);
    db.setDatabaseName(QString::fromStdString(m_address.database));
    db.setUserName(QString::fromStdString(m_address.user));
    // Qt hands these to libpq separated by ';'; ReadCentralUri let no value hold one. A server
    // that vanishes from the network in the middle of an answer would otherwise hold the
    // program until the system gives up on the connection, hours later: TCP keepalives and a
    // limit on unacknowledged data end the wait within about half a minute. Unix sockets
    // ignore both.
    QString options = QString::fromLatin1(kDeadPeerLimits);
    for (const auto& [name, value] : m_address.options)
        options += QLatin1Char(';') + QString::fromStdString(name) + QLatin1Char('=') +
                   QString::fromStdString(value);
    db.setConnectOptions(options);
    if (!db.open())
        return {false, m_where + ": cannot connect: " + ServerError(db.lastError())};
    QSqlQuery query(db);
    if (!query.exec(QString::fromLatin1(kStatementTimeout)))
        return {false,
                m_where + ": cannot limit the statement time: " + ServerError(query.lastError())};
    return {};
}

std::string ServerError(const QSqlError& error) {
    const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    return text.simplified().toStdString();
}

} // namespace valdex
