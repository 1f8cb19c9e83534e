#pragma once

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QStringList>

class QTimer;

// Closes the next message box as soon as it is the active modal widget (its nested loop is
// running), and keeps what it showed. It looks on the event loop, so a test never waits by time.
class MessageBoxCloser : public QObject
{
    Q_OBJECT
public:
    explicit MessageBoxCloser(QObject *parent = nullptr);

    // Arms the closer for one message box.
    void closeNext();
    // Closes every message box from now on, keeping each one's title and text in order.
    void closeEvery();
    bool armed() const;

    struct Shown
    {
        QString title;
        QString text;
        QMessageBox::Icon icon;
        Qt::TextFormat format;
    };
    QList<Shown> shown;
    QStringList shownTexts() const;

    int closedCount = 0;
    QString lastTitle;
    QString lastText;
    QMessageBox::Icon lastIcon = QMessageBox::NoIcon;
    int lastButtonCount = 0;

signals:
    void closed();

private:
    void poll();

    QTimer *timer = nullptr;
    bool everyBox = false;
};
