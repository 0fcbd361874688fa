#pragma once

#include "records/store/SqlDialect.h"

#include <QStringList>

#include <span>

// How a store of an older version becomes one of this version: a numbered
// list of steps, each run in a transaction of its own that also moves the
// store's recorded version, so that a step that fails leaves the store at
// the version before it. A step's statements are what that version added
// and stay as they were written; the tables of a fresh store
// (schema::creationStatements) are what all of them leave.
namespace ardenza::records::schema {

struct Step {
    int version;      // the version the store is at after it
    int writableFrom; // the oldest version that may still write it then
    QStringList (*statements)(const SqlDialect& dialect);
};

// From version 1 on, oldest first; the last leaves the store at Version.
std::span<const Step> upgradeSteps();

} // namespace ardenza::records::schema
