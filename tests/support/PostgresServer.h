#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

// A PostgreSQL server of the test's own: a cluster made in a temporary
// folder, listening on 127.0.0.1 at a free port and on a Unix socket in the
// folder, trusting its one user. PostgreSQL refuses to run as root, so as
// root the server programs run as the postgres user that Debian's package
// makes, and the folder belongs to it. Nothing here assumes a running server.
namespace ardenza::testing {

class PostgresServer {
public:
    static constexpr const char* User = "ardenza";

    PostgresServer() = default;
    ~PostgresServer()
    {
        if (running_)
            control({QStringLiteral("-m"), QStringLiteral("immediate"), QStringLiteral("stop")});
    }
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    // Makes the cluster on the first call, then starts the server; false
    // with the reason in error(), also when the programs are missing.
    bool start()
    {
        if (data_.isEmpty() && !makeCluster())
            return false;
        for (int tries = 0; tries < 5; ++tries) { // a free port may be taken before the server binds it
            if (port_ == 0 || tries > 0)
                port_ = freePort();
            const QString options = QStringLiteral("-k %1 -c listen_addresses=127.0.0.1 -p %2 -c fsync=off")
                                        .arg(folder_.path())
                                        .arg(port_);
            if (control({QStringLiteral("-l"), logPath(), QStringLiteral("-o"), options, QStringLiteral("-t"),
                         QStringLiteral("60"), QStringLiteral("start")})) {
                running_ = true;
                return true;
            }
        }
        return false;
    }

    // Fast shutdown: connected sessions are ended, as when a server goes away.
    bool stop()
    {
        running_ = !control({QStringLiteral("-m"), QStringLiteral("fast"), QStringLiteral("stop")});
        return !running_;
    }

    // A new database for one test; false with the reason in error().
    bool createDatabase(const QString& name)
    {
        return run(bin(QStringLiteral("createdb")),
                   {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                    QString::number(port_), QStringLiteral("-U"), QLatin1String(User), name},
                   false);
    }

    // A role that must log in over TCP with this password (every other role
    // stays trusted); false with the reason in error().
    bool addPasswordRole(const QString& role, const QString& password)
    {
        const QString hba = data_ + QStringLiteral("/pg_hba.conf");
        QFile file(hba);
        if (!file.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("cannot read %1").arg(hba));
        const QByteArray rules = file.readAll();
        file.close();
        // The first line that fits a connection decides it.
        const QByteArray rule = QStringLiteral("host all %1 127.0.0.1/32 scram-sha-256\n").arg(role).toUtf8();
        return run(psqlProgram(),
                   {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                    QString::number(port_), QStringLiteral("-U"), QLatin1String(User), QStringLiteral("-d"),
                    QStringLiteral("postgres"), QStringLiteral("-c"),
                    QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'").arg(role, password)},
                   false) &&
               file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(rule + rules) > 0 &&
               (file.close(), control({QStringLiteral("reload")}));
    }

    QString url(const QString& database) const
    {
        return QStringLiteral("postgresql://%1@127.0.0.1:%2/%3")
            .arg(QLatin1String(User))
            .arg(port_)
            .arg(database);
    }
    int port() const { return port_; }
    QString socketFolder() const { return folder_.path(); }
    QString logPath() const { return folder_.filePath(QStringLiteral("server.log")); }
    // The server's own psql, not Debian's /usr/bin/psql, a Perl script that
    // picks a version first and takes longer to start than psql itself.
    QString psqlProgram() const { return bin(QStringLiteral("psql")); }
    QString error() const { return error_; }

private:
    bool makeCluster()
    {
        if (!folder_.isValid())
            return fail(QStringLiteral("cannot make a temporary folder"));
        binFolder_ = findBinFolder();
        if (binFolder_.isEmpty())
            return fail(
                QStringLiteral("PostgreSQL's server programs (initdb, pg_ctl) are not installed under "
                               "/usr/lib/postgresql: scripts/install-deps databases installs them"));
        if (::geteuid() == 0) {
            const passwd* postgres = ::getpwnam("postgres");
            if (!postgres)
                return fail(
                    QStringLiteral("running as root, but there is no postgres user to run the server"));
            if (::chown(QFile::encodeName(folder_.path()).constData(), postgres->pw_uid, postgres->pw_gid) !=
                0)
                return fail(QStringLiteral("cannot give %1 to the postgres user").arg(folder_.path()));
            asPostgres_ = true;
        }
        const QString data = folder_.filePath(QStringLiteral("data"));
        if (!run(bin(QStringLiteral("initdb")),
                 {QStringLiteral("-D"), data, QStringLiteral("-A"), QStringLiteral("trust"),
                  QStringLiteral("-U"), QLatin1String(User), QStringLiteral("-E"), QStringLiteral("UTF8"),
                  QStringLiteral("--no-locale"), QStringLiteral("-N")},
                 asPostgres_))
            return false;
        data_ = data;
        return true;
    }

    static QString findBinFolder()
    {
        QStringList versions =
            QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        std::sort(versions.begin(), versions.end(),
                  [](const QString& a, const QString& b) { return a.toInt() > b.toInt(); });
        for (const QString& version : versions) {
            const QString folder = QStringLiteral("/usr/lib/postgresql/%1/bin").arg(version);
            if (QFile::exists(folder + QStringLiteral("/initdb")) &&
                QFile::exists(folder + QStringLiteral("/pg_ctl")))
                return folder;
        }
        return {};
    }

    static int freePort()
    {
        const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        int port = 0;
        if (::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port = ntohs(address.sin_port);
        ::close(socket);
        return port;
    }

    QString bin(const QString& program) const { return binFolder_ + QLatin1Char('/') + program; }

    bool control(const QStringList& arguments)
    {
        return run(bin(QStringLiteral("pg_ctl")),
                   QStringList{QStringLiteral("-D"), data_, QStringLiteral("-w")} + arguments, asPostgres_);
    }

    bool run(const QString& program, const QStringList& arguments, bool asPostgres)
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        if (asPostgres)
            process.start(
                QStringLiteral("runuser"),
                QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"), program} +
                    arguments);
        else
            process.start(program, arguments);
        if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
            process.exitCode() != 0)
            return fail(QStringLiteral("%1 %2 failed: %3")
                            .arg(program, arguments.join(QLatin1Char(' ')),
                                 QString::fromLocal8Bit(process.readAll())));
        return true;
    }

    bool fail(const QString& reason)
    {
        error_ = reason;
        return false;
    }

    QTemporaryDir folder_;
    QString binFolder_;
    QString data_;
    bool asPostgres_ = false;
    bool running_ = false;
    int port_ = 0;
    QString error_;
};

} // namespace ardenza::testing
