#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

// A modal message box with one OK button whose text is shown as written: what the portal or the
// network says is never taken for markup.
namespace PlainMessageBox {

void show(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text);

} // namespace PlainMessageBox
