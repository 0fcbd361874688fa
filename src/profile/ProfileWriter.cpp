/*
 * Turns register values into the bytes of a new profile file by passing them through an
 * EditorState, so each saved text is what the window's editors would save for that value.
 */
#include "profile/ProfileWriter.h"

#include "profile/IniDocument.h"
#include "registers/EditorState.h"
#include "registers/ProfileKeys.h"
#include "registers/RegisterNames.h"
#include "registers/ValueForms.h"

namespace ardenza::profile {

std::optional<QByteArray> ProfileWriter::bytesFor(const std::array<quint8, registers::RegisterCount>& values,
                                                  QStringList* problems)
{
    // problems must not be null; an entry already in it also makes the call return nothing.
    registers::EditorState editors;
    for (int panel = 0; panel < registers::RegisterCount; ++panel)
        if (!editors.setRegisterValue(panel, values.at(std::size_t(panel))))
            problems->append(
                QStringLiteral("%1 holds %2, which no editor of the window stands for (it takes %3)")
                    .arg(registers::registerName(panel))
                    .arg(values.at(std::size_t(panel)))
                    .arg(registers::acceptedValues(panel)));
    if (!problems->isEmpty())
        return std::nullopt;
    // A fresh document holds only the profile keys, whatever the file it may later replace
    // contains.
    IniDocument document;
    for (const registers::ProfileKey& key : registers::profileKeys())
        document.setValue(key.section.toUtf8(), key.key.toUtf8(),
                          registers::savedValueText(editors, key.registerIndex).toUtf8());
    return document.bytes();
}

} // namespace ardenza::profile
