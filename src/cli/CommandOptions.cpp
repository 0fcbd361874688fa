/*
 * Shared helpers for the commands' option declarations: conversions between CLI11's std::string
 * and Qt text, and CLI11 validators that check a name or a board address where the option is
 * given.
 */
#include "cli/CommandOptions.h"

#include "cli/ModuleCommand.h"

namespace ardenza::cli {

QString qtText(const std::string& text)
{
    return QString::fromStdString(text);
}

QStringList qtTexts(const std::vector<std::string>& texts)
{
    QStringList list;
    for (const std::string& text : texts)
        list.append(qtText(text));
    return list;
}

std::vector<std::string> stdTexts(const QStringList& texts)
{
    std::vector<std::string> list;
    for (const QString& text : texts)
        list.push_back(text.toStdString());
    return list;
}

// E.g. {"a", "b", "c"} gives "a, b or c": all but the last are joined by commas, then " or " and
// the last follow.
std::string orList(const QStringList& names)
{
    return (names.mid(0, names.size() - 1).join(QLatin1String(", ")) + QLatin1String(" or ") + names.last())
        .toStdString();
}

// An empty returned string accepts the value. recordedName's result replaces the text in place, so
// the option's callback gets the kept form, while a problem text fails the parse.
CLI::Validator nameOfRecords(Blanks blanks)
{
    return CLI::Validator(
        [blanks](std::string& text) {
            QString problem;
            const std::optional<QString> name = recordedName(QByteArrayView(text), blanks, &problem);
            if (name)
                text = name->toStdString();
            return problem.toStdString();
        },
        "", "");
}

// The parse result is written to *address on every check, so the pointer must stay valid through
// parsing.
CLI::Validator boardAddress(std::optional<board::BoardAddress>* address)
{
    return CLI::Validator(
        [address](std::string& text) {
            QString problem;
            *address = board::BoardAddress::parse(qtText(text), &problem);
            return problem.toStdString();
        },
        "", "");
}

CLI::Option* addUnitOption(CLI::App& command, WriteOptions& writes)
{
    return command
        .add_option_function<std::string>(
            "--unit", [&writes](const std::string& id) { writes.unitId = qtText(id); },
            "The unit id (serial number) of the module on the one port, for its record, without blanks "
            "around it")
        ->type_name("ID")
        ->transform(nameOfRecords(Blanks::Trimmed));
}

void addTrialOption(CLI::App& command, WriteOptions& writes)
{
    command.add_flag("--trial", writes.trial,
                     "A trial run: its records are kept, marked trial, and counted in no summary (records "
                     "--include-trial brings them back)");
}

} // namespace ardenza::cli
