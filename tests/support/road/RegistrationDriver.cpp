/*
 * Drives a registration dialog from timer ticks, which still arrive while the dialog's own event
 * loop holds up the caller. One tick fills the fields and presses the register button; later ticks
 * wait for a new message box or the end of the wait and then reject the dialog. The submitted flag
 * separates the two phases.
 */
#include "RegistrationDriver.h"

#include "DevPortal.h"
#include "LauncherRoad.h"
#include "MessageBoxCloser.h"
#include "RegisterDialog.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

// Inserted, not typed: the test keyboard knows only Latin-1, and the passwords may be Vietnamese.
void type(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    edit->insert(text);
}

} // namespace

RegistrationDriver::RegistrationDriver(DevPortal &portal, MessageBoxCloser &boxes, const QString &account,
                                       const QString &password, const QString &email)
    : portal(portal)
    , boxes(boxes)
    , account(account)
    , password(password)
    , email(email)
    , deadline(LauncherRoad::waitMs)
{
    timer.setInterval(10);
    connect(&timer, &QTimer::timeout, this, &RegistrationDriver::poll);
    timer.start();
}

void RegistrationDriver::poll()
{
    auto *dialog = qobject_cast<RegisterDialog *>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible())
        return;
    // Whatever happens, the dialog's loop ends in time.
    if (deadline.hasExpired() || (submitted && boxes.shown.size() > boxesBefore)) {
        // Stopped for good, so one driver serves one dialog.
        timer.stop();
        dialog->reject();
        return;
    }
    auto *status = dialog->findChild<QLabel *>(QStringLiteral("statusLabel"));
    if (submitted || status->text() != QStringLiteral("Sẵn sàng đăng ký") ||
        portal.lastCaptchaCode().isEmpty())
        return;
    type(dialog->findChild<QLineEdit *>(QStringLiteral("usernameEdit")), account);
    type(dialog->findChild<QLineEdit *>(QStringLiteral("passwordEdit")), password);
    type(dialog->findChild<QLineEdit *>(QStringLiteral("confirmPasswordEdit")), password);
    type(dialog->findChild<QLineEdit *>(QStringLiteral("emailEdit")), email);
    type(dialog->findChild<QLineEdit *>(QStringLiteral("captchaEdit")), portal.lastCaptchaCode());
    // The flag and the count are set before the click. Should the click open a message box, its
    // loop would run poll() again, and that tick must neither insert the texts a second time nor
    // take the new box for an old one.
    submitted = true;
    boxesBefore = boxes.shown.size();
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("registerButton")), Qt::LeftButton);
}
