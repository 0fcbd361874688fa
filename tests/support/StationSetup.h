#pragma once

#include "sim/ModuleEmulator.h"
#include "station/PortReport.h"
#include "support/TestFolder.h"
#include "support/TestProfiles.h"

#include <memory>

// What the station's tests in process share: emulated modules on
// pseudo-terminals, a port on each as the resolver would give it, and the
// folders and profile of a run.
namespace ardenza::testing {

inline std::unique_ptr<sim::ModuleEmulator> startedModule(const sim::EmulatorOptions& options = {})
{
    auto module = std::make_unique<sim::ModuleEmulator>(options);
    QString error;
    if (!module->start(&error))
        qFatal("no emulator: %s", qPrintable(error));
    return module;
}

inline station::PortReport portOf(const QString& device)
{
    return {.port = device, .device = device};
}

// Stores, spools and profiles stay in the folder; returns the profile's path.
inline QString stationHomeIn(const TestFolder& folder)
{
    qputenv("XDG_DATA_HOME", folder.path(QStringLiteral("data")).toUtf8());
    qputenv("XDG_STATE_HOME", folder.path(QStringLiteral("state")).toUtf8());
    return folder.write(QStringLiteral("line.qcf"), profileText());
}

} // namespace ardenza::testing
