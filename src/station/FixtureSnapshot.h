#pragma once

#include <QList>
#include <QString>

#include <optional>

// What the fixture shows at one moment: a tile per slot in the order the
// ports were given, the counts, the latest results. Plain data.
namespace ardenza::station {

enum class SlotPhase {
    Waiting,   // for a module to be put in
    Writing,   // register k of n
    Verifying, // reading back what was written
    Passed,
    Differs,
    Failed,
    TakenOut, // the finished module is out; waiting for the next
};

QString phaseName(SlotPhase phase); // "waiting", "writing", ..., "taken-out"

struct SlotState {
    QString name; // the by-path socket or the device, as the port was given
    SlotPhase phase = SlotPhase::Waiting;
    int registerNumber = 0; // writing: this one, from 1
    int registerCount = 0;
    QString unitId;
    QString reason;        // differs, failed: why
    QString notice;        // why the slot cannot go on now (its adapter is gone); empty: it can
    qint64 sinceMs = 0;    // UTC ms when the phase began
    double durationMs = 0; // passed, differs, failed: the module's time
    int passed = 0;
    int failed = 0; // every finished module that did not pass

    std::optional<double> yield() const; // nothing before the first finished module
};

struct ResultEntry {
    int position = 0; // the slot's, from 1
    QString slotName;
    QString unitId;
    SlotPhase outcome = SlotPhase::Failed; // passed, differs or failed
    QString reason;
    qint64 finishedMs = 0;
    double durationMs = 0;
};

struct FixtureSnapshot {
    static constexpr int RecentCount = 20;

    QString station;
    QString profileName;
    QString profileSha256; // in full; the page shows its beginning
    QList<SlotState> slotStates;
    QList<ResultEntry> recent; // newest first, at most RecentCount
    qint64 takenMs = 0;        // UTC ms when the snapshot was taken, for the page's clock

    int passed() const;
    int failed() const;
    std::optional<double> yield() const; // nothing before the first finished module
};

} // namespace ardenza::station
