#pragma once

#include <QObject>
#include <QString>

class QSettings;

// Reads the per-user settings file; nothing in the launcher writes it.
class ConfigService : public QObject
{
    Q_OBJECT
public:
    explicit ConfigService(QObject *parent = nullptr);

    // The portal base URL, trimmed and otherwise as written; the default when unset.
    QString baseUrl() const;
    // The Wine loader a Windows projector is started with on Linux, as written (trimmed); empty
    // when unset, and then the loader is looked for on PATH.
    QString wineLoader() const;
    // Which runtime plays the game: "projector", "emulator" or "auto" (the default, and what an
    // unknown value reads as): the projector when one is found, the emulator otherwise.
    QString runtimeEngine() const;

private:
    QSettings *settings;
};
