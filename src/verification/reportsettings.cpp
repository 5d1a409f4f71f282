/*
 * Loads, checks and saves the report's settings in one group of a QSettings file. problemsByKey
 * holds the rules for numbers and pairs each refusal with its key; reportSettingsProblems passes
 * on the texts alone, while loadReportSettings uses the keys to roll back the refused fields.
 * Loading fills a copy and assigns it to the caller's struct at the end. Saving checks nothing, so
 * a caller holding typed input has to ask reportSettingsProblems first.
 */
#include "reportsettings.h"

#include "decimal.h"
#include "limits.h"
#include "verificationtexts.h"

#include <QList>
#include <QSettings>
#include <QVariant>

namespace vantrel::verification {

namespace {

// Ratings beyond this are typing mistakes, and the limits' arithmetic stays exact below it.
constexpr std::int64_t kMaxRating = 1'000'000 * Decimal::kScale;
// kFixDecimals spells this bound out in words, so the two change together.
constexpr int kMaxDecimals = 6;

// The four texts go through a single arg() call, which fills all the places in one pass: a typed
// value that itself contains "%4" is shown as typed instead of being filled in.
QString refusal(const char* keyName, const QString& value, const char* fix)
{
    return QString::fromLatin1(text::kSettingRefused)
        .arg(QLatin1String(key::kGroup), QLatin1String(keyName), value, QLatin1String(fix));
}

// A positive rating: nothing, or its refusal.
std::optional<QString> ratingProblem(const char* keyName, const QString& value)
{
    // micros counts in units of 1/kScale, so the bounds compare as whole numbers: 0 is refused,
    // exactly 1000000 still passes.
    const auto d = parseDecimalText(value);
    if (!d || d->micros <= 0 || d->micros > kMaxRating)
        return refusal(keyName, value, text::kFixRating);
    return std::nullopt;
}

// A limit or uncertainty in percent, 0 or more (`allowEmpty`: empty is the default).
std::optional<QString> percentProblem(const char* keyName, const QString& value, bool allowEmpty)
{
    // Spaces alone count as empty here.
    if (allowEmpty && value.trimmed().isEmpty())
        return std::nullopt;
    const auto d = parseDecimalText(value);
    // Both ends pass, 0% as well as 100%. The advice follows `allowEmpty`, so only an optional
    // field is told that it may be left empty.
    if (!d || d->micros < 0 || d->micros > 100 * Decimal::kScale)
        return refusal(keyName, value, allowEmpty ? text::kFixOptionalPercent : text::kFixPercent);
    return std::nullopt;
}

} // namespace

namespace {

// Keeps the key beside the message so that loading knows which field to put back. The pointer
// refers to one of the constants in namespace key, which live as long as the program.
struct KeyProblem {
    const char* keyName;
    QString text;
};

// Goes through the fields in a fixed order, which is also the order the messages are shown in. One
// bad field does not stop the rest from being checked.
QList<KeyProblem> problemsByKey(const ReportSettings& s)
{
    QList<KeyProblem> problems;
    const auto add = [&](const char* k, std::optional<QString> p) {
        if (p)
            problems.append({k, *p});
    };
    add(key::kUn, ratingProblem(key::kUn, s.un));
    add(key::kIb, ratingProblem(key::kIb, s.ib));
    add(key::kImax, ratingProblem(key::kImax, s.imax));
    // The two currents are compared only when both read as numbers above 0; otherwise the checks
    // above have already refused the bad one. Ib 5 with Imax 4 is refused under Imax's key, Ib 5
    // with Imax 5 passes.
    const auto ib = parseDecimalText(s.ib);
    const auto imax = parseDecimalText(s.imax);
    if (ib && imax && ib->micros > 0 && imax->micros > 0 && imax->micros < ib->micros)
        problems.append({key::kImax, refusal(key::kImax, s.imax, text::kFixImaxBelowIb)});
    // The meter constant may be left out; once given, it has the same range as the ratings.
    if (!s.meterConstant.trimmed().isEmpty())
        add(key::kMeterConstant, ratingProblem(key::kMeterConstant, s.meterConstant));
    add(key::kReferenceUncertainty,
        percentProblem(key::kReferenceUncertainty, s.referenceUncertainty, false));
    add(key::kVoltageReadingLimit,
        percentProblem(key::kVoltageReadingLimit, s.voltageReadingLimit, true));
    add(key::kCurrentReadingLimit,
        percentProblem(key::kCurrentReadingLimit, s.currentReadingLimit, true));
    // These limits are judged for the custom class alone, so unfinished ones left in the fields do
    // not block a standard class. kCustomLimits and customLimits run in parallel, index by index.
    if (s.accuracyClass == AccuracyClass::Custom) {
        for (std::size_t i = 0; i < s.customLimits.size(); ++i)
            add(key::kCustomLimits[i],
                percentProblem(key::kCustomLimits[i], s.customLimits[i], false));
    }
    // Matters for a struct filled in by a dialog: loading already tests the file's number before
    // it stores it.
    if (s.decimals < 0 || s.decimals > kMaxDecimals)
        problems.append({key::kDecimals,
                         refusal(key::kDecimals, QString::number(s.decimals), text::kFixDecimals)});
    return problems;
}

// A text the file holds. One typed into the file by hand with unquoted commas ("3x220/380 V,
// three-phase") reads as a list, which toString() makes empty: it is joined again instead.
QString settingText(const QSettings& file, const char* key)
{
    // A decimal typed with a comma, 0,5, also arrives as a list and comes back as "0, 5", so a
    // refusal can still quote what was typed.
    const QVariant value = file.value(QLatin1String(key));
    if (value.metaType().id() == QMetaType::QStringList)
        return value.toStringList().join(QStringLiteral(", "));
    return value.toString();
}

} // namespace

QStringList reportSettingsProblems(const ReportSettings& s)
{
    QStringList texts;
    for (const KeyProblem& p : problemsByKey(s))
        texts << p.text;
    return texts;
}

QStringList loadReportSettings(QSettings& file, ReportSettings& settings)
{
    QStringList problems;
    // `settings` stays untouched until the end because its old values are the fallback for refused
    // ones.
    ReportSettings read = settings;
    file.beginGroup(QLatin1String(key::kGroup));
    // An absent key leaves the field alone, but a key that is present and empty does overwrite it
    // with an empty text.
    const auto text = [&](const char* k, QString& into) {
        if (file.contains(QLatin1String(k)))
            into = settingText(file, k).trimmed();
    };
    // The class, the date and the decimals are not kept as text, so an unusable value has no field
    // to wait in for problemsByKey: it is refused here and the copy keeps its earlier value.
    if (file.contains(QLatin1String(key::kClass))) {
        const QString words = settingText(file, key::kClass);
        if (const auto c = parseClass(words))
            read.accuracyClass = *c;
        else
            problems << refusal(key::kClass, words, text::kFixClass);
    }
    text(key::kMeterType, read.meterType);
    text(key::kUn, read.un);
    text(key::kIb, read.ib);
    text(key::kImax, read.imax);
    text(key::kMeterConstant, read.meterConstant);
    text(key::kReferenceName, read.referenceName);
    text(key::kReferenceSerial, read.referenceSerial);
    // An empty text clears the date, while an unreadable one keeps the earlier date.
    if (file.contains(QLatin1String(key::kReferenceDue))) {
        const QString words = settingText(file, key::kReferenceDue).trimmed();
        const QDate due = QDate::fromString(words, Qt::ISODate);
        if (words.isEmpty())
            read.referenceCalibrationDue = QDate();
        else if (due.isValid())
            read.referenceCalibrationDue = due;
        else
            problems << refusal(key::kReferenceDue, words, text::kFixDate);
    }
    text(key::kReferenceUncertainty, read.referenceUncertainty);
    text(key::kVoltageReadingLimit, read.voltageReadingLimit);
    text(key::kCurrentReadingLimit, read.currentReadingLimit);
    for (std::size_t i = 0; i < read.customLimits.size(); ++i)
        text(key::kCustomLimits[i], read.customLimits[i]);
    if (file.contains(QLatin1String(key::kDecimals))) {
        // toInt takes whole numbers only, so "2.0" is refused just as 7 is.
        const QString words = settingText(file, key::kDecimals);
        bool ok = false;
        const int d = words.trimmed().toInt(&ok);
        if (ok && d >= 0 && d <= kMaxDecimals)
            read.decimals = d;
        else
            problems << refusal(key::kDecimals, words, text::kFixDecimals);
    }
    file.endGroup();

    // A value that cannot be used keeps what `settings` had, and says so.
    const QList<KeyProblem> wrong = problemsByKey(read);
    // Only the refused fields go back; the file's other values still take effect. Keys are
    // compared as text, not as pointers. The decimals have no branch because the file's number was
    // tested before it was stored.
    for (const KeyProblem& p : wrong) {
        const QLatin1String k(p.keyName);
        if (k == QLatin1String(key::kUn))
            read.un = settings.un;
        else if (k == QLatin1String(key::kIb))
            read.ib = settings.ib;
        else if (k == QLatin1String(key::kImax))
            read.imax = settings.imax;
        else if (k == QLatin1String(key::kMeterConstant))
            read.meterConstant = settings.meterConstant;
        else if (k == QLatin1String(key::kReferenceUncertainty))
            read.referenceUncertainty = settings.referenceUncertainty;
        else if (k == QLatin1String(key::kVoltageReadingLimit))
            read.voltageReadingLimit = settings.voltageReadingLimit;
        else if (k == QLatin1String(key::kCurrentReadingLimit))
            read.currentReadingLimit = settings.currentReadingLimit;
        for (std::size_t i = 0; i < read.customLimits.size(); ++i) {
            if (k == QLatin1String(key::kCustomLimits[i]))
                read.customLimits[i] = settings.customLimits[i];
        }
        problems << p.text;
    }
    settings = read;
    return problems;
}

// Every key is written, empty texts included, so the next load reads an emptied field as empty
// instead of keeping the value its caller passed in.
void saveReportSettings(QSettings& file, const ReportSettings& s)
{
    file.beginGroup(QLatin1String(key::kGroup));
    file.setValue(QLatin1String(key::kClass), classWords(s.accuracyClass));
    file.setValue(QLatin1String(key::kMeterType), s.meterType);
    file.setValue(QLatin1String(key::kUn), s.un);
    file.setValue(QLatin1String(key::kIb), s.ib);
    file.setValue(QLatin1String(key::kImax), s.imax);
    file.setValue(QLatin1String(key::kMeterConstant), s.meterConstant);
    file.setValue(QLatin1String(key::kReferenceName), s.referenceName);
    file.setValue(QLatin1String(key::kReferenceSerial), s.referenceSerial);
    // A null date is written as an empty text, which loading turns back into a null date.
    file.setValue(QLatin1String(key::kReferenceDue),
                  s.referenceCalibrationDue.isValid()
                      ? s.referenceCalibrationDue.toString(Qt::ISODate)
                      : QString());
    file.setValue(QLatin1String(key::kReferenceUncertainty), s.referenceUncertainty);
    file.setValue(QLatin1String(key::kVoltageReadingLimit), s.voltageReadingLimit);
    file.setValue(QLatin1String(key::kCurrentReadingLimit), s.currentReadingLimit);
    // Written whatever the class is, so the workshop's limits survive a switch to a standard class
    // and back.
    for (std::size_t i = 0; i < s.customLimits.size(); ++i)
        file.setValue(QLatin1String(key::kCustomLimits[i]), s.customLimits[i]);
    file.setValue(QLatin1String(key::kDecimals), s.decimals);
    file.endGroup();
}

} // namespace vantrel::verification
