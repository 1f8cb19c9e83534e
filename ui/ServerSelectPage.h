/*
 * Declares a widget that takes a JSON server list in and reports the user's choice out through
 * signals. It keeps two arrays, the full list and a filtered one, plus the current page number as
 * state between calls. Some input comes from its painted panel, which holds a pointer back to the
 * page and calls one of its private slots directly.
 */
#pragma once

#include "RecentServersStore.h"

#include <QJsonArray>
#include <QList>
#include <QString>
#include <QWidget>

// These are used only through pointers here, so forward declarations suffice. RecentServersStore
// is a by-value member and needs its full header.
class LauncherApiClient;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class ServerSelectPanelFrame3;

// The server screen: featured servers, a paged grid with search, the last played server and the
// terms box over the painted server panel. It never talks to the portal; whoever owns it feeds
// it the list and answers its signals.
class ServerSelectPage : public QWidget
{
    Q_OBJECT
public:
    explicit ServerSelectPage(LauncherApiClient *apiClient, QWidget *parent = nullptr);

    void setServers(const QJsonArray &servers);
    void setUsername(const QString &name);
    void reset();
    void setBusy(bool busy);
    void showError(const QString &message);

signals:
    void serverSelected(int serverId, const QString &serverName);
    void backRequested();

private slots:
    void onPlayButtonClicked();
    void onBackButtonClicked();
    void onSearchChanged(const QString &text);
    void onPageButtonClicked();
    void onPrevPageClicked();
    void onNextPageClicked();
    void onServerButtonClicked();
    void onRecentSelectClicked();
    void onClearCacheButtonClicked();

private:
    // fourthTabReleased() in the panel calls the private slot onClearCacheButtonClicked()
    // directly, so renaming or removing that slot breaks the panel's code as well.
    friend class ServerSelectPanelFrame3;
    friend class TestServerSelectPage;

    void setupUi();
    void renderPage();
    void updatePager();
    bool acceptTermsOrWarn();
    void loadRecentServer();
    void saveRecentServer(int serverId, const QString &serverName);
    void fillRecentBox(int serverId, const QString &serverName);
    void fillFeaturedButton(QPushButton *button, QLabel *icon, const QJsonArray &servers, int index);
    void setStatus(const char *style, const QString &text);

    LauncherApiClient *apiClient = nullptr;
    ServerSelectPanelFrame3 *panelFrame = nullptr;
    QLabel *titleLabel = nullptr;
    QLineEdit *searchEdit = nullptr;
    QPushButton *newServerButton = nullptr;
    QPushButton *hotServerButton = nullptr;
    QLabel *newServerIcon = nullptr;
    QLabel *hotServerIcon = nullptr;
    QCheckBox *termsCheckBox = nullptr;
    QLabel *userIdLabel = nullptr;
    QPushButton *logoutButton = nullptr;
    QLabel *recentCaptionLabel = nullptr;
    QComboBox *recentCombo = nullptr;
    QPushButton *recentPlayButton = nullptr;
    QPushButton *prevPageButton = nullptr;
    QPushButton *nextPageButton = nullptr;
    // Unlike the null-initialised pointers above, these lists start out empty, so check an index
    // against the list's size before using it.
    QList<QPushButton *> pageButtons;
    QList<QPushButton *> serverButtons;
    QList<QLabel *> serverIdLabels;
    QLabel *statusLabel = nullptr;
    QJsonArray allServers;
    QJsonArray filteredServers;
    int currentPage = 0;
    QString username;
    bool busy = false;
    // Held by value, so it is created and destroyed together with the page.
    RecentServersStore recentStore;
};
