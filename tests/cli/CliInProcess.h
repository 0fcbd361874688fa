#pragma once

#include "CliRun.h"
#include "cli/CliApplication.h"
#include "cli/Output.h"

#include <QByteArray>
#include <QMutex>
#include <QMutexLocker>
#include <QProcessEnvironment>
#include <QStringList>

#include <vector>

// Runs ardenza-cli's entry, parsing and command, in the test's own process,
// with what it prints kept in buffers: no program starts or ends around it.
namespace ardenza::testing {

// What a run printed on each stream.
class CapturedOutput : public cli::OutputSink {
public:
    void write(cli::Stream stream, const QByteArray& bytes) override
    {
        const QMutexLocker lock(&mutex_);
        (stream == cli::Stream::Out ? out_ : err_) += bytes;
    }
    // As when the output goes to a file or a pipe.
    bool isTerminal(cli::Stream) const override { return false; }

    QByteArray out() const
    {
        const QMutexLocker lock(&mutex_);
        return out_;
    }
    QByteArray err() const
    {
        const QMutexLocker lock(&mutex_);
        return err_;
    }

private:
    mutable QMutex mutex_;
    QByteArray out_;
    QByteArray err_;
};

// The process's environment as given for one run, and as it was after it.
class ScopedEnvironment {
public:
    explicit ScopedEnvironment(const QProcessEnvironment& environment)
        : before_(QProcessEnvironment::systemEnvironment())
    {
        become(environment);
    }
    ~ScopedEnvironment() { become(before_); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    static void become(const QProcessEnvironment& environment)
    {
        for (const QString& name : QProcessEnvironment::systemEnvironment().keys())
            if (!environment.contains(name))
                qunsetenv(name.toLocal8Bit().constData());
        for (const QString& name : environment.keys())
            qputenv(name.toLocal8Bit().constData(), environment.value(name).toLocal8Bit());
    }

    QProcessEnvironment before_;
};

// The arguments as a program's argv, the program's name first.
class ProgramArguments {
public:
    explicit ProgramArguments(const QStringList& arguments)
    {
        bytes_.append(QByteArrayLiteral("ardenza-cli"));
        for (const QString& argument : arguments)
            bytes_.append(argument.toLocal8Bit());
        for (const QByteArray& argument : bytes_)
            argv_.push_back(argument.constData());
        argv_.push_back(nullptr);
    }
    int count() const { return int(bytes_.size()); }
    const char* const* values() const { return argv_.data(); }

private:
    QList<QByteArray> bytes_;
    std::vector<const char*> argv_;
};

inline CliResult runInProcess(const QStringList& arguments,
                              const QProcessEnvironment& environment = cliEnvironment())
{
    const ScopedEnvironment scoped(environment);
    const ProgramArguments argv(arguments);
    CapturedOutput output;
    CliResult result;
    result.exitCode = cli::runCliProgram(argv.count(), argv.values(), output);
    result.out = output.out();
    result.err = output.err();
    return result;
}

// In this process, unless a wrapper has to start the program (as another
// user, without a terminal, with arguments no QStringList holds).
inline CliResult runHereUnlessWrapped(const QStringList& arguments, const QStringList& wrapper = {})
{
    return wrapper.isEmpty() ? runInProcess(arguments) : runCli(arguments, wrapper);
}

} // namespace ardenza::testing
