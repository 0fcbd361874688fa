#pragma once

#include "cli/ExitCode.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QtGlobal>

// Why a port cannot be used, and what to do about it: the name, the
// device, its permissions and the user's groups, programs that hold it
// (ModemManager, brltty, a lock), the opening itself and a module's answer.
namespace ardenza::cli {

struct DoctorCheck {
    QString name; // "device", "adapter", "permission", "holders", "opening", "module"
    bool passed = false;
    QString detail;
    QString fix; // what to do when it did not pass
};

struct DoctorReport {
    QString port;
    QString device;
    QList<DoctorCheck> checks; // up to the first that failed
    ExitCode exitCode = ExitCode::Success;
};

class Doctor {
public:
    // autoSpeed: any speed a module answers at passes.
    Doctor(qint32 lineSpeed, bool autoSpeed, int timeoutMs);

    DoctorReport examine(const QString& port) const;

    static QString text(const DoctorReport& report);
    static QJsonObject json(const DoctorReport& report);

private:
    bool checkDevice(DoctorReport& report) const;
    void describeAdapter(DoctorReport& report) const;
    bool checkPermission(DoctorReport& report) const;
    bool checkHolders(DoctorReport& report) const;
    void checkOpeningAndModule(DoctorReport& report) const;

    qint32 lineSpeed_;
    bool autoSpeed_;
    int timeoutMs_;
};

} // namespace ardenza::cli
