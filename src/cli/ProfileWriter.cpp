/*
 * Turns register values into profile file bytes. Each panel's value is first set into an
 * EditorState, and every value no editor can show is reported before giving up. Only then does
 * each configuration key get its saved text in a fresh IniDocument.
 */
#include "ProfileWriter.h"

#include "ConfigFileForms.h"
#include "ConfigFileKeys.h"
#include "EditorState.h"
#include "IniDocument.h"
#include "RegisterNames.h"

namespace ardenza::cli {

std::optional<QByteArray> ProfileWriter::bytesFor(const std::array<quint8, PanelCount>& values,
                                                  QStringList* problems)
{
    EditorState editors;
    for (int panel = 0; panel < PanelCount; ++panel)
        if (!editors.setRegisterValue(panel, values.at(std::size_t(panel))))
            problems->append(
                QStringLiteral("%1 holds %2, which no editor of the window stands for (it takes %3)")
                    .arg(registerName(panel))
                    .arg(values.at(std::size_t(panel)))
                    .arg(acceptedValues(panel)));
    // Also gives nothing if problems held entries on entry.
    if (!problems->isEmpty())
        return std::nullopt;
    IniDocument document;
    for (const ConfigFileKey& key : configFileKeys())
        document.setValue(key.section.toUtf8(), key.key.toUtf8(),
                          savedValueText(editors, key.panel).toUtf8());
    return document.bytes();
}

} // namespace ardenza::cli
