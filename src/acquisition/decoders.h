#pragma once

#include "link/commandset.h"

#include <QByteArrayView>
#include <QLatin1String>
#include <QMetaType>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace vantrel {

// The display text-box arrays the decoders fill, by their window names.
enum class TextBox { Text10, Text9, Text11, Text44, Text45, Text7, Text8 };

// What one box shows. Where it shows a number, that number as shown (the decoded value rounded
// and scaled as its text is) and its unit ("V", "%", "KWh"; empty for a power factor); a box that
// shows words, or whose texts were not decoded here (recorded readings), has no number.
struct BoxText {
    TextBox box;
    int index;
    QString text;
    std::optional<double> number = std::nullopt;
    QLatin1String unit = {};
    friend bool operator==(const BoxText&, const BoxText&) = default;
};

// A page's new texts, in the order they are written.
using PageTexts = std::vector<BoxText>;

// A decoded page as it travels from the reply handler to the boxes, the views and the recorder.
struct DecodedPage {
    std::int16_t pageId = 0;  // the page the reply's letter polls, not always the page shown
    CommandLetter letter = 0; // the poll letter the reply answers
    qint64 atUtcMs = 0;       // when the reply was read, ms since the epoch
    PageTexts boxes;
};

// `value` with `decimals` places after the point, at least one digit before it, a leading minus
// for a negative value. A value exactly halfway between two shown values goes to the even one;
// a negative value that shows as zero is written without its minus sign.
QString formatFixed(double value, int decimals);

// Each decoder takes a whole good reply (frame head included) that is at least as long as
// the reply table's layout length says, and returns the texts of its page's boxes.
PageTexts decodeBasicParameters(QByteArrayView reply);
// `phase` 0, 1, 2 for A, B, C: boxes Text7/Text8 from 30 x phase.
PageTexts decodeHarmonics(QByteArrayView reply, int phase);
PageTexts decodePhaseAHarmonics(QByteArrayView reply);
PageTexts decodePhaseBHarmonics(QByteArrayView reply);
PageTexts decodePhaseCHarmonics(QByteArrayView reply);
PageTexts decodeDistortion(QByteArrayView reply);
PageTexts decodeHarmonicPower(QByteArrayView reply);
PageTexts decodeEnergy(QByteArrayView reply);

// The number a box's text shows, read as the decoders write numbers ("50.5", "-0.125"); none for
// words, an empty box or anything else.
std::optional<double> numberShown(const QString& text);

} // namespace vantrel

Q_DECLARE_METATYPE(vantrel::DecodedPage)
