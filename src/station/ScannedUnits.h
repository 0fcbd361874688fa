#pragma once

#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QStringView>

#include <optional>

// apply --loop --scan: the unit ids scanned for the modules to come, on a
// fixture of one slot or many with one scanner. Each id goes to the module
// that has waited longest for one, or, with none waiting, to the next to
// arrive on any slot; a line "slot:N" just before an id keeps that id for
// the next module on slot N. An id scanned twice in one run is refused.
namespace ardenza::station {

// Filled on the main thread, taken from the ports'. slot: the port's index
// among those given, from 0; N in "slot:N" counts from 1, as the records do.
class ScannedUnits : public QObject {
    Q_OBJECT
public:
    explicit ScannedUnits(int slotCount = 1);
    int slotCount() const { return slotCount_; }

    enum class Scan {
        Kept,       // an id, for the next module
        SlotChosen, // "slot:N": the next id is for slot N only
        Repeated,   // an id scanned before in this run: refused
        NoSuchSlot, // "slot:N" for a slot the fixture does not have: refused
    };
    // A scanned line. The next id taken uses up the slot chosen before it; a
    // refused one leaves the choice to the id scanned instead.
    Scan scan(const QString& line);
    void close(); // no more ids will come

    struct Taken {
        std::optional<QString> id;
        std::optional<int> keptFor; // the slot "slot:N" kept it for
        bool closed = false;        // with no id: none will ever come
    };
    // The id for the module on the slot; without one the slot waits in
    // line for the next id, until it takes one or leaves.
    Taken take(int slot);
    void leave(int slot); // the slot waits no more (a stop)
    // For an id taken by a module that went before its job began: it goes
    // to the next module as if scanned again first, to the same slot if it was kept for one.
    void putBack(const Taken& taken);

signals:
    void changed(); // an id came, or the input closed

private:
    struct Scanned {
        QString id;
        std::optional<int> slot; // kept for this one
    };
    // N when the line is "slot:N", else nothing.
    static std::optional<int> slotLine(QStringView line);
    // With the lock held: gives the id to a slot that waits for it, or keeps it.
    void offer(const Scanned& scanned, bool first);
    static Taken taken(const Scanned& scanned) { return {.id = scanned.id, .keptFor = scanned.slot}; }

    const int slotCount_;
    QMutex mutex_;
    QList<Scanned> kept_;       // oldest first, none of them for a slot that waits
    QList<int> waitingSlots_;   // in the order they began to wait
    QHash<int, Scanned> given_; // to a waiting slot, not yet taken
    QSet<QString> scanned_;
    std::optional<int> chosen_;
    bool closed_ = false;
};

} // namespace ardenza::station
