#pragma once

#include "NativeWindow.h"

#include <QString>
#include <QStringList>

class TestEnvironment;

// Drives the projector stand-in that a launch under test starts: sets its knobs in the
// environment the launcher passes on, and reads back what it logged. Every knob it did not set is
// cleared, so one test's knobs never leak into another.
class ProjectorStandIn
{
public:
    explicit ProjectorStandIn(TestEnvironment &environment);

    // knob without the PLIMO_STANDIN_ prefix, e.g. set("EXIT_AFTER_MS", "300").
    void set(const char *knob, const QString &value);

    QString logPath() const { return path; }
    QStringList log() const;
    // The rest of every log line that starts with key and a space.
    QStringList values(const QString &key) const;
    QString value(const QString &key) const;
    // A line that is key alone or key and a value.
    bool hasLogged(const QString &key) const;
    qint64 processId() const { return value(QStringLiteral("pid")).toLongLong(); }
    // The main window, once created.
    WindowId window() const;
    WindowId windowFrom(const QString &key, const QString &kind = QString()) const;

    // An SWF address of the shape the portal hands out.
    static QString swfUrl()
    {
        return QStringLiteral("http://127.0.0.1:9/game/flash/Loading.swf?v=3&user=abc");
    }
    // A launcher folder whose runtime/flashplayer_sa.exe exists but cannot be started.
    static QString unstartableApplicationDirectory(TestEnvironment &environment);

private:
    TestEnvironment &environment;
    QString path;
};

// Whether the process still exists (a reaped child does not).
bool processAlive(qint64 pid);
