// vantrel-icons OUTDIR SIDE...: writes the logo as OUTDIR/<SIDE>x<SIDE>/apps/vantrel.png for
// each side, the layout of the hicolor icon theme. Run at build time, offscreen.

#include "app/appicon.h"

#include <QDir>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 3) {
        std::fputs("usage: vantrel-icons OUTDIR SIDE...\n", stderr);
        return 2;
    }
    for (qsizetype i = 2; i < arguments.size(); ++i) {
        bool ok = false;
        const int side = arguments[i].toInt(&ok);
        if (!ok || side < 16 || side > 1024) {
            std::fprintf(stderr, "vantrel-icons: not a side from 16 to 1024: %s\n",
                         qPrintable(arguments[i]));
            return 2;
        }
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(arguments[1]).arg(side);
        const QString file = folder + QStringLiteral("/vantrel.png");
        if (!QDir().mkpath(folder) || !vantrel::app::iconPixmap(side).save(file, "PNG")) {
            std::fprintf(stderr, "vantrel-icons: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
