#include "records/connection/StoreLocation.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>

#include <algorithm>

namespace ardenza::records {

namespace {

const QString SqlitePrefix = QStringLiteral("sqlite:");
const QString PostgresPrefix = QStringLiteral("postgresql://");
// The only sslmode values takeParameters accepts; its error message lists them in this order.
const QStringList SslModes{QStringLiteral("disable"),   QStringLiteral("allow"),
                           QStringLiteral("prefer"),    QStringLiteral("require"),
                           QStringLiteral("verify-ca"), QStringLiteral("verify-full")};

// An XDG base folder: the variable, and where it points when it holds no absolute path.
struct BaseFolder {
    const char* variable;
    // Relative to the home folder; also used when the variable holds a relative path.
    const char* fallback; // under the home folder
};
constexpr BaseFolder DataHome{"XDG_DATA_HOME", ".local/share"};
constexpr BaseFolder StateHome{"XDG_STATE_HOME", ".local/state"};

// The program's own folder under each base folder.
const QString ToolFolder = QStringLiteral("/ardenza-config");
const QString DefaultStoreFile = QStringLiteral("/records.sqlite");

// Appended to every parse error so the user sees the accepted forms.
QString forms()
{
    return QStringLiteral("write %1 or none").arg(StoreLocation::urlForms());
}

// The program's folder as it is now: the variable when it holds an
// absolute path, as the XDG base directory rules ask, else the fallback.
QString toolFolder(const BaseFolder& base)
{
    const QString value = qEnvironmentVariable(base.variable);
    // An empty or relative variable is ignored rather than resolved against the working folder.
    return (QDir::isAbsolutePath(value)
                ? value
                : QDir::homePath() + QLatin1Char('/') + QLatin1String(base.fallback)) +
           ToolFolder;
}

// The same as help names it, the variable unexpanded.
QString toolFolderText(const BaseFolder& base)
{
    return QLatin1Char('$') + QLatin1String(base.variable) + ToolFolder;
}

StoreLocation sqliteAt(const QString& path, bool makeFolder)
{
    // The text is rebuilt from the path, so each SQLite location's text is the prefix plus the
    // path.
    return {.kind = StoreKind::Sqlite, .text = SqlitePrefix + path, .path = path, .makeFolder = makeFolder};
}

class PostgresParser {
public:
    // Keeps only a reference to text, so the parser must not outlive it.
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
        // Without an @, at is -1: the user part is empty and rest stays whole.
        const QString userInfo = rest.first(std::max<qsizetype>(at, 0));
        rest = rest.sliced(at + 1);
        const qsizetype slash = rest.indexOf(QLatin1Char('/'));
        const QString database = slash < 0 ? QString() : rest.sliced(slash + 1);
        if (rest.contains(QLatin1Char('#')))
            return refused(QStringLiteral("a store's URL has no #fragment"));
        // This check also guarantees slash is not negative before rest.first(slash) below.
        if (database.isEmpty())
            return refused(QStringLiteral("names no database"));
        if (database.contains(QLatin1Char('/')))
            return refused(QStringLiteral("the database name holds a /"));
        location.database = decoded(database);
        // Host, user and parameters are taken in that order, and the first one that calls fail
        // stops the rest.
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
        // fail always returns false, which lets it end an || chain as the result.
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
            // A bracketed host is kept as written, without percent-decoding.
            location.host = hostPort.sliced(1, close - 1);
            if (close + 1 < hostPort.size()) {
                if (hostPort.at(close + 1) != QLatin1Char(':'))
                    return fail(QStringLiteral("the host ends in %1").arg(hostPort.sliced(close + 1)));
                portColon = close + 1;
            }
        } else {
            portColon = hostPort.indexOf(QLatin1Char(':'));
            // The first colon ends the host, so anything after it must be a port.
            location.host = decoded(hostPort.first(portColon < 0 ? hostPort.size() : portColon));
        }
        if (location.host.isEmpty())
            return fail(QStringLiteral("names no host"));
        if (portColon < 0)
            return true;
        const QString portText = hostPort.sliced(portColon + 1);
        // At most five digits keeps toInt in range. 99999 still fails the range test, and an empty
        // port (db:) fails here too.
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
            // A trailing & gives an empty name, which is refused like any unknown one; a repeated
            // sslmode keeps its last value.
            if (name != QLatin1String("sslmode"))
                return fail(QStringLiteral("the parameter \"%1\" is not known (sslmode is)").arg(name));
            // sslmode with no = gives an empty value, which is not in the list.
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
        // sqlite: with no path is refused. Any other path is taken verbatim, and unlike the
        // default store it does not ask for its folder to be made.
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

QString StoreLocation::urlForms()
{
    return SqlitePrefix + QStringLiteral("PATH, ") + PostgresPrefix +
           QStringLiteral("[user@]host[:port]/dbname[?sslmode=MODE]");
}

StoreLocation StoreLocation::defaultStore()
{
    return sqliteAt(toolFolder(DataHome) + DefaultStoreFile, true);
}

QString StoreLocation::defaultStoreText()
{
    return SqlitePrefix + toolFolderText(DataHome) + DefaultStoreFile;
}

QString StoreLocation::spoolFolderText()
{
    return toolFolderText(StateHome);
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
    // The first 8 bytes of the SHA-256 become 16 hex digits in the spool file name, giving one
    // spool per identity.
    const QByteArray digest = QCryptographicHash::hash(identity.toUtf8(), QCryptographicHash::Sha256);
    return sqliteAt(toolFolder(StateHome) +
                        QStringLiteral("/spool-%1.sqlite").arg(QString::fromLatin1(digest.first(8).toHex())),
                    true);
}

std::optional<StoreLocation> StoreLocation::chosen(const std::optional<QString>& option, QString* error)
{
    if (option)
        return parse(*option, error);
    // A set but empty ARDENZA_RECORDS still goes to parse and is refused, rather than falling back
    // to the default.
    if (qEnvironmentVariableIsSet("ARDENZA_RECORDS"))
        return parse(qEnvironmentVariable("ARDENZA_RECORDS"), error);
    return defaultStore();
}

} // namespace ardenza::records
