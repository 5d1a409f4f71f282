/*
 * Turns the state of the journal's copy and the result of its last check into the sentences the
 * journal window shows. The functions keep no state; they test their cases in order, so an earlier
 * case hides the later ones. Times and counts go through two local helpers, so they look alike in
 * the different sentences.
 */
#include "journalstatus.h"

#include "records/records.h"
#include "recordswindowtexts.h"

#include <QDateTime>
#include <QLocale>

namespace vantrel::ui {

namespace {

QString localTime(qint64 utcMs)
{
    // A time of the current day shows only hour and minute, as 14:05; another day also gets its
    // date, as 2026-12-16 14:05.
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(utcMs).toLocalTime();
    const bool today = at.date() == QDate::currentDate();
    return at.toString(today ? QStringLiteral("HH:mm") : QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString count(qint64 n)
{
    // The locale is fixed so that 1234 reads 1,234 whatever the system's language.
    return QLocale(QLocale::English).toString(n);
}

} // namespace

QString copyStatusText(const records::CopyStatus& status)
{
    using namespace recordstext;
    if (!status.configured)
        return QString::fromUtf8(kNoWorkshop);
    QString waiting;
    if (status.pendingEntries == 0) {
        waiting = QString::fromUtf8(kAllCopied);
    } else {
        waiting = QString::fromUtf8(status.pendingEntries == 1 ? kOneNotCopied : kNotCopied)
                      .arg(count(status.pendingEntries));
        if (status.oldestPendingUtcMs)
            waiting +=
                QString::fromUtf8(kOldestNotCopied).arg(localTime(*status.oldestPendingUtcMs));
    }
    // The problem is shown only while there is no time of lost contact, which otherwise takes its
    // place; only its first line is used, to keep the status short.
    if (!status.reachable && !status.unreachableSinceUtcMs && !status.problem.isEmpty())
        return waiting + QLatin1String(". ") + status.problem.section(QLatin1Char('\n'), 0, 0);
    if (status.unreachableSinceUtcMs)
        return waiting +
               QString::fromUtf8(kUnreachableSince).arg(localTime(*status.unreachableSinceUtcMs));
    if (!status.reachable)
        return waiting + QString::fromUtf8(kNotReachedYet);
    return waiting + QLatin1Char('.');
}

QString ownerWarningText(const records::CopyStatus& status)
{
    return status.configured && status.asOwner ? QString::fromUtf8(recordstext::kAsOwner)
                                               : QString();
}

QString verifyStatusText(const records::VerifyReport* report, qint64 checkedUtcMs)
{
    using namespace recordstext;
    if (report == nullptr)
        return QString::fromUtf8(kNotChecked);
    if (!report->readable)
        return QString::fromUtf8(kCheckFailed).arg(report->fault.cause);
    if (report->finding)
        return QString::fromUtf8(kJournalChanged).arg(report->finding->detail);
    // The entries of the chains are added up: two chains of 1200 and 34 give 1,234, and no chains
    // give 0 with the plural wording.
    qint64 entries = 0;
    for (const records::ChainSummary& chain : report->chains)
        entries += chain.entries;
    return QString::fromUtf8(entries == 1 ? kJournalIntactOne : kJournalIntact)
        .arg(count(entries), localTime(checkedUtcMs));
}

} // namespace vantrel::ui
