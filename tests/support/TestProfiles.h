#pragma once

#include "support/TestFolder.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <map>

// The profiles the command-line tests hand the tool, and a folder for them.
namespace ardenza::testing {

// By register index: what a module fresh from the factory holds, which is
// also what the window's editors stand for at start-up.
inline const QList<int> freshModuleValues{0, 0, 16, 64, 0, 0, 1, 1, 1, 1, 3, 0x80, 0};

// By register index: what profileText() stands for.
inline const QList<int> profileValues{1, 2, 30, 48, 4, 1, 0, 0, 0, 0, 5, 0, 2};

// A profile whose every value differs from a fresh module's, with changes
// of one's own: a key mapped to nullptr is left out.
inline QByteArray profileText(const std::map<QByteArray, const char*>& changes = {})
{
    const QList<std::pair<QByteArray, QList<std::pair<QByteArray, QByteArray>>>> sections{
        {"VALUES",
         {{"para_00", "1"}, {"para_01", "2"}, {"para_05", "30"}, {"para_06", "4"}, {"para_09", "48"}}},
        {"OPTIONS",
         {{"para_08", "0"}, {"para_0A", "0"}, {"para_0B", "0"}, {"para_0D", "1"}, {"para_0E", "0"}}},
        {"DROPDOWN", {{"para_02", "5"}, {"para_03", "2"}, {"para_04", "1"}}},
    };
    QByteArray text;
    for (const auto& [section, keys] : sections) {
        text += '[' + section + "]\r\n";
        for (const auto& [key, value] : keys) {
            const auto change = changes.find(key);
            if (change == changes.end())
                text += key + '=' + value + "\r\n";
            else if (change->second)
                text += key + '=' + change->second + "\r\n";
        }
    }
    return text;
}

// What a module holds after Load of profileText() and Write All, as the
// emulator's --registers takes it.
inline QString profileRegisters()
{
    return QStringLiteral(
        "0x00=1,0x01=2,0x05=30,0x06=4,0x09=48,0x08=0,0x0A=0,0x0B=0,0x0D=1,0x0E=0,0x02=5,0x03=2,0x04=0");
}

} // namespace ardenza::testing
