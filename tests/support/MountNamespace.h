#pragma once

#include <QProcess>
#include <QStandardPaths>
#include <QString>

// What the tests that run a program under strace, in a mount namespace of
// its own with a fake tree over a system folder, need from the machine.
namespace ardenza::testing {

struct NamespaceTools {
    QString strace;
    QString unshare;
    QString missing;      // what is not installed; empty when both are
    bool allowed = false; // the machine lets a user have a mount namespace
};

inline NamespaceTools namespaceTools()
{
    NamespaceTools tools{.strace = QStandardPaths::findExecutable(QStringLiteral("strace")),
                         .unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"))};
    if (tools.strace.isEmpty())
        tools.missing = QStringLiteral("strace is missing: run scripts/install-deps desktop");
    else if (tools.unshare.isEmpty())
        tools.missing = QStringLiteral("unshare is missing");
    else
        tools.allowed =
            QProcess::execute(tools.unshare, {QStringLiteral("--user"), QStringLiteral("--map-root-user"),
                                              QStringLiteral("--mount"), QStringLiteral("true")}) == 0;
    return tools;
}

} // namespace ardenza::testing
