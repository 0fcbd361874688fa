#pragma once

#include "cli/CommandLine.h"
#include "cli/ExitCode.h"

// doctor: every -p port, or every port present, examined; exits with the
// code of the worst problem found.
namespace ardenza::cli {

ExitCode runDoctorCommand(const Request& request);

} // namespace ardenza::cli
