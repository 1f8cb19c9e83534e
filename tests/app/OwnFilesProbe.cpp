// Does what the launcher does with its own files, from wherever it has been copied to: keeps a
// recent server and clears the cache, then prints where each went. Lines "key=value", UTF-8.
#include "ClearCacheUseCase.h"
#include "RecentServersStore.h"

#include <QCoreApplication>
#include <QTextStream>

#include <unistd.h>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Plimo Launcher"));
    QCoreApplication::setOrganizationName(QStringLiteral("PlimoMerovik"));

    QTextStream out(stdout);
    out.setCodec("UTF-8");
    out << "uid=" << geteuid() << '\n';

    const RecentServersStore store;
    store.save(QStringLiteral("alice"), 12, QStringLiteral("Gà Chiến 12"));
    out << "recent=" << store.filePath() << '\n';
    out << "loaded=" << RecentServersStore().load(QStringLiteral("alice")).id << '\n';

    ClearCacheUseCase useCase;
    QString error;
    out << "clear=" << useCase.run(QCoreApplication::applicationDirPath(), &error) << '\n';
    out << "error=" << error << '\n';
    return 0;
}
