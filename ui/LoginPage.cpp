/*
 * Builds the sign-in screen and drives signing in from it. Construction places the fields, buttons
 * and status line at fixed spots on one panel and connects them. A click, or Enter in the password
 * field, then checks the input, locks the sign-in and register buttons and hands the account and
 * password to the API client. The answer returns through a guarded callback, which unlocks the
 * buttons and either emits a session or shows the error. Registration feeds its new credentials
 * into the same path, and progress and errors share one status label.
 */
#include "LoginPage.h"

#include "ClearCacheUseCase.h"
#include "DesignGrid.h"
#include "ImageButton.h"
#include "LauncherApiClient.h"
#include "LoginPanelFrame.h"
#include "PaintedPanelFrame.h"
#include "PlaceholderLineEdit.h"
#include "RegisterDialog.h"
#include "WindowButtons.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The status label keeps its last style, so code that changes its text sets one of these three
// styles as well; otherwise a progress message could appear in the red of an earlier error.
const char neutralStatusStyle[] =
    "QLabel { color: #6f3512; background: transparent; font-family: 'Segoe UI'; font-size: 9pt; }";
const char errorStatusStyle[] = "QLabel { color: #c02b18; background: transparent; font-family: 'Segoe UI "
                                "Semibold', 'Segoe UI'; font-size: 9pt; font-weight: 700; }";
const char successStatusStyle[] = "QLabel { color: #167a2f; background: transparent; font-family: 'Segoe UI "
                                  "Semibold', 'Segoe UI'; font-size: 9pt; font-weight: 700; }";

const char captionStyle[] = "QLabel { color: #d51d16; background: transparent; font-family: Tahoma; "
                            "font-size: 9pt; font-weight: 800; }";

// %1 is the right padding in pixels. The account field passes 8; the password field passes 32
// design units, 32 * 1.2 = 38 pixels, so that typed text stops before the eye button lying over
// its right end.
const char fieldTemplate[] = "QLineEdit { background: #ffffff; color: #1f1f1f; border: 1px solid rgba(150, "
                             "120, 65, 170); border-radius: "
                             "5px; font-family: Tahoma; font-size: 9pt; padding: 2px %1px 2px 7px; }"
                             "QLineEdit:hover { border: 1px solid rgba(83, 167, 207, 210); }"
                             "QLineEdit:focus { border: 1px solid #2caed6; background: #fffefa; }"
                             "QLineEdit::placeholder { color: #777777; }";

const char checkBoxStyle[] =
    "QCheckBox { color: #922b0f; background: transparent; font-family: Tahoma; font-size: 8.5pt; spacing: "
    "3px; }"
    "QCheckBox::indicator { width: 12px; height: 12px; border: 1px solid #c6aa64; background: #ffffff; }"
    "QCheckBox::indicator:checked { background: #43c2e0; }";

const char linkStyle[] =
    "QPushButton { color: #922b0f; background: transparent; border: none; font-family: Tahoma; "
    "font-size: 8pt; text-decoration: underline; text-align: right; }"
    "QPushButton:hover { color: #c64521; font-weight: 700; }";

const char signInStyle[] =
    "QPushButton { border: none; background: transparent; "
    "border-image: url(:/assets/ui/auth/button.png) 0 0 0 0 stretch stretch; }"
    "QPushButton:hover { border-image: url(:/assets/ui/auth/button_hover.png) 0 0 0 0 stretch stretch; }"
    "QPushButton:pressed { padding-top: 2px; }";

const char registerStyle[] =
    "QPushButton { border: none; background: transparent; "
    "border-image: url(:/assets/ui/auth/quick_register.png) 0 0 0 0 stretch stretch; }"
    "QPushButton:pressed { padding-top: 2px; }";

const QString passwordEyeIcon = QStringLiteral(":/assets/ui/auth/password_eye.svg");
const QString passwordEyeOffIcon = QStringLiteral(":/assets/ui/auth/password_eye_off.svg");

// The same grey as #777777 in the placeholder rule of `fieldTemplate`; change both together.
const QColor placeholderColour(0x77, 0x77, 0x77);

// For buttons that show a picture and have no text: the tooltip names them for mouse users and the
// accessible name for screen readers.
void setLabel(QWidget *widget, const QString &label)
{
    widget->setToolTip(label);
    widget->setAccessibleName(label);
}

} // namespace

// setupUi() has to come first, because it creates the widgets that the connections below use.
// Enter in the password field takes the same slot as the sign-in button.
LoginPage::LoginPage(LauncherApiClient *apiClient, QWidget *parent)
    : QWidget(parent)
    , apiClient(apiClient)
{
    setupUi();
    connect(loginButton, &QPushButton::clicked, this, &LoginPage::onLoginButtonClicked);
    connect(registerButton, &QPushButton::clicked, this, &LoginPage::onRegisterButtonClicked);
    connect(passwordEdit, &QLineEdit::returnPressed, this, &LoginPage::onLoginButtonClicked);
}

void LoginPage::setupUi()
{
    setAutoFillBackground(false);
    // A QWidget subclass paints a style sheet background only with this attribute set.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("LoginPage { background: transparent; }"));
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);

    panelFrame = new LoginPanelFrame(this);
    connect(panelFrame, &LoginPanelFrame::clearCacheRequested, this, &LoginPage::onClearCacheButtonClicked);
    // The children are placed by absolute geometry and no layout moves them, so the panel must
    // keep exactly the size that DesignGrid scales to. The layout of the page holds nothing but
    // this panel.
    panelFrame->setFixedSize(DesignGrid::panelSize);

    addWindowButtons(panelFrame);

    accountLabel = new QLabel(QStringLiteral("Tài khoản"), panelFrame);
    accountLabel->setObjectName(QStringLiteral("accountLabel"));
    accountLabel->setGeometry(DesignGrid::scaledRect(613, 170, 116, 26));
    accountLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    accountLabel->setStyleSheet(QLatin1String(captionStyle));

    accountEdit = new PlaceholderLineEdit(placeholderColour, panelFrame);
    accountEdit->setObjectName(QStringLiteral("accountEdit"));
    accountEdit->setPlaceholderText(QStringLiteral("Tài khoản"));
    accountEdit->setGeometry(DesignGrid::scaledRect(613, 196, 208, 28));
    accountEdit->setStyleSheet(QString::fromLatin1(fieldTemplate).arg(8));

    passwordLabel = new QLabel(QStringLiteral("Mật khẩu"), panelFrame);
    passwordLabel->setObjectName(QStringLiteral("passwordLabel"));
    passwordLabel->setGeometry(DesignGrid::scaledRect(613, 228, 210, 26));
    passwordLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    passwordLabel->setStyleSheet(QLatin1String(captionStyle));

    passwordEdit = new PlaceholderLineEdit(placeholderColour, panelFrame);
    passwordEdit->setObjectName(QStringLiteral("passwordEdit"));
    passwordEdit->setPlaceholderText(QStringLiteral("Mật khẩu"));
    passwordEdit->setGeometry(DesignGrid::scaledRect(613, 254, 208, 28));
    passwordEdit->setEchoMode(QLineEdit::Password);
    passwordEdit->setStyleSheet(
        QString::fromLatin1(fieldTemplate).arg(DesignGrid::scaledSize(32, 32).width()));

    auto *passwordToggleButton = new QToolButton(passwordEdit);
    // togglePasswordVisibility() finds the button by this name, so the two strings must stay
    // equal.
    passwordToggleButton->setObjectName(QStringLiteral("passwordToggleButton"));
    const QSize toggleSize = DesignGrid::scaledSize(24, 24);
    // Measured from the field's own size, so the field's geometry must already be set. The field
    // is 250 x 34 pixels and the button 29 x 29 with a gap of 6, which puts it at x = 250 - 6 - 29
    // = 215 and y = (34 - 29) / 2 = 2. It covers the last 35 pixels, within the 38 of padding.
    passwordToggleButton->setGeometry(
        passwordEdit->width() - DesignGrid::scaledSize(5, 5).width() - toggleSize.width(),
        (passwordEdit->height() - toggleSize.height()) / 2, toggleSize.width(), toggleSize.height());
    passwordToggleButton->setCursor(Qt::PointingHandCursor);
    // A click on the eye leaves the keyboard focus where it is, so typing in the password can go
    // on, and Tab passes the button by.
    passwordToggleButton->setFocusPolicy(Qt::NoFocus);
    passwordToggleButton->setIcon(QIcon(passwordEyeIcon));
    passwordToggleButton->setIconSize(DesignGrid::scaledSize(19, 19));
    passwordToggleButton->setToolTip(QStringLiteral("Hiện mật khẩu"));
    passwordToggleButton->setStyleSheet(QStringLiteral(
        "QToolButton { border: none; border-radius: 11px; background: transparent; padding: 0px; }"));
    connect(passwordToggleButton, &QToolButton::clicked, this, &LoginPage::togglePasswordVisibility);

    // Shown as on the portal's page; nothing reads it and no credentials are ever stored.
    auto *rememberCheckBox = new QCheckBox(QStringLiteral("Nhớ tài khoản"), panelFrame);
    rememberCheckBox->setObjectName(QStringLiteral("rememberCheckBox"));
    rememberCheckBox->setGeometry(DesignGrid::scaledRect(613, 292, 104, 18));
    rememberCheckBox->setFocusPolicy(Qt::NoFocus);
    rememberCheckBox->setStyleSheet(QLatin1String(checkBoxStyle));
    rememberCheckBox->setChecked(false);

    auto *forgotPasswordButton = new QPushButton(QStringLiteral("Quên mật khẩu?"), panelFrame);
    forgotPasswordButton->setObjectName(QStringLiteral("forgotPasswordButton"));
    // The row is tight: the check box ends at 613 + 104 = 717 design units and this link starts at
    // 720, so a longer caption on either needs new rectangles.
    forgotPasswordButton->setGeometry(DesignGrid::scaledRect(720, 292, 103, 18));
    forgotPasswordButton->setFocusPolicy(Qt::NoFocus);
    forgotPasswordButton->setCursor(Qt::PointingHandCursor);
    forgotPasswordButton->setStyleSheet(QLatin1String(linkStyle));
    connect(forgotPasswordButton, &QPushButton::clicked, this, [] { openPortalHomePage(); });

    loginButton = new ImageButton(panelFrame);
    loginButton->setObjectName(QStringLiteral("loginButton"));
    loginButton->setGeometry(DesignGrid::scaledRect(648, 350, 140, 51));
    loginButton->setCursor(Qt::PointingHandCursor);
    loginButton->setStyleSheet(QLatin1String(signInStyle));
    setLabel(loginButton, QStringLiteral("Đăng nhập"));

    registerButton = new ImageButton(panelFrame);
    registerButton->setObjectName(QStringLiteral("registerButton"));
    registerButton->setGeometry(DesignGrid::scaledRect(619, 426, 198, 53));
    registerButton->setCursor(Qt::PointingHandCursor);
    registerButton->setStyleSheet(QLatin1String(registerStyle));
    setLabel(registerButton, QStringLiteral("Đăng ký nhanh"));

    statusLabel = new QLabel(panelFrame);
    statusLabel->setObjectName(QStringLiteral("statusLabel"));
    // The portal's answers are shown as written, never as markup.
    statusLabel->setTextFormat(Qt::PlainText);
    statusLabel->setGeometry(DesignGrid::scaledRect(607, 320, 222, 28));
    // The scaled rectangle already rounds to this size (222 * 1.2 = 266, 28 * 1.2 = 34); here it
    // also becomes the minimum and maximum. Both places must change together, or this line wins.
    statusLabel->setFixedSize(266, 34);
    statusLabel->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    statusLabel->setWordWrap(true);
    statusLabel->setStyleSheet(QLatin1String(neutralStatusStyle));

    statusLabel->setText(QString());
    layout->addWidget(panelFrame);
}

// Brings the page back to idle: buttons unlocked and status emptied. What was typed stays;
// forgetPassword() is the call that drops the password.
void LoginPage::reset()
{
    loginButton->setEnabled(true);
    registerButton->setEnabled(true);
    statusLabel->setStyleSheet(QLatin1String(neutralStatusStyle));
    statusLabel->setText(QString());
}

// Also masks the field again if the password was being shown, so that the next one typed is not
// readable. It goes through the toggle to keep icon and tooltip in step, and tests the mode first
// because the toggle flips blindly.
void LoginPage::forgetPassword()
{
    passwordEdit->clear();
    if (passwordEdit->echoMode() != QLineEdit::Password)
        togglePasswordVisibility();
}

void LoginPage::showError(const QString &text)
{
    statusLabel->setStyleSheet(QLatin1String(errorStatusStyle));
    statusLabel->setText(text);
}

// Reached by click, by Enter and directly after a registration. The enabled state of `loginButton`
// doubles as the "request under way" flag, so nothing else should disable that button without
// enabling it again.
void LoginPage::onLoginButtonClicked()
{
    // Enter in the password field still arrives while a sign-in is under way; a second login
    // would report to the same page twice.
    if (!loginButton->isEnabled())
        return;
    const QString account = accountEdit->text();
    const QString password = passwordEdit->text();
    // Only emptiness is checked; the texts go to the client as typed, spaces included. Returning
    // here leaves both buttons enabled, since no request has started.
    if (account.isEmpty() || password.isEmpty()) {
        showError(QStringLiteral("Vui lòng nhập đủ thông tin !"));
        return;
    }
    statusLabel->setStyleSheet(QLatin1String(neutralStatusStyle));
    statusLabel->setText(QStringLiteral("Đang đăng nhập..."));
    // Registering is locked along with signing in, because its success would start a sign-in of
    // its own. completeLogin() lifts both locks, as does reset().
    loginButton->setEnabled(false);
    registerButton->setEnabled(false);
    // A focused button handed its focus on as Tab does, and the account field then selected all
    // its text: the next keystroke would erase the name.
    accountEdit->deselect();

    // The client keeps the callback; the page may be gone by the time the portal answers.
    QPointer<LoginPage> self(this);
    apiClient->login(account, password, [self](bool ok, const QString &sessionToken, const QString &error) {
        if (self)
            self->completeLogin(ok, sessionToken, error);
    });
}

// Runs once the client has answered. The buttons are unlocked before anything is emitted, so the
// page can be used again whatever the outcome. On success the status text is left as it is until
// reset() clears it.
void LoginPage::completeLogin(bool ok, const QString &sessionToken, const QString &error)
{
    loginButton->setEnabled(true);
    registerButton->setEnabled(true);
    if (ok) {
        emit loginSuccess(UserSession(accountEdit->text(), sessionToken));
        return;
    }
    const QString trimmed = error.trimmed();
    // The failure kind is recognised only by its wording: an error containing this phrase, in
    // upper or lower case, is replaced by a fixed sentence, and other errors are shown after a
    // prefix. If the wording changes, the general message appears instead. Listeners of
    // loginFailed get the untrimmed text in both cases.
    if (trimmed.contains(QStringLiteral("bị khóa"), Qt::CaseInsensitive))
        showError(QStringLiteral("Tài khoản của bạn đã bị khóa !"));
    else
        showError(QStringLiteral("Đăng nhập thất bại: ") + trimmed);
    emit loginFailed(error);
}

void LoginPage::onRegisterButtonClicked()
{
    // Held by a guard: a page torn down during the nested loop takes the dialog with it.
    QPointer<RegisterDialog> dialog = new RegisterDialog(apiClient->baseUrl(), this);
    const int result = dialog->exec();
    // A null guard means the dialog was destroyed while exec() ran, possibly along with this page,
    // so no member may be touched from here on.
    if (!dialog)
        return;
    // The credentials go through the visible fields because onLoginButtonClicked() reads them from
    // there. A cancelled dialog leaves the fields and the status as they were.
    if (result == QDialog::Accepted) {
        accountEdit->setText(dialog->registeredUsername());
        passwordEdit->setText(dialog->registeredPassword());
        statusLabel->setStyleSheet(QLatin1String(neutralStatusStyle));
        statusLabel->setText(QStringLiteral("Đăng ký thành công. Đang đăng nhập..."));
        onLoginButtonClicked();
    }
    // The dialog is a child of the page, so without this each opening would leave another one in
    // memory until the page goes.
    delete dialog;
}

void LoginPage::onClearCacheButtonClicked()
{
    statusLabel->setStyleSheet(QLatin1String(neutralStatusStyle));
    statusLabel->setText(QStringLiteral("Đang xóa cache..."));

    ClearCacheUseCase useCase(this);
    QString error;
    // A negative result is a failure described in `error`, zero means there was nothing to clear,
    // and a positive one is success. Zero is shown in the error style too, though nothing failed.
    const int result = useCase.run(QCoreApplication::applicationDirPath(), &error);
    if (result < 0) {
        statusLabel->setStyleSheet(QLatin1String(errorStatusStyle));
        statusLabel->setText(QStringLiteral("Không thể xóa cache: ") + error);
    } else if (result == 0) {
        showError(QStringLiteral("Không có cache cũ để xóa !"));
    } else {
        statusLabel->setStyleSheet(QLatin1String(successStatusStyle));
        statusLabel->setText(QStringLiteral("Xóa cache thành công !"));
    }
}

// Flips between masked and readable. The old mode is read before the change, and the tooltip names
// what the next click will do: once the password is readable it offers to hide it.
void LoginPage::togglePasswordVisibility()
{
    // Looked up by name because setupUi() keeps the button only in a local variable. The mode has
    // changed even when no button is found; only the icon and tooltip are then skipped.
    auto *toggle = passwordEdit->findChild<QToolButton *>(QStringLiteral("passwordToggleButton"));
    const bool wasHidden = passwordEdit->echoMode() == QLineEdit::Password;
    passwordEdit->setEchoMode(wasHidden ? QLineEdit::Normal : QLineEdit::Password);
    if (!toggle)
        return;
    if (wasHidden) {
        toggle->setIcon(QIcon(passwordEyeOffIcon));
        toggle->setToolTip(QStringLiteral("Ẩn mật khẩu"));
    } else {
        toggle->setIcon(QIcon(passwordEyeIcon));
        toggle->setToolTip(QStringLiteral("Hiện mật khẩu"));
    }
}
