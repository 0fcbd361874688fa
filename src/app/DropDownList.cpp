#include "app/DropDownList.h"

namespace ardenza {

void DropDownList::showPopup()
{
    emit aboutToDropDown();
    QComboBox::showPopup();
}

} // namespace ardenza
