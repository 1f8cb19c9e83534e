#pragma once

#include <QString>

// Who is signed in. A session counts as present while username is not empty.
class UserSession
{
public:
    UserSession() = default;
    UserSession(const QString &username, const QString &sessionToken);

    QString username() const { return m_username; }
    QString sessionToken() const { return m_sessionToken; }
    bool isSignedIn() const { return !m_username.isEmpty(); }

    void clear();

private:
    QString m_username;
    QString m_sessionToken;
};
