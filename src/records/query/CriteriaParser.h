#pragma once

#include "records/query/RecordCriteria.h"

#include <QString>
#include <QTimeZone>

#include <functional>
#include <optional>

// The words of a records question, read once for every program that asks
// one, so that a text means the same wherever it is given:
//   Since, Until  TIME: an ISO 8601 date (2026-12-16: Since from its start,
//                 Until to its end, in the zone's day) or date and time
//                 (2026-12-16T08:30, 2026-12-16 08:30:15, ...Z, ...+01:00);
//                 without Z or an offset, a time in the zone
//   Status        passed, differs, failed, interrupted
//   Grouping      hour, day, station, slot, profile
//   Limit         1 to the most the asker allows
//   RunId         a UUID; Before: "MS,UUID" as positionText writes it
//   UnitId, Station, Profile: the text as it is (a profile's SHA-256 in any case)
//   IncludeTrial, IncludeVoid: yes or no (trial runs and void records are
//                 left out unless yes)
// An empty text is as good as any other; leaving a criterion out is the
// caller's choice.
namespace ardenza::records {

class CriteriaParser {
public:
    // How the asker calls each criterion in its messages ("--since", "since").
    using Naming = std::function<QString(Criterion)>;

    CriteriaParser(QTimeZone zone, int mostLimit, Naming naming);

    // False, with problem() saying what was wrong, for a text the criterion
    // does not take, or an Until not after the Since taken (either first).
    bool take(Criterion criterion, const QString& text);
    const RecordCriteria& criteria() const { return criteria_; }
    QString problem() const { return problem_; }

    // What Before takes to go on after this record.
    static QString positionText(const RecordPosition& position);

private:
    bool inOrder();
    bool fail(Criterion criterion, const QString& text, const QString& reason);
    std::optional<qint64> timeMs(QString text, bool toEndOfDay) const;

    QTimeZone zone_;
    int mostLimit_;
    Naming naming_;
    RecordCriteria criteria_;
    QString sinceText_;
    QString untilText_;
    QString problem_;
};

} // namespace ardenza::records
