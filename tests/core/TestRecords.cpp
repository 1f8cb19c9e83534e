/*
 * Checks two small value types with no network or window: the defaults a GameLaunchInfo starts
 * with, that assigning one to another leaves nothing of the old value behind, and when a
 * UserSession counts as signed in. Each slot builds its own objects, so the slots share no state
 * and none depends on another having run.
 */
#include "GameLaunchInfo.h"
#include "UserSession.h"

#include <QtTest>

class TestRecords : public QObject
{
    Q_OBJECT

private slots:
    void launchInfoDefaults()
    {
        const GameLaunchInfo info;
        QVERIFY(info.pageUrl().isEmpty());
        QVERIFY(info.swfUrl().isEmpty());
        QVERIFY(info.baseUrl().isEmpty());
        QCOMPARE(info.serverId(), 0);
        QVERIFY(info.cookies().isEmpty());
        QCOMPARE(info.width(), 1260);
        QCOMPARE(info.height(), 760);
    }

    void launchInfoAssignmentReplacesEveryField()
    {
        GameLaunchInfo longer;
        longer.setPageUrl(QStringLiteral("http://p/PlayGame.aspx"));
        longer.setSwfUrl(QStringLiteral("http://p/flash/Loading.swf"));
        longer.setServerId(7);
        longer.setCookies({QNetworkCookie("a", "1"), QNetworkCookie("b", "2")});
        longer.setBaseUrl(QStringLiteral("http://p/"));
        longer.setWidth(10);
        longer.setHeight(20);

        GameLaunchInfo shorter;
        shorter.setCookies({QNetworkCookie("c", "3")});
        // The target holds two cookies and a value in each field, the source one cookie and
        // defaults elsewhere. An assignment that merged lists or skipped unset fields would leave
        // cookie "a", server 7 or width 10 behind.
        longer = shorter;
        QVERIFY(longer.pageUrl().isEmpty());
        QVERIFY(longer.swfUrl().isEmpty());
        QVERIFY(longer.baseUrl().isEmpty());
        QCOMPARE(longer.serverId(), 0);
        QCOMPARE(longer.cookies().size(), 1);
        QCOMPARE(longer.cookies().first().name(), QByteArray("c"));
        QCOMPARE(longer.width(), 1260);
        QCOMPARE(longer.height(), 760);

        longer = GameLaunchInfo();
        QVERIFY(longer.cookies().isEmpty());
    }

    void sessionPresence()
    {
        QVERIFY(!UserSession().isSignedIn());
        // A token alone is not a session: with an empty username the record must still count as
        // signed out.
        QVERIFY(!UserSession(QString(), QStringLiteral("web-session")).isSignedIn());

        UserSession session(QStringLiteral("alice"), QStringLiteral("web-session"));
        QVERIFY(session.isSignedIn());
        QCOMPARE(session.username(), QStringLiteral("alice"));
        QCOMPARE(session.sessionToken(), QStringLiteral("web-session"));
        session.clear();
        QVERIFY(session.username().isEmpty());
        QVERIFY(session.sessionToken().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestRecords)
#include "TestRecords.moc"
