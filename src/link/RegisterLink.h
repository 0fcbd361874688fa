#pragma once

#include <QtGlobal>

// One register transaction per call; what the panel commands need of the link.
namespace ardenza {

class RegisterLink {
public:
    virtual ~RegisterLink() = default;
    virtual bool WriteRegister(qint16 address, qint16 value) = 0;
    virtual qint16 ReadRegister(qint16 address) = 0; // -1: no value
    virtual bool PortFailed() const = 0;             // as the latest opening left it
};

} // namespace ardenza
