/*
 * Announces each drop-down before opening, so listeners can refresh the items first.
 */
#include "app/DropDownList.h"

namespace ardenza::app {

void DropDownList::showPopup()
{
    emit aboutToDropDown();
    QComboBox::showPopup();
}

} // namespace ardenza::app
