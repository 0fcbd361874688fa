// Saves generation after generation into one file until it is killed.
#include "panels/ConfigFileCommands.h"
#include "support/SaveGenerations.h"
#include "support/ScriptedDialogs.h"

#include <cstdio>

using namespace ardenza;
using namespace ardenza::profile;

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    testing::FakePanelEditors editors;
    testing::ScriptedDialogs dialogs; // answers the overwrite question with its default, Yes
    panels::ConfigFileCommands commands(editors, dialogs);
    std::puts("saving");
    std::fflush(stdout);
    for (int generation = 1;; ++generation) {
        testing::showGeneration(editors, generation);
        dialogs.fileNames.enqueue(path);
        commands.saveToFile();
        if (dialogs.messages.size() != 1)
            return 1;
        dialogs.messages.clear();
    }
}
