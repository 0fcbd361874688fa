#pragma once

#include <QString>
#include <QtGlobal>

// A raw pseudo-terminal pair: the emulator talks on the master side, the
// tool opens the slave path. The emulator keeps a slave descriptor of its
// own, so a client that opens and closes the port per transaction never
// meets a hang-up and nothing written in between is lost.
namespace ardenza::sim {

class PseudoTerminal {
public:
    PseudoTerminal() = default;
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;
    ~PseudoTerminal();

    // False with a reason when the system refuses a pty.
    bool open(QString* error);
    // Both sides go away: the slave path disappears and a client that has
    // it open sees its device fail.
    void close();

    bool isOpen() const { return masterFd_ >= 0; }
    int masterFd() const { return masterFd_; }
    QString slavePath() const { return slavePath_; }
    // The speed the client has set on the line, in baud (31250 too); 0 when unknown.
    qint32 lineSpeed() const;

private:
    int masterFd_ = -1;
    int slaveFd_ = -1;
    QString slavePath_;
};

} // namespace ardenza::sim
