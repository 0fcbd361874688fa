#pragma once

#include <QHostAddress>
#include <QString>

#include <optional>

// Where the board listens: [ADDRESS:]PORT, the address 127.0.0.1 unless one
// is given. Only IP addresses, so that nothing is looked up to bind.
namespace ardenza::board {

struct BoardAddress {
    QHostAddress host{QHostAddress::LocalHost};
    quint16 port = 0; // 0: any free port

    // False when the board is visible beyond this machine: the caller warns.
    bool isLoopback() const;
    QString text() const; // 127.0.0.1:8080, [::1]:8080

    // Nothing, with what was wrong in *error, for text that names no address and port.
    static std::optional<BoardAddress> parse(const QString& text, QString* error);
};

} // namespace ardenza::board
