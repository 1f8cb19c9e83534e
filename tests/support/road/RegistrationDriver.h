#pragma once

#include <QDeadlineTimer>
#include <QObject>
#include <QString>
#include <QTimer>

class DevPortal;
class MessageBoxCloser;

// Works the registration dialog from inside its nested loop, where the test's own code is held up
// in exec(): fills it with the account once its captcha has arrived, submits, and closes the
// dialog when a message box has come after the submission (a failure) or the wait runs out.
class RegistrationDriver : public QObject
{
public:
    RegistrationDriver(DevPortal &portal, MessageBoxCloser &boxes, const QString &account,
                       const QString &password, const QString &email);
    bool submitted = false;

private:
    void poll();

    DevPortal &portal;
    MessageBoxCloser &boxes;
    QString account;
    QString password;
    QString email;
    int boxesBefore = 0;
    QTimer timer;
    QDeadlineTimer deadline;
};
