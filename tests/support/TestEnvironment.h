#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QTemporaryDir>

// Points HOME, the XDG folders, APPDATA and LOCALAPPDATA into a fresh temporary folder for
// the lifetime of the object, and puts the previous values back afterwards.
class TestEnvironment
{
public:
    TestEnvironment();
    ~TestEnvironment();
    TestEnvironment(const TestEnvironment &) = delete;
    TestEnvironment &operator=(const TestEnvironment &) = delete;

    QString root() const { return dir.path(); }
    QString path(const QString &relative) const { return dir.filePath(relative); }

    // Sets (or, with a null value, unsets) a variable; restored on destruction.
    void set(const char *name, const QString &value);
    void unset(const char *name) { set(name, QString()); }

private:
    QTemporaryDir dir;
    QHash<QByteArray, QByteArray> saved;
    QHash<QByteArray, bool> wasSet;
};
