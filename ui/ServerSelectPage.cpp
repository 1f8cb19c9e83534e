/*
 * Lets the player pick a game server from featured, recent and paged buttons and reports the
 * choice through the serverSelected signal. setServers keeps the full list in allServers and a
 * working copy in filteredServers; a search narrows the copy, and a change of list, page or busy
 * state runs updatePager and then renderPage. renderPage rewrites the status line, so a message
 * meant to stay must be set after it. A choice passes acceptTermsOrWarn, which locks the page
 * until setBusy(false) or reset is called. The recent server is stored per username, so
 * setUsername belongs before any choice.
 */
#include "ServerSelectPage.h"

#include "ClearCacheUseCase.h"
#include "DesignGrid.h"
#include "ImageButton.h"
#include "PlaceholderLineEdit.h"
#include "ServerSelectPanelFrame3.h"
#include "WindowButtons.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QJsonObject>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Must equal the number of grid buttons that setupUi creates, two columns of four rows. With five
// fixed pages the pager covers list indexes 0 to 39.
constexpr int serversPerPage = 8;
constexpr int pageCount = 5;
constexpr int lastPage = pageCount - 1;
const QRect nextPageRect(792, 252, 22, 21);

const char errorStyle[] = "QLabel { color: #c02b18; background: transparent; font-family: Tahoma; "
                          "font-size: 9.5pt; font-weight: bold; }";
const char busyStyle[] = "QLabel { color: #521900; background: transparent; font-family: Tahoma; "
                         "font-size: 9pt; font-weight: bold; }";
const char cacheProgressStyle[] =
    "QLabel { color: #521900; background: transparent; font-family: Tahoma; font-size: 9pt; }";
const char cacheFailureStyle[] = "QLabel { color: #c02b18; background: transparent; font-family: Tahoma; "
                                 "font-size: 9pt; font-weight: bold; }";
const char cacheSuccessStyle[] = "QLabel { color: #167a2f; background: transparent; font-family: Tahoma; "
                                 "font-size: 9pt; font-weight: bold; }";

const char titleStyle[] = "QLabel { color: #9c1e13; background: transparent; font-family: Tahoma; "
                          "font-size: 13.5pt; font-weight: bold; line-height: 1.2; }";
const char recentCaptionStyle[] = "QLabel { color: #521900; background: transparent; font-family: Tahoma; "
                                  "font-size: 9.5pt; font-weight: bold; }";
const char comboStyle[] =
    "QComboBox { border-image: url(:/assets/ui/vexa/bg-select.jpg) 0 0 0 0 stretch stretch; "
    "background: transparent; color: #1f1f1f; border: none; font-family: Tahoma; font-size: 9.5pt; "
    "font-weight: bold; padding: 3px 24px 3px 7px; }"
    "QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: top right; width: 24px; "
    "border: none; background: transparent; }"
    "QComboBox::down-arrow { image: none; width: 0px; height: 0px; }"
    "QComboBox QAbstractItemView { border: 1px solid rgba(150, 120, 65, 150); background: white; "
    "selection-background-color: #2caed6; selection-color: #ffffff; font-family: Tahoma; "
    "font-size: 9.5pt; outline: 0px; }";
const char recentPlayStyle[] =
    "QPushButton { border-image: url(:/assets/ui/vexa/choi-ngay-nor.jpg) 0 0 0 0 stretch stretch; }"
    "QPushButton:hover, QPushButton:pressed { border-image: url(:/assets/ui/vexa/choi-ngay-hov.jpg) 0 0 0 0 "
    "stretch stretch; }";
const char userIdStyle[] = "QLabel { color: #521900; background: transparent; font-family: Tahoma; "
                           "font-size: 9.5pt; line-height: 1.25; }";
const char logoutStyle[] = "QPushButton { background: transparent; color: #d51d16; border: none; "
                           "font-family: Tahoma; font-size: 8.5pt; text-decoration: underline; "
                           "text-align: left; }"
                           "QPushButton:hover { color: #ff3b30; font-weight: bold; }";
const char searchStyle[] = "QLineEdit { border-image: url(:/assets/ui/vexa/bg-timkiem.jpg) 0 0 0 0 stretch "
                           "stretch; background: transparent; border: none; color: #94091c; "
                           "font-family: Tahoma; font-size: 10.5pt; padding-left: 10px; "
                           "padding-right: 29px; }"
                           "QLineEdit::placeholder { color: #efa766; }";
const char transparentStyle[] = "background: transparent; border: none;";
const char badgeStyle[] = "border: none; background: transparent;";
const char featuredStyle[] =
    "QPushButton { border-image: url(:/assets/ui/vexa/bt-new-server.png) 0 0 0 0 stretch stretch; "
    "color: white; font-family: Tahoma; font-size: 12pt; font-weight: bold; padding-top: 1px; "
    "text-align: center; }"
    "QPushButton:hover { border-image: url(:/assets/ui/vexa/bt-new-server-hov.png) 0 0 0 0 stretch stretch; }"
    "QPushButton:pressed { padding-top: 4px; }";
// The %1 takes the path of the arrow picture, so the text has to go through QString::arg before it
// is a usable style sheet.
const char arrowTemplate[] = "QPushButton { border: none; background: transparent; image: url(%1); }"
                             "QPushButton:disabled { opacity: 0.3; }";
const char pageStyle[] = "QPushButton { background: transparent; color: #1c99c7; border: none; "
                         "border-right: 1px solid #ffc900; font-family: Tahoma; font-size: 9pt; "
                         "font-weight: bold; text-decoration: underline; text-align: center; }"
                         "QPushButton:hover { color: #d44600; }";
const char currentPageStyle[] = "QPushButton { background: transparent; color: #d51d16; border: none; "
                                "border-right: 1px solid #ffc900; font-family: Tahoma; font-size: 9pt; "
                                "font-weight: bold; text-decoration: none; text-align: center; }";
const char serverStyle[] =
    "QPushButton { border-image: url(:/assets/ui/vexa/bt-server-nor.png) 0 0 0 0 stretch stretch; "
    "color: #871323; font-family: Arial; font-size: 10pt; font-weight: bold; padding-left: 38px; "
    "padding-right: 8px; text-align: left; }"
    "QPushButton:hover { border-image: url(:/assets/ui/vexa/bt-server-hov.png) 0 0 0 0 stretch stretch; }"
    "QPushButton:pressed { padding-top: 2px; padding-left: 47px; }";
const char serverIdStyle[] = "QLabel { color: #020a6d; background: transparent; font-family: Arial; "
                             "font-size: 10pt; font-weight: bold; }";
const char termsStyle[] =
    "QCheckBox { color: #1c4f74; background: transparent; font-family: Tahoma; font-size: 8.5pt; "
    "spacing: 5px; }"
    "QCheckBox::indicator { width: 13px; height: 13px; border: 1px solid #c6aa64; background: white; }"
    "QCheckBox::indicator:checked { background-color: #43c2e0; }";

const QString maintenanceText = QStringLiteral("Máy chủ đang được bảo trì ! Vui lòng quay lại sau...");
// setServers compares the status line with this text to recognise an outdated empty result, so
// renderPage must show exactly this constant.
const QString noMatchText = QStringLiteral("Không tìm thấy máy chủ nào phù hợp !");
const QString noRecentServerText = QStringLiteral("Chưa chơi máy chủ nào");

// A missing or non-numeric id reads as 0, which the recent-server code treats as no server: 7
// gives 7, but the string "7" gives 0.
int serverId(const QJsonValue &server)
{
    return server.toObject().value(QLatin1String("id")).toInt();
}

QString serverName(const QJsonValue &server)
{
    return server.toObject().value(QLatin1String("name")).toString();
}

// A button shows '&' as a shortcut marker unless it is doubled.
QString buttonText(const QString &text)
{
    return QString(text).replace(QLatin1Char('&'), QLatin1String("&&"));
}

// The click slot reads these properties instead of the button's face, because the face may be in
// capitals or have its '&' doubled and would give a wrong name.
void carryServer(QPushButton *button, const QJsonValue &server)
{
    button->setProperty("serverId", serverId(server));
    button->setProperty("serverName", serverName(server));
}

// Buttons whose face is a picture draw no focus rectangle; the text links keep theirs.
QPushButton *makeButton(QWidget *parent, const char *objectName, const QRect &designRect,
                        const QString &styleSheet, const QString &text = QString(), bool picture = true)
{
    auto *button = picture ? new ImageButton(parent, text) : new QPushButton(text, parent);
    button->setObjectName(QLatin1String(objectName));
    // Callers pass design coordinates; the scaling happens here and in makeLabel, so a rectangle
    // must not be scaled beforehand.
    button->setGeometry(DesignGrid::scaledRect(designRect));
    button->setStyleSheet(styleSheet);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QLabel *makeLabel(QWidget *parent, const char *objectName, const QRect &designRect, const char *styleSheet,
                  const QString &text = QString())
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(objectName));
    label->setGeometry(DesignGrid::scaledRect(designRect));
    label->setStyleSheet(QLatin1String(styleSheet));
    return label;
}

// Starts hidden, because a badge is only meaningful beside a featured button that has a server;
// fillFeaturedButton shows both together.
QLabel *makeBadge(QWidget *parent, const char *objectName, const QRect &designRect, const char *picture)
{
    QLabel *badge = makeLabel(parent, objectName, designRect, badgeStyle);
    badge->setPixmap(QPixmap(QLatin1String(picture)));
    badge->setScaledContents(true);
    badge->hide();
    return badge;
}

// Picture buttons have no text, so this gives them a tooltip for the mouse and a name for screen
// readers.
void setLabel(QWidget *widget, const QString &label)
{
    widget->setToolTip(label);
    widget->setAccessibleName(label);
}

} // namespace

ServerSelectPage::ServerSelectPage(LauncherApiClient *apiClient, QWidget *parent)
    : QWidget(parent)
    , apiClient(apiClient)
{
    // Has to run before the connections, since it creates the widgets they refer to.
    setupUi();
    connect(logoutButton, &QPushButton::clicked, this, &ServerSelectPage::onBackButtonClicked);
    connect(searchEdit, &QLineEdit::textChanged, this, &ServerSelectPage::onSearchChanged);
    connect(prevPageButton, &QPushButton::clicked, this, &ServerSelectPage::onPrevPageClicked);
    connect(nextPageButton, &QPushButton::clicked, this, &ServerSelectPage::onNextPageClicked);
    connect(recentPlayButton, &QPushButton::clicked, this, &ServerSelectPage::onRecentSelectClicked);
    // qAsConst keeps the range loop from detaching the shared Qt container, which would copy it.
    for (QPushButton *button : qAsConst(pageButtons))
        connect(button, &QPushButton::clicked, this, &ServerSelectPage::onPageButtonClicked);
    for (QPushButton *button : qAsConst(serverButtons))
        connect(button, &QPushButton::clicked, this, &ServerSelectPage::onServerButtonClicked);
    // The featured buttons share the grid's slot; that works because both kinds carry the same two
    // properties.
    connect(newServerButton, &QPushButton::clicked, this, &ServerSelectPage::onServerButtonClicked);
    connect(hotServerButton, &QPushButton::clicked, this, &ServerSelectPage::onServerButtonClicked);
}

// Creates each widget once; later updates only change text, properties, visibility and enabled
// state. Server buttons, page buttons and badges start hidden until a list or a busy change fills
// them in.
void ServerSelectPage::setupUi()
{
    setAutoFillBackground(false);
    // A plain QWidget subclass paints no style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("ServerSelectPage { background: transparent; }"));
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);

    panelFrame = new ServerSelectPanelFrame3(this);
    panelFrame->setFixedSize(DesignGrid::panelSize);

    addWindowButtons(panelFrame);

    titleLabel = makeLabel(panelFrame, "titleLabel", QRect(283, 145, 550, 46), titleStyle,
                           QStringLiteral("CHỌN MÁY CHỦ ĐỂ<br/>PHIÊU LƯU CÙNG PLIMO"));
    titleLabel->setWordWrap(true);
    titleLabel->setAlignment(Qt::AlignCenter);

    recentCaptionLabel = makeLabel(panelFrame, "recentCaptionLabel", QRect(312, 202, 126, 31),
                                   recentCaptionStyle, QStringLiteral("Máy chủ đã chơi"));
    recentCaptionLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    recentCombo = new QComboBox(panelFrame);
    recentCombo->setObjectName(QStringLiteral("recentCombo"));
    recentCombo->setGeometry(DesignGrid::scaledRect(444, 202, 258, 31));
    recentCombo->setStyleSheet(QLatin1String(comboStyle));
    recentCombo->setCursor(Qt::PointingHandCursor);

    recentPlayButton =
        makeButton(panelFrame, "recentPlayButton", QRect(710, 202, 96, 31), QLatin1String(recentPlayStyle));
    setLabel(recentPlayButton, QStringLiteral("Chơi ngay"));

    // The guest name is a placeholder that setUsername replaces, using the same markup.
    userIdLabel = makeLabel(panelFrame, "userIdLabel", QRect(724, 137, 120, 36), userIdStyle,
                            QStringLiteral("ID:<br/><span style='font-weight: bold;'>guest</span>"));
    userIdLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    logoutButton = makeButton(panelFrame, "logoutButton", QRect(724, 175, 112, 18),
                              QLatin1String(logoutStyle), QStringLiteral("Thoát Tài Khoản"), false);

    // This is the same colour as the placeholder rule in searchStyle, so the two should change
    // together.
    searchEdit = new PlaceholderLineEdit(QColor(0xef, 0xa7, 0x66), panelFrame);
    searchEdit->setObjectName(QStringLiteral("searchEdit"));
    searchEdit->setPlaceholderText(QStringLiteral("Tìm máy chủ"));
    searchEdit->setGeometry(DesignGrid::scaledRect(290, 248, 178, 31));
    searchEdit->setStyleSheet(QLatin1String(searchStyle));

    QLabel *searchIcon = makeLabel(panelFrame, "searchIcon", QRect(441, 252, 22, 22), transparentStyle);
    searchIcon->setPixmap(QPixmap(QStringLiteral(":/assets/ui/vexa/icon-timkiem.jpg")));
    searchIcon->setScaledContents(true);
    // The icon lies over the right end of the search field, from x 441 to 463 inside 290 to 468.
    // Ignoring the mouse lets clicks there reach the field, and the right padding in searchStyle
    // keeps typed text from running under it.
    searchIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
    searchIcon->raise();

    newServerButton = makeButton(panelFrame, "newServerButton", QRect(290, 289, 178, 65),
                                 QLatin1String(featuredStyle), QStringLiteral("GÀ MỚI"));
    // The initial caption never shows with a server, because fillFeaturedButton overwrites it
    // before showing the button.
    newServerButton->hide();
    newServerIcon = makeBadge(panelFrame, "newServerIcon", QRect(292, 289, 44, 38),
                              ":/assets/ui/vexa/icon-server-new.png");
    hotServerButton = makeButton(panelFrame, "hotServerButton", QRect(290, 358, 178, 65),
                                 QLatin1String(featuredStyle), QStringLiteral("GÀ HOT"));
    hotServerButton->hide();
    hotServerIcon = makeBadge(panelFrame, "hotServerIcon", QRect(292, 358, 44, 38),
                              ":/assets/ui/vexa/icon-server-hot.png");

    prevPageButton = makeButton(
        panelFrame, "prevPageButton", QRect(492, 252, 22, 21),
        QString::fromLatin1(arrowTemplate).arg(QLatin1String(":/assets/ui/vexa/jcarousel-prev.png")));
    setLabel(prevPageButton, QStringLiteral("Trang trước"));

    // Button n starts at 506 + 54 * (n - 1), so page 1 is at 506 and page 5 at 722. The order of
    // appending matters: onPageButtonClicked takes the position in pageButtons as the zero-based
    // page.
    for (int n = 1; n <= pageCount; ++n) {
        QPushButton *button = makeButton(panelFrame, "pageButton", QRect(506 + 54 * (n - 1), 251, 54, 23),
                                         QLatin1String(pageStyle), QStringLiteral("Trang %1").arg(n), false);
        // Replaces the name shared by all buttons of the loop with one that is unique.
        button->setObjectName(QStringLiteral("pageButton%1").arg(n));
        button->hide();
        pageButtons.append(button);
    }

    nextPageButton = makeButton(
        panelFrame, "nextPageButton", nextPageRect,
        QString::fromLatin1(arrowTemplate).arg(QLatin1String(":/assets/ui/vexa/jcarousel-next.png")));
    setLabel(nextPageButton, QStringLiteral("Trang sau"));

    for (int i = 0; i < serversPerPage; ++i) {
        // Fills the grid row by row: i = 5 gives column 1 and row 2, so the button sits at x 658
        // and y 361 in design units.
        const int column = i % 2;
        const int row = i / 2;
        QPushButton *button =
            makeButton(panelFrame, "serverButton", QRect(490 + 168 * column, 281 + 40 * row, 160, 35),
                       QLatin1String(serverStyle));
        button->setObjectName(QStringLiteral("serverButton%1").arg(i));
        button->hide();
        serverButtons.append(button);

        // As a child of the button the label moves and disappears with it. Appending both in the
        // same pass keeps serverButtons and serverIdLabels aligned by index, which renderPage
        // relies on.
        auto *idLabel = new QLabel(button);
        idLabel->setObjectName(QStringLiteral("serverIdLabel%1").arg(i));
        idLabel->setAlignment(Qt::AlignCenter);
        idLabel->setStyleSheet(QLatin1String(serverIdStyle));
        idLabel->hide();
        serverIdLabels.append(idLabel);
    }

    statusLabel = makeLabel(panelFrame, "statusLabel", QRect(290, 444, 536, 20), errorStyle);
    statusLabel->setAlignment(Qt::AlignCenter);
    // The portal's answers are shown as written, never as markup.
    statusLabel->setTextFormat(Qt::PlainText);
    statusLabel->raise();

    auto *termsRow = new QWidget(panelFrame);
    termsRow->setObjectName(QStringLiteral("termsRow"));
    termsRow->setGeometry(DesignGrid::scaledRect(290, 465, 536, 20));
    termsRow->setStyleSheet(QLatin1String(transparentStyle));
    auto *termsLayout = new QHBoxLayout(termsRow);
    termsLayout->setContentsMargins(0, 0, 0, 0);
    // The gap follows the design scale but never drops below 4 pixels.
    termsLayout->setSpacing(std::max(4, DesignGrid::scaledSize(5, 5).width()));
    // This stretch and the equal one at the end centre the arrow and the check box in the row.
    termsLayout->addStretch(1);
    auto *arrow = new QLabel(termsRow);
    arrow->setObjectName(QStringLiteral("termsArrow"));
    arrow->setFixedSize(DesignGrid::scaledSize(10, 18));
    arrow->setPixmap(QPixmap(QStringLiteral(":/assets/ui/vexa/check-arrow.gif")));
    arrow->setScaledContents(true);
    arrow->setStyleSheet(QLatin1String(transparentStyle));
    termsLayout->addWidget(arrow, 0, Qt::AlignVCenter);
    // The doubled '&' is drawn as one character.
    termsCheckBox = new QCheckBox(
        QStringLiteral("Tôi đã đọc và đồng ý với các Điều Khoản && Chính Sách Bảo Mật của Plimo PC"),
        termsRow);
    termsCheckBox->setObjectName(QStringLiteral("termsCheckBox"));
    termsCheckBox->setChecked(true);
    termsCheckBox->setCursor(Qt::PointingHandCursor);
    termsCheckBox->setStyleSheet(QLatin1String(termsStyle));
    termsLayout->addWidget(termsCheckBox, 0, Qt::AlignVCenter);
    termsLayout->addStretch(1);

    layout->addWidget(panelFrame);
}

// Sets colour and text together. Code that calls statusLabel->setText directly keeps the style
// that was last set, here or in setupUi.
void ServerSelectPage::setStatus(const char *style, const QString &text)
{
    statusLabel->setStyleSheet(QLatin1String(style));
    statusLabel->setText(text);
}

// Replaces the list, returns to the first page and checks that the recent server still exists. It
// may be called while the page is busy: buttons filled here then stay disabled.
void ServerSelectPage::setServers(const QJsonArray &servers)
{
    allServers = servers;
    filteredServers = servers;
    currentPage = 0;

    // The placeholder item carries 0 and an empty box converts to 0, so neither is checked against
    // the list.
    const int recentId = recentCombo->currentData(Qt::UserRole).toInt();
    if (recentId > 0) {
        // Only the id is compared, so a server that was merely renamed still counts as listed.
        const bool listed = std::any_of(servers.begin(), servers.end(), [recentId](const QJsonValue &server) {
            return serverId(server) == recentId;
        });
        if (!listed) {
            // The remembered server left the list: the first listed one takes its place.
            if (servers.isEmpty()) {
                // With no server to take over, the box falls back to the placeholder and the
                // stored entry is left alone.
                fillRecentBox(0, QString());
            } else {
                const QJsonValue first = servers.first();
                recentCombo->clear();
                recentCombo->addItem(QIcon(), serverName(first), serverId(first));
                recentCombo->setEnabled(!busy);
                recentPlayButton->setEnabled(!busy);
                // Saved as well as shown, so that the next loadRecentServer does not bring the
                // vanished server back.
                saveRecentServer(serverId(first), serverName(first));
            }
        }
    }

    // List order decides the featured places: the first entry goes to newServerButton and the
    // second to hotServerButton. With a single server the second button and its badge are hidden.
    fillFeaturedButton(newServerButton, newServerIcon, servers, 0);
    fillFeaturedButton(hotServerButton, hotServerIcon, servers, 1);
    // The list is refreshed right after a game ends: the reason it ended stays readable.
    const QString shown = statusLabel->text();
    updatePager();
    renderPage();
    // renderPage has just blanked the line, so the earlier text is put back. An old no-match
    // message is left out because there are servers again, and with an empty list the new no-match
    // message stays.
    if (!filteredServers.isEmpty() && shown != noMatchText)
        statusLabel->setText(shown);
}

// Can be called repeatedly with lists of different length, since it either hides or fully refills
// the button and badge.
void ServerSelectPage::fillFeaturedButton(QPushButton *button, QLabel *icon, const QJsonArray &servers,
                                          int index)
{
    if (index >= servers.size()) {
        button->hide();
        icon->hide();
        return;
    }
    const QJsonValue server = servers.at(index);
    button->setText(buttonText(serverName(server).toUpper()));
    carryServer(button, server);
    button->setEnabled(!busy);
    button->show();
    icon->show();
    // The badge overlaps the button's upper left corner and would be covered if it were lower in
    // the stack.
    icon->raise();
}

// Maps a page to list indexes and reuses the eight buttons. With 20 filtered servers and
// currentPage 2, first is 16: buttons 0 to 3 show indexes 16 to 19 and buttons 4 to 7 are hidden.
void ServerSelectPage::renderPage()
{
    const int first = currentPage * serversPerPage;
    for (int i = 0; i < serversPerPage; ++i) {
        QPushButton *button = serverButtons.at(i);
        QLabel *idLabel = serverIdLabels.at(i);
        if (first + i >= filteredServers.size()) {
            button->hide();
            idLabel->hide();
            continue;
        }
        const QJsonValue server = filteredServers.at(first + i);
        button->setText(buttonText(serverName(server)));
        carryServer(button, server);
        button->setEnabled(!busy);
        button->show();
        idLabel->setText(QString::number(serverId(server)));
        // In design units the number covers x 8 to 38, the space that the 38 pixel left padding in
        // serverStyle keeps free of the name. The full button height centres it vertically.
        idLabel->setGeometry(DesignGrid::scaledSize(8, 8).width(), 0, DesignGrid::scaledSize(30, 30).width(),
                             button->height());
        idLabel->show();
    }
    // Runs on every redraw and erases whatever message was there, so callers set their own text
    // afterwards.
    statusLabel->setText(filteredServers.isEmpty() ? noMatchText : QString());
}

// Shows all five page buttons whatever the list length. The previous arrow is disabled on page 0,
// the next arrow on page 4, and everything while busy.
void ServerSelectPage::updatePager()
{
    prevPageButton->setEnabled(!busy && currentPage > 0);
    nextPageButton->setEnabled(!busy && currentPage < lastPage);
    for (int p = 0; p < pageButtons.size(); ++p) {
        QPushButton *button = pageButtons.at(p);
        button->show();
        button->setEnabled(!busy);
        button->setStyleSheet(QLatin1String(p == currentPage ? currentPageStyle : pageStyle));
    }
    nextPageButton->setGeometry(DesignGrid::scaledRect(nextPageRect));
}

void ServerSelectPage::onPrevPageClicked()
{
    // The lower bound is checked here too, because a negative page would make renderPage read
    // negative list indexes.
    if (busy || currentPage <= 0)
        return;
    --currentPage;
    updatePager();
    renderPage();
}

void ServerSelectPage::onNextPageClicked()
{
    // Stops at the fixed last page, index 4, not at the last page that has servers.
    if (busy || currentPage >= lastPage)
        return;
    ++currentPage;
    updatePager();
    renderPage();
}

void ServerSelectPage::onPageButtonClicked()
{
    if (busy)
        return;
    // Without a button as sender the cast gives null, indexOf returns -1 and the click is ignored.
    const int p = pageButtons.indexOf(qobject_cast<QPushButton *>(sender()));
    if (p < 0)
        return;
    // With five buttons p is already between 0 and 4; the clamp holds the page range even if the
    // button list changes.
    currentPage = std::clamp(p, 0, lastPage);
    updatePager();
    renderPage();
}

// Matches the typed text anywhere in the name, ignoring case. While the page is busy the change is
// ignored and the old filter stays.
void ServerSelectPage::onSearchChanged(const QString &text)
{
    if (busy)
        return;
    if (text.isEmpty()) {
        filteredServers = allServers;
    } else {
        // Each change filters allServers afresh and not the previous result, so deleting a
        // character brings servers back.
        filteredServers = QJsonArray();
        for (const QJsonValue &server : qAsConst(allServers)) {
            if (serverName(server).contains(text, Qt::CaseInsensitive))
                filteredServers.append(server);
        }
    }
    // The old page may lie beyond the shorter result: with currentPage 3 and 5 matches, renderPage
    // would start at index 24 and show nothing.
    currentPage = 0;
    updatePager();
    renderPage();
}

void ServerSelectPage::setUsername(const QString &name)
{
    // Set before loadRecentServer, which uses it as the key into the store.
    username = name;
    // The account name is the player's own text, shown as text inside the label's markup.
    userIdLabel->setText(
        QStringLiteral("ID:<br/><span style='font-weight: bold;'>%1</span>").arg(name.toHtmlEscaped()));
    loadRecentServer();
}

// Prepares the page for another visit, but keeps the server list and the recent box content.
void ServerSelectPage::reset()
{
    // Must come before the search field is cleared, because onSearchChanged returns early while
    // busy and the filter would remain.
    setBusy(false);
    searchEdit->clear();
    // Comes after the clearing, whose redraw can write the no-match text. If the field was already
    // empty no change signal fires, and the current page is kept.
    statusLabel->setText(QString());
    termsCheckBox->setChecked(true);
}

// Locks or unlocks all choices at once. Unlocking redraws the page and wipes the status line, so a
// caller that wants to report a failure calls showError after setBusy(false).
void ServerSelectPage::setBusy(bool b)
{
    // Leaving early on an unchanged state also saves the current message from that redraw.
    if (b == busy)
        return;
    busy = b;
    searchEdit->setEnabled(!b);
    termsCheckBox->setEnabled(!b);
    logoutButton->setEnabled(!b);
    // The recent box must not become usable on unlock while it only holds the placeholder, whose
    // data is 0.
    const bool recentUsable = !b && recentCombo->currentData(Qt::UserRole).toInt() > 0;
    recentCombo->setEnabled(recentUsable);
    recentPlayButton->setEnabled(recentUsable);
    newServerButton->setEnabled(!b);
    hotServerButton->setEnabled(!b);
    for (QPushButton *button : qAsConst(serverButtons))
        button->setEnabled(!b);
    updatePager();
    renderPage();
    // Set last, because renderPage above would erase it.
    if (b)
        setStatus(busyStyle, QStringLiteral("Đang vào game..."));
}

void ServerSelectPage::showError(const QString &message)
{
    // An empty message, or one that mentions maintenance in any letter case, is replaced by the
    // fixed maintenance text; other messages appear unchanged.
    const bool maintenance =
        message.isEmpty() || message.contains(QStringLiteral("bảo trì"), Qt::CaseInsensitive);
    setStatus(errorStyle, maintenance ? maintenanceText : message);
    statusLabel->raise();
}

// More than a check: returning true has already locked the page, so the caller must go on to emit
// serverSelected. A second click then gets false until the page is unlocked.
bool ServerSelectPage::acceptTermsOrWarn()
{
    if (busy)
        return false;
    if (termsCheckBox->isChecked()) {
        setBusy(true);
        return true;
    }
    statusLabel->setText(QStringLiteral("Vui lòng đồng ý điều khoản trước khi vào game !"));
    return false;
}

// Handles grid and featured buttons alike and identifies the server through sender(). The terms
// check comes before saving, so a refused click leaves the recent server as it was.
void ServerSelectPage::onServerButtonClicked()
{
    auto *button = qobject_cast<QPushButton *>(sender());
    if (!button || !acceptTermsOrWarn())
        return;
    // Locking has redrawn the grid, but from the same list and page, so the button still carries
    // the server that was clicked.
    const int id = button->property("serverId").toInt();
    const QString name = button->property("serverName").toString();
    saveRecentServer(id, name);
    // The box shows what the store now holds, as it would at the next sign-in.
    loadRecentServer();
    emit serverSelected(id, name);
}

// Relies on sender() in the slot it calls, so it has an effect only when a button's signal invoked
// it.
void ServerSelectPage::onPlayButtonClicked()
{
    onServerButtonClicked();
}

void ServerSelectPage::onRecentSelectClicked()
{
    if (busy)
        return;
    // The current index is -1 in an empty box, and the placeholder carries 0; both lead to the
    // hint without locking the page.
    if (recentCombo->currentIndex() < 0 || recentCombo->currentData(Qt::UserRole).toInt() <= 0) {
        statusLabel->setText(QStringLiteral("Vui lòng chọn máy chủ đã chơi !"));
        return;
    }
    // Nothing is saved here, because the item in the box was either loaded from the store or saved
    // by setServers.
    if (acceptTermsOrWarn())
        emit serverSelected(recentCombo->currentData(Qt::UserRole).toInt(), recentCombo->currentText());
}

void ServerSelectPage::onBackButtonClicked()
{
    if (!busy)
        emit backRequested();
}

// An unusable entry leads to the placeholder, so the box never keeps the server of a previously
// set user.
void ServerSelectPage::loadRecentServer()
{
    const RecentServersStore::Entry entry = recentStore.load(username);
    if (entry.isUsable())
        fillRecentBox(entry.id, entry.name);
    else
        fillRecentBox(0, QString());
}

// The box holds one item: a real server, or the placeholder that disables the box.
void ServerSelectPage::fillRecentBox(int serverId, const QString &serverName)
{
    recentCombo->clear();
    // Both parts are required: id 12 with an empty name still gives the placeholder. Its data of 0
    // is what setServers, setBusy and onRecentSelectClicked recognise as no server.
    const bool real = serverId > 0 && !serverName.isEmpty();
    if (real)
        recentCombo->addItem(QIcon(), serverName, serverId);
    else
        recentCombo->addItem(noRecentServerText, 0);
    // busy counts here because onServerButtonClicked refills the box after the page has been
    // locked.
    recentCombo->setEnabled(real && !busy);
    recentPlayButton->setEnabled(real && !busy);
}

void ServerSelectPage::saveRecentServer(int serverId, const QString &serverName)
{
    recentStore.save(username, serverId, serverName);
}

// Reports progress and outcome on the status line and is refused while a game is being entered.
void ServerSelectPage::onClearCacheButtonClicked()
{
    if (busy)
        return;
    setStatus(cacheProgressStyle, QStringLiteral("Đang xóa cache..."));

    ClearCacheUseCase useCase(this);
    QString error;
    // The sign of the result selects the message: negative means failure and adds the error text,
    // 0 means there was nothing to delete, and a positive value means success.
    const int result = useCase.run(QCoreApplication::applicationDirPath(), &error);
    if (result < 0)
        setStatus(cacheFailureStyle, QStringLiteral("Không thể xóa cache: ") + error);
    else if (result == 0)
        setStatus(cacheFailureStyle, QStringLiteral("Không có cache cũ để xóa !"));
    else
        setStatus(cacheSuccessStyle, QStringLiteral("Xóa cache thành công !"));
}
