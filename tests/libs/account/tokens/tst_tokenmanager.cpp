// SPDX-License-Identifier: MIT
#include "memorytokenstore.h"
#include "testtokens.h"

#include <ZentAccount/tokenmanager.h>

#include <QDateTime>
#include <QJsonObject>
#include <QTest>

#include <limits>

using namespace ZentAccount;
using AccountTest::makeAccessToken;
using AccountTest::makeJwt;
using AccountTest::MemoryTokenStore;

namespace {

// A refresher the test answers by hand.
struct ManualRefresher
{
    // The number of times the manager called the refresher. Tests compare it with the number of
    // refresh() calls to show that callers share one request.
    int calls = 0;
    QString lastRefreshToken;
    TokenManager::SuccessFunction succeed;
    TokenManager::FailureFunction fail;

    // The lambda captures this. The manager must therefore not use it after m_refresher is
    // replaced, which is why init() installs a new one each time.
    TokenManager::Refresher function()
    {
        return [this](const QString &refreshToken, TokenManager::SuccessFunction onSuccess,
                      TokenManager::FailureFunction onFailure) {
            ++calls;
            lastRefreshToken = refreshToken;
            // The callbacks are kept, not run, so the refresh stays pending until the test calls
            // succeed or fail. Between the two, the test can call clear(), store() or refresh()
            // again. A later cycle overwrites both.
            succeed = std::move(onSuccess);
            fail = std::move(onFailure);
        };
    }
};

} // namespace

class TestTokenManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void expiryRule_data();
    void expiryRule();
    void extractExp_data();
    void extractExp();
    void accessTokenHidesExpiredToken();
    void extractUserId_data();
    void extractUserId();

    void storeLoadAndClearRoundTrip();
    void storeWritesAccessThenRefresh();

    void concurrentCallersShareOneRefresh();
    void callbacksRunAfterTokensAreStored();
    void emptyCallbackStillStartsRefresh();
    void noRefreshTokenAnswersFalseAtOnce();
    void failureKeepsTokensAndTellsRejection();
    void callbackMayStartNextCycle();
    void refresherAnsweringAtOnceDoesNotDeadlock();
    void refresherAnsweringTwiceIsHeardOnce();

    void successWithoutAccessTokenIsFailure();
    void successWithoutRefreshTokenKeepsOldOne();
    void lateRefreshAfterClearStoresNothing();
    void lateRefreshAfterNewSignInStoresNothing();

private:
    std::shared_ptr<MemoryTokenStore::Shared> m_items;
    TokenManager *m_manager = nullptr;
    ManualRefresher m_refresher;
};

void TestTokenManager::init()
{
    m_items = std::make_shared<MemoryTokenStore::Shared>();
    m_manager = new TokenManager(std::make_unique<MemoryTokenStore>(m_items));
    // The refresher is reset before it is installed, so counts and callbacks from the previous
    // test function cannot leak in.
    m_refresher = ManualRefresher();
    m_manager->setRefreshCallback(m_refresher.function());
}

void TestTokenManager::cleanup()
{
    // init() makes a new manager and a new shared map for each test function, so the items and the
    // log start empty.
    delete m_manager;
    m_manager = nullptr;
}

// The expiry times are relative to when a row runs, not to when the table is built: on a
// busy machine the rows may run long after. A usable token lies well past the 30 s margin,
// so that a slow second between making and checking it does not expire it.
void TestTokenManager::expiryRule_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<qint64>("expiresIn"); ///< seconds from the row's run, when `token` is empty
    QTest::addColumn<bool>("expired");

    // Rows that bring a finished token ignore expiresIn, and 0 only fills the column.
    const qint64 never = 0;
    // 29 and 40 seconds sit on either side of the margin, so a token whose exp is less than 30
    // seconds ahead counts as expired.
    QTest::newRow("29 s ahead is inside the margin") << QString() << qint64(29) << true;
    QTest::newRow("40 s ahead is usable") << QString() << qint64(40) << false;
    QTest::newRow("an hour ahead") << QString() << qint64(3600) << false;
    QTest::newRow("in the past") << QString() << qint64(-10) << true;
    QTest::newRow("payload without exp") << makeJwt({{"sub", "u"}}) << never << true;
    // Far in the future, so that only their form makes them expired.
    const qint64 later = QDateTime::currentSecsSinceEpoch() + 365 * 24 * 3600;
    // exp must be a JSON integer: as text or with a fraction it makes the token expired, even a
    // year ahead.
    QTest::newRow("exp as text") << makeJwt({{"exp", QString::number(later)}}) << never << true;
    QTest::newRow("exp with a fraction")
        << makeJwt({{"exp", double(later) + 0.5}}) << never << true;
    // Times past 2038-01-19 no longer fit 32 bits; they are as good as any other.
    QTest::newRow("exp at 2^31, in 2038")
        << makeJwt({{"exp", qint64(2147483648LL)}}) << never
        << (QDateTime::currentSecsSinceEpoch() >= 2147483648LL - 30);
    QTest::newRow("exp in 2100") << makeJwt({{"exp", qint64(4102444800LL)}}) << never << false;
    // 1e20 lies outside the qint64 range, so it cannot be taken as an integer time.
    QTest::newRow("exp beyond 64 bits") << makeJwt({{"exp", 1e20}}) << never << true;
    // At the ends of 64 bits the margin is taken without passing them.
    QTest::newRow("exp at the smallest 64-bit integer")
        << makeJwt({{"exp", std::numeric_limits<qint64>::min()}}) << never << true;
    QTest::newRow("exp at the largest 64-bit integer")
        << makeJwt({{"exp", std::numeric_limits<qint64>::max()}}) << never << false;
    QTest::newRow("no dot at all") << QStringLiteral("opaque-token") << never << true;
    // Only the middle segment is read, and here it is not a JSON payload, so the token is treated
    // like any malformed one.
    QTest::newRow("payload not JSON") << QStringLiteral("a.bm90IGpzb24.c") << never << true;
    QTest::newRow("empty") << QStringLiteral("") << never << true;
}

void TestTokenManager::expiryRule()
{
    QFETCH(QString, token);
    QFETCH(qint64, expiresIn);
    QFETCH(bool, expired);
    // A null QString means "build a token from expiresIn now". The "empty" row's
    // QStringLiteral("") is empty but not null, so it is tested as it is.
    if (token.isNull())
        token = makeAccessToken(expiresIn);
    QCOMPARE(TokenManager::isExpired(token), expired);
}

void TestTokenManager::extractExp_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<qint64>("exp");
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QTest::newRow("in the past") << makeJwt({{"exp", qint64(1000)}}) << qint64(1000);
    QTest::newRow("an hour ahead") << makeJwt({{"exp", now + 3600}}) << now + 3600;
    QTest::newRow("2^31") << makeJwt({{"exp", qint64(2147483648LL)}}) << qint64(2147483648LL);
    QTest::newRow("2100-01-01") << makeJwt({{"exp", qint64(4102444800LL)}}) << qint64(4102444800LL);
    // Each rejected form yields 0, the same as a missing claim, rather than a partly parsed value.
    QTest::newRow("missing") << makeJwt({{"sub", "u"}}) << qint64(0);
    QTest::newRow("text") << makeJwt({{"exp", "4102444800"}}) << qint64(0);
    QTest::newRow("boolean") << makeJwt({{"exp", true}}) << qint64(0);
    QTest::newRow("fraction") << makeJwt({{"exp", 4102444800.5}}) << qint64(0);
}

void TestTokenManager::extractExp()
{
    QFETCH(QString, token);
    QFETCH(qint64, exp);
    QCOMPARE(TokenManager::extractExp(token), exp);
}

void TestTokenManager::accessTokenHidesExpiredToken()
{
    const QString soon = makeAccessToken(29);
    m_manager->store(soon, QStringLiteral("r1"));
    // The expiring token is still stored, which hasTokens() shows, but accessToken() returns
    // empty. needsRefresh() is true because a refresh token exists.
    QCOMPARE(m_manager->accessToken(), QString());
    QVERIFY(m_manager->needsRefresh());
    QVERIFY(m_manager->hasTokens());

    const QString fresh = makeAccessToken(40);
    m_manager->store(fresh, QStringLiteral("r1"));
    QCOMPARE(m_manager->accessToken(), fresh);
    QVERIFY(!m_manager->needsRefresh());

    // A token good until 2100 is used as it is, not refreshed before every use.
    const QString lasting = makeJwt({{"sub", "u"}, {"exp", qint64(4102444800LL)}});
    m_manager->store(lasting, QStringLiteral("r1"));
    QCOMPARE(m_manager->accessToken(), lasting);
    QVERIFY(!m_manager->needsRefresh());

    // Without a refresh token there is nothing to refresh with.
    m_manager->store(soon, QString());
    // needsRefresh() also requires a refresh token, so an expiring access token alone gives false.
    QVERIFY(!m_manager->needsRefresh());
}

void TestTokenManager::extractUserId_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("userId");
    QTest::newRow("sub present") << makeAccessToken(60, QStringLiteral("user-7"))
                                 << QStringLiteral("user-7");
    // sub must be a JSON string; a number yields an empty id.
    QTest::newRow("sub a number") << makeJwt({{"sub", 7}}) << QString();
    QTest::newRow("no dot") << QStringLiteral("abc") << QString();
    // Padding is optional and stray characters are skipped.
    QTest::newRow("padded payload")
        << QStringLiteral("h.eyJzdWIiOiJ4In0=.s") << QStringLiteral("x");
}

void TestTokenManager::extractUserId()
{
    QFETCH(QString, token);
    QFETCH(QString, userId);
    QCOMPARE(TokenManager::extractUserId(token), userId);
}

void TestTokenManager::storeLoadAndClearRoundTrip()
{
    const QString access = makeAccessToken(600);
    m_manager->store(access, QStringLiteral("refresh-1"));

    // A second manager on the same shared map acts like a restart: load() reads back what the
    // first one stored.
    TokenManager second(std::make_unique<MemoryTokenStore>(m_items));
    second.load();
    QCOMPARE(second.accessToken(), access);
    QCOMPARE(second.refreshToken(), QStringLiteral("refresh-1"));

    m_manager->clear();
    QCOMPARE(m_manager->refreshToken(), QString());
    TokenManager third(std::make_unique<MemoryTokenStore>(m_items));
    third.load();
    QVERIFY(!third.hasTokens());
    // clear() removes both token keys from the store. Since nothing else was stored, the map ends
    // up empty.
    QVERIFY(m_items->items.isEmpty());
}

void TestTokenManager::storeWritesAccessThenRefresh()
{
    m_manager->store(QStringLiteral("a"), QStringLiteral("r"));
    // The log fixes the order: the access token is written before the refresh token.
    QCOMPARE(m_items->log, QStringList({QStringLiteral("write zentrio_access_token=a"),
                                        QStringLiteral("write zentrio_refresh_token=r")}));
}

void TestTokenManager::concurrentCallersShareOneRefresh()
{
    // The access token expired one second ago, and refresh token r1 is what the refresher should
    // receive.
    m_manager->store(makeAccessToken(-1), QStringLiteral("r1"));
    QList<QPair<int, bool>> answers;
    for (int caller = 1; caller <= 3; ++caller)
        m_manager->refresh([&answers, caller](bool ok) { answers.append({caller, ok}); });

    // Three callers result in one refresher call, because the later refresh() calls join the
    // pending cycle.
    QCOMPARE(m_refresher.calls, 1);
    QCOMPARE(m_refresher.lastRefreshToken, QStringLiteral("r1"));
    QVERIFY(answers.isEmpty());

    m_refresher.succeed(makeAccessToken(600), QStringLiteral("r2"));
    // On success, the callers are answered in the order they called.
    QCOMPARE(answers, (QList<QPair<int, bool>>{{1, true}, {2, true}, {3, true}}));
    QCOMPARE(m_refresher.calls, 1);
}

void TestTokenManager::callbacksRunAfterTokensAreStored()
{
    m_manager->store(makeAccessToken(-1), QStringLiteral("r1"));
    const QString fresh = makeAccessToken(600);
    QString seenAccess;
    QString seenRefresh;
    m_manager->refresh([&](bool) {
        seenAccess = m_manager->accessToken();
        // This reads straight from the shared map, which shows that the new refresh token reached
        // the store before the callbacks ran, not only the manager's memory.
        seenRefresh = m_items->items.value(QStringLiteral("zentrio_refresh_token"));
    });
    m_refresher.succeed(fresh, QStringLiteral("r2"));
    QCOMPARE(seenAccess, fresh);
    QCOMPARE(seenRefresh, QStringLiteral("r2"));
}

void TestTokenManager::emptyCallbackStillStartsRefresh()
{
    m_manager->store(QString(), QStringLiteral("r1"));
    // An empty std::function is accepted; the refresh still runs and stores its result.
    m_manager->refresh({});
    QCOMPARE(m_refresher.calls, 1);
    const QString fresh = makeAccessToken(600);
    m_refresher.succeed(fresh, QStringLiteral("r2"));
    QCOMPARE(m_manager->accessToken(), fresh);
    QCOMPARE(m_manager->refreshToken(), QStringLiteral("r2"));
}

void TestTokenManager::noRefreshTokenAnswersFalseAtOnce()
{
    QList<bool> answers;
    // With no refresh token stored, the answer false comes synchronously, inside refresh(), and
    // the refresher is never called.
    m_manager->refresh([&answers](bool ok) { answers.append(ok); });
    QCOMPARE(answers, QList<bool>{false});
    QCOMPARE(m_refresher.calls, 0);

    // Nor without a refresher installed.
    TokenManager bare(std::make_unique<MemoryTokenStore>());
    bare.store(QString(), QStringLiteral("r1"));
    bool answered = false;
    bare.refresh([&answered](bool ok) { answered = !ok; });
    QVERIFY(answered);
}

void TestTokenManager::failureKeepsTokensAndTellsRejection()
{
    const QString old = makeAccessToken(-1);
    m_manager->store(old, QStringLiteral("r1"));

    TokenManager::RefreshResult result = TokenManager::RefreshResult::Refreshed;
    bool plain = true;
    // Both kinds of callback join the same pending cycle. One fail answers both: refreshWithResult
    // gets the reason and refresh gets false.
    m_manager->refreshWithResult([&result](TokenManager::RefreshResult r) { result = r; });
    m_manager->refresh([&plain](bool ok) { plain = ok; });
    m_refresher.fail(TokenManager::RefreshResult::Rejected);
    QCOMPARE(result, TokenManager::RefreshResult::Rejected);
    QVERIFY(!plain);
    QCOMPARE(m_manager->refreshToken(), QStringLiteral("r1"));
    // A failed refresh, even a Rejected one, leaves the refresh token both in memory and in the
    // store.
    QCOMPARE(m_items->items.value(QStringLiteral("zentrio_refresh_token")), QStringLiteral("r1"));

    for (const auto why :
         {TokenManager::RefreshResult::Failed, TokenManager::RefreshResult::Unreachable}) {
        // Each pass starts a new cycle, whose refresher call replaces m_refresher.fail, so each
        // fail answers only its own cycle.
        m_manager->refreshWithResult([&result](TokenManager::RefreshResult r) { result = r; });
        m_refresher.fail(why);
        QCOMPARE(result, why);
        QCOMPARE(m_manager->refreshToken(), QStringLiteral("r1"));
    }
}

void TestTokenManager::callbackMayStartNextCycle()
{
    m_manager->store(QString(), QStringLiteral("r1"));
    bool secondAnswered = false;
    m_manager->refresh(
        [&](bool) { m_manager->refresh([&secondAnswered](bool ok) { secondAnswered = ok; }); });
    m_refresher.fail(TokenManager::RefreshResult::Failed);
    // Two refresher calls show the nested refresh began a cycle of its own, still pending here.
    QCOMPARE(m_refresher.calls, 2);
    m_refresher.succeed(makeAccessToken(600), QStringLiteral("r2"));
    QVERIFY(secondAnswered);
}

void TestTokenManager::refresherAnsweringAtOnceDoesNotDeadlock()
{
    // This refresher answers before it returns, so success arrives while the manager is still
    // inside refresh(). refresh() must still finish and answer true.
    m_manager->setRefreshCallback([](const QString &, TokenManager::SuccessFunction onSuccess,
                                     TokenManager::FailureFunction) {
        onSuccess(makeAccessToken(600), QStringLiteral("r2"));
    });
    m_manager->store(QString(), QStringLiteral("r1"));
    bool ok = false;
    m_manager->refresh([&ok](bool result) { ok = result; });
    QVERIFY(ok);
    QCOMPARE(m_manager->refreshToken(), QStringLiteral("r2"));
}

void TestTokenManager::refresherAnsweringTwiceIsHeardOnce()
{
    m_manager->store(QString(), QStringLiteral("r1"));
    int answers = 0;
    m_manager->refresh([&answers](bool) { ++answers; });
    // This copy of the first cycle's failure callback stays callable after that cycle ends.
    const auto fail = m_refresher.fail;
    m_refresher.succeed(makeAccessToken(600), QStringLiteral("r2"));

    // A new cycle is under way when the first refresher answers again.
    m_manager->store(QString(), QStringLiteral("r3"));
    m_manager->refresh([&answers](bool) { ++answers; });
    // The stale fail belongs to the finished first cycle. It does not answer the second cycle's
    // caller, so the count stays at 1 until the real answer.
    fail(TokenManager::RefreshResult::Rejected);
    QCOMPARE(answers, 1);
    m_refresher.succeed(makeAccessToken(600), QStringLiteral("r4"));
    QCOMPARE(answers, 2);
}

void TestTokenManager::successWithoutAccessTokenIsFailure()
{
    const QString old = makeAccessToken(-1);
    m_manager->store(old, QStringLiteral("r1"));
    // The log is cleared after the initial store, so any write made during the failed refresh
    // would show up.
    m_items->log.clear();

    TokenManager::RefreshResult result = TokenManager::RefreshResult::Refreshed;
    m_manager->refreshWithResult([&result](TokenManager::RefreshResult r) { result = r; });
    // A success without an access token is reported as Failed, and the old tokens are left as they
    // were.
    m_refresher.succeed(QString(), QString());

    QCOMPARE(result, TokenManager::RefreshResult::Failed);
    QCOMPARE(m_manager->refreshToken(), QStringLiteral("r1"));
    QVERIFY2(m_items->log.isEmpty(), "nothing may be written over the stored tokens");
}

void TestTokenManager::successWithoutRefreshTokenKeepsOldOne()
{
    m_manager->store(makeAccessToken(-1), QStringLiteral("r1"));
    const QString fresh = makeAccessToken(600);
    m_manager->refresh({});
    // An empty refresh token in a success keeps the old one, both in memory and in the store,
    // while the new access token is taken.
    m_refresher.succeed(fresh, QString());
    QCOMPARE(m_manager->accessToken(), fresh);
    QCOMPARE(m_manager->refreshToken(), QStringLiteral("r1"));
    QCOMPARE(m_items->items.value(QStringLiteral("zentrio_refresh_token")), QStringLiteral("r1"));
}

void TestTokenManager::lateRefreshAfterClearStoresNothing()
{
    m_manager->store(makeAccessToken(-1), QStringLiteral("r1"));
    bool ok = true;
    m_manager->refresh([&ok](bool result) { ok = result; });
    // clear() while the refresh is still pending, so its success arrives late.
    m_manager->clear();

    m_refresher.succeed(makeAccessToken(600), QStringLiteral("r2"));
    // The late success is answered false to the waiting caller, and r2 is never written to the
    // store.
    QVERIFY(!ok);
    QVERIFY(!m_manager->hasTokens());
    QVERIFY(m_items->items.isEmpty());
}

void TestTokenManager::lateRefreshAfterNewSignInStoresNothing()
{
    m_manager->store(makeAccessToken(-1), QStringLiteral("r1"));
    bool ok = false;
    m_manager->refresh([&ok](bool result) { ok = result; });
    const QString signedIn = makeAccessToken(600, QStringLiteral("other-user"));
    // A new sign-in while the old refresh is pending; the old cycle's result must not overwrite
    // these tokens.
    m_manager->store(signedIn, QStringLiteral("other-refresh"));

    m_refresher.succeed(makeAccessToken(600), QStringLiteral("r2"));
    QVERIFY2(ok, "the waiting callers may go on with the new sign-in's token");
    // r2 and its access token are discarded, and the new sign-in's tokens remain.
    QCOMPARE(m_manager->accessToken(), signedIn);
    QCOMPARE(m_manager->refreshToken(), QStringLiteral("other-refresh"));
}

// QTEST_GUILESS_MAIN runs the test on a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestTokenManager)
#include "tst_tokenmanager.moc"
