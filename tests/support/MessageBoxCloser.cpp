/*
 * Polls for an active modal message box from a repeating timer, which also fires inside the box's
 * own nested event loop. Each box found is recorded, accepted and then announced through closed().
 */
#include "MessageBoxCloser.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>

MessageBoxCloser::MessageBoxCloser(QObject *parent)
    : QObject(parent)
    , timer(new QTimer(this))
{
    // A few milliseconds between looks keeps the loop from spinning while a reply is awaited.
    timer->setInterval(5);
    connect(timer, &QTimer::timeout, this, &MessageBoxCloser::poll);
}

void MessageBoxCloser::closeNext()
{
    timer->start();
}

void MessageBoxCloser::closeEvery()
{
    everyBox = true;
    timer->start();
}

QStringList MessageBoxCloser::shownTexts() const
{
    QStringList texts;
    for (const Shown &box : shown)
        texts << box.title + QLatin1String(": ") + box.text;
    return texts;
}

bool MessageBoxCloser::armed() const
{
    return timer->isActive();
}

void MessageBoxCloser::poll()
{
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (!box || !box->isVisible())
        return;
    // Stopped before the box is accepted, so that a slot on closed() can arm the closer again.
    if (!everyBox)
        timer->stop();
    // Everything is copied while the box is still open, since its owner may destroy it once
    // accept() ends its loop.
    shown.append({box->windowTitle(), box->text(), box->icon(), box->textFormat()});
    lastTitle = box->windowTitle();
    lastText = box->text();
    lastIcon = box->icon();
    lastButtonCount = box->buttons().size();
    ++closedCount;
    box->accept();
    emit closed();
}
