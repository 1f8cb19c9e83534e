/*
 * Builds the sign-in page and the server page without an API client and checks two things on them:
 * the exact colours in which text fields paint hint and typed text, and the words behind picture
 * buttons. Qt Test runs init() and cleanup() around a data row, so rows share no state. A _data
 * function names a screen and a child object, and the test looks that child up with findChild(),
 * so renaming an object in a page breaks its rows here.
 */
#include "LoginPage.h"
#include "ServerSelectPage.h"
#include "TestEnvironment.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QtTest>

#include <memory>

// What both screens owe a player beyond their layout: placeholders that read as placeholders,
// and words for the buttons that only show a picture.
class TestScreenControls : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void placeholderColour_data();
    void placeholderColour();
    void imageButtonsAreNamed_data();
    void imageButtonsAreNamed();

private:
    // Any name other than "login" yields the server page, so a mistyped row shows up later, when
    // findChild() comes back empty. The casts give both branches of ?: one common type, which the
    // two page pointers lack.
    QWidget *screen(const QString &which) const
    {
        return which == QLatin1String("login") ? static_cast<QWidget *>(loginPage.get())
                                               : static_cast<QWidget *>(serverPage.get());
    }

    std::unique_ptr<TestEnvironment> environment;
    std::unique_ptr<LoginPage> loginPage;
    std::unique_ptr<ServerSelectPage> serverPage;
};

void TestScreenControls::init()
{
    // Comes before the pages and is reset after them in cleanup(), so it is in place for their
    // whole lifetime.
    environment = std::make_unique<TestEnvironment>();
    loginPage = std::make_unique<LoginPage>(nullptr);
    serverPage = std::make_unique<ServerSelectPage>(nullptr);
    loginPage->show();
    serverPage->show();
    QVERIFY(QTest::qWaitForWindowExposed(serverPage.get()));
}

void TestScreenControls::cleanup()
{
    serverPage.reset();
    loginPage.reset();
    environment.reset();
}

void TestScreenControls::placeholderColour_data()
{
    QTest::addColumn<QString>("screenName");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QColor>("placeholder");
    QTest::addColumn<QColor>("text");

    QTest::newRow("account") << "login"
                             << "accountEdit" << QColor(0x77, 0x77, 0x77) << QColor(0x1f, 0x1f, 0x1f);
    QTest::newRow("password") << "login"
                              << "passwordEdit" << QColor(0x77, 0x77, 0x77) << QColor(0x1f, 0x1f, 0x1f);
    QTest::newRow("search") << "servers"
                            << "searchEdit" << QColor(0xef, 0xa7, 0x66) << QColor(0x94, 0x09, 0x1c);
}

// Counts the pixels of the field painted in exactly one colour: the glyphs' solid cores.
static int pixelsOf(const QImage &image, const QColor &colour)
{
    // A QColor made from a pixel value drops the alpha, so red, green and blue alone are compared.
    // Blended edge pixels of a glyph have other values and do not count.
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (QColor(image.pixel(x, y)).rgb() == colour.rgb())
                ++count;
    return count;
}

void TestScreenControls::placeholderColour()
{
    QFETCH(QString, screenName);
    QFETCH(QString, field);
    QFETCH(QColor, placeholder);
    QFETCH(QColor, text);

    auto *edit = screen(screenName)->findChild<QLineEdit *>(field);
    QVERIFY(edit);
    QVERIFY(edit->text().isEmpty());
    QVERIFY(!edit->placeholderText().isEmpty());
    // Without focus the field draws no text cursor, whose pixels could otherwise end up in the
    // counts.
    edit->clearFocus();

    const QImage empty = edit->grab().toImage();
    // The number of solid pixels depends on the font, so the test asks for more than ten rather
    // than an exact count. The opposite check can be exact: no pixel may have the other colour.
    QVERIFY2(pixelsOf(empty, placeholder) > 10, "the placeholder is not painted in its colour");
    QCOMPARE(pixelsOf(empty, text), 0);

    // Restyled (as a screen may be), it keeps the colour; typed text has the text colour.
    edit->setStyleSheet(edit->styleSheet());
    QVERIFY(pixelsOf(edit->grab().toImage(), placeholder) > 10);
    // A field that masks its input would draw mask characters; normal echo makes the letters
    // themselves appear. The broad strokes of "MMMM" leave plenty of unblended pixels.
    edit->setEchoMode(QLineEdit::Normal);
    edit->setText(QStringLiteral("MMMM"));
    const QImage typed = edit->grab().toImage();
    QVERIFY(pixelsOf(typed, text) > 10);
    QCOMPARE(pixelsOf(typed, placeholder), 0);
}

void TestScreenControls::imageButtonsAreNamed_data()
{
    QTest::addColumn<QString>("screenName");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("label");

    // Gives four rows, "login minimise" to "servers close", because both screens carry these two
    // buttons under the same object names. newRow() copies its tag, so the temporary behind
    // qPrintable() may go away.
    for (const char *screenName : {"login", "servers"}) {
        const QString prefix = QLatin1String(screenName) + QLatin1Char(' ');
        QTest::newRow(qPrintable(prefix + "minimise"))
            << screenName << "minimizeButton" << QStringLiteral("Thu nhỏ");
        QTest::newRow(qPrintable(prefix + "close")) << screenName << "closeButton" << QStringLiteral("Đóng");
    }
    QTest::newRow("sign in") << "login"
                             << "loginButton" << QStringLiteral("Đăng nhập");
    QTest::newRow("quick register") << "login"
                                    << "registerButton" << QStringLiteral("Đăng ký nhanh");
    QTest::newRow("previous page") << "servers"
                                   << "prevPageButton" << QStringLiteral("Trang trước");
    QTest::newRow("next page") << "servers"
                               << "nextPageButton" << QStringLiteral("Trang sau");
    QTest::newRow("recent play") << "servers"
                                 << "recentPlayButton" << QStringLiteral("Chơi ngay");
}

void TestScreenControls::imageButtonsAreNamed()
{
    QFETCH(QString, screenName);
    QFETCH(QString, button);
    QFETCH(QString, label);

    auto *widget = screen(screenName)->findChild<QAbstractButton *>(button);
    QVERIFY(widget);
    // An empty text is what makes this a picture button; the tool tip and the accessible name then
    // carry the words, and both must be the same.
    QVERIFY(widget->text().isEmpty());
    QCOMPARE(widget->toolTip(), label);
    QCOMPARE(widget->accessibleName(), label);
}

QTEST_MAIN(TestScreenControls)
#include "TestScreenControls.moc"
