#pragma once

#include "profile/ProfileReader.h"
#include "records/model/ModuleRecord.h"
#include "station/PortReport.h"

#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>

// What a module job's record says: the report of the job, and what the run
// knows around it.
namespace ardenza::station {

struct RecordContext {
    QUuid runId;
    QString station;
    QString operatorName;
    QStringList ports; // as given with -p, in order: a record's slot is its place here
    std::optional<profile::Profile> profile;
    QStringList overrides; // REG=VALUE as given: apply --set, or set's own
    bool trial = false;    // a trial run's records
    // The run's exit status for a job that ended so, which the record keeps.
    std::function<int(PortStatus)> exitStatus;
};

// What a record calls a job that ended so.
records::RecordStatus recordStatus(PortStatus status);

// The /dev/serial/by-path name of the device; empty when it has none.
QString byPathName(const QString& device);

// A new record id each call.
records::ModuleRecord moduleRecord(const PortReport& report, const RecordContext& context);

} // namespace ardenza::station
