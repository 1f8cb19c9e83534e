/*
 * Routes Qt's messages into one log file. open() sets up the file, then the stream over it, then
 * the handler that sends each message to writeLogMessage(). A null stream marks the log as closed.
 */
#include "Logging.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QTextStream>

#include <memory>

namespace {
std::unique_ptr<QFile> logFile;
// Declared after logFile so that it is destroyed first at exit; it writes through a raw pointer to
// that file.
std::unique_ptr<QTextStream> logStream;

QString levelWord(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return QStringLiteral("DEBUG");
    case QtInfoMsg:
        return QStringLiteral("INFO");
    case QtWarningMsg:
        return QStringLiteral("WARN");
    case QtCriticalMsg:
        return QStringLiteral("CRITICAL");
    case QtFatalMsg:
        return QStringLiteral("FATAL");
    }
    return QStringLiteral("DEBUG");
}
} // namespace

namespace Logging {

QString logFolder(const QString &appDataLocation, const QString &homePath)
{
    // An empty location yields exactly "/logs", which is how the missing case is recognised below.
    const QString folder = appDataLocation + QLatin1String("/logs");
    if (folder == QLatin1String("/logs"))
        return homePath + QLatin1String("/.diraziredadov/logs");
    return folder;
}

bool open(const QString &filePath)
{
    logFile = std::make_unique<QFile>(filePath);
    if (!logFile->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return false;
    logStream = std::make_unique<QTextStream>(logFile.get());
    qInstallMessageHandler(writeLogMessage);
    qDebug() << "=== Plimo Launcher Started (Clean Flash Standalone Runtime) ===";
    return true;
}

void close()
{
    if (logStream) {
        qDebug() << "=== Plimo Launcher Exited ===";
        // The stream goes first: its destructor flushes to the file, which must still be open.
        logStream.reset();
    }
    if (logFile) {
        logFile->close();
        logFile.reset();
    }
}

void writeLogMessage(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (!logStream)
        return;
    const QString timestamp =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    // One multi-argument substitution, so a "%1" inside the message stays literal.
    *logStream << QStringLiteral("[%1] [%2] %3\n").arg(timestamp, levelWord(type), message);
    // Flushed per line so the last lines survive a crash or the abort after a fatal message.
    logStream->flush();
}

} // namespace Logging
