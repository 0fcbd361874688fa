#include "EmulatorOptions.h"

#include <QString>

#include <array>

namespace ardenza::sim {

std::optional<Fault> faultFromName(QStringView name)
{
    struct Named {
        const char* name;
        Fault fault;
    };
    constexpr std::array<Named, 5> faults{{{"none", Fault::None},
                                           {"no-reply", Fault::NoReply},
                                           {"nak", Fault::Nak},
                                           {"short", Fault::ShortReply},
                                           {"extra", Fault::ExtraBytes}}};
    for (const Named& named : faults)
        if (name == QLatin1String(named.name))
            return named.fault;
    return std::nullopt;
}

QByteArray applyFault(Fault fault, const QByteArray& reply)
{
    switch (fault) {
    case Fault::None:
        return reply;
    case Fault::NoReply:
        return {};
    case Fault::Nak:
        return char(0x15) + reply.mid(1);
    case Fault::ShortReply:
        return reply.chopped(1);
    case Fault::ExtraBytes:
        return reply + QByteArray("\x55\xAA", 2);
    }
    return reply;
}

} // namespace ardenza::sim
