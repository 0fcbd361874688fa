#include "profile/ProfileWriter.h"

#include "profile/IniDocument.h"
#include "registers/EditorState.h"
#include "registers/ProfileKeys.h"
#include "registers/RegisterNames.h"
#include "registers/ValueForms.h"

namespace ardenza {

std::optional<QByteArray> ProfileWriter::bytesFor(const std::array<quint8, RegisterCount>& values,
                                                  QStringList* problems)
{
    EditorState editors;
    for (int panel = 0; panel < RegisterCount; ++panel)
        if (!editors.setRegisterValue(panel, values.at(std::size_t(panel))))
            problems->append(
                QStringLiteral("%1 holds %2, which no editor of the window stands for (it takes %3)")
                    .arg(registerName(panel))
                    .arg(values.at(std::size_t(panel)))
                    .arg(acceptedValues(panel)));
    if (!problems->isEmpty())
        return std::nullopt;
    IniDocument document;
    for (const ProfileKey& key : profileKeys())
        document.setValue(key.section.toUtf8(), key.key.toUtf8(),
                          savedValueText(editors, key.registerIndex).toUtf8());
    return document.bytes();
}

} // namespace ardenza
