#pragma once

#include "cli/CommandLine.h"
#include "cli/ExitCode.h"

// doctor: every -p port, or every port present, examined; exits with the
// code of the worst problem found.
namespace CLI {
class App;
}

namespace ardenza::cli {

// doctor [PORT]: the port joins the -p ports.
void declareDoctorOptions(CLI::App& doctor, Request& request);

ExitCode runDoctorCommand(const Request& request);

} // namespace ardenza::cli
