#pragma once

#include "link/LinkTrace.h"
#include "records/connection/StoreLocation.h"
#include "records/store/StoreError.h"
#include "station/PortReport.h"
#include "station/RecordContent.h"

#include <QFuture>
#include <QObject>

#include <deque>
#include <functional>
#include <memory>

class QEventLoop;

namespace ardenza::records {
class RecordsWriter;
struct KeepOutcome;
struct ForwardReport;
} // namespace ardenza::records

// The records of one run of apply or set: the store looked at before any
// port is touched, the spool forwarded, each job's record handed to the one
// writer, and the job's report passed on only once its record is kept.
// Without a store (the jobs that write nothing, or no records asked for),
// reports pass straight on.
namespace ardenza::station {

class JobRecorder {
public:
    using Kept = std::function<void(const PortReport&)>;
    // What the records' fate means for the operator: the spool forwarded, a
    // record spooled, a store away for now.
    using Notice = std::function<void(const QString& message)>;

    // Begins to open the store, if there is one, in the writer's thread.
    static std::unique_ptr<JobRecorder>
    start(RecordContext context, const std::optional<records::StoreLocation>& store, Notice notice);
    ~JobRecorder();
    JobRecorder(const JobRecorder&) = delete;
    JobRecorder& operator=(const JobRecorder&) = delete;

    // Waits until the store is open, before any port is touched: a store
    // that refuses to be written (not a database, a newer schema) is never
    // written and refuses the run: its error is returned. One away for now
    // only earns a notice. Then forwards the spool.
    std::optional<records::StoreError> storeReady();

    // From now on the records' fate is traced there too.
    void traceTo(link::TraceSink trace);

    // On the main thread: then runs there, in the order of the calls, with
    // the report as it ends (its record id, or record-not-stored). A job
    // whose port never opened leaves no record.
    void keep(const PortReport& report, Kept then);
    // Returns once every report handed over has been passed on.
    void finish();

    // The store, password masked; nothing when nothing is recorded.
    std::optional<QString> storeText() const;
    // A record waits in the spool because the store refused it for good:
    // its schema was raised to one this program may not write.
    bool storeRefused() const { return storeRefused_; }

private:
    JobRecorder(RecordContext context, Notice notice);
    PortReport ended(const PortReport& report, const records::KeepOutcome& outcome) const;
    void forwarded(const records::ForwardReport& report);
    // Passes on the reports at the front whose records are kept, in the order they came.
    void handOn();
    void done();
    void trace(const QString& line) const;

    RecordContext context_;
    Notice notice_;
    std::unique_ptr<records::RecordsWriter> writer_; // none: nothing is recorded
    QFuture<std::optional<records::StoreError>> opening_;
    QString storeText_; // password masked
    QString spoolPath_;
    link::TraceSink trace_;
    QObject receiver_; // the writer's answers come to the main thread through it
    struct Waiting {
        PortReport report;
        Kept then;
        std::optional<PortReport> ended; // once its record is kept, or when it gets none
    };
    std::deque<Waiting> inOrder_; // deque: an entry stays where it is while others come and go
    int pending_ = 0;             // the writer's answers still to come
    bool storeRefused_ = false;
    QEventLoop* waiting_ = nullptr;
};

} // namespace ardenza::station
