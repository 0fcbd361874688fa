/*
 * Gives each RecordStatus a name from one table, so statusName, statusNamed and statusNames can
 * never disagree, and puts a profile's path in the one form records keep.
 */
#include "records/model/ModuleRecord.h"

#include "records/model/NamedValues.h"

#include <QDir>
#include <QFileInfo>

namespace ardenza::records {
namespace {

// The order of this table is the order statusNames lists.
constexpr std::array<NamedValue<RecordStatus>, 4> statuses{{
    {RecordStatus::Passed, "passed"},
    {RecordStatus::Differs, "differs"},
    {RecordStatus::Failed, "failed"},
    {RecordStatus::Interrupted, "interrupted"},
}};

} // namespace

QString statusName(RecordStatus status)
{
    return nameIn(statuses, status);
}

QStringList statusNames()
{
    return namesIn(statuses);
}

std::optional<RecordStatus> statusNamed(QStringView name)
{
    return valueIn(statuses, name);
}

QString recordedPath(const QString& path)
{
    const QFileInfo file(path);
    // An existing file comes back with links resolved; a missing one is only made absolute and
    // cleaned of "." and "..".
    return file.exists() ? file.canonicalFilePath() : QDir::cleanPath(file.absoluteFilePath());
}

} // namespace ardenza::records
