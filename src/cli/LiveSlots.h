#pragma once

#include "cli/Output.h"
#include "station/FixtureSnapshot.h"

#include <QObject>
#include <QStringList>

namespace ardenza::station {
class FixtureState;
}

// apply --loop on a terminal: a line per slot at the foot of standard
// error, as the board's tiles show them (state, register k of n, unit id,
// counts), redrawn as the fixture changes; the other output scrolls above.
namespace ardenza::cli {

class LiveSlots : public QObject, public TerminalFoot {
    Q_OBJECT
public:
    // Shown only when wanted and standard error is a terminal.
    LiveSlots(station::FixtureState& fixture, bool wanted);
    ~LiveSlots() override;

    void hide() override;
    void show() override;

    // "slot 2  /dev/ttyUSB1  writing register 4 of 9  unit SN-0042  3 passed, 1 failed"
    static QString line(int position, const station::SlotState& slot);

private:
    // At most this often, however fast the modules go.
    static constexpr int RedrawMs = 100;

    void redrawSoon();
    void redraw();
    // What takes the lines shown away, and what shows them.
    QByteArray erased();
    QByteArray drawn();

    station::FixtureState& fixture_;
    bool active_ = false;
    QStringList lines_;
    int shownLines_ = 0;
    bool redrawDue_ = false;
};

} // namespace ardenza::cli
