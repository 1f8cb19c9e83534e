// The cookies the projector service hands to the system store each carry an expiry, so that the
// projector's own process sees them. The strings it builds are written to the file named by
// PLIMO_HANDOVER_COOKIES_FILE, where the Win32 driver picks them up, hands them to WinINet and has
// the Win32 stand-in read them back from its own process.
#include "FlashProjectorGameService.h"
#include "GameLaunchInfo.h"
#include "ProjectorStandIn.h"
#include "RecordingCookieStore.h"
#include "RecordingWindowSystem.h"
#include "TestEnvironment.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QNetworkCookie>
#include <QTest>
#include <QWidget>

namespace {

const QString expiresFormat = QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'");

QDateTime parseExpiry(const QString &data)
{
    const QString marker = QStringLiteral("; expires=");
    const int at = data.indexOf(marker);
    if (at < 0)
        return QDateTime();
    QDateTime expiry = QLocale::c().toDateTime(data.mid(at + marker.size()), expiresFormat);
    expiry.setTimeSpec(Qt::UTC);
    return expiry;
}

} // namespace

class TestHandOverCookies : public QObject
{
    Q_OBJECT
private slots:
    void everyCookieCarriesAnExpiry();
};

void TestHandOverCookies::everyCookieCarriesAnExpiry()
{
    TestEnvironment environment;
    ScopedWindowSystemDouble windows;
    ScopedCookieStoreDouble cookies;
    ProjectorStandIn standIn(environment);
    standIn.set("NO_WINDOW", QStringLiteral("1"));
    FlashProjectorGameService::setApplicationDirectory(QString());

    QNetworkCookie session("handover_session", "s1");
    session.setPath(QStringLiteral("/"));
    QNetworkCookie lasting("handover_user", "42");
    // At the root: Wine 8 keeps a persistent cookie of a deeper path from every other process.
    lasting.setPath(QStringLiteral("/"));
    const qint64 ownExpiry = QDateTime::currentDateTimeUtc().addDays(2).toSecsSinceEpoch();
    lasting.setExpirationDate(QDateTime::fromSecsSinceEpoch(ownExpiry, Qt::UTC));
    QNetworkCookie httpOnly("ASP.NET_SessionId", "secret");
    httpOnly.setHttpOnly(true);

    QWidget parent;
    FlashProjectorGameService service(&parent);
    GameLaunchInfo info;
    info.setSwfUrl(ProjectorStandIn::swfUrl());
    info.setPageUrl(QStringLiteral("http://portal.test:8080/game/PlayGame.aspx?id=3"));
    info.setCookies({session, lasting, httpOnly});
    const QDateTime before = QDateTime::currentDateTimeUtc();
    QVERIFY(service.launch(info));
    const QDateTime after = QDateTime::currentDateTimeUtc();
    service.stop();

    QCOMPARE(cookies->calls.size(), 2);
    QCOMPARE(cookies->calls.at(0).first, QStringLiteral("http://portal.test:8080"));
    QCOMPARE(cookies->calls.at(1).first, QStringLiteral("http://portal.test:8080"));

    // A session cookie is given an expiry a few hours ahead of the hand-over.
    const QString sessionData = cookies->calls.at(0).second;
    QVERIFY2(sessionData.startsWith(QStringLiteral("handover_session=s1; path=/; expires=")),
             qPrintable(sessionData));
    const QDateTime sessionExpiry = parseExpiry(sessionData);
    QVERIFY2(sessionExpiry.isValid(), qPrintable(sessionData));
    QVERIFY(sessionExpiry > before.addSecs(3600));
    QVERIFY(sessionExpiry <= after.addSecs(24 * 3600));

    // A cookie with an expiry of its own keeps it.
    QCOMPARE(cookies->calls.at(1).second,
             QStringLiteral("handover_user=42; path=/; expires=") +
                 QLocale::c().toString(lasting.expirationDate().toUTC(), expiresFormat));

    const QString path = qEnvironmentVariable("PLIMO_HANDOVER_COOKIES_FILE");
    if (!path.isEmpty()) {
        QFile file(path);
        QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
        for (const auto &call : qAsConst(cookies->calls))
            file.write((call.first + QLatin1Char('\t') + call.second + QLatin1Char('\n')).toUtf8());
    }
}

QTEST_MAIN(TestHandOverCookies)
#include "TestHandOverCookies.moc"
