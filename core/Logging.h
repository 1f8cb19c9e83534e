#pragma once

#include <QString>
#include <QtGlobal>

// The debug log: one timestamped, flushed line per Qt message.
namespace Logging {

// The log folder for an application-data location, with the home-folder fallback.
QString logFolder(const QString &appDataLocation, const QString &homePath);

// Opens (truncating) the log file and installs the message handler; false when the file
// cannot be opened, in which case Qt's default output stays in force.
bool open(const QString &filePath);
// Writes the last line and closes the file; later messages are dropped.
void close();

void writeLogMessage(QtMsgType type, const QMessageLogContext &context, const QString &message);

} // namespace Logging
