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

struct DiagnosisCheck {
    QString name; // "device", "adapter", "permission", "holders", "opening", "module"
    bool passed = false;
    QString detail;
    QString fix; // what to do when it did not pass
};

struct DiagnosisReport {
    QString port;
    QString device;
    QList<DiagnosisCheck> checks; // up to the first that failed
    ExitCode exitCode = ExitCode::Success;
};

class PortDiagnosis {
public:
    // autoSpeed: any speed a module answers at passes.
    PortDiagnosis(qint32 lineSpeed, bool autoSpeed, int timeoutMs);

    DiagnosisReport examine(const QString& port) const;

    static QString text(const DiagnosisReport& report);
    static QJsonObject json(const DiagnosisReport& report);

private:
    bool checkDevice(DiagnosisReport& report) const;
    void describeAdapter(DiagnosisReport& report) const;
    bool checkPermission(DiagnosisReport& report) const;
    bool checkHolders(DiagnosisReport& report) const;
    void checkOpeningAndModule(DiagnosisReport& report) const;

    qint32 lineSpeed_;
    bool autoSpeed_;
    int timeoutMs_;
};

} // namespace ardenza::cli
