/*
 * Holds the signed-in name and token; clearing the name signs out.
 */
#include "UserSession.h"

UserSession::UserSession(const QString &username, const QString &sessionToken)
    : m_username(username)
    , m_sessionToken(sessionToken)
{
}

void UserSession::clear()
{
    m_username.clear();
    m_sessionToken.clear();
}
