#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

// What every command of ardenza-cli prints with: the streams, the JSON
// envelope, aligned tables, and the small forms that several reports share.
namespace ardenza::cli {

// The version of the JSON documents' layout.
inline constexpr int JsonSchemaVersion = 1;

// Straight to stdout, flushed.
void printOut(const QByteArray& bytes);

// "ardenza-cli: message" on stderr.
void printError(const QString& message);

// The fields every JSON document starts with: schema, tool, version, command.
QJsonObject jsonEnvelope(const QString& commandName);

// Compact JSON followed by a line end.
QByteArray jsonLine(const QJsonObject& object);

// Columns padded to their widest cell, two blanks apart.
QString alignedTable(const QList<QStringList>& rows);

// The path with links resolved; the path as given when it leads nowhere.
QString canonicalPath(const QString& path);

} // namespace ardenza::cli
