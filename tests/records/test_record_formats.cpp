/*
 * Checks each way a stored module record is written out: CSV, JSON built as a QJsonObject and
 * streamed by JsonText, UTC text of millisecond times, and the text tables for listing, showing
 * and summarising. Two fixed records feed most tests. One has quotes, commas, a newline, non-ASCII
 * text, a leading '=' and an unset register value. The other is the same record marked as trial
 * and voided. Expected output is written out literally, so any change of column, key or format
 * fails a comparison, and the JSON streamer is also compared byte for byte with QJsonDocument.
 */
#include "records/model/RecordFormat.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace ardenza::records;

namespace {

// Builds a record whose fields each hit a formatting case: the station holds quotes and a comma,
// the operator a non-ASCII letter, the unit id starts with '=', the message has a comma and a
// newline, and by-path is left empty. The second register sets no after value, which appears as
// null in JSON and '-' in the register table. Its start, 1765872000125 ms, is
// 2025-12-16T08:00:00.125Z, the moment every expected UTC and local time below is derived from.
ModuleRecord formatRecord()
{
    return {
        .id = QUuid(QStringLiteral("0b7e4d9a-2f4c-4c1e-8a57-3d2c1b0a9f8e")),
        .runId = QUuid(QStringLiteral("6f1d3c2a-8b4e-4f1a-9c7d-2e5b8a0f1c3d")),
        .toolVersion = QStringLiteral("0.10"),
        .station = QStringLiteral("line \"1\", east"),
        .operatorName = QStringLiteral("Zoë"),
        .slot = QStringLiteral("/dev/pts/0"),
        .slotPosition = 1,
        .device = QStringLiteral("/dev/pts/0"),
        .adapterVendorId = QStringLiteral("0403"),
        .adapterProductId = QStringLiteral("6001"),
        .adapterSerial = QStringLiteral("A10K"),
        .adapterDriver = QStringLiteral("ftdi_sio"),
        .latencyTimerMs = 16,
        .lineSpeed = 19200,
        .unitId = QStringLiteral("=HYPERLINK(\"http://x\")"),
        .profilePath = QStringLiteral("/srv/line.qcf"),
        .profileSha256 = QStringLiteral("86fed6044d131e2411edc904c36d73d2f39116f3c16edf7204208ad41de0af8e"),
        .profileBytes = QByteArray("[VALUES]\r\n"),
        .overrides = {QStringLiteral("power=+7dBm Narrow"), QStringLiteral("mtu=48")},
        .startedMs = Q_INT64_C(1765872000125),
        .durationMs = 1061.94,
        .status = RecordStatus::Differs,
        .exitCode = 1,
        .message = QStringLiteral("tx-channel holds 0, not 1\nand more"),
        .registers = {{.name = QStringLiteral("tx-channel"),
                       .address = 0x00,
                       .expected = 1,
                       .before = 0,
                       .after = 0,
                       .attempts = 2,
                       .result = QStringLiteral("verify-differs")},
                      {.name = QStringLiteral("version-output"),
                       .address = 0x0A,
                       .expected = 0,
                       .before = 1,
                       .attempts = 3,
                       .result = QStringLiteral("failed")}},
    };
}

// The same, of a trial run and voided since, with a reason that a
// spreadsheet would take for a formula.
ModuleRecord markedRecord()
{
    ModuleRecord record = formatRecord();
    record.trial = true;
    // The void moment 1765875600000 is exactly 09:00:00.000Z. Its reason both starts with '=' and
    // holds quotes, so the CSV has to guard it and quote it at once.
    record.voided = VoidMark{.by = QStringLiteral("ana"),
                             .atMs = Q_INT64_C(1765875600000),
                             .reason = QStringLiteral("=wrong profile, \"B\"")};
    return record;
}

} // namespace

// QtTest runs each private slot as one test; a slot ending in _data fills the rows that the slot
// of the same name without that ending reads with QFETCH.
class TestRecordFormats : public QObject {
    Q_OBJECT
private slots:
    void csv_quotesAsRfc4180AndGuardsFormulas();
    void json_givesUtcTimesAndEveryField();
    void jsonText_escapesAsJsonDoes_data();
    void jsonText_escapesAsJsonDoes();
    void jsonText_isWhatQJsonDocumentWritesOfIt();
    void utcText_givesTheMomentInIso_data();
    void utcText_givesTheMomentInIso();
    void utcText_isQtsIsoTextAcrossTheCalendar();
    void table_givesLocalTimes();
    void show_givesFieldsAndRegisters();
    void summaryTable_givesYieldAndTimes();
};

void TestRecordFormats::csv_quotesAsRfc4180AndGuardsFormulas()
{
    // One heading row and one record row, each ending in CRLF. Fields with a quote, comma or
    // newline are wrapped in quotes with inner quotes doubled. The unit id gets a leading
    // apostrophe because it starts with '='. The duration 1061.94 is cut to one decimal as 1061.9,
    // overrides are joined by '; ', and the empty by_path and the unset void columns stay empty.
    const QByteArray expected =
        "record_id,run_id,started_utc,duration_ms,station,operator,slot,slot_position,device,by_path,adapter_"
        "vid,"
        "adapter_pid,adapter_serial,adapter_driver,latency_timer_ms,line_speed,unit_id,profile_path,profile_"
        "sha256,"
        "overrides,status,exit_code,message,"
        "tool_version,trial,voided_utc,voided_by,void_reason\r\n"
        "0b7e4d9a-2f4c-4c1e-8a57-3d2c1b0a9f8e,6f1d3c2a-8b4e-4f1a-9c7d-2e5b8a0f1c3d,2025-12-16T08:00:00.125Z,"
        "1061.9,"
        "\"line \"\"1\"\", "
        "east\",Zo\xc3\xab,/dev/pts/0,1,/dev/pts/0,,0403,6001,A10K,ftdi_sio,16,19200,\"'=HYPERLINK(\"\"http:/"
        "/x\"\")\","
        "/srv/line.qcf,86fed6044d131e2411edc904c36d73d2f39116f3c16edf7204208ad41de0af8e,power=+7dBm Narrow; "
        "mtu=48,"
        "differs,1,\"tx-channel holds 0, not 1\nand more\",0.10,false,,,\r\n";
    QCOMPARE(listCsv({formatRecord()}), expected);
    // The marked row ends with trial true, the void time in UTC, and a reason that is
    // apostrophe-guarded, then quoted with its quotes doubled.
    const QByteArray marked = listCsv({markedRecord()});
    QVERIFY2(marked.endsWith(",0.10,true,2025-12-16T09:00:00.000Z,ana,\"'=wrong profile, \"\"B\"\"\"\r\n"),
             marked.constData());
    // first() keeps everything up to and including the first newline, which is the heading with
    // its CRLF.
    QCOMPARE(listCsv({}), expected.first(expected.indexOf('\n') + 1)); // the heading alone
}

void TestRecordFormats::json_givesUtcTimesAndEveryField()
{
    // Unlike the CSV, the JSON keeps the exact duration 1061.94 and the unit id without an
    // apostrophe. Adapter and profile fields are nested, register addresses are hex text, and the
    // unset after value is null.
    const QJsonObject expected = QJsonDocument::fromJson(R"json({
        "record_id": "0b7e4d9a-2f4c-4c1e-8a57-3d2c1b0a9f8e",
        "run_id": "6f1d3c2a-8b4e-4f1a-9c7d-2e5b8a0f1c3d",
        "tool_version": "0.10",
        "station": "line \"1\", east",
        "operator": "Zoë",
        "slot": "/dev/pts/0",
        "slot_position": 1,
        "device": "/dev/pts/0",
        "by_path": "",
        "adapter": {"vid": "0403", "pid": "6001", "serial": "A10K", "driver": "ftdi_sio", "latency_timer_ms": 16},
        "line_speed": 19200,
        "unit_id": "=HYPERLINK(\"http://x\")",
        "profile": {"path": "/srv/line.qcf", "sha256": "86fed6044d131e2411edc904c36d73d2f39116f3c16edf7204208ad41de0af8e"},
        "overrides": ["power=+7dBm Narrow", "mtu=48"],
        "started": "2025-12-16T08:00:00.125Z",
        "duration_ms": 1061.94,
        "status": "differs",
        "exit_code": 1,
        "message": "tx-channel holds 0, not 1\nand more",
        "trial": false,
        "void": null,
        "registers": [
            {"name": "tx-channel", "address": "0x00", "expected": 1, "before": 0, "after": 0, "attempts": 2,
             "result": "verify-differs"},
            {"name": "version-output", "address": "0x0A", "expected": 0, "before": 1, "after": null, "attempts": 3,
             "result": "failed"}
        ]})json")
                                     .object();
    // fromJson gives an empty object if the literal fails to parse, and that would leave the
    // comparisons below meaningless.
    QVERIFY(!expected.isEmpty());
    QCOMPARE(recordJson(formatRecord()), expected);
    // A list entry is the same object without its registers.
    QJsonObject listed = expected;
    listed.remove(QStringLiteral("registers"));
    QCOMPARE(listJson({formatRecord()}), QJsonArray{listed});
    QJsonObject marked = expected;
    marked.insert(QStringLiteral("trial"), true);
    marked.insert(QStringLiteral("void"),
                  QJsonObject{{QStringLiteral("at"), QStringLiteral("2025-12-16T09:00:00.000Z")},
                              {QStringLiteral("by"), QStringLiteral("ana")},
                              {QStringLiteral("reason"), QStringLiteral("=wrong profile, \"B\"")}});
    QCOMPARE(recordJson(markedRecord()), marked);

    // With vendor id and driver cleared, the adapter object is null even though product id and
    // serial are still set. With path and hash cleared, the profile is null even though the
    // profile bytes remain.
    ModuleRecord bare = formatRecord();
    bare.adapterVendorId.clear();
    bare.adapterDriver.clear();
    bare.profilePath.clear();
    bare.profileSha256.clear();
    QCOMPARE(recordJson(bare).value(QStringLiteral("adapter")), QJsonValue(QJsonValue::Null));
    QCOMPARE(recordJson(bare).value(QStringLiteral("profile")), QJsonValue(QJsonValue::Null));
}

void TestRecordFormats::jsonText_escapesAsJsonDoes_data()
{
    // Each row gives a text and the exact bytes JsonText must write for it, without the brackets
    // the test adds around them.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("quote and backslash") << QStringLiteral("a\"b\\c") << QByteArray(R"("a\"b\\c")");
    QTest::newRow("named controls") << QStringLiteral("\b\f\n\r\t") << QByteArray(R"("\b\f\n\r\t")");
    QTest::newRow("other controls") << QString::fromLatin1("\x01\x1f") << QByteArray(R"("\u0001\u001f")");
    // DEL, '<' and '/' are written unescaped.
    QTest::newRow("DEL and markup as they are")
        << QStringLiteral("\x7f</script>") << QByteArray("\"\x7f</script>\"");
    QTest::newRow("UTF-8, separators and astral as they are")
        << QStringLiteral("Zo\u00eb \u2028\u202e \U0001F600")
        << QByteArray("\"Zo\xc3\xab \xe2\x80\xa8\xe2\x80\xae \xf0\x9f\x98\x80\"");
    QTest::newRow("escapes between other characters")
        << QStringLiteral("\u00eb\"\u20ac\n\U0001F600\\")
        << QByteArray("\"\xc3\xab\\\"\xe2\x82\xac\\n\xf0\x9f\x98\x80\\\\\"");
    // A null QString is written as an empty JSON string.
    QTest::newRow("empty") << QString() << QByteArray(R"("")");
}

void TestRecordFormats::jsonText_escapesAsJsonDoes()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, written);
    JsonText json;
    // The text sits in an array because QJsonDocument holds only an object or an array at the top,
    // and the parse below needs one.
    json.beginArray().text(text).endArray();
    QCOMPARE(json.bytes(), '[' + written + ']');
    // Parsing the bytes back must give the original text, so every escape written is also one a
    // standard reader accepts.
    QCOMPARE(QJsonDocument::fromJson(json.bytes()).array().first().toString(), text);
}

void TestRecordFormats::jsonText_isWhatQJsonDocumentWritesOfIt()
{
    ModuleRecord record = formatRecord();
    // Appending every ASCII code from 1 to 127 to the station sends one field through every escape
    // path.
    for (char16_t c = 1; c < 0x80; ++c)
        record.station += QChar(c);
    record.durationMs = 1050; // a whole number, written as one
    JsonText json;
    writeRecordJson(json, record);
    // The streamed bytes must equal QJsonDocument's compact output, so key order, number form and
    // escapes all have to match Qt's.
    QCOMPARE(json.bytes(), QJsonDocument(recordJson(record)).toJson(QJsonDocument::Compact));
    JsonText list;
    // Two different records check the separators between list entries as well.
    writeListJson(list, {record, formatRecord()});
    QCOMPARE(list.bytes(), QJsonDocument(listJson({record, formatRecord()})).toJson(QJsonDocument::Compact));
}

void TestRecordFormats::utcText_givesTheMomentInIso_data()
{
    // The rows cover the edges: either side of the epoch, leap days under the 400-year and
    // 100-year rules, and the first and last millisecond of years 1 and 9999.
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("text");
    QTest::newRow("the epoch") << Q_INT64_C(0) << QStringLiteral("1970-01-01T00:00:00.000Z");
    // -1 ms gives the last millisecond of 1969, so negative times are floored rather than
    // truncated toward zero.
    QTest::newRow("just before it") << Q_INT64_C(-1) << QStringLiteral("1969-12-31T23:59:59.999Z");
    QTest::newRow("a leap day of a 400th year")
        << Q_INT64_C(951782400000) << QStringLiteral("2000-02-29T00:00:00.000Z");
    QTest::newRow("the end of a leap day")
        << Q_INT64_C(1709251199999) << QStringLiteral("2024-02-29T23:59:59.999Z");
    QTest::newRow("2100 has no leap day")
        << Q_INT64_C(4107542400000) << QStringLiteral("2100-03-01T00:00:00.000Z");
    QTest::newRow("milliseconds") << Q_INT64_C(1765872000125) << QStringLiteral("2025-12-16T08:00:00.125Z");
    QTest::newRow("the first day of year 1")
        << Q_INT64_C(-62135596800000) << QStringLiteral("0001-01-01T00:00:00.000Z");
    QTest::newRow("the last moment of 9999")
        << Q_INT64_C(253402300799999) << QStringLiteral("9999-12-31T23:59:59.999Z");
}

void TestRecordFormats::utcText_givesTheMomentInIso()
{
    QFETCH(qint64, ms);
    QFETCH(QString, text);
    QCOMPARE(utcText(ms), text);
}

void TestRecordFormats::utcText_isQtsIsoTextAcrossTheCalendar()
{
    // Every 997 days and some milliseconds, from year 1 to 9999, and the
    // moments beyond, which Qt writes.
    constexpr qint64 StepMs = Q_INT64_C(997) * 86400000 + 3723456;
    // StepMs is 997 days plus 3723456 ms, which is 1 h 2 min 3.456 s. Successive samples therefore
    // differ in time of day and millisecond as well as in date, from the first millisecond of year
    // 1 up to the first of year 10000.
    for (qint64 ms = Q_INT64_C(-62135596800000); ms < Q_INT64_C(253402300800000); ms += StepMs)
        QCOMPARE(utcText(ms), QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs));
    // One millisecond before year 1 and the first millisecond of year 10000 lie outside the loop;
    // for these, utcText must give whatever Qt writes.
    for (const qint64 ms : {Q_INT64_C(-62135596800001), Q_INT64_C(253402300800000)})
        QCOMPARE(utcText(ms), QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs));
}

void TestRecordFormats::table_givesLocalTimes()
{
    // Times are shown in the given zone: 08:00:00.125 UTC is 13:30:00 in Asia/Kolkata at UTC+5:30,
    // with the milliseconds dropped. The unit id is shown without the formula guard.
    const QList<QStringList> expected{
        {"started", "station", "operator", "slot", "unit", "status", "time", "record"},
        {"2025-12-16 13:30:00", "line \"1\", east", "Zoë", "/dev/pts/0", "=HYPERLINK(\"http://x\")",
         "differs", "1061.9 ms", "0b7e4d9a-2f4c-4c1e-8a57-3d2c1b0a9f8e"},
    };
    QCOMPARE(listTable({formatRecord()}, QTimeZone("Asia/Kolkata")), expected);
    // For a marked record, the status column at index 5 adds trial and void after the status.
    QCOMPARE(listTable({markedRecord()}, QTimeZone("Asia/Kolkata")).at(1).at(5),
             QStringLiteral("differs, trial, void"));
}

void TestRecordFormats::show_givesFieldsAndRegisters()
{
    // Berlin is UTC+1 in December, so the start reads 09:00:00. The empty by-path shows as '-',
    // the status carries the exit code, and the slot adds its position as the port.
    const QList<QStringList> fields{
        {"record", "0b7e4d9a-2f4c-4c1e-8a57-3d2c1b0a9f8e"},
        {"run", "6f1d3c2a-8b4e-4f1a-9c7d-2e5b8a0f1c3d"},
        {"started", "2025-12-16 09:00:00"},
        {"time", "1061.9 ms"},
        {"status", "differs (exit status 1)"},
        {"message", "tx-channel holds 0, not 1\nand more"},
        {"unit", "=HYPERLINK(\"http://x\")"},
        {"station", "line \"1\", east"},
        {"operator", "Zoë"},
        {"slot", "/dev/pts/0 (port 1)"},
        {"device", "/dev/pts/0"},
        {"by-path", "-"},
        {"adapter", "0403:6001 A10K (ftdi_sio, latency timer 16 ms)"},
        {"speed", "19200 baud"},
        {"profile", "/srv/line.qcf (86fed6044d131e2411edc904c36d73d2f39116f3c16edf7204208ad41de0af8e)"},
        {"overrides", "power=+7dBm Narrow; mtu=48"},
        {"tool", "0.10"},
        {"trial", "no"},
        {"void", "no"},
    };
    QCOMPARE(recordFields(formatRecord(), QTimeZone("Europe/Berlin")), fields);
    QList<QStringList> markedFields = fields;
    // Rows 17 and 18 are trial and void; the void time, 09:00:00 UTC, shows as 10:00:00 in Berlin.
    markedFields[17][1] = QStringLiteral("yes: counted in no summary");
    markedFields[18][1] = QStringLiteral("since 2025-12-16 10:00:00, by ana: =wrong profile, \"B\"");
    QCOMPARE(recordFields(markedRecord(), QTimeZone("Europe/Berlin")), markedFields);
    // Addresses are two hex digits in capitals, and the unset after value of the second register
    // shows as '-'.
    const QList<QStringList> registers{
        {"register", "address", "expected", "before", "after", "attempts", "result"},
        {"tx-channel", "0x00", "1", "0", "0", "2", "verify-differs"},
        {"version-output", "0x0A", "0", "1", "-", "3", "failed"},
    };
    QCOMPARE(registerTable(formatRecord()), registers);
}

void TestRecordFormats::summaryTable_givesYieldAndTimes()
{
    // The yield is first passes over units, so 3 of 4 gives 75.0 %. The records count of 5 appears
    // only in the JSON. Times are shown with one decimal, so 1700.24 becomes 1700.2 ms.
    const QList<SummaryRow> rows{{.group = QStringLiteral("line-1"),
                                  .records = 5,
                                  .units = 4,
                                  .passed = 3,
                                  .failed = 1,
                                  .firstPass = 3,
                                  .medianMs = 1150,
                                  .slowestMs = 1700.24}};
    const QList<QStringList> expected{
        {"station", "units", "passed", "failed", "first-pass yield", "median", "slowest"},
        {"line-1", "4", "3", "1", "75.0 %", "1150.0 ms", "1700.2 ms"},
    };
    QCOMPARE(summaryTable(rows, SummaryGrouping::Station), expected);
    // The JSON keeps the raw numbers and adds first_pass_yield as the fraction 0.75, not a
    // percentage.
    const QJsonArray json =
        QJsonDocument::fromJson(R"([{"group": "line-1", "records": 5, "units": 4, "passed": 3,
        "failed": 1, "first_pass": 3, "first_pass_yield": 0.75, "median_ms": 1150, "slowest_ms": 1700.24}])")
            .array();
    QCOMPARE(summaryJson(rows), json);
}

QTEST_GUILESS_MAIN(TestRecordFormats)
#include "test_record_formats.moc"
