#pragma once

#include "cli/ExitCode.h"
#include "profile/ProfileReader.h"
#include "station/JobPlanner.h"
#include "station/PortReport.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The reports as people read them (tables, one line per module in
// production) and as programs read them (JSON).
namespace ardenza::cli {

struct LoopTally {
    QString port;
    QString device;
    int modules = 0;
    int passed = 0;
};

class ReportFormatter {
public:
    ReportFormatter(QString commandName, station::JobKind kind, std::optional<profile::Profile> profile);

    QString portText(const station::PortReport& report) const;
    QString moduleLine(const station::PortReport& report) const;
    // With several ports the table ends with their total.
    QString tallyText(const QList<LoopTally>& tallies) const;
    // "total: 4 ports: 3 ok, 1 no-reply": how many ports ended with each status.
    static QString totalText(const QList<station::PortReport>& reports);

    QJsonObject portJson(const station::PortReport& report) const;
    QJsonObject document(const QList<station::PortReport>& reports, ExitCode exitCode,
                         bool interrupted) const;
    QJsonObject moduleJson(const station::PortReport& report) const;
    QJsonObject tallyJson(const QList<LoopTally>& tallies, ExitCode exitCode) const;

private:
    QJsonObject header() const;
    QStringList columns() const;
    QStringList cells(const station::RegisterRecord& record) const;
    QString portTitle(const station::PortReport& report) const;
    // "2400 baud", "2400 baud, now 19200 baud", or that none answered (-b auto).
    static QString speedText(const station::PortReport& report);
    static QJsonValue speedJson(qint32 speed); // null for none

    QString commandName_;
    station::JobKind kind_;
    std::optional<profile::Profile> profile_;
};

} // namespace ardenza::cli
