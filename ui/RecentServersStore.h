#pragma once

#include <QString>

// Each account's last chosen server, in a small INI file of its own (one entry per account).
class RecentServersStore
{
public:
    struct Entry
    {
        int id = 0;
        QString name;
        // Only an entry with both an id and a name stands for a server.
        bool isUsable() const { return id > 0 && !name.isEmpty(); }
    };

    // "launcher_config.ini" beside the executable, or in the per-user application-data folder when
    // the executable's folder cannot be written (LauncherPaths::ownFilesFolder).
    RecentServersStore();
    explicit RecentServersStore(const QString &filePath);

    QString filePath() const { return path; }

    // An account without an entry, or an unreadable file, reads as id 0 and no name.
    Entry load(const QString &account) const;
    // Replaces the account's entry; a file that cannot be written loses the write silently.
    void save(const QString &account, int id, const QString &name) const;

    // The key part an account name becomes. The settings format treats '/' and '\' as group
    // separators and folds repeated, leading and trailing ones, so "a/b", "a\b" and "a/" would
    // land on other accounts' keys; those two and the escape character are written as %XX.
    // Every other name is used as it is.
    static QString accountKey(const QString &account);

private:
    QString path;
};
