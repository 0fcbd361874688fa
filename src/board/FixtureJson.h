#pragma once

#include "station/FixtureSnapshot.h"

#include <QJsonObject>

namespace ardenza::board {

// The snapshot as the page reads it; the SHA-256 cut to its first 12 digits.
QJsonObject fixtureJson(const station::FixtureSnapshot& snapshot);

} // namespace ardenza::board
