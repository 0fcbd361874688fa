// Writes the sample records FIRST, FIRST+1, ... through one records writer,
// each after the one before is kept, COUNT of them or until it is killed.
//   record_writer STORE SPOOL STATION FIRST COUNT   (COUNT 0: for ever)
#include "support/RecordSamples.h"

#include "records/spool/RecordsWriter.h"

#include <QCoreApplication>

#include <cstdio>

using namespace ardenza::records;

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 6)
        return 2;
    QString error;
    const std::optional<StoreLocation> store = StoreLocation::parse(arguments[1], &error);
    const std::optional<StoreLocation> spool =
        StoreLocation::parse(QStringLiteral("sqlite:") + arguments[2], &error);
    if (!store || !spool) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 2;
    }
    const int first = arguments[4].toInt();
    const int count = arguments[5].toInt();
    RecordsWriter writer(*store, *spool);
    for (int n = first; count == 0 || n < first + count; ++n) {
        ModuleRecord record = ardenza::testing::sampleRecord(n);
        record.station = arguments[3];
        const KeepOutcome outcome = writer.write(record).result();
        if (outcome.place == RecordPlace::Nowhere) {
            std::fprintf(stderr, "%s\n", qPrintable(outcome.message));
            return 1;
        }
        if (n == first) {
            std::puts("writing");
            std::fflush(stdout);
        }
    }
    return 0;
}
