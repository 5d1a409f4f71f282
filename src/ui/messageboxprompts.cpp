/*
 * Each prompt is a QMessageBox on the stack run with exec(), so the call returns only once the box
 * is closed.
 */
#include "messageboxprompts.h"

#include <QGuiApplication>
#include <QMessageBox>

namespace vantrel {

namespace {

QString titleOrAppName(const QString& title)
{
    return title.isEmpty() ? QGuiApplication::applicationDisplayName() : title;
}

} // namespace

void MessageBoxPrompts::inform(const QString& text, const QString& title)
{
    QMessageBox box(QMessageBox::NoIcon, titleOrAppName(title), text, QMessageBox::Ok, m_parent);
    box.exec();
}

void MessageBoxPrompts::warn(const QString& title, const QString& text, const QString& detail)
{
    QMessageBox box(QMessageBox::Warning, titleOrAppName(title), text,
                    QMessageBox::Ok | QMessageBox::Cancel, m_parent);
    box.setDefaultButton(QMessageBox::Ok);
    if (!detail.isEmpty())
        box.setInformativeText(detail);
    // OK and Cancel both just close the box; the caller is not told which was pressed.
    box.exec();
}

bool MessageBoxPrompts::askYesNo(const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Question, titleOrAppName(title), text,
                    QMessageBox::Yes | QMessageBox::No, m_parent);
    box.setDefaultButton(QMessageBox::No);
    // Escape and the window's close button count as No, so true comes back for Yes alone.
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

} // namespace vantrel
