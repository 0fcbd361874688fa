/*
 * Carries out RegisterLink's reads and writes over PortAccess. Each call opens the port, sends one
 * frame, waits for the expected reply length, takes the reply and closes the port, and only then
 * judges the bytes. A failed opening shows an error dialog through UserDialogs, unless the window
 * is closing.
 */
#include "SerialLink.h"

#include "RegisterFrames.h"

namespace ardenza {

SerialLink::SerialLink(UserDialogs& dialogs, std::function<PortSelection()> currentSelection)
    : dialogs_(dialogs), port_(std::move(currentSelection))
{
}

bool SerialLink::WriteRegister(qint16 address, qint16 value)
{
    if (!isRegisterValue(value))
        return false;
    const auto reply = transact(encodeWriteFrame(static_cast<quint8>(address), static_cast<quint8>(value)),
                                WriteReplyLength);
    return reply && isWriteAcknowledged(*reply);
}

qint16 SerialLink::ReadRegister(qint16 address)
{
    const auto reply = transact(encodeReadFrame(static_cast<quint8>(address)), ReadReplyLength);
    // A failed opening and a device that failed both give -1, with no reply to judge.
    return reply ? readReplyValue(*reply) : qint16(-1);
}

std::optional<QByteArray> SerialLink::transact(const QByteArray& frame, int wantedCount)
{
    if (!port_.OpenPort()) {
        // After closeDown the opening fails on purpose, so no dialog appears while the window goes
        // away.
        if (!port_.isClosedDown())
            showOpenFailure();
        return std::nullopt;
    }
    port_.send(frame);
    port_.WaitForBytes(ReplyTimeLimitMs, wantedCount);
    return port_.takeReplyAndClose();
}

void SerialLink::showOpenFailure()
{
    dialogs_.showMessage(MessageRequest{.text = QStringLiteral("Error opening COM port"),
                                        .title = QStringLiteral("Error"),
                                        .icon = MessageIcon::Error,
                                        .buttons = MessageButtons::Ok,
                                        .defaultAnswer = MessageAnswer::Ok,
                                        .details = port_.openFailureText()});
}

} // namespace ardenza
