#pragma once

#include "cli/JobPlanner.h"
#include "cli/PortReport.h"

#include "link/LinkSession.h"

#include <QMetaType>

#include <atomic>
#include <functional>

// One module's whole job on one open session: the reads, the writes and the
// read-backs of the plan, each transaction repeated as the plan allows. The
// first transaction that gets no good reply ends the job.
namespace ardenza::cli {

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
    ModuleJob(const JobPlan& plan, LinkSession& session, const std::atomic<bool>& stopRequested,
              Progress progress = {});

    // Fills the report's registers, status and message.
    void run(PortReport& report);

private:
    enum class Step { Read, Write, ReadBack };

    // Each false when a transaction failed; the report says why.
    bool readAll(PortReport& report);
    bool writeAll(PortReport& report);
    bool readBackAll(PortReport& report);
    void judge(PortReport& report) const;
    bool transact(RegisterRecord& record, Step step, PortReport& report);
    // attempts: of the transaction that failed.
    void fail(const TransactionResult& result, RegisterRecord& record, Step step, int attempts,
              PortReport& report) const;
    bool needsWrite(const RegisterRecord& record) const;
    void beginStage(JobStage stage, qsizetype transactions);
    static QString describe(Step step, int index); // "the write of mtu"

    const JobPlan& plan_;
    LinkSession& session_;
    const std::atomic<bool>& stopRequested_;
    Progress onProgress_;
    JobProgress progress_;
    bool answered_ = false; // the module acknowledged something in this job
};

} // namespace ardenza::cli

Q_DECLARE_METATYPE(ardenza::cli::JobProgress)
