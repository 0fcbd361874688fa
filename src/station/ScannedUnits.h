#pragma once

#include <QMutex>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <optional>

// apply --loop --scan: the unit ids scanned for the modules to come. Each
// module that arrives takes the oldest id not yet used; an id scanned twice
// in one run is refused.
namespace ardenza::station {

// The ids scanned and not yet taken. Filled on the main thread, taken from
// the port's.
class ScannedUnits : public QObject {
    Q_OBJECT
public:
    // False when the id was scanned before in this run.
    bool add(const QString& id);
    void close(); // no more ids will come

    struct Taken {
        std::optional<QString> id;
        bool closed = false; // with no id: none will ever come
    };
    Taken take();
    // For an id taken by a module that went before its job began: it is the next one's.
    void putBack(const QString& id);

signals:
    void changed(); // an id came, or the input closed

private:
    QMutex mutex_;
    QStringList waiting_;
    QSet<QString> scanned_;
    bool closed_ = false;
};

} // namespace ardenza::station
