#pragma once

#include "station/JobPlanner.h"
#include "station/PortReport.h"

#include "link/LinkSession.h"

#include <QMetaType>

#include <atomic>
#include <functional>

// One module's whole job on one open session: the reads, the writes and the
// read-backs of the plan, each transaction repeated as the plan allows. The
// first transaction that gets no good reply ends the job. Data Rate is
// written last: once the module has acknowledged a new speed, or its write
// got no reply at all (the acknowledge may be what was lost), a transaction
// that gets no reply at the old one is made again at the new one.
namespace ardenza::station {

enum class JobStage { Reading, Writing, Verifying };

// Where a job stands after a transaction that went well.
struct JobProgress {
    JobStage stage = JobStage::Reading;
    int stageDone = 0; // transactions of this stage
    int stageTotal = 0;
    int done = 0; // of the whole job
    int total = 0;
};

class ModuleJob {
public:
    using Progress = std::function<void(const JobProgress&)>;

    // stopRequested is looked at before every transaction.
    ModuleJob(const JobPlan& plan, link::LinkSession& session, const std::atomic<bool>& stopRequested,
              Progress progress = {});

    // Fills the report's registers, status and message, and its speed after
    // a Data Rate write.
    void run(PortReport& report);

private:
    enum class Step { Read, Write, ReadBack };

    // Each false when a transaction failed; the report says why.
    bool readAll(PortReport& report);
    bool writeAll(PortReport& report);
    bool readBackAll(PortReport& report);
    void judge(PortReport& report) const;
    bool transact(RegisterRecord& record, Step step, PortReport& report);
    // Up to attempts transactions until a good reply; tries counts them.
    std::optional<link::TransactionResult> attempt(const RegisterRecord& record, Step step, int attempts,
                                                   int& tries, PortReport& report);
    // Nothing is written when the speed the plan's Data Rate asks for is out of the adapter's reach.
    bool canReachNewSpeed(PortReport& report);
    // The line follows the module to the speed it acknowledged; false when there is none to follow.
    bool followNewSpeed(PortReport& report);
    // The speed a Data Rate write tells the module to talk at; nothing for
    // any other write, or for the line's own speed.
    std::optional<qint32> speedAskedBy(const RegisterRecord& record) const;
    // In the order they are written: Data Rate last.
    QList<RegisterRecord*> writeOrder(PortReport& report) const;
    // The wanted registers in report order, Data Rate moved last or first.
    static QList<RegisterRecord*>
    dataRateAt(PortReport& report, const std::function<bool(const RegisterRecord&)>& wanted, bool last);
    // attempts: of the transaction that failed.
    void fail(const link::TransactionResult& result, RegisterRecord& record, Step step, int attempts,
              PortReport& report) const;
    bool needsWrite(const RegisterRecord& record) const;
    void beginStage(JobStage stage, qsizetype transactions);
    static QString describe(Step step, int index); // "the write of mtu"

    const JobPlan& plan_;
    link::LinkSession& session_;
    const std::atomic<bool>& stopRequested_;
    Progress onProgress_;
    JobProgress progress_;
    bool answered_ = false;          // the module acknowledged something in this job
    std::optional<qint32> newSpeed_; // acknowledged by Data Rate, not yet followed
};

} // namespace ardenza::station

Q_DECLARE_METATYPE(ardenza::station::JobProgress)
