// Build-time helper: writes the window icon at one size as a PNG for the icon theme.
#include "app/Artwork.h"

#include <QGuiApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    QGuiApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SIZE OUTPUT.png\n", argv[0]);
        return 2;
    }
    bool isNumber = false;
    const int size = QByteArray(argv[1]).toInt(&isNumber);
    if (!isNumber || size < 1 || size > 1024) {
        std::fprintf(stderr, "%s: size '%s' is not a number of pixels from 1 to 1024\n", argv[0], argv[1]);
        return 2;
    }
    if (!ardenza::app::drawIcon(size).save(QString::fromLocal8Bit(argv[2]))) {
        std::fprintf(stderr, "%s: cannot write '%s'\n", argv[0], argv[2]);
        return 1;
    }
    return 0;
}
