#pragma once

#include "link/TransactionResult.h"
#include "registers/Catalogue.h"
#include "registers/LineDefaults.h"

#include <QByteArray>
#include <QtGlobal>

// The module's frames and how its replies are judged, free of any port.
namespace ardenza::link {

inline constexpr int WriteReplyLength = 1;
inline constexpr int ReadReplyLength = 3;

// FF 02 address value, or FF 03 address FE (value - 128) from 128 on.
QByteArray encodeWriteFrame(quint8 address, quint8 value);

// FF 02 FE address.
QByteArray encodeReadFrame(quint8 address);

// A write is acknowledged when the first reply byte is 06; later bytes do not matter.
TransactionResult judgeWriteReply(const QByteArray& reply);

// A read brings the third byte of an acknowledged reply of at least three
// bytes. The second byte is not examined.
TransactionResult judgeReadReply(const QByteArray& reply);

} // namespace ardenza::link
