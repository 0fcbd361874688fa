#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QLatin1StringView>
#include <QStringView>
#include <QtGlobal>

// Compact JSON written straight into bytes, as QJsonDocument writes it
// (its escapes, the shortest text of a double), for documents that would
// cost more to build as QJson values first than to send: a page of records.
// Keys are written in the order given.
namespace ardenza::records {

class JsonText {
public:
    explicit JsonText(qsizetype expectedBytes = 0) { out_.reserve(expectedBytes); }

    JsonText& beginObject();
    JsonText& endObject();
    JsonText& beginArray();
    JsonText& endArray();
    JsonText& key(QLatin1StringView name);
    JsonText& text(QStringView value);
    JsonText& number(qint64 value);
    JsonText& number(double value);
    JsonText& boolean(bool value);
    JsonText& null();
    JsonText& written(QByteArrayView json); // a value written before, as it is

    const QByteArray& bytes() const { return out_; }

private:
    void beforeValue();

    QByteArray out_;
    bool afterValue_ = false; // a comma comes before the next value or key
};

} // namespace ardenza::records
