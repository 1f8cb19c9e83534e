/*
 * Builds a fixed-size registration form and runs it against a portal client whose answers come
 * back through callbacks. The first show queues loadCaptcha, which fetches a picture; submit
 * checks the fields and sends them with the typed code. Both lock the form through setBusy while
 * they wait, and each callback first checks a QPointer, since the dialog can be gone before the
 * answer. A successful registration stores the credentials and accepts the dialog, while a failed
 * one shows the message and loads a fresh captcha.
 */
#include "RegisterDialog.h"

#include "PlainMessageBox.h"
#include "RegisterApiClient.h"

#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace {

const char captionStyle[] = "QLabel { color: #1f2937; font-family: 'Segoe UI'; font-size: 9pt; }";

const char primaryButtonStyle[] =
    "QPushButton { background: #2563eb; color: white; border: none; border-radius: 0px; padding: 5px; "
    "font-family: 'Segoe UI Semibold', 'Segoe UI'; font-size: 10pt; font-weight: bold; }"
    "QPushButton:hover { background: #1d4ed8; }"
    "QPushButton:pressed { background: #1e40af; }"
    "QPushButton:disabled { background: #93c5fd; color: #f8fafc; }";

const char secondaryButtonStyle[] =
    "QPushButton { background: #ffffff; color: #374151; border: 1px solid #d1d5db; border-radius: 0px; "
    "padding: 5px; font-family: 'Segoe UI'; font-size: 10pt; font-weight: normal; }"
    "QPushButton:hover { background: #f9fafb; }"
    "QPushButton:pressed { background: #f3f4f6; }"
    "QPushButton:disabled { background: #ffffff; color: #9ca3af; border-color: #e5e7eb; }";

QLineEdit *makeEdit(QWidget *parent, const char *name, const QRect &geometry)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setGeometry(geometry);
    return edit;
}

QPushButton *makeButton(QWidget *parent, const char *name, const QString &text, const QRect &geometry,
                        const char *style)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(geometry);
    button->setStyleSheet(QLatin1String(style));
    return button;
}

} // namespace

RegisterDialog::RegisterDialog(const QString &baseUrl, QWidget *parent)
    : QDialog(parent)
    , registrationClient(new RegisterApiClient(baseUrl, this))
{
    setWindowTitle(QStringLiteral("Đăng ký tài khoản"));
    // The children sit at absolute positions without a layout, so the size is fixed; the fields
    // end at x 406 and the buttons at y 339.
    setFixedSize(470, 360);
    setModal(true);
    setStyleSheet(QStringLiteral("RegisterDialog { background: #ffffff; }"));
    setWindowFlags((windowFlags() & ~Qt::WindowContextHelpButtonHint) | Qt::Dialog);

    addFieldLabel(QStringLiteral("Tài khoản"), 22, 22);
    addFieldLabel(QStringLiteral("Mật khẩu"), 22, 72);
    addFieldLabel(QStringLiteral("Nhập lại mật khẩu"), 22, 122);
    addFieldLabel(QStringLiteral("Email"), 22, 172);
    addFieldLabel(QStringLiteral("Mã xác nhận"), 22, 222);

    usernameEdit = makeEdit(this, "usernameEdit", QRect(180, 18, 226, 25));
    // Spaces typed at the ends count towards the 14 characters, because submit trims only
    // afterwards.
    usernameEdit->setMaxLength(14);
    passwordEdit = makeEdit(this, "passwordEdit", QRect(180, 68, 226, 25));
    passwordEdit->setEchoMode(QLineEdit::Password);
    confirmPasswordEdit = makeEdit(this, "confirmPasswordEdit", QRect(180, 118, 226, 25));
    confirmPasswordEdit->setEchoMode(QLineEdit::Password);
    emailEdit = makeEdit(this, "emailEdit", QRect(180, 168, 226, 25));
    captchaEdit = makeEdit(this, "captchaEdit", QRect(180, 218, 226, 25));

    captchaLabel = new QLabel(this);
    captchaLabel->setObjectName(QStringLiteral("captchaLabel"));
    captchaLabel->setGeometry(180, 252, 130, 36);
    captchaLabel->setAlignment(Qt::AlignCenter);
    captchaLabel->setStyleSheet(
        QStringLiteral("QLabel { background: #ffffff; border: 1px solid #9ca3af; color: #4b5563; }"));

    refreshCaptchaButton = makeButton(this, "refreshCaptchaButton", QStringLiteral("Đổi mã"),
                                      QRect(322, 255, 84, 30), secondaryButtonStyle);
    connect(refreshCaptchaButton, &QPushButton::clicked, this, &RegisterDialog::loadCaptcha);
    registerButton = makeButton(this, "registerButton", QStringLiteral("Đăng ký"), QRect(180, 305, 96, 34),
                                primaryButtonStyle);
    connect(registerButton, &QPushButton::clicked, this, &RegisterDialog::submit);
    closeButton = makeButton(this, "closeButton", QStringLiteral("Đóng"), QRect(288, 305, 84, 34),
                             secondaryButtonStyle);
    connect(closeButton, &QPushButton::clicked, this, &RegisterDialog::reject);

    statusLabel = new QLabel(this);
    statusLabel->setObjectName(QStringLiteral("statusLabel"));
    // The portal's answers are shown as written, never as markup.
    statusLabel->setTextFormat(Qt::PlainText);
    statusLabel->setGeometry(22, 320, 145, 22);
    statusLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    statusLabel->setStyleSheet(
        QStringLiteral("QLabel { color: #4b5563; font-family: 'Segoe UI'; font-size: 9pt; }"));

    setTabOrder(usernameEdit, passwordEdit);
    setTabOrder(passwordEdit, confirmPasswordEdit);
    setTabOrder(confirmPasswordEdit, emailEdit);
    setTabOrder(emailEdit, captchaEdit);
    // Places Register right after the captcha field, ahead of the refresh button that was created
    // earlier.
    setTabOrder(captchaEdit, registerButton);
}

QLabel *RegisterDialog::addFieldLabel(const QString &text, int x, int y)
{
    auto *label = new QLabel(text, this);
    label->setGeometry(x, y + 4, 145, 20);
    label->setStyleSheet(QLatin1String(captionStyle));
    return label;
}

void RegisterDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A dialog can be shown more than once; the flag limits the automatic load to the first time.
    if (!captchaRequested) {
        captchaRequested = true;
        // The zero timer lets the show event finish before the request starts, and it is dropped
        // if the dialog is destroyed first.
        QTimer::singleShot(0, this, &RegisterDialog::loadCaptcha);
    }
}

void RegisterDialog::setBusy(bool busy, const QString &status)
{
    // The casts give the braced list one element type, without which the loop would not compile.
    // Locking every input also keeps the user from starting a second request while one is pending.
    for (QWidget *widget : {static_cast<QWidget *>(usernameEdit), static_cast<QWidget *>(passwordEdit),
                            static_cast<QWidget *>(confirmPasswordEdit), static_cast<QWidget *>(emailEdit),
                            static_cast<QWidget *>(captchaEdit), static_cast<QWidget *>(refreshCaptchaButton),
                            static_cast<QWidget *>(registerButton), static_cast<QWidget *>(closeButton)})
        widget->setEnabled(!busy);
    statusLabel->setText(status);
}

// Used by the first show, the refresh button and a failed registration. Both outcomes unlock the
// form, so a caller needs no setBusy(false) of its own.
void RegisterDialog::loadCaptcha()
{
    setBusy(true, QStringLiteral("Đang tải mã..."));
    // The reply may outlive a dialog closed meanwhile.
    QPointer<RegisterDialog> self(this);
    registrationClient->fetchCaptcha([self](bool ok, const QPixmap &image, const QString &error) {
        if (!self)
            return;
        if (ok) {
            // Fits the picture inside the label without distortion: 260 by 60 in a room of 130 by
            // 36 becomes 130 by 30.
            const QSize room = self->captchaLabel->contentsRect().size();
            self->captchaLabel->setPixmap(image.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation));
            self->captchaEdit->clear();
            // Enabled first: a disabled field cannot take the focus.
            self->setBusy(false, QStringLiteral("Sẵn sàng đăng ký"));
            self->captchaEdit->setFocus();
            return;
        }
        // The old picture and typed code stay as they were; unlocking makes the refresh button
        // usable for another try.
        self->setBusy(false, QStringLiteral("Không tải được mã"));
        PlainMessageBox::show(self, QMessageBox::Critical, QStringLiteral("Lỗi"),
                              QStringLiteral("Không tải được mã xác nhận: ") + error);
    });
}

void RegisterDialog::submit()
{
    // Account, email and code lose outer spaces, while the passwords are kept exactly as typed, so
    // spaces in them count.
    const QString account = usernameEdit->text().trimmed();
    const QString password = passwordEdit->text();
    const QString repeated = confirmPasswordEdit->text();
    const QString email = emailEdit->text().trimmed();
    const QString code = captchaEdit->text().trimmed();

    // Hides QDialog::reject inside this method: it warns, moves the focus and leaves the dialog
    // open.
    auto reject = [this](const QString &message, QLineEdit *field) {
        PlainMessageBox::show(this, QMessageBox::Warning, QStringLiteral("Lỗi"), message);
        field->setFocus();
    };
    if (account.isEmpty())
        return reject(QStringLiteral("Vui lòng nhập tài khoản."), usernameEdit);
    if (password.isEmpty())
        return reject(QStringLiteral("Vui lòng nhập mật khẩu."), passwordEdit);
    // An empty password was refused above, so two blank fields cannot pass as a match.
    if (password != repeated)
        return reject(QStringLiteral("Hai lần nhập mật khẩu không khớp."), confirmPasswordEdit);
    if (!RegisterApiClient::isValidEmail(email))
        return reject(QStringLiteral("Email không đúng định dạng."), emailEdit);
    if (code.isEmpty())
        return reject(QStringLiteral("Vui lòng nhập mã xác nhận."), captchaEdit);

    // Locked only after all checks pass, so a refused field can be corrected at once.
    setBusy(true, QStringLiteral("Đang đăng ký..."));
    QPointer<RegisterDialog> self(this);
    // The callback holds its own copies of the account and password, because the locals are gone
    // once submit returns.
    registrationClient->registerAccount(
        account, password, repeated, email, code,
        [self, account, password](const RegisterApiClient::RegisterResult &result) {
            if (!self)
                return;
            if (result.success) {
                // Stored before accept(), because the caller reads them as soon as exec() returns.
                self->createdUsername = account;
                self->createdPassword = password;
                self->accept();
                return;
            }
            self->setBusy(false, result.message);
            PlainMessageBox::show(self, QMessageBox::Warning, QStringLiteral("Lỗi"), result.message);
            // Locks the form again and replaces the status text; only the captcha field is cleared
            // once the new picture arrives, so the other entries need no retyping.
            self->loadCaptcha();
        });
}
