#include "ArdenzaApp.h"

namespace ardenza {

ArdenzaApp::ArdenzaApp(UserDialogs& dialogs) : dialogs_(dialogs)
{
}

} // namespace ardenza
