#include "records/connection/StoreLocation.h"

#include "records/store/SqlDialect.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QStringList>
#include <QUrl>

#include <algorithm>

#include <dlfcn.h>
#include <libpq-fe.h>

namespace ardenza::records {

Q_LOGGING_CATEGORY(serverNoticeLog, "ardenza.records", QtInfoMsg)

namespace {

const QString SqlitePrefix = QStringLiteral("sqlite:");
const QString PostgresPrefix = QStringLiteral("postgresql://");
const QStringList SslModes{QStringLiteral("disable"),   QStringLiteral("allow"),
                           QStringLiteral("prefer"),    QStringLiteral("require"),
                           QStringLiteral("verify-ca"), QStringLiteral("verify-full")};

// The default store's file, under $XDG_DATA_HOME.
const QString DefaultStoreFile = QStringLiteral("ardenza-config/records.sqlite");

QString forms()
{
    return QStringLiteral("write sqlite:PATH, postgresql://[user@]host[:port]/dbname[?sslmode=MODE] or none");
}

// An XDG base folder: the variable when it holds an absolute path, as the
// XDG base directory rules ask, else the fallback under the home folder.
QString baseFolder(const char* variable, const QString& fallback)
{
    const QString value = qEnvironmentVariable(variable);
    return QDir::isAbsolutePath(value) ? value : QDir::homePath() + QLatin1Char('/') + fallback;
}

StoreLocation sqliteAt(const QString& path, bool makeFolder)
{
    return {.kind = StoreKind::Sqlite, .text = SqlitePrefix + path, .path = path, .makeFolder = makeFolder};
}

class PostgresParser {
public:
    explicit PostgresParser(const QString& text) : text_(text) {}

    std::optional<StoreLocation> parse(QString* error)
    {
        error_ = error;
        StoreLocation location{.kind = StoreKind::Postgresql, .text = text_};
        QString rest = text_.sliced(PostgresPrefix.size());
        const qsizetype query = rest.indexOf(QLatin1Char('?'));
        const QString parameters = query < 0 ? QString() : rest.sliced(query + 1);
        rest.truncate(query < 0 ? rest.size() : query);
        const qsizetype at = rest.lastIndexOf(QLatin1Char('@'));
        const QString userInfo = rest.first(std::max<qsizetype>(at, 0));
        rest = rest.sliced(at + 1);
        const qsizetype slash = rest.indexOf(QLatin1Char('/'));
        const QString database = slash < 0 ? QString() : rest.sliced(slash + 1);
        if (rest.contains(QLatin1Char('#')))
            return refused(QStringLiteral("a store's URL has no #fragment"));
        if (database.isEmpty())
            return refused(QStringLiteral("names no database"));
        if (database.contains(QLatin1Char('/')))
            return refused(QStringLiteral("the database name holds a /"));
        location.database = decoded(database);
        if (!takeHostAndPort(rest.first(slash), location) || (at >= 0 && !takeUser(userInfo, location)) ||
            (!parameters.isEmpty() && !takeParameters(parameters, location)))
            return std::nullopt;
        return location;
    }

private:
    static QString decoded(const QString& text) { return QUrl::fromPercentEncoding(text.toUtf8()); }

    bool takeUser(const QString& userInfo, StoreLocation& location)
    {
        const qsizetype colon = userInfo.indexOf(QLatin1Char(':'));
        location.user = decoded(userInfo.first(colon < 0 ? userInfo.size() : colon));
        if (colon >= 0)
            location.password = decoded(userInfo.sliced(colon + 1));
        return !location.user.isEmpty() || fail(QStringLiteral("names no user before the @"));
    }

    // host, host:port, [IPv6], [IPv6]:port; a percent-encoded host that
    // begins with / names libpq's socket folder.
    bool takeHostAndPort(const QString& hostPort, StoreLocation& location)
    {
        qsizetype portColon = -1;
        if (hostPort.startsWith(QLatin1Char('['))) {
            const qsizetype close = hostPort.indexOf(QLatin1Char(']'));
            if (close < 0)
                return fail(QStringLiteral("the [ of the host is not closed"));
            location.host = hostPort.sliced(1, close - 1);
            if (close + 1 < hostPort.size()) {
                if (hostPort.at(close + 1) != QLatin1Char(':'))
                    return fail(QStringLiteral("the host ends in %1").arg(hostPort.sliced(close + 1)));
                portColon = close + 1;
            }
        } else {
            portColon = hostPort.indexOf(QLatin1Char(':'));
            location.host = decoded(hostPort.first(portColon < 0 ? hostPort.size() : portColon));
        }
        if (location.host.isEmpty())
            return fail(QStringLiteral("names no host"));
        if (portColon < 0)
            return true;
        const QString portText = hostPort.sliced(portColon + 1);
        const bool digits =
            !portText.isEmpty() && portText.size() <= 5 &&
            std::all_of(portText.begin(), portText.end(), [](QChar c) { return c.isDigit(); });
        location.port = digits ? portText.toInt() : 0;
        return (location.port >= 1 && location.port <= 65535) ||
               fail(QStringLiteral("the port \"%1\" is not a number from 1 to 65535").arg(portText));
    }

    bool takeParameters(const QString& parameters, StoreLocation& location)
    {
        for (const QString& parameter : parameters.split(QLatin1Char('&'))) {
            const qsizetype equals = parameter.indexOf(QLatin1Char('='));
            const QString name = parameter.first(equals < 0 ? parameter.size() : equals);
            const QString value = equals < 0 ? QString() : parameter.sliced(equals + 1);
            if (name != QLatin1String("sslmode"))
                return fail(QStringLiteral("the parameter \"%1\" is not known (sslmode is)").arg(name));
            if (!SslModes.contains(value))
                return fail(QStringLiteral("sslmode \"%1\" is none of %2")
                                .arg(value, SslModes.join(QLatin1String(", "))));
            location.sslMode = value;
        }
        return true;
    }

    bool fail(const QString& reason) const
    {
        *error_ = QStringLiteral("%1: %2 (%3)").arg(maskedLocation(text_), reason, forms());
        return false;
    }

    std::nullopt_t refused(const QString& reason) const
    {
        fail(reason);
        return std::nullopt;
    }

    const QString& text_;
    QString* error_ = nullptr;
};

} // namespace

QString StoreLocation::displayText() const
{
    return maskedLocation(text);
}

QString maskedLocation(const QString& text)
{
    // From the first colon after the scheme to the last @: more than the
    // password in an odd text, never less.
    const qsizetype scheme = text.indexOf(QLatin1String("://"));
    if (scheme < 0)
        return text;
    const qsizetype colon = text.indexOf(QLatin1Char(':'), scheme + 3);
    const qsizetype at = text.lastIndexOf(QLatin1Char('@'));
    if (colon < 0 || at < colon)
        return text;
    return text.first(colon + 1) + QLatin1String("***") + text.sliced(at);
}

std::optional<StoreLocation> StoreLocation::parse(const QString& text, QString* error)
{
    if (text == QLatin1String("none"))
        return StoreLocation{.kind = StoreKind::None, .text = text};
    if (text.startsWith(SqlitePrefix)) {
        if (text.size() == SqlitePrefix.size()) {
            *error = QStringLiteral("%1: names no file (%2)").arg(text, forms());
            return std::nullopt;
        }
        return sqliteAt(text.sliced(SqlitePrefix.size()), false);
    }
    if (text.startsWith(PostgresPrefix))
        return PostgresParser(text).parse(error);
    *error = QStringLiteral("%1: not a records location (%2)")
                 .arg(text.isEmpty() ? QStringLiteral("\"\"") : maskedLocation(text), forms());
    return std::nullopt;
}

StoreLocation StoreLocation::defaultStore()
{
    return sqliteAt(baseFolder("XDG_DATA_HOME", QStringLiteral(".local/share")) + QLatin1Char('/') +
                        DefaultStoreFile,
                    true);
}

QString StoreLocation::defaultStoreText()
{
    return SqlitePrefix + QStringLiteral("$XDG_DATA_HOME/") + DefaultStoreFile;
}

StoreLocation StoreLocation::spoolFor(const StoreLocation& store)
{
    // The store as it is reached, without its password: two texts for one
    // store (a password more or less, a relative path) share a spool.
    const QString identity = store.kind == StoreKind::Postgresql
                                 ? QStringLiteral("postgresql://%1@%2:%3/%4")
                                       .arg(store.user, store.host)
                                       .arg(store.port)
                                       .arg(store.database)
                                 : QStringLiteral("sqlite:") + QFileInfo(store.path).absoluteFilePath();
    const QByteArray digest = QCryptographicHash::hash(identity.toUtf8(), QCryptographicHash::Sha256);
    return sqliteAt(baseFolder("XDG_STATE_HOME", QStringLiteral(".local/state")) +
                        QStringLiteral("/ardenza-config/spool-%1.sqlite")
                            .arg(QString::fromLatin1(digest.first(8).toHex())),
                    true);
}

std::optional<StoreLocation> StoreLocation::chosen(const std::optional<QString>& option, QString* error)
{
    if (option)
        return parse(*option, error);
    if (qEnvironmentVariableIsSet("ARDENZA_RECORDS"))
        return parse(qEnvironmentVariable("ARDENZA_RECORDS"), error);
    return defaultStore();
}

void configurePostgres(QSqlDatabase& db, const StoreLocation& location, const QString& applicationName)
{
    // A server that does not answer is given up after this, so that a record
    // goes to the spool instead of waiting.
    constexpr int ConnectTimeoutSeconds = 5;
    db.setHostName(location.host);
    if (location.port > 0)
        db.setPort(location.port);
    db.setDatabaseName(location.database);
    db.setUserName(location.user);
    db.setPassword(location.password);
    QStringList options{QStringLiteral("connect_timeout=%1").arg(ConnectTimeoutSeconds),
                        QStringLiteral("application_name=") + applicationName};
    if (!location.sslMode.isEmpty())
        options.append(QStringLiteral("sslmode=") + location.sslMode);
    db.setConnectOptions(options.join(QLatin1Char(';')));
}

void quietServerNotices(const QSqlDatabase& db)
{
    // Qt's PostgreSQL driver hands out its PGconn*, which Qt 6 names after
    // the struct behind the typedef.
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), "pg_conn*") != 0 && qstrcmp(handle.typeName(), "PGconn*") != 0))
        return;
    PGconn* connection = *static_cast<PGconn* const*>(handle.constData());
    // libpq is not linked (see SqlDialect::clientLibrary): the hook is the
    // one of the libpq that the driver loaded, local to the driver's plugin.
    void* libpq =
        ::dlopen(qPrintable(dialectOf(StoreKind::Postgresql).clientLibrary), RTLD_LAZY | RTLD_NOLOAD);
    if (!connection || !libpq)
        return;
    using SetNoticeProcessor = PQnoticeProcessor (*)(PGconn*, PQnoticeProcessor, void*);
    if (const auto setNoticeProcessor =
            reinterpret_cast<SetNoticeProcessor>(::dlsym(libpq, "PQsetNoticeProcessor")))
        setNoticeProcessor(
            connection,
            [](void*, const char* message) {
                qCDebug(serverNoticeLog).noquote() << QString::fromUtf8(message).trimmed();
            },
            nullptr);
    ::dlclose(libpq);
}

} // namespace ardenza::records
