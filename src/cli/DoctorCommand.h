#pragma once

#include "cli/CommandLine.h"
#include "cli/ExitCode.h"

#include <QString>

#include <optional>

// doctor: every -p port, or every port present, examined; exits with the
// code of the worst problem found.
namespace ardenza::cli {

class DoctorCommand : public CommandUnit {
public:
    // doctor [PORT]: the port joins the -p ports.
    void declareOptions(CLI::App& doctor) override;
    ExitCode run(const CommonOptions& common) override;

private:
    std::optional<QString> port_;
};

} // namespace ardenza::cli
